target_sources(ri2vod_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/single_sections.cc
  ${CMAKE_CURRENT_LIST_DIR}/ref_sections.cc
  ${CMAKE_CURRENT_LIST_DIR}/log_sections.cc
  ${CMAKE_CURRENT_LIST_DIR}/week.cc)
ri2vod_test(bindb_sections_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/single_sections_test.cc
          ${CMAKE_CURRENT_LIST_DIR}/ref_sections_test.cc
          ${CMAKE_CURRENT_LIST_DIR}/log_sections_test.cc
          ${CMAKE_CURRENT_LIST_DIR}/week_test.cc
  LIBS ri2vod_core port_fake)
