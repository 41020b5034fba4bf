# The three programs and their windows (Qt Widgets). Meshboard's Tools menu
# starts them by their product names, so each gets a link by that name
# beside it in the program folder of the build tree.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(siblings_ui STATIC common/ui/SiblingStart.cpp common/ui/SiblingUi.cpp)
corvane_defaults(siblings_ui)
target_link_libraries(siblings_ui PUBLIC siblings_core records_ui map_view_ui Qt6::Widgets)

add_library(quillet_ui STATIC quillet/ui/QuilletWindow.cpp quillet/ui/QuilletWindow.h)
add_library(datawarden_ui STATIC datawarden/ui/DatawardenWindow.cpp datawarden/ui/DatawardenWindow.h)
add_library(dataforge_ui STATIC dataforge/ui/DataforgeWindow.cpp dataforge/ui/DataforgeWindow.h)
target_link_libraries(quillet_ui PUBLIC quillet_core siblings_ui)
target_link_libraries(datawarden_ui PUBLIC datawarden_core siblings_ui)
target_link_libraries(dataforge_ui PUBLIC dataforge_core siblings_ui)

foreach(program quillet datawarden dataforge)
  corvane_defaults(${program}_ui)
  set_target_properties(${program}_ui PROPERTIES AUTOMOC ON)
  add_executable(${program} ${program}/main.cpp)
  add_dependencies(${program} mbtool)  # Quillet's resend runs it; all three name it
  corvane_defaults(${program})
  target_link_libraries(${program} PRIVATE ${program}_ui)
endforeach()
add_custom_command(TARGET quillet POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E create_symlink quillet ${CMAKE_BINARY_DIR}/bin/Quillet)
add_custom_command(TARGET datawarden POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E create_symlink datawarden ${CMAKE_BINARY_DIR}/bin/Datawarden)
add_custom_command(TARGET dataforge POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E create_symlink dataforge ${CMAKE_BINARY_DIR}/bin/Dataforge)
