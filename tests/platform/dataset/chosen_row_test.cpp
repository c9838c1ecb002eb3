// The row a person chose in a list holds while the field reads as the choice left it.
#include "platform/dataset/chosen_row.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace platform::dataset {
namespace {

TEST(ChosenRowTest, HoldsWhileTheFieldReadsAsChosen) {
  struct Case {
    const char* name;
    std::string field;
    std::optional<std::string> held;
  };
  // C041 "ร้านลูกค้า 7" chosen: its twin C007 shows the same text, so only the key tells them
  // apart; anything else in the field is the person's own text.
  const std::vector<Case> cases = {
      {"unchanged", "ร้านลูกค้า 7", "C041"},
      {"a letter more", "ร้านลูกค้า 7x", std::nullopt},
      {"the start of it", "ร้านลูกค้า", std::nullopt},
      {"a blank after it", "ร้านลูกค้า 7 ", std::nullopt},
      {"emptied", "", std::nullopt},
  };
  ChosenRow<std::string> chosen;
  chosen.Choose("C041", "ร้านลูกค้า 7");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chosen.HeldBy(c.field), c.held);
  }
  // Asking never drops it: the text put back holds again.
  EXPECT_EQ(chosen.HeldBy("ร้านลูกค้า 7"), "C041");
}

TEST(ChosenRowTest, ARowOfNoTextIsChosenTooAndForgettingDropsIt) {
  ChosenRow<int> chosen;
  EXPECT_EQ(chosen.HeldBy(""), std::nullopt);  // nothing chosen: an empty field holds nothing
  chosen.Choose(3, "");
  EXPECT_EQ(chosen.HeldBy(""), 3);
  chosen.Choose(5, "Pen");  // a later choice replaces the first
  EXPECT_EQ(chosen.HeldBy(""), std::nullopt);
  EXPECT_EQ(chosen.HeldBy("Pen"), 5);
  chosen.Forget();
  EXPECT_EQ(chosen.HeldBy("Pen"), std::nullopt);
  EXPECT_EQ(chosen.Last(), std::nullopt);
}

TEST(ChosenRowTest, TheRuleForListsThatKeepTheirTexts) {
  EXPECT_EQ(HeldChoice<int>(1, "สมศรี", "สมศรี"), 1);
  EXPECT_EQ(HeldChoice<int>(1, "สมศรี", "สมศร"), std::nullopt);
  EXPECT_EQ(HeldChoice<int>(std::nullopt, "", ""), std::nullopt);
}

}  // namespace
}  // namespace platform::dataset
