# The alarm module's exports, with a Qt application for the window and sound side.
if(TARGET tocsin)
  target_link_libraries(bench_tocsin PRIVATE tocsin Qt6::Widgets)
endif()
