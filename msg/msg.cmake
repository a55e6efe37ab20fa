# The message catalogue, the safe formatting of its texts and the home directory.
target_sources(ri2vod_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/catalogue.cc
               ${CMAKE_CURRENT_LIST_DIR}/format.cc ${CMAKE_CURRENT_LIST_DIR}/home.cc
               ${CMAKE_CURRENT_LIST_DIR}/progress.cc)
ri2vod_test(msg_test
            SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue_test.cc ${CMAKE_CURRENT_LIST_DIR}/format_test.cc
                    ${CMAKE_CURRENT_LIST_DIR}/home_test.cc ${CMAKE_CURRENT_LIST_DIR}/kverr_test.cc
                    ${CMAKE_CURRENT_LIST_DIR}/messages_test.cc
            LIBS ri2vod_core port_throw)
if(TARGET msg_test)
  # The tests run the catalogue tool and read the catalogue the build makes.
  add_dependencies(msg_test kverr kverr_faults kv_err)
endif()
