// Packed rows that wait in a file: past its memory share an arena writes its older blocks to
// a temporary file and reads rows back from it when they are viewed, in row order, out of
// turn or two at a time, with the values (texts without their padding, nulls, numbers)
// exactly as appended, and within a bounded memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/sql/algebra/query_memory.h"
#include "engine/sql/algebra/row_arena.h"

namespace vel {
namespace {

constexpr size_t kRows = 30'000;

// Row i: a number, a CHAR(40) text of i % 41 letters padded with zeros, a null every
// seventh row, a float.
std::vector<TVelVariant> MakeRow(size_t i) {
  std::vector<TVelVariant> row(4);
  row[0].SetAsInteger(static_cast<int32_t>(i));
  std::string text(40, '\0');
  for (size_t k = 0; k < i % 41; ++k) text[k] = static_cast<char>('a' + (i + k) % 26);
  row[1].SetData(text.data(), static_cast<int32_t>(text.size()), true, stChar);
  if (i % 7 == 0) {
    row[2].Clear(stInteger);
  } else {
    row[2].SetAsInteger(static_cast<int32_t>(i * 3));
  }
  row[3].SetAsDouble(static_cast<double>(i) / 4);
  return row;
}

void ExpectRow(const std::vector<TVelVariant>& view, size_t i) {
  const std::vector<TVelVariant> expected = MakeRow(i);
  ASSERT_EQ(view.size(), expected.size()) << i;
  for (size_t k = 0; k < expected.size(); ++k) {
    ASSERT_EQ(view[k].IsNull(), expected[k].IsNull()) << i << ":" << k;
    if (expected[k].IsNull()) continue;
    ASSERT_EQ(view[k].Size(), expected[k].Size()) << i << ":" << k;
    ASSERT_EQ(std::string(static_cast<const char*>(view[k].Data()), view[k].Size()),
              std::string(static_cast<const char*>(expected[k].Data()), expected[k].Size()))
        << i << ":" << k;
  }
}

TEST(RowArenaSpillTest, RowsInTheFileReadBackAsAppended) {
  std::vector<size_t> in_order(kRows), backwards(kRows), shuffled(kRows);
  std::iota(in_order.begin(), in_order.end(), 0);
  std::reverse_copy(in_order.begin(), in_order.end(), backwards.begin());
  shuffled = in_order;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(20261214));
  const struct {
    const char* name;
    const std::vector<size_t>& rows;
  } kWalks[] = {{"in order", in_order}, {"backwards", backwards}, {"shuffled", shuffled}};

  const int64_t before = TVelQueryMemory::InUse();
  const std::vector<int32_t> columns{0, 1, 2, 3};
  TVelRowArena arena;
  arena.SpillPast(int64_t{64} << 10);
  for (size_t i = 0; i < kRows; ++i) arena.Append(MakeRow(i), columns);
  ASSERT_TRUE(arena.Spilled());
  // The rows' places and the blocks kept in memory, not the rows' bytes (about 1.5 MB).
  const int64_t held = TVelQueryMemory::InUse() - before;
  EXPECT_LE(held, static_cast<int64_t>(kRows * 10 + 4 * TVelRowArena::kLargestBlockBytes));

  std::vector<TVelVariant> view, other;
  TVelVariant value;
  for (const auto& walk : kWalks) {
    SCOPED_TRACE(walk.name);
    for (size_t i : walk.rows) {
      arena.View(i, view);
      ExpectRow(view, i);
      arena.ViewValue(i, 1, value);
      ASSERT_EQ(value.Size(), 40) << i;
    }
  }
  // Two rows at once, as a sort compares them: the first view stays whole.
  for (size_t n = 0; n + 1 < shuffled.size(); n += 2) {
    arena.View(shuffled[n], view);
    arena.View(shuffled[n + 1], other);
    ExpectRow(view, shuffled[n]);
    ExpectRow(other, shuffled[n + 1]);
  }
  arena.Clear();
  EXPECT_EQ(TVelQueryMemory::InUse(), before);
  // Cleared, the arena takes rows again.
  arena.SpillPast(int64_t{64} << 10);
  for (size_t i = 0; i < 5'000; ++i) arena.Append(MakeRow(i), columns);
  for (size_t i = 5'000; i-- > 0;) {
    arena.View(i, view);
    ExpectRow(view, i);
  }
}

}  // namespace
}  // namespace vel
