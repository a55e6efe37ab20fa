# The platform layer in its versions. Every version has a terminal, an exit
# and a file layer under the writers.
set(port_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(port_files STATIC ${port_dir}/file_io_stream.cc ${port_dir}/file_io.cc
            ${port_dir}/replace.cc ${port_dir}/err_prefix.cc)

# The real one: the terminal through terminfo, the exit through exit().
add_library(port_real STATIC ${port_dir}/terminal.cc ${port_dir}/process.cc)
target_link_libraries(port_real PUBLIC port_files tinfo)
# For tests: a recording terminal, the real exit.
add_library(port_fake STATIC ${port_dir}/terminal_fake.cc ${port_dir}/process.cc)
target_link_libraries(port_fake PUBLIC port_files)
# For fuzz targets and in-process tests of fatal paths: no terminal, and an
# exit that throws ProcessExit.
add_library(port_throw STATIC ${port_dir}/terminal_fake.cc ${port_dir}/process_throw.cc)
target_link_libraries(port_throw PUBLIC port_files)
# For the fault-injection builds of the programs (tests only): the real
# terminal and exit, allocations and file operations that fail on request.
add_library(port_faults STATIC ${port_dir}/terminal.cc ${port_dir}/process.cc
            ${port_dir}/faults.cc ${port_dir}/file_io_stream.cc ${port_dir}/file_io_faults.cc
            ${port_dir}/replace.cc ${port_dir}/err_prefix.cc)
target_link_libraries(port_faults PUBLIC tinfo)

# The real terminal on a pseudo-terminal.
ri2vod_test(terminal_test SOURCES ${port_dir}/terminal_test.cc LIBS port_real)
