// A typed value read back from a stream (field defaults and CHECK bounds in the schema of
// a data file) must hold as many bytes as its type reads: a damaged size would otherwise
// let every later conversion, comparison or sum read past the value's block.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/core/base/data_types.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_stream.h"
#include "engine/core/base/vel_variant.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

void StoredValue(TVelMemoryStream& stream, uint8_t type, int32_t size) {
  std::vector<uint8_t> bytes = {type, 0, static_cast<uint8_t>(size), 0, 0, 0};
  bytes.resize(bytes.size() + static_cast<size_t>(size), 0x41);
  stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetPosition(0);
}

TEST(StoredValueSizeTest, ASizeThatDoesNotFitTheTypeIsRefused) {
  struct Case {
    uint8_t type;
    int32_t size;
  };
  const Case cases[] = {
      {stInteger, 1},  {stLargeInt, 4},   {stDouble, 1},   {stExtended, 8}, {stSingle, 8},
      {stDateTime, 4}, {stDate, 2},       {stTime, 8},     {stLogical, 1},  {stCurrency, 2},
      {stByte, 2},     {stWideString, 1}, {stWideChar, 1},
  };
  for (const Case& c : cases) {
    TVelMemoryStream stream;
    StoredValue(stream, c.type, c.size);
    TVelVariant v;
    EXPECT_VEL_ERROR(kErrInvalidValueSizeIn, v.LoadFromStream(stream))
        << StorageTypeToName(c.type) << " size " << c.size;
    EXPECT_TRUE(v.IsNull());
  }
}

TEST(StoredValueSizeTest, ValuesOfTheirOwnSizeStillLoad) {
  struct Case {
    uint8_t type;
    int32_t size;
  };
  const Case cases[] = {{stInteger, 4},    {stDouble, 8},   {stExtended, 10}, {stDateTime, 8},
                        {stLogical, 2},    {stCurrency, 8}, {stString, 1},    {stString, 7},
                        {stWideString, 2}, {stBlob, 3},     {stBytes, 5},     {stMemo, 1}};
  for (const Case& c : cases) {
    TVelMemoryStream stream;
    StoredValue(stream, c.type, c.size);
    TVelVariant v;
    v.LoadFromStream(stream);
    EXPECT_FALSE(v.IsNull()) << StorageTypeToName(c.type);
    EXPECT_EQ(v.Size(), c.size) << StorageTypeToName(c.type);
  }
}

}  // namespace
}  // namespace vel
