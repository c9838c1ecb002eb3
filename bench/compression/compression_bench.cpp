// Compression speed and ratio of the engine's buffer functions beside direct zlib and
// libbz2 calls on the same 1 MiB of mixed Thai/Latin business text, in one run.
// The summary at the end prints our time over the direct call's (1.00 = no overhead) and
// PPM's ratio and speed against bzip2.
#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/core/base/compression.h"

namespace {

using vel::TVelHeapBuffer;

// Builds one pseudo-random text and times compression and decompression of it in two passes. First
// the registered benchmarks run, and a console reporter that also stores their figures turns them
// into a summary by CPU time. Then a wall-clock pass alternates our call with the direct one and
// prints the ratio of the medians. Both passes share the text and a cache of packed bytes, filled
// on first use, and the direct decompressors read that cache too, so both sides unpack identical
// bytes. The summary finds figures by benchmark name, so registrations and lookups must stay in
// step.
constexpr int32_t kSize = 1 << 20;

// The static local is built on the first call and kept, so pointers taken from data() stay valid
// between calls.
const std::vector<uint8_t>& Text() {
  static const std::vector<uint8_t> text = [] {
    // CP874 Thai words, Latin words, numbers, dates and codes, as a shop's documents hold.
    static const char* const kWords[] = {
        "\xA2\xE9\xD2\xC7\xCB\xCD\xC1\xC1\xD0\xC5\xD4",  // jasmine rice
        "\xB9\xE9\xD3\xBB\xC5\xD2",                      // fish sauce
        "\xB9\xE9\xD3\xB5\xD2\xC5\xB7\xC3\xD2\xC2",      // sugar
        "\xE3\xBA\xA1\xD3\xA1\xD1\xBA\xA4\xE8\xD2\xA7\xD2\xB9",
        "\xC3\xE9\xD2\xB9\xA4\xE9\xD2",
        "\xA1\xC3\xD8\xA7\xE0\xB7\xBE\xC1\xCB\xD2\xB9\xA4\xC3",
        "\xC5\xD9\xA1\xA4\xE9\xD2",
        "\xCA\xD4\xB9\xA4\xE9\xD2",
        "\xC0\xD2\xC9\xD5\xC1\xD9\xC5\xA4\xE8\xD2\xE0\xBE\xD4\xE8\xC1",
        "Invoice",
        "Receipt",
        "Customer",
        "Qty",
        "Unit",
        "Price",
        "Total",
        "VAT 7%",
        "THB",
        "Bangkok",
        "Chiang Mai",
        "Co., Ltd.",
        "Branch 00001",
        "Cash",
        "Transfer"};
    // The fixed seed repeats the same draws on every run, which keeps ratios comparable from one
    // run to the next.
    std::mt19937 rng(2026);
    auto next = [&rng](unsigned bound) { return static_cast<unsigned>(rng() % bound); };
    std::vector<uint8_t> out;
    out.reserve(kSize);
    while (out.size() < static_cast<size_t>(kSize)) {
      // Of ten equally likely kinds, 0 to 5 give a word, 6 and 7 an amount, 8 a date and 9 a code:
      // about 60, 20, 10 and 10 percent of the pieces.
      const int kind = static_cast<int>(rng() % 10);
      std::string piece;
      if (kind < 6) {
        piece = kWords[rng() % std::size(kWords)];
      } else if (kind < 8) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%u.%02u", next(50000), next(100));
        piece = buf;
      } else if (kind < 9) {
        char buf[32];
        // Days stop at 28 so that every month accepts them; the years run from 2560 to 2569.
        std::snprintf(buf, sizeof buf, "%02u/%02u/25%02u", 1 + next(28), 1 + next(12),
                      60 + next(10));
        piece = buf;
      } else {
        char buf[32];
        // Only 3,000 different codes exist, SKU-000000 to SKU-002999, so they recur through the
        // text and give the compressors repeats to find.
        std::snprintf(buf, sizeof buf, "SKU-%06u", next(3000));
        piece = buf;
      }
      out.insert(out.end(), piece.begin(), piece.end());
      // One separator in eight is a newline. The second draw happens only for the rest, so tabs
      // take 7/24 of the total and spaces 7/12.
      out.push_back(rng() % 8 == 0 ? '\n' : (rng() % 3 == 0 ? '\t' : ' '));
    }
    // The last piece usually runs past the end; the cut makes the length exactly kSize, which the
    // calls pass as input length and the decompressors use as output capacity.
    out.resize(kSize);
    return out;
  }();
  return text;
}

