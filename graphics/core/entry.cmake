# rendcore's spine: the device context, its enable and disable, the device capabilities, the
# surface and the process-wide state. The exports and the entry-point table (entry.cpp) are
# compiled into rendcore.so itself (graphics/module).
add_library(rendcore-entry STATIC
  ${CMAKE_CURRENT_LIST_DIR}/driver_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/enable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/entry_stubs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdiinfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdev.cpp)
set_target_properties(rendcore-entry PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(rendcore-entry PUBLIC ${PROJECT_SOURCE_DIR})
# The device font list (rendcore-font) is loaded for each new context; it reads contexts itself.
target_link_libraries(rendcore-entry PUBLIC rendcore-core $<TARGET_NAME_IF_EXISTS:rendcore-output>
  $<TARGET_NAME_IF_EXISTS:rendcore-font> pallux-platform)
