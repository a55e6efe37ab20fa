# The dump tool for databases, and its printers (the JSON one is shared with
# the decoder's fuzz target).
add_library(zrbdump_json STATIC
  ${CMAKE_CURRENT_LIST_DIR}/json_out.cc
  ${CMAKE_CURRENT_LIST_DIR}/cp865.cc
  ${CMAKE_CURRENT_LIST_DIR}/zrb_text.cc
  ${CMAKE_CURRENT_LIST_DIR}/zrb_json.cc)
target_link_libraries(zrbdump_json PUBLIC ri2vod_core)

add_library(zrbdump_lib STATIC
  ${CMAKE_CURRENT_LIST_DIR}/csv_out.cc
  ${CMAKE_CURRENT_LIST_DIR}/zrb_calendar.cc
  ${CMAKE_CURRENT_LIST_DIR}/zrb_csv.cc
  ${CMAKE_CURRENT_LIST_DIR}/zrb_summary.cc
  ${CMAKE_CURRENT_LIST_DIR}/zrb_chart.cc
  ${CMAKE_CURRENT_LIST_DIR}/zrb_input.cc
  ${CMAKE_CURRENT_LIST_DIR}/zr1_input.cc
  ${CMAKE_CURRENT_LIST_DIR}/zrbdump_help.cc)
target_link_libraries(zrbdump_lib PUBLIC zrbdump_json ri2vod_core)

add_executable(zrbdump ${CMAKE_CURRENT_LIST_DIR}/zrbdump.cc)
target_link_libraries(zrbdump PRIVATE zrbdump_lib ri2vod_core port_real)

ri2vod_test(zrbdump_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/zrbdump_test.cc LIBS zrbdump_json ri2vod_core port_fake)
if(TARGET zrbdump_test)
  add_dependencies(zrbdump_test zrbdump)
endif()

ri2vod_test(zrbdump_export_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/zrbdump_export_test.cc)
if(TARGET zrbdump_export_test)
  add_dependencies(zrbdump_export_test zrbdump zrbdump_faults ri2vod kv_err)
endif()

ri2vod_test(zrbdump_property_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/zrbdump_property_test.cc
            LIBS gen_zr1_lib)
if(TARGET zrbdump_property_test)
  add_dependencies(zrbdump_property_test zrbdump ri2vod kv_err)
endif()

# The chart rendered by headless Chromium; the PNG is read through zlib
# (a test dependency: the programs alone build without it).
if(RI2VOD_TESTS)
  find_package(ZLIB REQUIRED)
endif()
ri2vod_test(zrbdump_chart_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/zrbdump_chart_test.cc
            LIBS gen_zr1_lib ZLIB::ZLIB)
if(TARGET zrbdump_chart_test)
  add_dependencies(zrbdump_chart_test zrbdump kv_err)
endif()

if(RI2VOD_TESTS)
  # The dump tool with fault injection, for the memory sweep of its tests.
  add_executable(zrbdump_faults ${CMAKE_CURRENT_LIST_DIR}/zrbdump.cc)
  target_link_libraries(zrbdump_faults PRIVATE zrbdump_lib ri2vod_core port_faults)
endif()
