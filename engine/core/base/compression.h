#pragma once
// Whole-buffer compression by algorithm code and mode, and the engine's CRC-32.
//
// Algorithm codes (one byte wherever stored): 0 "NONE", 1 "ZLIB" (deflate in the zlib
// format, mode = level 0-9), 2 "BZIP" (bzip2, mode = block size in 100,000 bytes, 1-9;
// mode 0 always fails), 3 "PPM" (the engine's PPM coder, mode 1-9 picks order and model
// memory; mode 0 always fails). Output buffers come from the general heap (malloc), not
// from the engine memory manager. Data a codec cannot compress or decode is a false answer;
// running out of memory while coding (std::bad_alloc) is raised, never turned into one.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace vel {

enum TVelCompressionAlgorithm : uint8_t { caNone = 0, caZlib = 1, caBzip = 2, caPpm = 3 };

struct TVelHeapFree {
  void operator()(uint8_t* p) const { std::free(p); }
};
// A buffer of the general heap.
using TVelHeapBuffer = std::unique_ptr<uint8_t[], TVelHeapFree>;

// The code whose name equals name in upper case; 0 ("NONE") when none does.
uint8_t CompressionAlgorithmFromName(const std::string& name);
// "NONE", "ZLIB", "BZIP", "PPM"; "" for an unknown code.
std::string CompressionAlgorithmName(uint8_t algorithm);

// Compresses input into a new buffer. False for algorithm 0, an empty input, an invalid
// mode or a library failure; output_size is then 0 unless a partial buffer was kept.
bool CompressBuffer(uint8_t algorithm, uint8_t mode, const void* input, int32_t input_size,
                    TVelHeapBuffer& output, int32_t& output_size);

// Decompresses input. On entry size is the expected uncompressed size; the output never
// grows past it when it is positive (a stream that would produce more is a failure), and
// when it is 0 or less the output may grow up to the int32 limit. On return size is the
// number of bytes produced (0 after a failure). True when the data decoded whole and
// produced at least one byte; truncated or corrupt input is false, never a hang.
bool DecompressBuffer(uint8_t algorithm, const void* input, int32_t input_size,
                      TVelHeapBuffer& output, int32_t& size);

// CRC-32 over the reflected polynomial 0xEDB88320 without the usual initial and final
// inversion: CRC32(0, "abc", 3) = 0xCA6598D0; the standard CRC-32 is ~CRC32(~0u, ...).
// A null data pointer or a count of 0 or less returns start.
uint32_t CRC32(uint32_t start, const void* data, int32_t count);

// CRC-32C (Castagnoli), the standard form (initial and final inversion): CRC32C("123456789")
// = 0xE3069283. The checksum of plain pages: the processor computes it (SSE 4.2) several
// times faster than CRC-32, so checking every page read costs little; a table serves
// processors without it.
uint32_t CRC32C(const void* data, int32_t count);
// Continues a CRC-32C over more bytes: CRC32C(CRC32C(a), b) is the CRC-32C of a followed
// by b.
uint32_t CRC32C(uint32_t crc, const void* data, int32_t count);

}  // namespace vel
