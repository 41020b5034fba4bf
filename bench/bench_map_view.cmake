# bench_map_view draws maps through the map view and the map drawing (Qt).
if(TARGET map_view_ui)
  target_link_libraries(bench_map_view PRIVATE map_view_ui map_render)
endif()
target_compile_definitions(bench_map_view PRIVATE CORVANE_BENCH_DATA="${CMAKE_SOURCE_DIR}/data")
