# The scanner of the text database and the loader built on it.
target_sources(ri2vod_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/scanner.cc ${CMAKE_CURRENT_LIST_DIR}/loader.cc)
ri2vod_test(textdb_scanner_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/scanner_test.cc LIBS ri2vod_core port_throw)
ri2vod_test(textdb_loader_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/loader_test.cc LIBS ri2vod_core port_throw)
