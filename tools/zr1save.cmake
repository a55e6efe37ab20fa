# zr1save: loads NAME.zr1 and saves it back through the text writer.
add_executable(zr1save ${CMAKE_CURRENT_LIST_DIR}/zr1save.cc)
target_link_libraries(zr1save PRIVATE ri2vod_core port_real)

if(RI2VOD_TESTS)
  # The saver with fault injection, for the failure sweeps of the tests.
  add_executable(zr1save_faults ${CMAKE_CURRENT_LIST_DIR}/zr1save.cc)
  target_link_libraries(zr1save_faults PRIVATE ri2vod_core port_faults)
endif()
