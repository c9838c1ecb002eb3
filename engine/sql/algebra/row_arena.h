#pragma once
// Bytes and rows held compactly for the operators that must keep what they read.
//
// TVelByteArena hands out pieces of large blocks (nothing is freed piece by piece; Clear
// gives everything back), each block charged to the query memory as it is taken.
//
// TVelRowArena keeps rows as their values one after another in such blocks: a value is
// its storage type (one byte), its size plus one as a variable-length number (0: null)
// and its bytes, exactly as the variant held them; a text of one-byte characters leaves
// its trailing zero bytes (a CHAR column's padding) out and keeps their count instead. A
// row read back is a view: variants that borrow the arena's bytes (a text without its
// zeros is copied back with them), valid until the arena is cleared. A view is for
// reading inside the operator; what it hands on is copied into variants of its own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/base/vel_variant.h"
#include "engine/sql/algebra/query_memory.h"
#include "platform/os/file.h"

namespace vel {

class TVelByteArena {
 public:
  // Blocks grow from the first size to the largest, so that a few rows take little.
  static constexpr size_t kFirstBlockBytes = size_t{4} << 10;
  static constexpr size_t kLargestBlockBytes = size_t{256} << 10;

  // Room for bytes, valid until Clear.
  uint8_t* Take(size_t bytes);
  // Gives back the unused end of the last piece taken (at most its size).
  void GiveBack(size_t bytes) { used_ -= bytes; }
  void Clear();
  // The bytes the blocks hold.
  int64_t Bytes() const { return charge_.Bytes(); }

 private:
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  size_t used_ = 0;
  size_t size_ = 0;
  TVelQueryCharge charge_;
};

class TVelRowArena {
 public:
  TVelRowArena() = default;
  TVelRowArena(TVelRowArena&&) noexcept = default;
  TVelRowArena& operator=(TVelRowArena&&) noexcept = default;

  // Appends the values of the columns (in that order) as a row; answers its number.
  uint32_t Append(const std::vector<TVelVariant>& row, const std::vector<int32_t>& columns);
  size_t Count() const { return rows_.size(); }
  bool Empty() const { return rows_.empty(); }
  // Fills view with variants borrowing row i's first count values (all: the row's width).
  void View(size_t i, std::vector<TVelVariant>& view, size_t count = SIZE_MAX) const;
  // Borrows value k of row i (the row's first values only are walked).
  void ViewValue(size_t i, size_t k, TVelVariant& value) const;
  // The longest text appended as value k of a row, in characters (as
  // TVelVariant::GetStringLength counts them); -1 when none was.
  int32_t LongestText(size_t k) const { return k < longest_texts_.size() ? longest_texts_[k] : -1; }
  void Clear();

  // From now on, once the blocks in memory hold more than bytes, the older ones are written
  // to a temporary file of the arena's own and their memory is given back (a result kept
  // for reading: a large one stays within a bounded memory). The last two blocks always
  // stay, so the rows just appended can be viewed together. A row of a block in the file is
  // read back when it is viewed: a walk in row order reads whole blocks, a row read out of
  // turn only its own bytes. Views of rows in the file stay valid until two more rows of
  // the file have been viewed (two at a time, as a sort compares them).
  void SpillPast(int64_t bytes) { spill_past_ = bytes; }
  // Whether some blocks are in the file (tests).
  bool Spilled() const { return file_size_ > 0; }

  static constexpr size_t kFirstBlockBytes = TVelByteArena::kFirstBlockBytes;
  static constexpr size_t kLargestBlockBytes = TVelByteArena::kLargestBlockBytes;

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> bytes;  // null while the block is in the file only
    size_t size = 0;
    size_t used = 0;
    int64_t file_at = -1;  // where the file holds it
  };
  // A block or a row read back from the file.
  struct ReadBack {
    std::vector<uint8_t> bytes;
    size_t block = SIZE_MAX;  // a whole block's number; SIZE_MAX: a single row
  };
  uint8_t* Take(size_t bytes, uint64_t& place);
  const uint8_t* RowStart(size_t i) const;
  const uint8_t* ReadRow(size_t i, size_t block, size_t offset) const;
  void WriteOut();

  std::vector<Block> blocks_;
  std::vector<uint64_t> rows_;  // a row's place: its block << 32 | its offset in it
  std::vector<uint16_t> widths_;
  std::vector<uint32_t> zeros_;  // Append's trailing zeros per value, counted once
  // Kept as the values are appended: a result's reader sizes its text columns without
  // reading every row back.
  std::vector<int32_t> longest_texts_;
  TVelQueryCharge block_charge_;
  TVelQueryCharge index_charge_;
  int64_t spill_past_ = -1;  // -1: never
  int64_t resident_ = 0;     // bytes of the blocks in memory
  std::unique_ptr<platform::File> file_;
  int64_t file_size_ = 0;
  mutable ReadBack read_back_[2];
  mutable size_t last_read_back_ = 0;
  mutable size_t last_row_read_ = SIZE_MAX;
  mutable TVelQueryCharge read_back_charge_;
};

// The rows of a result held packed: in an arena, read in a given order (without one: as
// they were appended), each showing its first `width` values. A view borrows the arena's
// bytes and is valid while the rows live.
class TVelPackedRows {
 public:
  // What a result keeps of its rows in memory; the rest waits in its arena's file.
  static constexpr int64_t kBytesInMemory = int64_t{16} << 20;
  // The share in force: kBytesInMemory unless a test set another (0: back to it).
  static int64_t BytesInMemory();
  static void SetBytesInMemory(int64_t bytes);

  explicit TVelPackedRows(size_t width);
  // Rows already packed, shown in order (each number a row of rows).
  TVelPackedRows(TVelRowArena rows, std::vector<uint32_t> order, size_t width);
  // Rows already packed, shown as they were appended.
  TVelPackedRows(TVelRowArena rows, size_t width);

  // Appends the row's first width values (fewer when the row is shorter).
  void Append(const std::vector<TVelVariant>& row);
  size_t Count() const { return ordered_ ? order_.size() : rows_.Count(); }
  size_t Width() const { return width_; }
  // The longest text of column k over the rows shown; nullopt when not known without
  // reading them (some rows kept are not shown).
  std::optional<int32_t> LongestText(size_t k) const;
  void View(size_t i, std::vector<TVelVariant>& view) const {
    rows_.View(ordered_ ? order_[i] : i, view, width_);
  }

 private:
  TVelRowArena rows_;
  std::vector<uint32_t> order_;
  bool ordered_ = false;
  size_t width_;
  std::vector<int32_t> columns_;  // 0 .. width - 1
  TVelQueryCharge order_charge_;
};

// target := source, reusing target's own block when the sizes match (no allocation for
// values of fixed size); target owns what it holds afterwards.
void CopyValueReusing(TVelVariant& target, const TVelVariant& source);

}  // namespace vel
