#include "engine/core/base/compression.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <cctype>
#include <cstring>

#include "engine/core/base/memory_manager.h"
#include "engine/core/base/ppm.h"

namespace vel {

namespace {

constexpr const char* kNames[] = {"NONE", "ZLIB", "BZIP", "PPM"};

// The largest output a buffer of int32 size can hold.
constexpr int64_t kMaxOutput = TVelMemoryManager::kMaxSize;

bool Allocate(TVelHeapBuffer& buffer, int64_t size) {
  buffer.reset(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(std::max<int64_t>(size, 1)))));
  return buffer != nullptr;
}

bool Resize(TVelHeapBuffer& buffer, int64_t size) {
  void* grown = std::realloc(buffer.get(), static_cast<size_t>(std::max<int64_t>(size, 1)));
  if (!grown) return false;
  buffer.release();
  buffer.reset(static_cast<uint8_t*>(grown));
  return true;
}

// The next output size when a buffer without a known final size is full: geometric, so the
// copies stay linear, and never past the int32 limit.
int64_t NextCapacity(int64_t capacity, int64_t step) {
  return std::min<int64_t>(kMaxOutput, capacity + std::max(step, capacity / 2));
}

// The coder states of this thread, kept from one call to the next: a zlib stream holds a
// few hundred KiB of tables, and setting them up and freeing them around every BLOB block
// made the C library grow and trim its heap each time. A reset stream produces the same
// bytes as a fresh one.
class ZlibStreams {
 public:
  ZlibStreams() = default;
  ZlibStreams(const ZlibStreams&) = delete;
  ZlibStreams& operator=(const ZlibStreams&) = delete;
  ~ZlibStreams() {
    if (deflate_level_ >= 0) deflateEnd(&deflate_);
    if (inflate_ready_) inflateEnd(&inflate_);
  }

  // A deflate stream at the start of a new stream with the given level; nullptr when the
  // library refuses the level or has no memory.
  z_stream* Deflater(int level) {
    if (deflate_level_ == level) {
      if (deflateReset(&deflate_) == Z_OK) return &deflate_;
      DropDeflater();
    } else if (deflate_level_ >= 0) {
      DropDeflater();
    }
    deflate_ = z_stream{};
    if (deflateInit(&deflate_, level) != Z_OK) return nullptr;
    deflate_level_ = level;
    return &deflate_;
  }
  // After a failure the stream's state is unknown: the next call starts a fresh one.
  void DropDeflater() {
    if (deflate_level_ >= 0) deflateEnd(&deflate_);
    deflate_level_ = -1;
  }

  z_stream* Inflater() {
    if (inflate_ready_) {
      if (inflateReset(&inflate_) == Z_OK) return &inflate_;
      DropInflater();
    }
    inflate_ = z_stream{};
    if (inflateInit(&inflate_) != Z_OK) return nullptr;
    inflate_ready_ = true;
    return &inflate_;
  }
  void DropInflater() {
    if (inflate_ready_) inflateEnd(&inflate_);
    inflate_ready_ = false;
  }

 private:
  z_stream deflate_{};
  int deflate_level_ = -1;
  z_stream inflate_{};
  bool inflate_ready_ = false;
};

ZlibStreams& ThreadZlibStreams() {
  thread_local ZlibStreams streams;
  return streams;
}

// The compression outputs are not shrunk to the bytes produced: the caller frees them at
// once, and a shrinking realloc of a large block defeats the C library's reuse of freed
// blocks, which costs a fresh zeroed mapping per call.
bool CompressZlib(int level, const uint8_t* input, int32_t input_size, TVelHeapBuffer& output,
                  int32_t& output_size) {
  ZlibStreams& streams = ThreadZlibStreams();
  z_stream* z = streams.Deflater(level);
  if (!z) return false;
  // deflateBound is the most the library can produce, so one call finishes the stream.
  int64_t capacity = static_cast<int64_t>(deflateBound(z, static_cast<uLong>(input_size)));
  if (!Allocate(output, capacity)) return false;
  z->next_in = const_cast<Bytef*>(input);
  z->avail_in = static_cast<uInt>(input_size);
  int rc;
  for (;;) {
    z->next_out = output.get() + z->total_out;
    z->avail_out = static_cast<uInt>(capacity - static_cast<int64_t>(z->total_out));
    rc = deflate(z, Z_FINISH);
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    if (capacity >= kMaxOutput || !Resize(output, capacity = NextCapacity(capacity, 256))) {
      rc = Z_MEM_ERROR;
      break;
    }
  }
  output_size = static_cast<int32_t>(z->total_out);
  z->next_in = nullptr;
  z->next_out = nullptr;
  if (rc != Z_STREAM_END) {
    streams.DropDeflater();
    return false;
  }
  return output_size > 0;
}

