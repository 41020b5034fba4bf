# bench_snmp asks the tests' snmpd fixture on a loopback port.
target_sources(bench_snmp PRIVATE ${CMAKE_SOURCE_DIR}/tests/engine/snmp/SnmpAgent.cpp)
target_include_directories(bench_snmp PRIVATE ${CMAKE_SOURCE_DIR}/tests/engine)
# The baseline: net-snmp's own synchronous GET on one open session.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_NETSNMP REQUIRED IMPORTED_TARGET netsnmp)
target_link_libraries(bench_snmp PRIVATE PkgConfig::BENCH_NETSNMP)
