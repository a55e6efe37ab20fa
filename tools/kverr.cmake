# The catalogue tool, and the catalogue kv.err that the build makes with it
# from msg/messages.txt.
add_executable(kverr ${CMAKE_CURRENT_LIST_DIR}/kverr.cc)
# The option table and version text come from the programs' shared library.
target_link_libraries(kverr PRIVATE ri2vod_core port_real)
if(RI2VOD_TESTS)
  # The catalogue tool with fault injection, for its tests under exhausted memory.
  add_executable(kverr_faults ${CMAKE_CURRENT_LIST_DIR}/kverr.cc)
  target_link_libraries(kverr_faults PRIVATE ri2vod_core port_faults)
endif()
set(kv_err_output ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/kv.err)
set(kv_err_source ${CMAKE_SOURCE_DIR}/msg/messages.txt)
add_custom_command(OUTPUT ${kv_err_output}
                   COMMAND kverr compile ${kv_err_source} ${kv_err_output}
                   DEPENDS kverr ${kv_err_source}
                   COMMENT "Compiling the message catalogue kv.err")
add_custom_target(kv_err ALL DEPENDS ${kv_err_output})
