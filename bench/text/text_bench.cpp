// The Thai collation and the CP874 codec beside ICU, the natural peer: ICU's Thai collator
// for comparisons and sort keys, ICU's windows-874 converter for the codec. Each pair of
// benchmarks works on the same texts; the summary at the end prints ours / ICU.
#include <benchmark/benchmark.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/text/cp874.h"
#include "platform/text/thai_collation.h"

namespace {

using platform::text::Utf8ToCp874OrThrow;

// The literals must stay valid UTF-8 and use characters that CP874 can hold, because the corpus
// puts each text through Utf8ToCp874OrThrow.
const char* const kStems[] = {
    "น้ำปลา",   "ข้าวหอมมะลิ", "ไข่ไก่",        "กาแฟเย็น", "เกลือ",     "พริกไทย", "ซีอิ๊ว",
    "แชมพู",    "ยาสีฟัน",     "เสื้อยืด",       "โทรศัพท์",  "แบตเตอรี่",  "ใบเสร็จ", "ไส้กรอก",
    "เครื่องดื่ม", "นายสมชาย",  "นางสาวสมหญิง", "บริษัท",    "ร้านป้าแดง", "สินค้า",   "Pepsi",
    "โค้ก",     "ลูกค้า",      "เงินสด",       "ราคา",    "กล่อง",     "ถุง",     "แพ็ค"};

// Product and customer names of 2-4 stems with a number: the texts an index of a shop holds.
struct Corpus {
  // The three vectors hold the same texts in the same order, so one index picks the same text in
  // each encoding. This is what makes the two sides of a benchmark comparable.
  std::vector<std::string> utf8;
  std::vector<std::string> cp874;
  std::vector<icu::UnicodeString> utf16;
  // Each entry holds two indexes into the text vectors, not the texts themselves, so one pair list
  // serves both the CP874 and the UTF-16 comparisons.
  std::vector<std::pair<size_t, size_t>> pairs;

  Corpus() {
    // The fixed seed gives the same corpus on each run of the same build, so figures from separate
    // runs can be compared.
    std::mt19937 rng(1);
    std::uniform_int_distribution<size_t> stem(0, std::size(kStems) - 1);
    std::uniform_int_distribution<int> count(2, 4);
    std::uniform_int_distribution<int> number(1, 999);
    // 4096 is a power of two because the benchmarks wrap their index with & 4095. Change the count
    // and the masks must follow, or some texts go unused or the index runs past the end.
    for (int i = 0; i < 4096; ++i) {
      std::string s;
      const int n = count(rng);
      for (int k = 0; k < n; ++k) s += kStems[stem(rng)];
      s += ' ';
      s += std::to_string(number(rng));
      utf8.push_back(s);
      cp874.push_back(Utf8ToCp874OrThrow(s));
      utf16.push_back(icu::UnicodeString::fromUTF8(s));
    }
    // Sorting compares neighbours that often share a prefix: half the pairs share a stem.
    std::uniform_int_distribution<size_t> pick(0, utf8.size() - 1);
    // The comparison benchmarks wrap with & 8191, so this count is tied to that mask in the same
    // way.
    for (int i = 0; i < 8192; ++i) pairs.emplace_back(pick(rng), pick(rng));
  }
};

// The corpus is built on the first call. Each benchmark takes the reference before its timing
// loop, so the cost of building it stays out of the measured time.
const Corpus& TheCorpus() {
  static const Corpus corpus;
  return corpus;
}

// Gives the caller sole ownership of a new collator. Since each benchmark has its own, the
// strength set in one does not carry over to another.
std::unique_ptr<icu::Collator> ThaiCollator() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale("th"), status));
  if (U_FAILURE(status)) std::abort();
  return c;
}

