/*
 * Exercises the whole-buffer coders (zlib, bzip and PPM) and the two checksums, CRC-32 and
 * CRC-32C. Generated text and noise go through the Compress and Decompress helpers, which turn the
 * output buffer and size into a flag and a vector that can be compared. Generators are seeded, so
 * a failure repeats with the same bytes. Checksums are compared with known check values, zlib or a
 * plain loop; the coders with stored streams, zlib itself and their own round trip. Cut, damaged
 * and oversized cases check that a decoder stays within its bound.
 */
#include "engine/core/base/compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/core/base/ppm.h"

namespace vel {
namespace {

// Reads a whole file in binary mode from the fixtures folder. A file that cannot be opened is
// recorded as a test failure and gives an empty vector, so the caller goes on running.
std::vector<uint8_t> Fixture(const std::string& name) {
  // __FILE__ is relative to the build folder when the compiler cache rewrites paths; the
  // tests run in their source folder.
  auto path = std::filesystem::path(__FILE__).parent_path() / "fixtures" / name;
  if (!std::filesystem::exists(path)) path = std::filesystem::path("fixtures") / name;
  std::ifstream in(path, std::ios::binary);
  // The fatal ASSERT form needs a function returning void, hence EXPECT here.
  EXPECT_TRUE(in.good()) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Mixed business text with Thai (CP874) words, numbers and some noise.
std::vector<uint8_t> BusinessText(size_t size, uint32_t seed = 1) {
  static const char* const kWords[] = {"\xA2\xE9\xD2\xC7",
                                       "\xB9\xE9\xD3\xBB\xC5\xD2",
                                       "invoice",
                                       "THB",
                                       "\xC3\xE9\xD2\xB9",
                                       "qty",
                                       "12.50",
                                       "\xA1\xC3\xD8\xA7\xE0\xB7\xBE",
                                       "VAT 7%",
                                       "\xCA\xD4\xB9\xA4\xE9\xD2",
                                       "total",
                                       "2026-12-12",
                                       "\xE0\xA7\xD4\xB9\xCA\xB4",
                                       "customer",
                                       "\xE3\xBA\xA1\xD3\xA1\xD1\xBA"};
  // The draws are reduced with % rather than through a library distribution: the standard fixes
  // the mt19937 sequence but not what distributions make of it, so one seed gives the same text on
  // every platform.
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  out.reserve(size);
  while (out.size() < size) {
    const char* w = kWords[rng() % std::size(kWords)];
    out.insert(out.end(), w, w + std::strlen(w));
    out.push_back(rng() % 9 == 0 ? '\n' : ' ');
    if (rng() % 13 == 0) {
      const std::string n = std::to_string(rng() % 100000);
      out.insert(out.end(), n.begin(), n.end());
    }
  }
  // The last word or number usually runs past the size, so the text is cut to exactly that many
  // bytes, perhaps in the middle of a word.
  out.resize(size);
  return out;
}

// Takes the low 8 bits of each draw, which gives noise that a compressor cannot shrink.
std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed = 7) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(size);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

// Result of one call to a coder; bytes stays empty when ok is false, so look at ok before
// comparing the bytes.
struct Packed {
  bool ok;
  std::vector<uint8_t> bytes;
};

// Runs CompressBuffer and copies the result out. The size starts at -1, and both it and the buffer
// are read only after success.
Packed Compress(uint8_t algorithm, uint8_t mode, const std::vector<uint8_t>& in) {
  TVelHeapBuffer out;
  int32_t size = -1;
  const bool ok =
      CompressBuffer(algorithm, mode, in.data(), static_cast<int32_t>(in.size()), out, size);
  Packed p{ok, {}};
  if (ok) p.bytes.assign(out.get(), out.get() + size);
  return p;
}

// The size works in both directions: it goes in as the expected length and comes back as the real
// one. For zlib and bzip, an expected value of zero or less means that the length is unknown.
Packed Decompress(uint8_t algorithm, const std::vector<uint8_t>& in, int32_t expected) {
  TVelHeapBuffer out;
  int32_t size = expected;
  const bool ok =
      DecompressBuffer(algorithm, in.data(), static_cast<int32_t>(in.size()), out, size);
  Packed p{ok, {}};
  if (ok) p.bytes.assign(out.get(), out.get() + size);
  return p;
}


// The plain pages' checksum: the standard CRC-32C check values, and every length and
// alignment the same whichever way it is computed.
TEST(CompressionTest, Crc32cGivesTheStandardCheckValues) {
  EXPECT_EQ(CRC32C("123456789", 9), 0xE3069283u);
  EXPECT_EQ(CRC32C("", 0), 0u);
  const std::vector<uint8_t> zeros(32, 0);
  EXPECT_EQ(CRC32C(zeros.data(), 32), 0x8A9136AAu);
  // Continued over the rest, in one or several steps.
  EXPECT_EQ(CRC32C(CRC32C("1234", 4), "56789", 5), 0xE3069283u);
  // An empty step in the middle must hand the running value on unchanged.
  EXPECT_EQ(CRC32C(CRC32C(CRC32C("1", 1), "", 0), "23456789", 8), 0xE3069283u);
  std::vector<uint8_t> data(8300);
  // The i / 251 term breaks the pattern, which would otherwise repeat every 256 bytes and could
  // hide lanes joined in the wrong order.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1 + i / 251);
  // A byte at a time through the definition, against the function at every offset; long
  // buffers (pages and more) are computed in lanes that are joined at the end.
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 100; n += 13) lengths.push_back(n);
  // The longer lengths sit just below, at and just above round sizes, where a split into lanes
  // would change. The largest, 8291, read from start 8 ends at byte 8299, inside the 8300 bytes of
  // data.
  for (size_t n : {4055, 4056, 4057, 4064, 4096, 8111, 8112, 8113, 8200, 8291}) lengths.push_back(n);
  for (size_t start = 0; start < 9; ++start) {
    for (size_t n : lengths) {
      // The reference works one bit at a time with the reflected CRC-32C polynomial. The register
      // starts as all ones and is inverted at the end, which is why ~c is compared below.
      uint32_t c = 0xFFFFFFFFu;
      for (size_t i = start; i < start + n; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
      }
      EXPECT_EQ(CRC32C(data.data() + start, static_cast<int32_t>(n)), ~c) << start << " " << n;
    }
  }
}

TEST(CompressionNames, UpperCaseMatchAndFallbackToNone) {
  // An unknown or empty name selects no compression instead of raising an error, and letter case
  // does not matter.
  EXPECT_EQ(CompressionAlgorithmFromName("nothing"), 0);
  EXPECT_EQ(CompressionAlgorithmFromName(""), 0);
  EXPECT_EQ(CompressionAlgorithmFromName("zlib"), 1);
  EXPECT_EQ(CompressionAlgorithmFromName("BZIP"), 2);
  EXPECT_EQ(CompressionAlgorithmFromName("Ppm"), 3);
}

// Long buffers take the folding path where the processor has it: every length, start
// value and alignment gives zlib's CRC-32, whole pages included.
TEST(Crc32, LongBuffersAgreeWithZlibAtEveryLengthAndAlignment) {
  std::mt19937 random(3);
  // The 64 extra bytes leave room for the offsets: 8192 bytes from offset 16 end at 8208 of 8256.
  std::vector<uint8_t> data(8192 + 64);
  for (uint8_t& b : data) b = static_cast<uint8_t>(random());
  // zlib's crc32 inverts the register on the way in and on the way out, while CRC32 here works on
  // the raw register. The two extra inversions cancel zlib's, so a start of 0xFFFFFFFF becomes
  // zlib's usual initial 0.
  const auto zlib = [](uint32_t start, const uint8_t* p, size_t n) {
    return ~static_cast<uint32_t>(crc32(~start & 0xFFFFFFFFu, p, static_cast<uInt>(n)));
  };
  std::vector<size_t> lengths = {4096, 8192, 4095, 4097};
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (size_t n : lengths) {
    for (size_t offset : {size_t{0}, size_t{1}, size_t{7}, size_t{16}}) {
      for (uint32_t start : {0u, 0xFFFFFFFFu, static_cast<uint32_t>(random())}) {
        const uint8_t* p = data.data() + offset;
        // ASSERT stops at the first mismatch; the loops make 305 * 4 * 3 = 3660 comparisons, and
        // one broken path could fail most of them.
        ASSERT_EQ(CRC32(start, p, static_cast<int32_t>(n)), zlib(start, p, n))
            << n << " bytes at " << offset << " from " << start;
      }
    }
  }
}

TEST(Crc32, RawRegisterWithoutInversions) {
  // The caller supplies the inversions: starting from 0 gives the bare register, while starting
  // from all ones and inverting the result gives the standard value on the next line.
  EXPECT_EQ(CRC32(0, "abc", 3), 0xCA6598D0u);
  EXPECT_EQ(~CRC32(0xFFFFFFFFu, "abc", 3), 0x352441C2u);  // the standard CRC-32
  EXPECT_EQ(~CRC32(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
  // A null pointer with start 0 gives 0 even for a length of 10, and a length of zero or below
  // returns the start value untouched.
  EXPECT_EQ(CRC32(0, nullptr, 10), 0u);
  EXPECT_EQ(CRC32(7, "abc", 0), 7u);
  EXPECT_EQ(CRC32(7, "abc", -1), 7u);
  // Chaining equals one pass.
  EXPECT_EQ(CRC32(CRC32(0, "ab", 2), "c", 1), CRC32(0, "abc", 3));
  // A byte-wise table computation as an independent check.
  uint32_t table[256];
  // Entry i is what the register becomes when byte i is shifted through it in eight steps, so the
  // loop below can take a whole byte at a time.
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  const auto data = RandomBytes(1000);
  uint32_t crc = 0x12345678u;
  for (uint8_t b : data) crc = (crc >> 8) ^ table[(crc ^ b) & 255];
  EXPECT_EQ(CRC32(0x12345678u, data.data(), 1000), crc);
}

TEST(CompressBuffer, RefusesNoneAndEmptyInput) {
  const std::vector<uint8_t> data = {1, 2, 3};
  TVelHeapBuffer out;
  // Starts at 99 to show that a refused call resets the size to 0 and does not leave the old value
  // behind.
  int32_t size = 99;
  EXPECT_FALSE(CompressBuffer(caNone, 5, data.data(), 3, out, size));
  EXPECT_EQ(size, 0);
  for (uint8_t algorithm : {caZlib, caBzip, caPpm}) {
    size = 99;
    EXPECT_FALSE(CompressBuffer(algorithm, 5, data.data(), 0, out, size));
    EXPECT_EQ(size, 0);
  }
  // Here the size is an input too, the expected length, and a refusal still clears it.
  size = 3;
  EXPECT_FALSE(DecompressBuffer(caNone, data.data(), 3, out, size));
  EXPECT_EQ(size, 0);
}

TEST(CompressBuffer, EveryAlgorithmAndModeRoundTrips) {
  const auto text = BusinessText(70000);
  for (uint8_t algorithm : {caZlib, caBzip, caPpm}) {
    for (uint8_t mode = 0; mode <= 9; ++mode) {
      SCOPED_TRACE(CompressionAlgorithmName(algorithm) + " mode " + std::to_string(mode));
      const Packed packed = Compress(algorithm, mode, text);
      // Mode 0 means storing for zlib, which wraps the text without shrinking it and so ends up
      // larger than the input. The other two have no such form and refuse the mode.
      if (mode == 0 && algorithm != caZlib) {
        EXPECT_FALSE(packed.ok);
        continue;
      }
      ASSERT_TRUE(packed.ok);
      if (mode == 0) {
        EXPECT_GT(packed.bytes.size(), text.size());  // stored
      } else {
        // The text is drawn from 15 words and some numbers, so each real mode must get below half,
        // 35000 of 70000 bytes.
        EXPECT_LT(packed.bytes.size(), text.size() / 2);
      }
      const Packed back = Decompress(algorithm, packed.bytes, static_cast<int32_t>(text.size()));
      ASSERT_TRUE(back.ok);
      EXPECT_EQ(back.bytes, text);
    }
  }
}

TEST(DecompressBuffer, ZlibAndBzipWithUnknownSizeGrowTheBuffer) {
  const auto text = BusinessText(300000, 3);
  for (uint8_t algorithm : {caZlib, caBzip}) {
    const Packed packed = Compress(algorithm, 9, text);
    ASSERT_TRUE(packed.ok);
    // Zero and a negative size both mean unknown: the decoder has to find the end of the stream by
    // itself and enlarge its buffer on the way to 300000 bytes.
    for (int32_t expected : {0, -5}) {
      const Packed back = Decompress(algorithm, packed.bytes, expected);
      ASSERT_TRUE(back.ok);
      EXPECT_EQ(back.bytes, text);
    }
    // An expected size above the real one gives the real one; the caller compares.
    const Packed larger = Decompress(algorithm, packed.bytes, 400000);
    ASSERT_TRUE(larger.ok);
    EXPECT_EQ(larger.bytes.size(), text.size());
  }
}

TEST(DecompressBuffer, OutputNeverPassesTheExpectedSize) {
  const auto text = BusinessText(50000, 4);
  for (uint8_t algorithm : {caZlib, caBzip, caPpm}) {
    SCOPED_TRACE(CompressionAlgorithmName(algorithm));
    const Packed packed = Compress(algorithm, 5, text);
    ASSERT_TRUE(packed.ok);
    // The expected size is a hard ceiling. One byte too few is a failure, not a result cut to
    // 49999 bytes, while the exact size passes.
    EXPECT_FALSE(Decompress(algorithm, packed.bytes, 49999).ok);
    EXPECT_FALSE(Decompress(algorithm, packed.bytes, 1).ok);
    EXPECT_TRUE(Decompress(algorithm, packed.bytes, 50000).ok);
  }
}

TEST(DecompressBuffer, IndependentEncoderStreamsDecode) {
  const auto text = Fixture("python_text.bin");
  // Fatal, because the loop below passes 1096 as the expected size, and an empty or changed text
  // would make each later failure misleading.
  ASSERT_EQ(text.size(), 1096u);
  struct Case {
    const char* file;
    uint8_t algorithm;
  };
  for (const Case& c : {Case{"python_zlib9.bin", caZlib}, Case{"python_zlib1.bin", caZlib},
                        Case{"python_bz2_9.bin", caBzip}, Case{"python_bz2_1.bin", caBzip}}) {
    SCOPED_TRACE(c.file);
    const auto packed = Fixture(c.file);
    // Each stream is decoded with its exact length and again with an unknown one, so both ways of
    // sizing the output meet streams from another encoder.
    for (int32_t expected : {1096, 0}) {
      const Packed back = Decompress(c.algorithm, packed, expected);
      ASSERT_TRUE(back.ok);
      EXPECT_EQ(back.bytes, text);
    }
  }
}

// Cut or damaged input must end in a clear failure: no hang, no overrun (ASan watches).
TEST(DecompressBuffer, TruncatedAndCorruptInputFails) {
  const auto text = BusinessText(40000, 5);
  for (uint8_t algorithm : {caZlib, caBzip, caPpm}) {
    SCOPED_TRACE(CompressionAlgorithmName(algorithm));
    const Packed packed = Compress(algorithm, 6, text);
    ASSERT_TRUE(packed.ok);
    const int32_t n = static_cast<int32_t>(packed.bytes.size());
    // PPM has no checksum of its own (the BLOB stream keeps a CRC per block) and the last
    // flush bytes may not matter, so for it only a clean, bounded end is required.
    for (int32_t cut : {1, 4, 5, n / 2, n - 1}) {
      // For PPM a cut of 4 leaves the bare header and a cut of 5 adds a single coded byte. For
      // zlib, n - 1 loses just the last byte of the trailing checksum, which must be enough to
      // fail.
      std::vector<uint8_t> truncated(packed.bytes.begin(), packed.bytes.begin() + cut);
      const Packed back = Decompress(algorithm, truncated, 40000);
      if (back.ok) {
        EXPECT_LE(back.bytes.size(), 40000u);
      }
      if (algorithm != caPpm) {
        EXPECT_FALSE(back.ok) << "cut " << cut;
      }
    }
    for (int32_t expected : {40000, 0}) {
      // PPM is tried with a known size only; the tests of unknown lengths use zlib and bzip.
      if (algorithm == caPpm && expected == 0) continue;
      std::mt19937 rng(11);
      for (int trial = 0; trial < 20; ++trial) {
        std::vector<uint8_t> damaged = packed.bytes;
        // XOR with a value from 1 to 255 changes the byte at each hit. The first four bytes are
        // spared, so the PPM header stays valid and the damage reaches the coded data.
        for (int k = 0; k < 3; ++k) damaged[4 + rng() % (damaged.size() - 4)] ^= 1 + rng() % 255;
        const Packed back = Decompress(algorithm, damaged, expected);
        if (back.ok) {
          EXPECT_LE(back.bytes.size(), 40000u);
        }
        // A damaged stream may fail or give other bytes; what it must not do is succeed with the
        // original text.
        if (algorithm != caPpm) {
          EXPECT_TRUE(!back.ok || back.bytes != text);
        }
      }
    }
  }
  // Garbage that is no stream at all.
  const auto noise = RandomBytes(5000, 9);
  for (uint8_t algorithm : {caZlib, caBzip}) EXPECT_FALSE(Decompress(algorithm, noise, 0).ok);
  // Noise behind a valid PPM header decodes to something bounded or fails; it never hangs.
  for (uint32_t seed = 0; seed < 20; ++seed) {
    // The first four of the 300 random bytes are overwritten with the word 0x6011, the header that
    // mode 1 writes, so the decoder gets past its header check and runs on the noise.
    auto coded = RandomBytes(300, seed);
    coded[0] = 0x11;
    coded[1] = 0x60;
    coded[2] = coded[3] = 0;
    std::vector<uint8_t> out(3000);
    EXPECT_LE(PpmDecompress(coded.data(), 300, out.data(), 3000), 3000);
  }
}

// The zlib coder states are kept between calls; whatever came before (another level, a
// failed call, a stream left half-decoded), a call must produce what a fresh stream does.
TEST(CompressBuffer, ReusedZlibStatesGiveTheBytesOfAFreshStream) {
  // Builds the reference with a new zlib stream for each call. The buffer has the size
  // deflateBound gives, which is enough for one deflate call with Z_FINISH to complete, so
  // Z_STREAM_END is the only good result.
  auto fresh = [](int level, const std::vector<uint8_t>& in) {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, level), Z_OK);
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(in.size())));
    // zlib declares next_in without const unless told otherwise; deflate only reads from it.
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Trims the buffer from the upper bound down to the bytes really written.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
  };
  const auto text = BusinessText(30000, 3);
  const auto other = BusinessText(7000, 4);
  const auto noise = RandomBytes(3000, 5);
  struct Step {
    int level;
    const std::vector<uint8_t>* input;
    bool fail_between;  // a corrupt decode and an unfinished one before this step
  };
  // The order matters: the same level twice in a row, then changes of level and input, with and
  // without failed decodes before them, and a return to level 6 at the end. A setting or a window
  // left over from one step would alter the bytes of the next.
  const Step steps[] = {{6, &text, false}, {6, &text, false},  {1, &other, false},
                        {9, &noise, true}, {1, &other, true},  {0, &text, false},
                        {6, &other, true}, {6, &text, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.level);
    if (step.fail_between) {
      // These Compress calls matter as well: they leave the encoder at level 6 with another text
      // behind it, just before a step that may need level 9 or 1.
      std::vector<uint8_t> corrupt = Compress(caZlib, 6, text).bytes;
      corrupt[corrupt.size() / 2] ^= 0x55;
      EXPECT_FALSE(Decompress(caZlib, corrupt, 30000).ok);
      std::vector<uint8_t> cut = Compress(caZlib, 6, text).bytes;
      // A third of the stream with no expected size makes the decoder run out of input halfway,
      // leaving its state unfinished for the decode that follows.
      cut.resize(cut.size() / 3);
      EXPECT_FALSE(Decompress(caZlib, cut, 0).ok);
    }
    const Packed packed = Compress(caZlib, static_cast<uint8_t>(step.level), *step.input);
    ASSERT_TRUE(packed.ok);
    EXPECT_EQ(packed.bytes, fresh(step.level, *step.input));
    const Packed back =
        Decompress(caZlib, packed.bytes, static_cast<int32_t>(step.input->size()));
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.bytes, *step.input);
  }
  // An invalid level fails and leaves the next call unharmed.
  EXPECT_FALSE(Compress(caZlib, 10, text).ok);
  EXPECT_EQ(Compress(caZlib, 6, other).bytes, fresh(6, other));
}