bool CompressBzip(int block_size, const uint8_t* input, int32_t input_size, TVelHeapBuffer& output,
                  int32_t& output_size) {
  if (block_size < 1 || block_size > 9) return false;
  // bzip2 never expands past 1% + 600 bytes.
  const int64_t capacity = static_cast<int64_t>(input_size) + input_size / 100 + 601;
  if (capacity > kMaxOutput || !Allocate(output, capacity)) return false;
  unsigned int produced = static_cast<unsigned int>(capacity);
  const int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(output.get()), &produced,
                                          reinterpret_cast<char*>(const_cast<uint8_t*>(input)),
                                          static_cast<unsigned int>(input_size), block_size, 0, 0);
  if (rc != BZ_OK) return false;
  output_size = static_cast<int32_t>(produced);
  return output_size > 0;
}

bool CompressPpm(int mode, const uint8_t* input, int32_t input_size, TVelHeapBuffer& output,
                 int32_t& output_size) {
  int order = 0, memory_mib = 0;
  if (!PpmParametersForMode(mode, order, memory_mib)) return false;
  const int64_t capacity = static_cast<int64_t>(input_size) + input_size / 20 + 50;
  if (capacity > kMaxOutput) return false;
  output.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(capacity), 1)));
  if (!output) return false;
  output_size = PpmCompress(input, input_size, output.get(), static_cast<int32_t>(capacity), order,
                            memory_mib);
  return output_size > 0;
}

constexpr int64_t kPpmMaxExpansion = 65536;

// The first output room of a decompression with a claimed size: what the input would give
// at a high ratio, grown geometrically from there while the stream goes on.
int64_t InitialCapacity(int64_t step) { return std::max<int64_t>(step * 16, 65536); }

