# zr1save: loads NAME.zr1 and saves it back through the text writer.
add_executable(zr1save ${CMAKE_CURRENT_LIST_DIR}/zr1save.cc)
target_link_libraries(zr1save PRIVATE ri2vod_core port_real)