TEST(Ppm, HeaderWordsByMode) {
  struct Case {
    uint8_t mode;
    uint32_t word;
  };
  const auto text = BusinessText(1000);
  for (const Case& c : {Case{1, 0x6011}, Case{4, 0x60F4}, Case{5, 0x6156}, Case{9, 0x663F}}) {
    const Packed packed = Compress(caPpm, c.mode, text);
    ASSERT_TRUE(packed.ok);
    uint32_t word = 0;
    std::memcpy(&word, packed.bytes.data(), 4);
    EXPECT_EQ(word, c.word) << int(c.mode);
  }
  // The loop above compares the word in host order; these lines pin the stored order itself, with
  // 0x663F kept as 3F 66 00 00.
  const Packed packed = Compress(caPpm, 9, text);
  EXPECT_EQ(packed.bytes[0], 0x3F);
  EXPECT_EQ(packed.bytes[1], 0x66);
  EXPECT_EQ(packed.bytes[2], 0);
  EXPECT_EQ(packed.bytes[3], 0);
}

TEST(Ppm, SingleByteAndModeIndependentDecoding) {
  const std::vector<uint8_t> one = {0x41};
  const Packed packed = Compress(caPpm, 3, one);
  ASSERT_TRUE(packed.ok);
  // Four header bytes, and no more than eight for the one coded symbol and the flush.
  EXPECT_LE(packed.bytes.size(), 4u + 8u);
  const Packed back = Decompress(caPpm, packed.bytes, 1);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.bytes, one);
  // The decoder takes order and memory from the header: PpmDecompress has no mode.
  const auto text = BusinessText(20000, 8);
  // Two modes write different headers, yet the same call decodes both.
  for (uint8_t mode : {2, 7}) {
    const Packed p = Compress(caPpm, mode, text);
    std::vector<uint8_t> out(text.size());
    EXPECT_EQ(PpmDecompress(p.bytes.data(), static_cast<int32_t>(p.bytes.size()), out.data(),
                            static_cast<int32_t>(out.size())),
              static_cast<int32_t>(text.size()));
    EXPECT_EQ(out, text);
  }
}