// Inflates a zlib stream. With a positive expected size the output is exactly that big and
// a stream that wants more is refused; otherwise it grows geometrically up to int32.
bool DecompressZlib(const uint8_t* input, int32_t input_size, int32_t expected,
                    TVelHeapBuffer& output, int32_t& size) {
  const int64_t step = (static_cast<int64_t>(input_size) + 255) / 256 * 256;
  const bool capped = expected > 0;
  // A claimed size is a limit, not an allocation: a damaged header can claim 2 GB for a few
  // bytes of stream, so the output grows with what the stream really produces.
  int64_t capacity =
      capped ? std::min<int64_t>(expected, InitialCapacity(step)) : std::max<int64_t>(step, 256);
  if (!Allocate(output, capacity)) return false;
  ZlibStreams& streams = ThreadZlibStreams();
  z_stream* z = streams.Inflater();
  if (!z) return false;
  z->next_in = const_cast<Bytef*>(input);
  z->avail_in = static_cast<uInt>(input_size);
  int rc;
  for (;;) {
    z->next_out = output.get() + z->total_out;
    z->avail_out = static_cast<uInt>(capacity - static_cast<int64_t>(z->total_out));
    rc = inflate(z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;  // corrupt data
    if (z->avail_out != 0) {
      // Output room left but no end: the input ran out (truncated stream).
      rc = Z_DATA_ERROR;
      break;
    }
    // The output is full and the stream has not ended.
    if (capped && capacity < expected) {
      if (!Resize(output, capacity = std::min<int64_t>(expected, NextCapacity(capacity, step)))) {
        rc = Z_MEM_ERROR;
        break;
      }
      continue;
    }
    if (capped) {
      // The end-of-block code and the checksum need no output room: a stream that ends
      // exactly here finishes into a one-byte probe without writing to it.
      uint8_t probe;
      z->next_out = &probe;
      z->avail_out = 1;
      rc = inflate(z, Z_NO_FLUSH);
      if (rc != Z_STREAM_END || z->avail_out != 1) rc = Z_BUF_ERROR;
      break;
    }
    if (capacity >= kMaxOutput || !Resize(output, capacity = NextCapacity(capacity, step))) {
      rc = Z_BUF_ERROR;
      break;
    }
  }
  const int64_t produced = std::min<int64_t>(static_cast<int64_t>(z->total_out), capacity);
  z->next_in = nullptr;
  z->next_out = nullptr;
  if (rc != Z_STREAM_END) {
    streams.DropInflater();
    return false;
  }
  size = static_cast<int32_t>(produced);
  if (!capped || size != expected) Resize(output, size);
  return size > 0;
}

bool DecompressBzip(const uint8_t* input, int32_t input_size, int32_t expected,
                    TVelHeapBuffer& output, int32_t& size) {
  const int64_t step = (static_cast<int64_t>(input_size) + 255) / 256 * 256;
  const bool capped = expected > 0;
  int64_t capacity =
      capped ? std::min<int64_t>(expected, InitialCapacity(step)) : std::max<int64_t>(step, 256);
  if (!Allocate(output, capacity)) return false;
  bz_stream b{};
  if (BZ2_bzDecompressInit(&b, 0, 0) != BZ_OK) return false;
  b.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(input));
  b.avail_in = static_cast<unsigned int>(input_size);
  int64_t produced = 0;
  int rc;
  for (;;) {
    b.next_out = reinterpret_cast<char*>(output.get() + produced);
    b.avail_out = static_cast<unsigned int>(capacity - produced);
    const unsigned int room = b.avail_out;
    const unsigned int before_in = b.avail_in;
    rc = BZ2_bzDecompress(&b);
    produced += room - b.avail_out;
    if (rc == BZ_STREAM_END) break;
    if (rc != BZ_OK) break;  // corrupt data
    if (b.avail_out != 0) {
      // Room left but no end: once the input is used up and nothing moves, it is truncated.
      if (b.avail_in == 0 || (b.avail_in == before_in && b.avail_out == room)) {
        rc = BZ_UNEXPECTED_EOF;
        break;
      }
      continue;
    }
    if (capped && capacity < expected) {
      if (!Resize(output, capacity = std::min<int64_t>(expected, NextCapacity(capacity, step)))) {
        rc = BZ_MEM_ERROR;
        break;
      }
      continue;
    }
    if (capped) {
      // Full at the expected size: the stream must end without another byte.
      char probe;
      b.next_out = &probe;
      b.avail_out = 1;
      rc = BZ2_bzDecompress(&b);
      if (rc != BZ_STREAM_END || b.avail_out != 1) rc = BZ_OUTBUFF_FULL;
      break;
    }
    if (capacity >= kMaxOutput || !Resize(output, capacity = NextCapacity(capacity, step))) {
      rc = BZ_OUTBUFF_FULL;
      break;
    }
  }
  BZ2_bzDecompressEnd(&b);
  if (rc != BZ_STREAM_END) return false;
  size = static_cast<int32_t>(produced);
  if (!capped || size != expected) Resize(output, size);
  return size > 0;
}

bool DecompressPpm(const uint8_t* input, int32_t input_size, int32_t expected,
                   TVelHeapBuffer& output, int32_t& size) {
  if (expected <= 0) return false;
  // The decoder fills exactly the claimed size, so the claim is bounded first by what the
  // model can give per input byte: 64 MiB of zero bytes, its best case, code at about 2,700
  // output bytes per input byte, far inside kPpmMaxExpansion.
  if (expected > static_cast<int64_t>(input_size) * kPpmMaxExpansion + 65536) return false;
  output.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(expected), 1)));
  if (!output) return false;
  const int32_t produced = PpmDecompress(input, input_size, output.get(), expected);
  if (produced <= 0) return false;
  size = produced;
  return true;
}

// The codec of each algorithm, indexed by its code.
struct Codec {
  bool (*compress)(int mode, const uint8_t* input, int32_t input_size, TVelHeapBuffer& output,
                   int32_t& output_size);
  bool (*decompress)(const uint8_t* input, int32_t input_size, int32_t expected,
                     TVelHeapBuffer& output, int32_t& size);
};
constexpr Codec kCodecs[] = {{nullptr, nullptr},
                             {CompressZlib, DecompressZlib},
                             {CompressBzip, DecompressBzip},
                             {CompressPpm, DecompressPpm}};
static_assert(std::size(kCodecs) == std::size(kNames));
static_assert(caZlib == 1 && caBzip == 2 && caPpm == 3);

