/*
 * Checks dialogs answered from a script: answers are queued first, Ui() hands out the scripted
 * services while a ScopedScriptedUi lives, and the boxes shown are recorded for the test to
 * inspect.
 */
#include "platform/forms/scripted_dialogs.h"

#include <gtest/gtest.h>

namespace platform::forms {
namespace {

TEST(ScriptedUiServices, AnswersInOrderAndRecordsWhatWasShown) {
  ScopedScriptedUi ui;
  ui->AnswerConfirm(true);
  ui->AnswerConfirm(false);
  ui->AnswerInput(QString("12"));
  ui->AnswerInput(std::nullopt);

  Ui().Message("saved");
  EXPECT_TRUE(Ui().Confirm("delete?"));
  EXPECT_FALSE(Ui().Confirm("really?"));
  EXPECT_EQ(Ui().Input("qty", "how many", "1"), QString("12"));
  EXPECT_EQ(Ui().Input("qty", "how many", "1"), std::nullopt);

  EXPECT_EQ(ui->Messages(), QStringList{"saved"});
  // One message, two confirmations and two inputs make five; the message uses up no queued answer
  // but is still recorded, which puts the first confirmation at index 1.
  ASSERT_EQ(ui->shown().size(), 5u);
  EXPECT_EQ(ui->shown()[1].text, "delete?");
  EXPECT_TRUE(ui->AllAnswered());
}

TEST(ScriptedUiServices, AnUnscriptedQuestionFailsInsteadOfHanging) {
  ScopedScriptedUi ui;
  EXPECT_THROW(Ui().Confirm("unexpected"), std::logic_error);
  EXPECT_THROW(Ui().Password("login", "password"), std::logic_error);
}

TEST(ScriptedUiServices, ScopeRestoresThePreviousServices) {
  UiServices* before = &Ui();
  {
    ScopedScriptedUi ui;
    EXPECT_EQ(&Ui(), &*ui);
    {
      ScopedScriptedUi inner;
      EXPECT_EQ(&Ui(), &*inner);
    }
    // Ending the inner scope must bring back the outer script, not the services from before both.
    EXPECT_EQ(&Ui(), &*ui);
  }
  EXPECT_EQ(&Ui(), before);
}

}  // namespace
}  // namespace platform::forms
