# The dump tool for binary databases, and its JSON printer (shared with the
# decoder's fuzz target).
add_library(zrbdump_json STATIC
  ${CMAKE_CURRENT_LIST_DIR}/json_out.cc
  ${CMAKE_CURRENT_LIST_DIR}/cp865.cc
  ${CMAKE_CURRENT_LIST_DIR}/zrb_json.cc)
target_link_libraries(zrbdump_json PUBLIC ri2vod_core)

add_executable(zrbdump ${CMAKE_CURRENT_LIST_DIR}/zrbdump.cc)
target_link_libraries(zrbdump PRIVATE zrbdump_json)

ri2vod_test(zrbdump_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/zrbdump_test.cc LIBS zrbdump_json ri2vod_core port_fake)
if(TARGET zrbdump_test)
  add_dependencies(zrbdump_test zrbdump)
endif()
