# bench_viewer runs Histora's reports, listings (with the charts) and outage
# statistics on a large embedded database.
if(TARGET viewer_chart)
  target_link_libraries(bench_viewer PRIVATE viewer_chart viewer_core)
  target_compile_definitions(bench_viewer PRIVATE CORVANE_BENCH_DATA="${CMAKE_SOURCE_DIR}/data")
else()
  set_target_properties(bench_viewer PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
