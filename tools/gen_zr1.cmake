# The generator of text databases for the benchmark and the load tests: a
# small library of its own (not part of ri2vod_core) and the program gen_zr1.
add_library(gen_zr1_lib STATIC ${CMAKE_SOURCE_DIR}/bench/gen_zr1.cc)
add_executable(gen_zr1 ${CMAKE_SOURCE_DIR}/bench/gen_zr1_main.cc)
target_link_libraries(gen_zr1 PRIVATE gen_zr1_lib)
# port_throw: a fatal stop of the reader fails the case instead of ending the test.
ri2vod_test(gen_zr1_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gen_zr1_test.cc
            LIBS gen_zr1_lib ri2vod_core port_throw)
