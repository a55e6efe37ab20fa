# The marks of a block's bytes, every variant against the rules.
ri2vod_test(textdb_block_marks_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/block_marks_test.cc
            LIBS ri2vod_core port_fake)
