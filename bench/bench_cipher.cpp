// EncryptText on 1 MiB of text against OpenSSL's DES-ECB on the same bytes.
// BM_CipherRatio runs both in one benchmark and reports EncryptText's speed
// as a fraction of OpenSSL's (the counter "ratio"; 0.5 is the target).
#include <benchmark/benchmark.h>

// OpenSSL's low-level DES is deprecated but is exactly the block function to
// compare with.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/des.h>

#include <chrono>
#include <random>
#include <string>

#include "foundation/DesBlock.h"
#include "foundation/StringCipher.h"

namespace {

constexpr size_t kTextBytes = 1 << 20;

const std::string& Text() {
  static const std::string text = [] {
    std::string t(kTextBytes, '\0');
    std::mt19937 random(1);
    for (char& c : t) c = static_cast<char>(' ' + random() % 95);
    return t;
  }();
  return text;
}

void OpenSslEcb(const std::string& text, std::string& out) {
  DES_cblock key = {'M', 'e', 's', 'h', 'b', 'o', 'a', 'r'};
  DES_key_schedule schedule;
  DES_set_key_unchecked(&key, &schedule);
  out.resize(text.size());
  for (size_t i = 0; i < text.size(); i += 8) {
    // const_DES_cblock is not const in OpenSSL 3; DES_ecb_encrypt only reads it.
    auto* in = const_cast<DES_cblock*>(reinterpret_cast<const DES_cblock*>(text.data() + i));
    DES_ecb_encrypt(in, reinterpret_cast<DES_cblock*>(&out[i]), &schedule, DES_ENCRYPT);
  }
}
#pragma GCC diagnostic pop

void BM_EncryptText(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) benchmark::DoNotOptimize(corvane::EncryptText(text, "Meshboard"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_EncryptText)->Unit(benchmark::kMillisecond);

void BM_DecryptText(benchmark::State& state) {
  const std::string cipher = corvane::EncryptText(Text(), "Meshboard");
  for (auto _ : state) benchmark::DoNotOptimize(corvane::DecryptText(cipher, "Meshboard"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_DecryptText)->Unit(benchmark::kMillisecond);

void BM_DesBlockOnly(benchmark::State& state) {
  const corvane::DesKeySchedule schedule(0x4D657368626F6172, corvane::kStringCipherDes);
  const std::string& text = Text();
  for (auto _ : state) {
    uint64_t sum = 0;
    for (size_t i = 0; i < text.size(); i += 8)
      sum ^= schedule.Encrypt(corvane::LoadDesBlock(reinterpret_cast<const unsigned char*>(text.data() + i)));
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DesBlockOnly)->Unit(benchmark::kMillisecond);

void BM_OpenSslDesEcb(benchmark::State& state) {
  const std::string& text = Text();
  std::string out;
  for (auto _ : state) {
    OpenSslEcb(text, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_OpenSslDesEcb)->Unit(benchmark::kMillisecond);

// Both in one run, alternating, so that the ratio sees the same machine state.
void BM_CipherRatio(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::string& text = Text();
  std::string out;
  Clock::duration ours{}, openssl{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(corvane::EncryptText(text, "Meshboard"));
    auto t1 = Clock::now();
    OpenSslEcb(text, out);
    benchmark::DoNotOptimize(out.data());
    auto t2 = Clock::now();
    ours += t1 - t0;
    openssl += t2 - t1;
  }
  // Speed ratio = OpenSSL's time / our time for the same bytes.
  state.counters["ratio"] =
      std::chrono::duration<double>(openssl).count() / std::chrono::duration<double>(ours).count();
  state.counters["EncryptText_MiBps"] =
      static_cast<double>(state.iterations()) / std::chrono::duration<double>(ours).count();
  state.counters["OpenSSL_MiBps"] =
      static_cast<double>(state.iterations()) / std::chrono::duration<double>(openssl).count();
}
BENCHMARK(BM_CipherRatio)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
