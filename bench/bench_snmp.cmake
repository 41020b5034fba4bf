# bench_snmp asks the tests' snmpd fixture on a loopback port.
target_sources(bench_snmp PRIVATE ${CMAKE_SOURCE_DIR}/tests/engine/snmp/SnmpAgent.cpp)
target_include_directories(bench_snmp PRIVATE ${CMAKE_SOURCE_DIR}/tests/engine)
