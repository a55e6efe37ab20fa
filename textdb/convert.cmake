# The fast number conversions of value texts and their tests against sscanf.
target_sources(ri2vod_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/convert.cc)
