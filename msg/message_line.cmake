# The bottom-line message window, the out-of-memory stop and the fatal exit.
target_sources(ri2vod_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/message_line.cc)
ri2vod_test(message_line_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/message_line_test.cc
            LIBS ri2vod_core port_throw)
