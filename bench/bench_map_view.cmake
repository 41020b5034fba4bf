# bench_map_view draws maps through the map view and the map drawing (Qt).
if(TARGET map_view)
  target_link_libraries(bench_map_view PRIVATE map_view map_render)
endif()
target_compile_definitions(bench_map_view PRIVATE CORVANE_BENCH_DATA="${CMAKE_SOURCE_DIR}/data")
