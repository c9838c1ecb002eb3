/*
 * Saves a new sale header twice with scripted dialogs answering for the user: a first number of
 * the wrong length is refused, then a valid one is taken.
 */
#include "app/documents/dialog_prompts.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/documents/document_database.h"
#include "app/documents/document_number.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "tests/app/documents/shop_database.h"

namespace app::documents {
namespace {

// A window's save asks the first number of a series through the program's dialogs.
TEST(UiDocumentPrompts, FirstNumberIsAskedThroughTheUiServices) {
  testing::ShopDatabase shop;
  DocumentDatabase db(shop.path());
  UiDocumentPrompts prompts;
  DocumentService service(db, &prompts);
  toolkit::forms::ScopedScriptedUi ui;
  // Five digits, one short of the six that follow SALE1 in a number.
  ui->AnswerInput(QString("00077"));
  DocumentHeader h;
  EXPECT_EQ(service.SaveHeader({1}, h, nullptr, true).status, SaveStatus::Refused);
  // ASSERT, because shown()[0] below needs an entry to read.
  ASSERT_EQ(ui->shown().size(), 3u);
  EXPECT_EQ(ui->shown()[0].kind, "input");
  EXPECT_EQ(ui->shown()[0].caption, QString::fromUtf8(kFirstNumberCaption));
  EXPECT_EQ(ui->Messages(), (QStringList{QString::fromUtf8(kFirstNumberWrongLength),
                                         QString::fromUtf8(kSaveRefused)}));
  ui->Clear();
  // The refused save started no series, so the number is asked again: SALE1 and 000077 give
  // SALE1000077.
  ui->AnswerInput(QString("000077"));
  DocumentHeader again;
  SaveOutcome out = service.SaveHeader({1}, again, nullptr, true);
  EXPECT_TRUE(out.ok());
  EXPECT_EQ(out.inv_no, "SALE1000077");
  EXPECT_TRUE(ui->AllAnswered());
}

}  // namespace
}  // namespace app::documents
