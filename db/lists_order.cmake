# The sorted insertions on lists with many keys, against a straightforward walk.
if(NOT TARGET db_lists_order_test)
  ri2vod_test(db_lists_order_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/lists_order_test.cc
              LIBS ri2vod_core port_fake)
endif()
