// The key length limit of an index column read from a data file sizes the column's part
// of every key the index builds (limit + 3 bytes when the field is longer): a negative
// limit from damaged bytes would give a key part of negative size, so it is refused as
// damage when the index definition is read.
#include <gtest/gtest.h>

#include "engine/core/schema/index_defs.h"
#include "schema_test_util.h"

namespace vel {
namespace {

using testing::Bytes;
using testing::StreamOf;

Bytes IndexWithKeyLength(int32_t max_key_length) {
  Bytes b;
  b.I32(1);
  b.Short("ByName").I32(21).U8(0).U8(0).U8(0).I32(1).I32(7);
  b.Short("Name").U8(0).U8(0).I32(max_key_length);
  return b;
}

TEST(IndexKeyLengthTest, NegativeStoredKeyLengthIsRefused) {
  for (const int32_t length : {-1, -3, -5, INT32_MIN}) {
    TVelIndexDefs defs;
    EXPECT_VEL_ERROR(20168, defs.LoadFromStream(*StreamOf(IndexWithKeyLength(length).data())))
        << length;
  }
}

TEST(IndexKeyLengthTest, StoredKeyLengthsFromZeroUpLoad) {
  for (const int32_t length : {0, 1, 20, INT32_MAX}) {
    TVelIndexDefs defs;
    defs.LoadFromStream(*StreamOf(IndexWithKeyLength(length).data()));
    ASSERT_EQ(defs.GetCount(), 1);
    EXPECT_EQ(defs.GetItem(0).GetColumn(0).MaxKeyLength, length);
  }
}

}  // namespace
}  // namespace vel
