# bench_cipher compares StringCipher with OpenSSL's DES-ECB.
find_package(OpenSSL REQUIRED)
target_link_libraries(bench_cipher PRIVATE OpenSSL::Crypto)
