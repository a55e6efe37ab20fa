target_sources(ri2vod_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/framing.cc ${CMAKE_CURRENT_LIST_DIR}/binary_file.cc)
ri2vod_test(bindb_framing_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/framing_test.cc LIBS ri2vod_core port_fake)
