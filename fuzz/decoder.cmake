# libFuzzer target for the binary database decoder and the dump's printers.
if(RI2VOD_FUZZ)
  add_executable(decoder_fuzz ${CMAKE_CURRENT_LIST_DIR}/decoder_fuzz.cc)
  target_link_libraries(decoder_fuzz PRIVATE zrbdump_lib ri2vod_core port_throw)
  target_link_options(decoder_fuzz PRIVATE -fsanitize=fuzzer)
endif()
