# libFuzzer target for the text-database loader (run by scripts/fuzz).
if(RI2VOD_FUZZ)
  add_executable(text_loader_fuzz ${CMAKE_CURRENT_LIST_DIR}/text_loader_fuzz.cc)
  target_link_libraries(text_loader_fuzz PRIVATE ri2vod_core port_throw)
  target_link_options(text_loader_fuzz PRIVATE -fsanitize=fuzzer)
endif()
