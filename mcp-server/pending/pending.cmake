# Interim stand-in, only while core lacks the real part (see README).
if(NOT EXISTS ${PROJECT_SOURCE_DIR}/core/DuplicatePipeline.h)
  target_sources(dorvane_mcp PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DuplicatePipeline.cpp)
  target_include_directories(dorvane_mcp PUBLIC ${CMAKE_CURRENT_LIST_DIR})
endif()
