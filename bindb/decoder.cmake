target_sources(ri2vod_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/decoder.cc)
ri2vod_test(bindb_decoder_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/decoder_test.cc LIBS ri2vod_core port_fake)
