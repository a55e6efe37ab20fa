# The section readers of the text database and their tests.
target_sources(ri2vod_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/record_loop.cc
  ${CMAKE_CURRENT_LIST_DIR}/sections_single.cc
  ${CMAKE_CURRENT_LIST_DIR}/sections_ref.cc
  ${CMAKE_CURRENT_LIST_DIR}/sections_log.cc)
foreach(part IN ITEMS sections sections_single sections_ref sections_log sample)
  ri2vod_test(textdb_${part}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${part}_test.cc LIBS ri2vod_core port_throw)
endforeach()