TEST(Ppm, WrongVariantDecodesToNothing) {
  const auto text = BusinessText(500);
  Packed packed = Compress(caPpm, 2, text);
  ASSERT_TRUE(packed.ok);
  // The upper half of this byte holds the variant. The lower half is kept, so the variant is the
  // one thing wrong with the header.
  packed.bytes[1] = static_cast<uint8_t>((packed.bytes[1] & 0x0F) | 0x70);  // variant 7
  std::vector<uint8_t> out(500);
  EXPECT_EQ(PpmDecompress(packed.bytes.data(), static_cast<int32_t>(packed.bytes.size()),
                          out.data(), 500),
            0);
  // PpmDecompress reports the bad header as 0 bytes, and DecompressBuffer has to turn that into a
  // failure.
  EXPECT_FALSE(Decompress(caPpm, packed.bytes, 500).ok);
}

TEST(Ppm, LargeInputAtModeOneRestartsTheModelAndRoundTrips) {
  // 2 MiB of model memory is far too little for 3 MB of varied text and noise.
  auto data = BusinessText(2000000, 12);
  const auto noise = RandomBytes(1000000, 13);
  data.insert(data.end(), noise.begin(), noise.end());
  // Leaves the same allowance of size / 20 + 50 for noise that grows: 3000000 + 150000 + 50 =
  // 3150050 bytes.
  std::vector<uint8_t> packed(data.size() + data.size() / 20 + 50);
  PpmStats stats;
  const int32_t n = PpmCompress(data.data(), static_cast<int32_t>(data.size()), packed.data(),
                                static_cast<int32_t>(packed.size()), 2, 2, &stats);
  ASSERT_GT(n, 0);
  // Guards the test itself: without a restart, the round trip below would not cover that path.
  EXPECT_GT(stats.restarts, 0);
  std::vector<uint8_t> out(data.size());
  PpmStats decode_stats;
  EXPECT_EQ(
      PpmDecompress(packed.data(), n, out.data(), static_cast<int32_t>(out.size()), &decode_stats),
      static_cast<int32_t>(data.size()));
  // The decoder rebuilds the encoder's model symbol by symbol, so it must run out of memory and
  // restart at the same points. A different count means that the two models have drifted apart.
  EXPECT_EQ(decode_stats.restarts, stats.restarts);
  EXPECT_TRUE(out == data);
}

