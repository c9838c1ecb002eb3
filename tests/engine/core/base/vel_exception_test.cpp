/*
 * Checks how the engine's error type builds its text and carries its code. The constructor, the
 * formatting factory and the raising helper end in an object whose message closes with the code
 * and whose code can be read back as a number. The last test drives the formatter directly with
 * its grouping directive.
 */
#include "engine/core/base/vel_exception.h"

#include <gtest/gtest.h>

namespace vel {
namespace {

// The code is padded to five digits with zeros, so 2011 becomes 02011. An empty message still
// keeps the separator and its leading space.
TEST(EVelExceptionTest, CreateAppendsZeroPaddedCode) {
  struct Row {
    int32_t code;
    const char* message;
    const char* expected;
  };
  const Row rows[] = {
      {30016, "Value is Null", "Value is Null - Native error: 30016"},
      {2011, "x", "x - Native error: 02011"},
      {7, "", " - Native error: 00007"},
  };
  for (const auto& r : rows) {
    EVelException e(r.code, r.message);
    EXPECT_EQ(e.Message(), r.expected);
    EXPECT_EQ(e.NativeError(), r.code);
  }
}

TEST(EVelExceptionTest, CreateFmtExpandsAndPadsWithSpaces) {
  // The factory pads with spaces instead: 2011 fills four of five places, hence two spaces after
  // the colon.
  auto e = EVelException::CreateFmt(2011, "Bad %s at %d", {"token", 4});
  EXPECT_EQ(e.Message(), "Bad token at 4 - Native error:  2011");
  // Precision fills with zeros, width with spaces, and a minus sign puts those spaces on the
  // right.
  auto f = EVelException::CreateFmt(10146, "%.5d|%5d|%-3d|%s", {42, 42, 7, "x"});
  EXPECT_EQ(f.Message(), "00042|   42|7  |x - Native error: 10146");
}

TEST(EVelExceptionTest, CreateFmtFallsBackOnBadArguments) {
  struct Row {
    const char* format;
    std::vector<FormatArg> args;
  };
  const Row rows[] = {
      {"Need %s and %s", {"one"}},  // too few
      {"Need %d", {"text"}},        // wrong kind
      {"Need %s", {5}},             // wrong kind
      {"Ends in %", {}},            // cut directive
  };
  for (const auto& r : rows) {
    // Arguments that do not fit the format raise no second error: the unexpanded format becomes
    // the text and the caller's code survives.
    auto e = EVelException::CreateFmt(20027, r.format, r.args);
    EXPECT_EQ(e.Message(), std::string(r.format) + " Arguments are invalid! - Native error: 20027");
    EXPECT_EQ(e.NativeError(), 20027);
  }
}

TEST(EVelExceptionTest, RaiseCarriesCodeThroughCatch) {
  try {
    RaiseFmt(30445, "Cannot open database because incorrect password", {});
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 30445);
  }
}

TEST(EVelExceptionTest, PageTypeNamesAndUnknownType) {
  EXPECT_EQ(PageTypeName(0), "Unknown Page");
  EXPECT_EQ(PageTypeName(12), "TableIndex Page");
  try {
    // 12 is the last known type, so 13 is the first number that raises.
    PageTypeName(13);
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 30382);
    EXPECT_EQ(e.Message(), "Unknown Page Type: (13) - Native error: 30382");
  }
  EXPECT_EQ(EncryptionAlgorithmNames().size(), 8u);
  EXPECT_EQ(EncryptionAlgorithmNames()[7], "Square");
}

}  // namespace
}  // namespace vel

namespace vel {
namespace {

TEST(VelFormatTest, NumberDirectiveGroupsThousands) {
  struct Row {
    const char* format;
    double value;
    const char* expected;
  };
  const Row rows[] = {
      {"%n", 1234567.5, "1,234,567.50"}, {"%.0n", -1234.0, "-1,234"}, {"%n", 123.0, "123.00"},
      {"%.1n", -999.94, "-999.9"},       {"%.0n", 1000.0, "1,000"},  {"%n", 0.0, "0.00"},
  };
  for (const auto& r : rows) EXPECT_EQ(Format(r.format, {r.value}), r.expected) << r.format;
}

}  // namespace
}  // namespace vel
