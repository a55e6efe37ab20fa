# The real platform layer: the terminal through terminfo, the exit through exit().
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/terminal.cc)
  add_library(port_real STATIC ${CMAKE_CURRENT_LIST_DIR}/terminal.cc ${CMAKE_CURRENT_LIST_DIR}/process.cc)
else()  # until the real terminal layer lands
  add_library(port_real STATIC ${CMAKE_CURRENT_LIST_DIR}/terminal_fake.cc ${CMAKE_CURRENT_LIST_DIR}/process.cc)
endif()
target_link_libraries(port_real PUBLIC tinfo)
# For tests: a recording terminal, the real exit.
add_library(port_fake STATIC ${CMAKE_CURRENT_LIST_DIR}/terminal_fake.cc ${CMAKE_CURRENT_LIST_DIR}/process.cc)
# For fuzz targets and in-process tests of fatal paths: no terminal, and an
# exit that throws ProcessExit.
add_library(port_throw STATIC ${CMAKE_CURRENT_LIST_DIR}/terminal_fake.cc ${CMAKE_CURRENT_LIST_DIR}/process_throw.cc)
# The real terminal on a pseudo-terminal.
ri2vod_test(terminal_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/terminal_test.cc LIBS port_real)
