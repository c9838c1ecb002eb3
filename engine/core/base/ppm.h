#pragma once
// The engine's PPM coder (compression algorithm 3): an order-N prediction-by-partial-
// matching model in the PPMd style (a context tree whose contexts escape to shorter ones,
// information inheritance for new symbols, secondary escape estimation, binary contexts
// with adaptive probabilities, a sub-allocator of 12-byte units), driving a carry-less
// range coder.
//
// Coded form:
//   offset 0  int32 LE header word: bits 0-3 order - 1, bits 4-11 model memory in MiB - 1,
//             bits 12-31 the variant number 6; so 0x6000 + ((MiB - 1) << 4) + (order - 1).
//   offset 4  the range coder's output. After the last byte the encoder codes the end
//             symbol (an escape out of the order-0 context) and flushes the four bytes of
//             its low value, most significant first.
// The model restarts from its initial state whenever its memory runs out, in encoder and
// decoder alike. All state lives in the call, so calls may run side by side.
#include <cstdint>

namespace vel {

struct PpmStats {
  int32_t restarts = 0;  // model restarts because its memory ran out
};

// Maximum order and model memory (MiB) for compression modes 1 to 9; false for others.
bool PpmParametersForMode(int mode, int& order, int& memory_mib);
int32_t PpmHeaderWord(int order, int memory_mib);

// Codes input into output (at most output_capacity bytes). Returns the bytes written, or 0
// when the model memory cannot be had, the parameters are out of range (order 2-16,
// memory 1-256 MiB) or the coded form would not fit the output.
int32_t PpmCompress(const void* input, int32_t input_size, void* output, int32_t output_capacity,
                    int order, int memory_mib, PpmStats* stats = nullptr);

// Decodes a coded form into output (at most output_capacity bytes). Returns the bytes
// decoded; 0 when the header is not of variant 6, the model memory cannot be had, the data
// is corrupt or it would decode to more than output_capacity bytes. Input bytes asked for
// past the end read as 0xFF.
int32_t PpmDecompress(const void* input, int32_t input_size, void* output, int32_t output_capacity,
                      PpmStats* stats = nullptr);

}  // namespace vel
