#pragma once
// RecordStep: one physical navigation step as the storage kinds' record arrays take it,
// with the modes and results the cursor uses (grmCurrent 0, grmNext 1, grmPrior 2; result
// 0 found, 1 BOF reached, 2 EOF reached, 3 no such record). The record managers translate
// a navigation info into a step and back; position is the array index (memory tables) or
// the record number (temporary tables).
#include <algorithm>
#include <cstdint>

namespace vel {

// Records per storage chunk: the growth step (1000 when none is given), fewer for records
// so large that a chunk would pass 16 MiB (a step of 1000 records of 3 MiB would not even
// fit one memory-manager block); at least 1.
inline int32_t ChunkRecords(int32_t growth_step, int32_t record_size) {
  constexpr int32_t kMaxChunkBytes = 1 << 24;
  const int32_t step = growth_step > 0 ? growth_step : 1000;
  const int32_t fit = record_size > 0 ? kMaxChunkBytes / record_size : step;
  return std::max(1, std::min(step, fit));
}

// The modes and results of a navigation step, shared by the memory, temporary and disk
// record stores.
struct RecordStepCodes {
  static constexpr uint8_t kCurrent = 0;
  static constexpr uint8_t kNext = 1;
  static constexpr uint8_t kPrior = 2;

  static constexpr uint8_t kFound = 0;
  static constexpr uint8_t kBOF = 1;
  static constexpr uint8_t kEOF = 2;
  static constexpr uint8_t kNotFound = 3;
};

struct RecordStep : RecordStepCodes {
  uint8_t mode = kCurrent;
  int64_t position = 0;
  bool bof = false;
  bool eof = false;
  uint8_t result = kNotFound;
};

// The record a step reaches among count records numbered 0 to count - 1 in order, or -1
// when it reaches none; step.result then says why (BOF, EOF, or no such record) and the
// caller reads the record reached and sets the result itself.
inline int64_t StepTarget(RecordStep& step, int64_t count) {
  step.result = RecordStep::kNotFound;
  if (count == 0) {
    step.result = RecordStep::kEOF;
    return -1;
  }
  const int64_t n = step.position;
  if (step.bof) {
    if (step.mode == RecordStep::kNext) return 0;
    if (step.mode == RecordStep::kPrior) step.result = RecordStep::kBOF;
  } else if (step.eof) {
    if (step.mode == RecordStep::kPrior) return count - 1;
    if (step.mode == RecordStep::kNext) step.result = RecordStep::kEOF;
  } else if (step.mode == RecordStep::kCurrent) {
    if (n >= 0 && n < count) return n;
  } else if (step.mode == RecordStep::kNext) {
    if (n >= count - 1) {
      step.result = RecordStep::kEOF;
    } else {
      return n < 0 ? 0 : n + 1;
    }
  } else if (step.mode == RecordStep::kPrior) {
    if (n < 1) {
      step.result = RecordStep::kBOF;
    } else {
      return std::min(n, count) - 1;
    }
  }
  return -1;
}

}  // namespace vel