struct Packed {
  std::vector<uint8_t> bytes;
};

// Packs the text once per algorithm and mode, outside the timed loops. The returned reference
// stays good while other entries are added, because std::map does not move its elements.
const std::vector<uint8_t>& OurPacked(uint8_t algorithm, uint8_t mode) {
  static std::map<int, std::vector<uint8_t>> cache;
  // Modes must stay below 16 or two pairs could share a key: algorithm 2 with mode 9 gives 41,
  // while algorithm 3 starts at 48.
  auto& slot = cache[algorithm * 16 + mode];
  // A failed compression leaves the slot empty, so the next call for the same pair tries again.
  if (slot.empty()) {
    TVelHeapBuffer out;
    int32_t size = 0;
    if (vel::CompressBuffer(algorithm, mode, Text().data(), kSize, out, size))
      slot.assign(out.get(), out.get() + size);
  }
  return slot;
}

// Counts uncompressed bytes in both directions, so compression and decompression speeds compare
// directly. The packed size must not be zero; 262,144 packed bytes would give a ratio of 4.0.
void Report(benchmark::State& state, size_t packed) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
  state.counters["ratio"] = static_cast<double>(kSize) / static_cast<double>(packed);
}

void OursCompress(benchmark::State& state, uint8_t algorithm) {
  const uint8_t mode = static_cast<uint8_t>(state.range(0));
  int32_t size = 0;
  for (auto _ : state) {
    TVelHeapBuffer out;
    if (!vel::CompressBuffer(algorithm, mode, Text().data(), kSize, out, size))
      state.SkipWithError("compression failed");
    benchmark::DoNotOptimize(out.get());
  }
  // If no call set a size it is still 0, and the 1 keeps the ratio's division finite.
  Report(state, size > 0 ? size : 1);
}

void OursDecompress(benchmark::State& state, uint8_t algorithm) {
  const uint8_t mode = static_cast<uint8_t>(state.range(0));
  const auto& packed = OurPacked(algorithm, mode);
  for (auto _ : state) {
    TVelHeapBuffer out;
    // Set afresh each round; success also requires it to equal kSize after the call, so a short
    // result counts as a failure.
    int32_t size = kSize;
    if (!vel::DecompressBuffer(algorithm, packed.data(), static_cast<int32_t>(packed.size()), out,
                               size) ||
        size != kSize)
      state.SkipWithError("decompression failed");
    benchmark::DoNotOptimize(out.get());
  }
  Report(state, packed.size());
}