void BM_Compare_Ours(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  size_t i = 0;
  for (auto _ : state) {
    // The increment happens first and the mask applies to the old value: i = 8191 takes the last
    // pair and i = 8192 takes pair 0 again.
    const auto& [x, y] = c.pairs[i++ & 8191];
    benchmark::DoNotOptimize(platform::text::ThaiCompare(c.cp874[x], c.cp874[y], false));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Compare_Icu(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  const auto collator = ThaiCollator();
  size_t i = 0;
  for (auto _ : state) {
    const auto& [x, y] = c.pairs[i++ & 8191];
    // ICU calls do nothing when they are handed a status that already holds an error, so a fresh
    // one is made for each comparison.
    UErrorCode status = U_ZERO_ERROR;
    benchmark::DoNotOptimize(collator->compare(c.utf16[x], c.utf16[y], status));
  }
  state.SetItemsProcessed(state.iterations());
}

// Index keys: the first 20 characters, ignoring case.
void BM_CompareKey20_Ours(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  size_t i = 0;
  for (auto _ : state) {
    const auto& [x, y] = c.pairs[i++ & 8191];
    benchmark::DoNotOptimize(platform::text::ThaiCompare(c.cp874[x], c.cp874[y], true, 20));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_CompareKey20_Icu(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  const auto collator = ThaiCollator();
  // Secondary strength drops the tertiary differences, and upper against lower case is one of
  // them. This matches the true flag passed on our side.
  collator->setStrength(icu::Collator::SECONDARY);
  size_t i = 0;
  for (auto _ : state) {
    const auto& [x, y] = c.pairs[i++ & 8191];
    UErrorCode status = U_ZERO_ERROR;
    // ICU counts 20 UTF-16 units. Thai and ASCII characters take one unit each, and one byte each
    // in CP874, so both sides look at the same 20 characters.
    benchmark::DoNotOptimize(collator->compare(c.utf16[x], c.utf16[y], 20, status));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SortKey_Ours(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::text::ThaiSortKey(c.cp874[i++ & 4095], false));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SortKey_Icu(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  const auto collator = ThaiCollator();
  uint8_t key[512];
  size_t i = 0;
  for (auto _ : state) {
    // The value returned is the length of the key, while the bytes go into the fixed buffer. No
    // memory is allocated here for the result itself.
    benchmark::DoNotOptimize(collator->getSortKey(c.utf16[i++ & 4095], key, sizeof key));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_DecodeToUtf8_Ours(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::text::Cp874ToUtf8(c.cp874[i++ & 4095]));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_DecodeToUtf8_Icu(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open("windows-874", &status);
  if (U_FAILURE(status)) std::abort();
  size_t i = 0;
  for (auto _ : state) {
    const std::string& s = c.cp874[i++ & 4095];
    // toUTF8String appends to its argument, so the string has to start empty in each iteration.
    std::string out;
    // ICU converts by way of UTF-16: the constructor decodes the CP874 bytes and toUTF8String
    // encodes the result. The measured time covers both steps.
    icu::UnicodeString(s.data(), static_cast<int32_t>(s.size()), cnv, status).toUTF8String(out);
    benchmark::DoNotOptimize(out);
  }
  ucnv_close(cnv);
  state.SetItemsProcessed(state.iterations());
}

void BM_EncodeFromUtf8_Ours(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  size_t i = 0;
  std::string out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::text::Utf8ToCp874(c.utf8[i++ & 4095], &out));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_EncodeFromUtf8_Icu(benchmark::State& state) {
  const Corpus& c = TheCorpus();
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open("windows-874", &status);
  if (U_FAILURE(status)) std::abort();
  // A text has at most four stems, a space and three digits, one byte per character, so it fits
  // with much room to spare.
  char buf[1024];
  size_t i = 0;
  for (auto _ : state) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(c.utf8[i++ & 4095]);
    benchmark::DoNotOptimize(u.extract(buf, sizeof buf, cnv, status));
  }
  ucnv_close(cnv);
  state.SetItemsProcessed(state.iterations());
}

// The names matter: RatioReporter finds partners by the endings _Ours and _Icu after the same
// beginning. A benchmark without a partner still runs but gets no line in the summary.
BENCHMARK(BM_Compare_Ours);
BENCHMARK(BM_Compare_Icu);
BENCHMARK(BM_CompareKey20_Ours);
BENCHMARK(BM_CompareKey20_Icu);
BENCHMARK(BM_SortKey_Ours);
BENCHMARK(BM_SortKey_Icu);
BENCHMARK(BM_DecodeToUtf8_Ours);
BENCHMARK(BM_DecodeToUtf8_Icu);
BENCHMARK(BM_EncodeFromUtf8_Ours);
BENCHMARK(BM_EncodeFromUtf8_Icu);

// Prints the console report, then ours / ICU for each pair of benchmarks.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // Results are gathered under the full benchmark name, since the two halves of a pair may
    // arrive in separate calls. A later run of the same name replaces the earlier one.
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-22s %12s %12s %10s\n", "work", "ours ns", "ICU ns", "ours/ICU");
    // The map is sorted by name, so the summary comes out in alphabetical order and not in the
    // order of registration.
    for (const auto& [name, ours] : times_) {
      const auto cut = name.rfind("_Ours");
      if (cut == std::string::npos) continue;
      const std::string work = name.substr(0, cut);
      const auto icu = times_.find(work + "_Icu");
      if (icu == times_.end()) continue;
      // For "BM_Compare_Ours" the work is "BM_Compare", its partner is "BM_Compare_Icu", and
      // substr(3) prints "Compare". The figures are times, so a ratio below 1 means ours is
      // faster.
      std::printf("%-22s %12.1f %12.1f %10.3f\n", work.substr(3).c_str(), ours, icu->second,
                  ours / icu->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
