# The fast paths of the text reader against its straightforward ones.
ri2vod_test(textdb_fast_paths_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/fast_paths_test.cc
            LIBS gen_zr1_lib ri2vod_core port_throw)
