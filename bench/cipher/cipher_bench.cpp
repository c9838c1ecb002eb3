// Page encryption per algorithm code against OpenSSL's EVP AES-128-CBC on the same
// 4056-byte page (a 4096-byte page less its 40-byte header). At the end a summary prints
// each code's time beside OpenSSL's and the ratio (ours / OpenSSL).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/crypto/cipher_rijndael.h"
#include "engine/crypto/page_cipher.h"

namespace {

constexpr int kPage = 4056;
// The position is the algorithm code passed to the cipher calls, so the order matters, and the
// count must match the ranges registered below and the summary loop.
const char* const kNames[8] = {"Rijndael_128", "Rijndael_256", "DES_Single",  "DES_Triple",
                               "Blowfish",     "Twofish_128",  "Twofish_256", "Square"};

// Fills the page with a repeatable pattern, each value cut to its low byte: 7, 138, then 269
// becomes 13.
std::vector<uint8_t> MakePage() {
  std::vector<uint8_t> page(kPage);
  for (int i = 0; i < kPage; ++i) page[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 131 + 7);
  return page;
}

// Encrypts in place without restoring the page, so each pass works on the output of the one
// before.
void BM_PageEncrypt(benchmark::State& state) {
  int code = static_cast<int>(state.range(0));
  std::vector<uint8_t> page = MakePage();
  for (auto _ : state) {
    vel::EncryptPageBuffer(code, page.data(), kPage, "benchmark password");
    // These two calls keep the compiler from dropping the writes to a page that nothing else
    // reads.
    benchmark::DoNotOptimize(page.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kPage);
  state.SetLabel(kNames[code]);
}

void BM_PageEncryptDecrypt(benchmark::State& state) {
  int code = static_cast<int>(state.range(0));
  std::vector<uint8_t> page = MakePage();
  for (auto _ : state) {
    vel::EncryptPageBuffer(code, page.data(), kPage, "benchmark password");
    vel::DecryptPageBuffer(code, page.data(), kPage, "benchmark password");
    benchmark::DoNotOptimize(page.data());
    benchmark::ClobberMemory();
  }
  // The page goes through the cipher twice per iteration, so its bytes count twice, as in the
  // OpenSSL round trip.
  state.SetBytesProcessed(state.iterations() * kPage * 2);
  state.SetLabel(kNames[code]);
}

// OpenSSL AES-128-CBC (with its PKCS#7 padding block) of the same page, the IV reset for
// every page as ours is.
void OpenSslCbc(benchmark::State& state, bool decrypt_too) {
  const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const unsigned char iv[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::vector<uint8_t> page = MakePage();
  // 4056 is 253 blocks of 16 plus 8 bytes, so padding brings the ciphertext to 4064. The extra 32
  // bytes hold that and the spare block EVP_DecryptUpdate may need.
  std::vector<uint8_t> out(kPage + 32), back(kPage + 32);
  EVP_CIPHER_CTX* enc = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* dec = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(enc, EVP_aes_128_cbc(), nullptr, key, iv);
  EVP_DecryptInit_ex(dec, EVP_aes_128_cbc(), nullptr, key, iv);
  for (auto _ : state) {
    int n = 0, m = 0;
    // Null cipher and key keep those set before the loop; only the IV starts again.
    EVP_EncryptInit_ex(enc, nullptr, nullptr, nullptr, iv);
    EVP_EncryptUpdate(enc, out.data(), &n, page.data(), kPage);
    // The update writes the 4048 bytes of whole blocks, and this call appends the last padded
    // block of 16 after them. Decryption therefore needs n + m bytes.
    EVP_EncryptFinal_ex(enc, out.data() + n, &m);
    if (decrypt_too) {
      int k = 0, l = 0;
      EVP_DecryptInit_ex(dec, nullptr, nullptr, nullptr, iv);
      EVP_DecryptUpdate(dec, back.data(), &k, out.data(), n + m);
      EVP_DecryptFinal_ex(dec, back.data() + k, &l);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(back.data());
    benchmark::ClobberMemory();
  }
  EVP_CIPHER_CTX_free(enc);
  EVP_CIPHER_CTX_free(dec);
  state.SetBytesProcessed(state.iterations() * kPage * (decrypt_too ? 2 : 1));
}

void BM_OpenSSL_Aes128Cbc_Encrypt(benchmark::State& state) { OpenSslCbc(state, false); }
void BM_OpenSSL_Aes128Cbc_EncryptDecrypt(benchmark::State& state) { OpenSslCbc(state, true); }

// The summary finds results by these function names, so renaming one means changing its string in
// main.
BENCHMARK(BM_OpenSSL_Aes128Cbc_Encrypt);
BENCHMARK(BM_OpenSSL_Aes128Cbc_EncryptDecrypt);
// Runs codes 0 to 7 and adds "/0" to "/7" to the name, which main rebuilds to find each time.
BENCHMARK(BM_PageEncrypt)->DenseRange(0, 7);
BENCHMARK(BM_PageEncryptDecrypt)->DenseRange(0, 7);

// Keeps every run's time per iteration for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  // The base call keeps the usual console output. Aggregates such as means are skipped, and a
  // later run of the same name replaces the earlier time.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) {
        // The time is in the run's own unit, nanoseconds by default, which the summary's headings
        // assume.
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
  }
  // Gives 0 for a benchmark that did not run, for example one left out by a filter.
  double Time(const std::string& name) const {
    auto it = times_.find(name);
    return it == times_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ssl_enc = reporter.Time("BM_OpenSSL_Aes128Cbc_Encrypt");
  double ssl_both = reporter.Time("BM_OpenSSL_Aes128Cbc_EncryptDecrypt");
  std::printf("\nOne 4056-byte page, time per page (AES-NI path: %s)\n",
              vel::TCipher_Rijndael::UsesAesNi() ? "yes" : "no");
  std::printf("%-4s %-13s %12s %12s %8s %14s %14s %8s\n", "code", "name", "encrypt ns",
              "OpenSSL ns", "ratio", "enc+dec ns", "OpenSSL e+d ns", "ratio");
  for (int code = 0; code < 8; ++code) {
    double enc = reporter.Time("BM_PageEncrypt/" + std::to_string(code));
    double both = reporter.Time("BM_PageEncryptDecrypt/" + std::to_string(code));
    // Each ratio compares like with like, encryption or round trip: 3000 ns against 1500 ns prints
    // 2.00. Without an OpenSSL time it prints 0.00 instead of dividing by zero.
    std::printf("%-4d %-13s %12.0f %12.0f %8.2f %14.0f %14.0f %8.2f\n", code, kNames[code], enc,
                ssl_enc, ssl_enc > 0 ? enc / ssl_enc : 0.0, both, ssl_both,
                ssl_both > 0 ? both / ssl_both : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}
