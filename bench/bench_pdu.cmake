# bench_pdu compares the PDU codec with libgammu's encoder and decoder.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GAMMU REQUIRED IMPORTED_TARGET gammu)
target_link_libraries(bench_pdu PRIVATE PkgConfig::GAMMU util)
