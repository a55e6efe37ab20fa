# The fast number conversions of value texts and their tests against sscanf.
target_sources(ri2vod_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/convert.cc)
ri2vod_test(textdb_convert_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/convert_test.cc LIBS ri2vod_core port_throw)
