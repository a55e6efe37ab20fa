# The writer of the text database.
target_sources(ri2vod_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/writer.cc ${CMAKE_CURRENT_LIST_DIR}/write_records.cc)
ri2vod_test(textdb_writer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/writer_test.cc LIBS ri2vod_core port_throw)
