# msgline_demo: one message on the bottom line of a real terminal, then the
# fatal exit; the tmux test drives it.
add_executable(msgline_demo ${CMAKE_CURRENT_LIST_DIR}/msgline_demo.cc)
target_link_libraries(msgline_demo PRIVATE ri2vod_core port_real)
if(RI2VOD_TESTS)
  add_test(NAME message_line_tmux
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/tmux_message_line.sh $<TARGET_FILE:msgline_demo>)
  set_tests_properties(message_line_tmux PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()
