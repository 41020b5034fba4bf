# bench_siblings: Datawarden's pruning, Dataforge's migration and Quillet's
# listing on large fixture databases.
target_link_libraries(bench_siblings PRIVATE quillet_core datawarden_core dataforge_core)