TEST(Ppm, IncompressibleInputStopsAtTheOutputBound) {
  const auto noise = RandomBytes(200000, 21);
  // Random bytes cost a little more than 8 bits each here, yet stay within size/20 + 50.
  for (uint8_t mode : {1, 4}) {
    const Packed packed = Compress(caPpm, mode, noise);
    ASSERT_TRUE(packed.ok);
    // For 200000 bytes of noise the limit is 200000 + 10000 + 50 = 210050.
    EXPECT_LE(packed.bytes.size(), noise.size() + noise.size() / 20 + 50);
    const Packed back = Decompress(caPpm, packed.bytes, static_cast<int32_t>(noise.size()));
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.bytes, noise);
  }
  // A tight output bound must fail cleanly, never write past it (ASan watches).
  for (int32_t capacity : {4, 5, 100, 150000, 199999}) {
    // The vector is exactly as long as the capacity passed in, so a write even one byte past the
    // bound leaves the allocation and ASan reports it.
    std::vector<uint8_t> out(static_cast<size_t>(capacity));
    EXPECT_EQ(
        PpmCompress(noise.data(), static_cast<int32_t>(noise.size()), out.data(), capacity, 4, 16),
        0)
        << capacity;
  }
}

TEST(Ppm, RefusesBadParameters) {
  const auto text = BusinessText(100);
  std::vector<uint8_t> out(1000);
  // The last two arguments are the model order and its memory. Orders 1 and 17 and a memory of 0
  // are refused by returning 0, the same answer as for output that does not fit.
  EXPECT_EQ(PpmCompress(text.data(), 100, out.data(), 1000, 1, 2), 0);
  EXPECT_EQ(PpmCompress(text.data(), 100, out.data(), 1000, 17, 2), 0);
  EXPECT_EQ(PpmCompress(text.data(), 100, out.data(), 1000, 4, 0), 0);
  // Three bytes are less than the four-byte header, so there is nothing to decode.
  const uint8_t short_input[3] = {0x11, 0x60, 0};
  EXPECT_EQ(PpmDecompress(short_input, 3, out.data(), 1000), 0);
}

}  // namespace
}  // namespace vel
