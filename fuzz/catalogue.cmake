# Arbitrary bytes as the message catalogue, fetched and formatted.
if(RI2VOD_FUZZ)
  add_executable(catalogue_fuzz ${CMAKE_CURRENT_LIST_DIR}/catalogue_fuzz.cc)
  target_link_libraries(catalogue_fuzz PRIVATE ri2vod_core port_throw)
  target_link_options(catalogue_fuzz PRIVATE -fsanitize=fuzzer)
endif()