// The codec of an algorithm code; nullptr for none and for unknown codes.
const Codec* CodecOf(uint8_t algorithm) {
  if (algorithm == caNone || algorithm >= std::size(kCodecs)) return nullptr;
  return &kCodecs[algorithm];
}

}  // namespace

uint8_t CompressionAlgorithmFromName(const std::string& name) {
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (uint8_t code = 0; code < std::size(kNames); ++code)
    if (upper == kNames[code]) return code;
  return caNone;
}

std::string CompressionAlgorithmName(uint8_t algorithm) {
  return algorithm < std::size(kNames) ? kNames[algorithm] : "";
}

bool CompressBuffer(uint8_t algorithm, uint8_t mode, const void* input, int32_t input_size,
                    TVelHeapBuffer& output, int32_t& output_size) {
  output_size = 0;
  output.reset();
  const Codec* codec = CodecOf(algorithm);
  if (!codec || input_size <= 0 || !input) return false;
  // A codec answers false for what it cannot compress; an exception (out of memory) is not
  // such an answer and reaches the caller.
  const bool ok =
      codec->compress(mode, static_cast<const uint8_t*>(input), input_size, output, output_size);
  return ok && output_size > 0;
}

bool DecompressBuffer(uint8_t algorithm, const void* input, int32_t input_size,
                      TVelHeapBuffer& output, int32_t& size) {
  const int32_t expected = size;
  size = 0;
  output.reset();
  const Codec* codec = CodecOf(algorithm);
  if (!codec || input_size <= 0 || !input) return false;
  const bool ok =
      codec->decompress(static_cast<const uint8_t*>(input), input_size, expected, output, size);
  if (!ok) {
    size = 0;
    output.reset();
  }
  return ok;
}

namespace {

uint32_t CRC32CTable(const uint8_t* p, size_t n, uint32_t crc) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  while (n-- > 0) crc = table[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}

#if defined(__x86_64__)
// The CRC-32C register r (no inversions) times x^bits modulo the polynomial, bit by bit.
constexpr uint32_t CRC32CShift(uint32_t r, int bits) {
  for (int i = 0; i < bits; ++i) r = (r & 1) ? (r >> 1) ^ 0x82F63B78u : r >> 1;
  return r;
}

// Page checksums are computed in three lanes of this many bytes at once: the instruction
// takes three cycles and starts one a cycle, so one lane alone waits two cycles in three.
// Three lanes of 1,352 bytes are a page's data after its header.
constexpr size_t kCrc32cLane = 1352;
// x^(8 * bytes - 33) as a register: a register r moved past that many zero bytes is the
// CRC-32C instruction's value of r carry-less multiplied by it (see CRC32CHardware).
constexpr uint32_t kCrc32cPastOneLane = CRC32CShift(0x80000000u, 8 * kCrc32cLane - 33);
constexpr uint32_t kCrc32cPastTwoLanes = CRC32CShift(0x80000000u, 16 * kCrc32cLane - 33);

__attribute__((target("sse4.2,pclmul"))) inline uint32_t CRC32CPast(uint32_t r,
                                                                    uint32_t constant) {
  const __m128i product = _mm_clmulepi64_si128(_mm_cvtsi32_si128(static_cast<int>(r)),
                                               _mm_cvtsi32_si128(static_cast<int>(constant)), 0);
  return static_cast<uint32_t>(
      __builtin_ia32_crc32di(0, static_cast<uint64_t>(_mm_cvtsi128_si64(product))));
}

__attribute__((target("sse4.2"))) uint32_t CRC32CHardware(const uint8_t* p, size_t n,
                                                          uint32_t crc) {
  uint64_t c = crc;
  for (; n >= 8; n -= 8, p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    c = __builtin_ia32_crc32di(c, word);
  }
  uint32_t c32 = static_cast<uint32_t>(c);
  for (; n > 0; --n) c32 = __builtin_ia32_crc32qi(c32, *p++);
  return c32;
}

// The same, three lanes at a time: the lanes' registers are joined by moving the first
// past the two others and the second past the third (the register is linear in its start
// and the data).
__attribute__((target("sse4.2,pclmul"))) uint32_t CRC32CLanes(const uint8_t* p, size_t n,
                                                               uint32_t crc) {
  uint64_t c = crc;
  for (; n >= 3 * kCrc32cLane; n -= 3 * kCrc32cLane, p += 3 * kCrc32cLane) {
    uint64_t a = c, b = 0, d = 0;
    for (size_t i = 0; i < kCrc32cLane; i += 8) {
      uint64_t wa, wb, wd;
      std::memcpy(&wa, p + i, 8);
      std::memcpy(&wb, p + kCrc32cLane + i, 8);
      std::memcpy(&wd, p + 2 * kCrc32cLane + i, 8);
      a = __builtin_ia32_crc32di(a, wa);
      b = __builtin_ia32_crc32di(b, wb);
      d = __builtin_ia32_crc32di(d, wd);
    }
    c = CRC32CPast(static_cast<uint32_t>(a), kCrc32cPastTwoLanes) ^
        CRC32CPast(static_cast<uint32_t>(b), kCrc32cPastOneLane) ^ static_cast<uint32_t>(d);
  }
  return CRC32CHardware(p, n, static_cast<uint32_t>(c));
}

// CRC-32 (zlib's polynomial) of n bytes, n a multiple of 16 and at least 64, by carry-less
// multiplication: four 16-byte lanes folded 64 bytes a step, folded into one, then reduced
// to 32 bits (Barrett). crc is the plain register, as CRC32 takes it. Journal records are
// whole pages: byte by byte, their checksums were the largest cost of a large commit's
// journal.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Load128(const uint8_t* q) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// x's two halves multiplied by k's and added to data.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold128(__m128i x, __m128i k,
                                                               __m128i data) {
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), data);
}