// The direct calls allocate their output too, as any caller must.
void ZlibCompress(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  uLongf size = 0;
  for (auto _ : state) {
    // compress2 takes size as the buffer's capacity and overwrites it with the packed length, so
    // the bound is restored each round. After the loop it holds the last packed length for the
    // report.
    size = compressBound(kSize);
    auto* out = static_cast<Bytef*>(std::malloc(size));
    if (compress2(out, &size, Text().data(), kSize, level) != Z_OK) state.SkipWithError("zlib");
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  Report(state, size);
}

void ZlibDecompress(benchmark::State& state) {
  // uncompress reads bytes our function packed, which works only while the caZlib output is a
  // plain zlib stream; anything else ends in the error below.
  const auto& packed = OurPacked(vel::caZlib, static_cast<uint8_t>(state.range(0)));
  for (auto _ : state) {
    uLongf size = kSize;
    auto* out = static_cast<Bytef*>(std::malloc(size));
    if (uncompress(out, &size, packed.data(), packed.size()) != Z_OK) state.SkipWithError("zlib");
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  Report(state, packed.size());
}

void Bzip2Compress(benchmark::State& state) {
  const int block = static_cast<int>(state.range(0));
  unsigned int size = 0;
  for (auto _ : state) {
    // Room for bzip2's worst case of one percent plus 600 bytes, with one more for the
    // rounded-down division: 1,048,576 + 10,485 + 601 = 1,059,662. The call replaces it with the
    // packed length, hence the reset each round.
    size = kSize + kSize / 100 + 601;
    auto* out = static_cast<char*>(std::malloc(size));
    // The mode serves as the block size in units of 100,000 bytes, so mode 1 splits the text into
    // about eleven blocks and mode 9 into two. The two zeros mean no messages and the default work
    // factor.
    if (BZ2_bzBuffToBuffCompress(out, &size,
                                 const_cast<char*>(reinterpret_cast<const char*>(Text().data())),
                                 kSize, block, 0, 0) != BZ_OK)
      state.SkipWithError("bzip2");
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  Report(state, size);
}

void Bzip2Decompress(benchmark::State& state) {
  const auto& packed = OurPacked(vel::caBzip, static_cast<uint8_t>(state.range(0)));
  for (auto _ : state) {
    unsigned int size = kSize;
    auto* out = static_cast<char*>(std::malloc(size));
    // The first zero picks the faster decoder over the one that saves memory, the second turns
    // messages off.
    if (BZ2_bzBuffToBuffDecompress(out, &size,
                                   const_cast<char*>(reinterpret_cast<const char*>(packed.data())),
                                   static_cast<unsigned int>(packed.size()), 0, 0) != BZ_OK)
      state.SkipWithError("bzip2");
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
  Report(state, packed.size());
}

// Three repetitions each: the machine may be shared, and the summary takes the medians.
#define MODES                         \
  ->Arg(1)                            \
      ->Arg(6)                        \
      ->Arg(9)                        \
      ->Unit(benchmark::kMillisecond) \
      ->Repetitions(3)                \
      ->ReportAggregatesOnly(true)
// The capture label becomes part of the name, so mode 6 here is "OursCompress/ZLIB/6", while the
// plain registration below gives "ZlibCompress/6". PrintSummary spells out these names.
BENCHMARK_CAPTURE(OursCompress, ZLIB, vel::caZlib) MODES;
BENCHMARK(ZlibCompress) MODES;
BENCHMARK_CAPTURE(OursDecompress, ZLIB, vel::caZlib) MODES;
BENCHMARK(ZlibDecompress) MODES;
BENCHMARK_CAPTURE(OursCompress, BZIP, vel::caBzip) MODES;
BENCHMARK(Bzip2Compress) MODES;
BENCHMARK_CAPTURE(OursDecompress, BZIP, vel::caBzip) MODES;
BENCHMARK(Bzip2Decompress) MODES;
// PPM has no direct counterpart here; the summary sets it beside the bzip2 runs.
BENCHMARK_CAPTURE(OursCompress, PPM, vel::caPpm) MODES;
BENCHMARK_CAPTURE(OursDecompress, PPM, vel::caPpm) MODES;

// Paired measurement: our call and the direct call alternate round by round, so load from
// other work on the machine falls on both alike; the ratio is of the two medians.
double MedianSeconds(std::vector<double> v) {
  // The vector came by value, so sorting leaves the caller's samples in order.
  std::sort(v.begin(), v.end());
  // With 11 samples this is index 5, the sixth smallest; an even count would give the upper of the
  // middle two. It needs at least one sample.
  return v[v.size() / 2];
}

// Needs rounds of at least 1. A result of 1.05 means our call took five percent longer, and below
// 1.00 it was faster.
template <class Ours, class Direct>
double PairedRatio(Ours ours, Direct direct, int rounds) {
  std::vector<double> a, b;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    ours();
    // This one reading ends our interval and starts the direct one, so nothing falls between the
    // two.
    auto t1 = std::chrono::steady_clock::now();
    direct();
    auto t2 = std::chrono::steady_clock::now();
    a.push_back(std::chrono::duration<double>(t1 - t0).count());
    b.push_back(std::chrono::duration<double>(t2 - t1).count());
  }
  return MedianSeconds(a) / MedianSeconds(b);
}

void PrintPairedOverhead() {
  std::printf("\nPaired overhead (median of 11 alternating rounds; time ours / time direct)\n");
  // Fetching the text here also makes sure it is built before any timing starts.
  const uint8_t* text = Text().data();
  for (int mode : {1, 6, 9}) {
    // Packing happens here, ahead of the timed rounds.
    const auto& z = OurPacked(vel::caZlib, static_cast<uint8_t>(mode));
    const auto& b = OurPacked(vel::caBzip, static_cast<uint8_t>(mode));
    auto ours = [](uint8_t algorithm, int m) {
      // Captured by value, because the factory's parameters are gone by the time the returned
      // closure runs.
      return [algorithm, m] {
        TVelHeapBuffer out;
        int32_t size = 0;
        vel::CompressBuffer(algorithm, static_cast<uint8_t>(m), Text().data(), kSize, out, size);
        benchmark::DoNotOptimize(out.get());
      };
    };
    auto ours_back = [](uint8_t algorithm, const std::vector<uint8_t>& packed) {
      // Refers to the cached vector without copying it, so a temporary must not be passed in.
      return [algorithm, &packed] {
        TVelHeapBuffer out;
        int32_t size = kSize;
        vel::DecompressBuffer(algorithm, packed.data(), static_cast<int32_t>(packed.size()), out,
                              size);
        benchmark::DoNotOptimize(out.get());
      };
    };
    const double zc = PairedRatio(
        ours(vel::caZlib, mode),
        [&] {
          uLongf size = compressBound(kSize);
          auto* out = static_cast<Bytef*>(std::malloc(size));
          compress2(out, &size, text, kSize, mode);
          benchmark::DoNotOptimize(out);
          std::free(out);
        },
        11);
    const double zd = PairedRatio(
        ours_back(vel::caZlib, z),
        [&] {
          uLongf size = kSize;
          auto* out = static_cast<Bytef*>(std::malloc(size));
          uncompress(out, &size, z.data(), z.size());
          benchmark::DoNotOptimize(out);
          std::free(out);
        },
        11);
    const double bc = PairedRatio(
        ours(vel::caBzip, mode),
        [&] {
          unsigned int size = kSize + kSize / 100 + 601;
          auto* out = static_cast<char*>(std::malloc(size));
          BZ2_bzBuffToBuffCompress(out, &size,
                                   const_cast<char*>(reinterpret_cast<const char*>(text)), kSize,
                                   mode, 0, 0);
          benchmark::DoNotOptimize(out);
          std::free(out);
        },
        11);
    const double bd = PairedRatio(
        ours_back(vel::caBzip, b),
        [&] {
          unsigned int size = kSize;
          auto* out = static_cast<char*>(std::malloc(size));
          BZ2_bzBuffToBuffDecompress(out, &size,
                                     const_cast<char*>(reinterpret_cast<const char*>(b.data())),
                                     static_cast<unsigned int>(b.size()), 0, 0);
          benchmark::DoNotOptimize(out);
          std::free(out);
        },
        11);
    std::printf(
        "mode %d   ZLIB compress %.3f  decompress %.3f   BZIP compress %.3f  decompress %.3f\n",
        mode, zc, zd, bc, bd);
  }
}

// Keeps each run's time and ratio so the summary can set pairs side by side.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  // Prints the usual console lines first, then stores what the summary needs. A failed run is
  // passed over and leaves no entry.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // With repetitions the median stands for the benchmark; a single run otherwise.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      // Drops the other aggregates, such as mean and standard deviation, which would otherwise
      // overwrite the median under the same name.
      if (!median && run.run_type != Run::RT_Iteration) continue;
      // Built from the function and argument parts alone, which leaves out the repetition suffix
      // that the full name carries.
      const std::string name = run.run_name.function_name + "/" + run.run_name.args;
      if (!median && entries_.count(name) && entries_[name].from_median) continue;
      Entry& e = entries_[name];
      e.from_median = median;
      // CPU time of the benchmark thread: the machine may be shared with other work.
      e.seconds = run.GetAdjustedCPUTime() / 1e3;  // milliseconds unit
      auto it = run.counters.find("ratio");
      if (it != run.counters.end()) e.ratio = it->second.value;
    }
  }

  void PrintSummary() {
    std::printf("\nSummary (1 MiB mixed Thai/Latin text)\n");
    std::printf("%-22s %10s %10s %8s   (CPU time ours / direct)\n", "", "ours MB/s", "direct MB/s",
                "ratio");
    for (const char* mode : {"1", "6", "9"}) {
      // The mode is appended to each prefix, so the trailing slash is needed to match a stored
      // name.
      Pair("ZLIB compress", "OursCompress/ZLIB/", "ZlibCompress/", mode);
      Pair("ZLIB decompress", "OursDecompress/ZLIB/", "ZlibDecompress/", mode);
      Pair("BZIP compress", "OursCompress/BZIP/", "Bzip2Compress/", mode);
      Pair("BZIP decompress", "OursDecompress/BZIP/", "Bzip2Decompress/", mode);
    }
    std::printf("\nPPM against bzip2 (compression ratio = input / output)\n");
    std::printf("%-6s %9s %9s %12s %12s %12s %12s\n", "mode", "PPM", "bzip2", "PPM comp",
                "bzip2 comp", "PPM decomp", "bzip2 decomp");
    for (const char* mode : {"1", "6", "9"}) {
      const Entry pc = Get(std::string("OursCompress/PPM/") + mode);
      const Entry pd = Get(std::string("OursDecompress/PPM/") + mode);
      const Entry bc = Get(std::string("Bzip2Compress/") + mode);
      const Entry bd = Get(std::string("Bzip2Decompress/") + mode);
      std::printf("%-6s %9.2f %9.2f %9.1f MB/s %7.1f MB/s %7.1f MB/s %7.1f MB/s\n", mode, pc.ratio,
                  bc.ratio, Mbs(pc), Mbs(bc), Mbs(pd), Mbs(bd));
    }
  }

 private:
  // Zero seconds stands for "not measured"; Mbs and Pair both test for it.
  struct Entry {
    double seconds = 0;
    double ratio = 0;
    bool from_median = false;
  };
  // Looks up with find, so asking for a missing name adds nothing and yields zeros, which the PPM
  // table prints as 0.
  Entry Get(const std::string& name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? Entry{} : it->second;
  }
  // The text is exactly 1 MiB, so this comes to 1 / seconds: 0.025 s gives 40 MB/s.
  static double Mbs(const Entry& e) { return e.seconds > 0 ? kSize / 1048576.0 / e.seconds : 0; }
  void Pair(const char* label, const std::string& ours, const std::string& direct,
            const char* mode) {
    const Entry a = Get(ours + mode), b = Get(direct + mode);
    // Leaves the row out when either side has no figure, for example when a benchmark filter
    // excluded it, and so avoids dividing by zero.
    if (a.seconds <= 0 || b.seconds <= 0) return;
    std::printf("%-16s mode %s %10.1f %10.1f %8.2f   %.3f\n", label, mode, Mbs(a), Mbs(b), a.ratio,
                a.seconds / b.seconds);
  }

  std::map<std::string, Entry> entries_;
};

}  // namespace

int main(int argc, char** argv) {
  // Comes first because it takes the benchmark library's own flags out of the arguments.
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  // Runs after the summary and covers all three modes whatever benchmark filter was given.
  PrintPairedOverhead();
  benchmark::Shutdown();
  return 0;
}
