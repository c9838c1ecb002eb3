// An error's chain as the program classifies it: every code of a message that quotes the
// one under it, the codes a wrapper was raised over, and the one list of damage codes.
#include "engine/core/base/error_chain.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vel {
namespace {

TEST(ErrorChainTest, EveryCodeOfAQuotingMessageIsFoundOnce) {
  struct Row {
    const char* name;
    std::string message;
    std::vector<int32_t> codes;
  };
  const Row rows[] = {
      {"none", "plain text", {}},
      {"one, zero padded", "Value is Null - Native error: 00016", {16}},
      {"one, space padded", "Bad token - Native error:  2011", {2011}},
      {"a copy's failure three levels deep",
       "Problem occured while copying table 'customer': 'Create table 'x.customer' error: 'The "
       "disk is full: cannot write 4096 bytes to file '/d/data.vel.tmp' at position 8 - Native "
       "error: 20321' - Native error: 30450' - Native error: 20199",
       {20321, 30450, 20199}},
      {"a code named twice", "a - Native error: 20284 b - Native error: 20284", {20284}},
      {"the suffix with no digits", "x - Native error: ", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(NativeErrorsOfMessage(r.message), r.codes);
    EXPECT_EQ(NativeErrorsOf(std::runtime_error(r.message)), r.codes);
  }
}

TEST(ErrorChainTest, AWrapperKeepsWhatItWasRaisedOver) {
  auto raised_over = [](const std::exception& cause, TVelErrorCode code,
                        const std::vector<FormatArg>& args) -> std::exception_ptr {
    try {
      RaiseFmtOver(cause, code, args);
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  };
  const EVelException damage = EVelException::CreateFmt(
      kErrRecordPageNotTheTables, ErrorCodeText(kErrRecordPageNotTheTables), {9, 3});
  try {
    std::rethrow_exception(raised_over(damage, kErrCannotOpenTable, {"market", 0}));
  } catch (const EVelException& open) {
    // Callers that catch the engine's exception still do; its message and code stay the
    // wrapper's own, the cause is in the chain and in the log's words.
    EXPECT_EQ(open.Message(), "Cannot open table market, InMemory = 0 - Native error: 10303");
    EXPECT_EQ(open.NativeError(), kErrCannotOpenTable);
    EXPECT_EQ(NativeErrorsOf(open), (std::vector<int32_t>{10303, 20320}));
    EXPECT_NE(CauseTextOf(open).find("20320"), std::string::npos);

    // A wrapper over a wrapper keeps the whole chain.
    try {
      std::rethrow_exception(raised_over(open, kErrProblemOccuredWhileCopyingTable, {"a", "b"}));
    } catch (const std::exception& outer) {
      EXPECT_EQ(NativeErrorsOf(outer), (std::vector<int32_t>{20199, 10303, 20320}));
      EXPECT_NE(CauseTextOf(outer).find("20320"), std::string::npos);
    }
  }
  // A cause of another kind gives the codes its text carries.
  try {
    std::rethrow_exception(raised_over(std::runtime_error("Page is damaged - Native error: 20284"),
                                       kErrCannotOpenTable, {"x", 0}));
  } catch (const std::exception& e) {
    EXPECT_EQ(NativeErrorsOf(e), (std::vector<int32_t>{10303, 20284}));
  }
  EXPECT_EQ(CauseTextOf(damage), "");
}

// One list says which codes mean the file is damaged: every code whose text says so, and
// none that means a lock.
TEST(ErrorChainTest, DamageCodesAreTheDamagedOnesAndNeverALock) {
  for (const TVelErrorText& entry : ErrorTexts()) {
    const std::string text = entry.text;
    const bool says_damage = text.find("damaged") != std::string::npos ||
                             text.find("corrupt") != std::string::npos ||
                             text.find("needs repair") != std::string::npos ||
                             text.find("Check CRC failed") != std::string::npos;
    if (says_damage) {
      EXPECT_TRUE(IsDamageError(entry.code)) << entry.code << " " << text;
    }
    if (IsDamageError(entry.code)) {
      EXPECT_FALSE(IsLockError(entry.code)) << entry.code;
    }
  }
  for (int32_t code : {10474, 20320, 20284, 20281, 30423, 10471})
    EXPECT_TRUE(IsDamageError(code)) << code;
  for (int32_t code : {10303, 20321, 20199, 30450, 20251, 30319, 20200, 0, -12})
    EXPECT_FALSE(IsDamageError(code)) << code;
}

}  // namespace
}  // namespace vel
