# The line pieces under the scanner and the description blocks read from them.
target_sources(ri2vod_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pieces.cc ${CMAKE_CURRENT_LIST_DIR}/blocks.cc
            ${CMAKE_CURRENT_LIST_DIR}/block_marks.cc)