__attribute__((target("pclmul,sse4.1"))) uint32_t CRC32Folded(const uint8_t* p, size_t n,
                                                             uint32_t crc) {
  const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
  const __m128i poly = _mm_set_epi64x(0x1f7011641, 0x1db710641);
  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
  __m128i x1 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load128(p + 16);
  __m128i x3 = Load128(p + 32);
  __m128i x4 = Load128(p + 48);
  for (p += 64, n -= 64; n >= 64; p += 64, n -= 64) {
    x1 = Fold128(x1, k1k2, Load128(p));
    x2 = Fold128(x2, k1k2, Load128(p + 16));
    x3 = Fold128(x3, k1k2, Load128(p + 32));
    x4 = Fold128(x4, k1k2, Load128(p + 48));
  }
  x1 = Fold128(x1, k3k4, x2);
  x1 = Fold128(x1, k3k4, x3);
  x1 = Fold128(x1, k3k4, x4);
  for (; n >= 16; p += 16, n -= 16) x1 = Fold128(x1, k3k4, Load128(p));
  // 128 bits to 64, then to 32 (with the 32 zero bits the CRC appends).
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
  __m128i high = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00), high);
  // Barrett reduction, bit-reflected.
  high = x1;
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, high), 1));
}
#endif

uint32_t CRC32Zlib(uint32_t start, const uint8_t* p, size_t n) {
  // zlib's crc32 inverts before and after; undoing both gives the plain register update.
  return ~static_cast<uint32_t>(
      crc32(~static_cast<uLong>(start) & 0xFFFFFFFFu, p, static_cast<uInt>(n)));
}

}  // namespace

uint32_t CRC32C(const void* data, int32_t count) { return CRC32C(0, data, count); }

uint32_t CRC32C(uint32_t crc, const void* data, int32_t count) {
  const auto* p = static_cast<const uint8_t*>(data);
  const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
#if defined(__x86_64__)
  static const bool hardware = __builtin_cpu_supports("sse4.2");
  static const bool lanes = hardware && __builtin_cpu_supports("pclmul");
  if (lanes && n >= 3 * kCrc32cLane) return ~CRC32CLanes(p, n, ~crc);
  if (hardware) return ~CRC32CHardware(p, n, ~crc);
#endif
  return ~CRC32CTable(p, n, ~crc);
}

uint32_t CRC32(uint32_t start, const void* data, int32_t count) {
  if (!data || count <= 0) return start;
  const auto* p = static_cast<const uint8_t*>(data);
  size_t n = static_cast<size_t>(count);
#if defined(__x86_64__)
  static const bool folding = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  if (folding && n >= 64) {
    const size_t whole = n & ~size_t{15};
    start = CRC32Folded(p, whole, start);
    p += whole;
    n -= whole;
    if (n == 0) return start;
  }
#endif
  return CRC32Zlib(start, p, n);
}

}  // namespace vel
