// An open edit belongs to the record it began on. A refused save leaves the edit open, and
// nothing that steps through a register (the navigator, the search panel, the product
// search grid) moves the open fields onto another record; what is then saved lands on the
// record the edit began on, and every other record stays as it was. Through the real
// register windows on a real data.vel.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/registers/party_registers.h"
#include "app/shell/registers/product_register.h"
#include "app/shell/sql_connection.h"
#include "tests/app/shell/registers/registers_fixture.h"
#include "toolkit/forms/navigator.h"

namespace app::shell {
namespace {

using toolkit::forms::Navigator;

class RegisterEditRecordTest : public RegistersTest {
 public:
  // Every stored row of a table by its code.
  std::map<std::string, Row> Stored(const std::string& table, const std::string& key) {
    std::map<std::string, Row> rows;
    for (Row& row : Rows("SELECT * FROM " + table)) rows[row[key]] = row;
    return rows;
  }
  // The table after a save that began on `edited` and saved it under `saved`: that one
  // row changed, every other row as it was before.
  void ExpectOnlyTheEditedRowChanged(const std::map<std::string, Row>& before,
                                     const std::map<std::string, Row>& after,
                                     const std::string& edited, const std::string& saved) {
    std::map<std::string, Row> others_before = before, others_after = after;
    others_before.erase(edited);
    others_after.erase(saved);
    EXPECT_EQ(others_after, others_before) << "no other record is touched";
    EXPECT_EQ(after.count(edited), edited == saved ? 1u : 0u);
    EXPECT_EQ(after.size(), before.size());
  }
  // Presses every navigator button (a disabled one takes no click, as for a person) and
  // asks the register for each step as an enabled navigator would; check runs after each.
  void StepEveryWay(QWidget* w, const std::function<void()>& check) {
    auto* navigator = w->findChild<Navigator*>("DBNavigator1");
    ASSERT_NE(navigator, nullptr);
    const std::pair<Navigator::Button, const char*> steps[] = {{Navigator::Button::Next, "next"},
                                                               {Navigator::Button::Prior, "prior"},
                                                               {Navigator::Button::Last, "last"},
                                                               {Navigator::Button::First, "first"}};
    for (const auto& [b, name] : steps) {
      SCOPED_TRACE(name);
      navigator->ButtonOf(b)->click();
      check();
      emit navigator->Clicked(b);
      check();
    }
  }
  bool NavigatorOn(QWidget* w) { return w->findChild<Navigator*>("DBNavigator1")->isEnabled(); }
};

// What the save refuses, typed into one field.
struct Refusal {
  const char* name;
  const char* object;
  const char* value;
};

struct PartyRegister {
  const char* name;
  std::function<TRegisterWindow*(RegisterEditRecordTest*)> open;
  const char* table;
  const char* key;
  std::vector<std::string> seed;  // the three records, B001 in the middle
  std::vector<Refusal> refusals;
  std::vector<std::pair<const char*, const char*>> valid;  // what a save then takes
};

std::vector<PartyRegister> PartyRegisters() {
  const Refusal empty_code{"empty code", "DBEdit1", ""};
  const Refusal taken_code{"another record's code", "DBEdit1", "A001"};
  const Refusal bad_credit{"credit not in the list", "DBComboBox1", "30  ว."};
  auto party_seed = [](const char* table) {
    std::vector<std::string> seed;
    for (const char* values : {"('A001', 'ร้าน ก', 'สด', '021')", "('B001', 'ร้าน ข', '7 ว.', '022')",
                               "('C001', 'ร้าน ค', 'สด', '023')"})
      seed.push_back(std::string("INSERT INTO ") + table +
                     " (CUST_NO, CUST_NAME, CUST_CRE, CUST_TEL) VALUES " + values);
    return seed;
  };
  return {
      {"customer",
       [](RegisterEditRecordTest* t) { return t->Open<TRef_Cust_Sql>(); },
       "customer",
       "CUST_NO",
       party_seed("customer"),
       {empty_code, bad_credit, taken_code},
       {{"DBComboBox1", "30 ว."}}},
      {"supplier",
       [](RegisterEditRecordTest* t) { return t->Open<TRef_Supply_Sql>(); },
       "supply",
       "CUST_NO",
       party_seed("supply"),
       {empty_code, bad_credit, taken_code},
       {{"DBComboBox1", "สด"}}},
      {"salesperson",
       [](RegisterEditRecordTest* t) { return t->Open<TRef_Sale_Sql>(); },
       "sale",
       "SALE_NO",
       {"INSERT INTO sale (SALE_NO, SALE_NAME, SALARY, SALE_COM) VALUES ('A001', 'ก', 9000, 1)",
        "INSERT INTO sale (SALE_NO, SALE_NAME, SALARY, SALE_COM) VALUES ('B001', 'ข', 9500, 2)",
        "INSERT INTO sale (SALE_NO, SALE_NAME, SALARY, SALE_COM) VALUES ('C001', 'ค', 9900, 3)"},
       {empty_code,
        {"a salary of a lone sign", "DBEdit8", "-"},
        {"a commission of a lone point", "DBEdit7", "."},
        taken_code},
       {{"DBEdit8", "12000"}, {"DBEdit7", "2.5"}}},
  };
}

void Seed(const std::string& file, const PartyRegister& r) {
  SqlConnection sql(file);
  sql.Exec(std::string("DELETE FROM ") + r.table);
  for (const std::string& insert : r.seed) sql.Exec(insert);
}

TEST_F(RegisterEditRecordTest, ARefusedSaveKeepsTheEditOnItsRecordWhateverSteps) {
  for (const PartyRegister& r : PartyRegisters()) {
    for (const Refusal& refusal : r.refusals) {
      SCOPED_TRACE(std::string(r.name) + ": " + refusal.name);
      Seed(file, r);
      const std::map<std::string, Row> before = Stored(r.table, r.key);
      ui->Clear();
      TRegisterWindow* w = r.open(this);
      w->GoTo(1);
      w->EditClick();
      ASSERT_EQ(w->State(), EditState::Editing);
      Type(w, "DBEdit2", "แก้แล้ว");
      Type(w, refusal.object, refusal.value);
      w->SaveClick();
      ASSERT_EQ(w->State(), EditState::Editing) << "refused: " << refusal.name;
      EXPECT_FALSE(ui->Messages().isEmpty());
      EXPECT_FALSE(NavigatorOn(w)) << "the navigator stays off while the edit is open";

      StepEveryWay(w, [&] {
        EXPECT_EQ(w->CurrentRow()[r.key], "B001");
        EXPECT_EQ(Text(w, "DBEdit2"), "แก้แล้ว") << "the fields still hold what was typed";
        EXPECT_EQ(Text(w, refusal.object), refusal.value);
        EXPECT_EQ(w->State(), EditState::Editing);
      });

      // Corrected and saved under a new code: the record the edit began on takes it.
      Type(w, "DBEdit1", "B009");
      for (const auto& [object, text] : r.valid) Type(w, object, text);
      w->SaveClick();
      ASSERT_EQ(w->State(), EditState::Browsing) << ui->Messages().join("|").toStdString();
      const std::map<std::string, Row> after = Stored(r.table, r.key);
      ExpectOnlyTheEditedRowChanged(before, after, "B001", "B009");
      ASSERT_EQ(after.count("B009"), 1u);
      const char* name_column = std::string(r.table) == "sale" ? "SALE_NAME" : "CUST_NAME";
      EXPECT_EQ(after.at("B009").at(name_column), "แก้แล้ว");
      w->close();
    }
  }
}

// The controls: an ordinary edit saves onto its own record, and a refused save that is
// then cancelled gives the navigator back.
TEST_F(RegisterEditRecordTest, AnOrdinaryEditSavesOnItsOwnRecordAndStepsAgainAfterwards) {
  for (const PartyRegister& r : PartyRegisters()) {
    SCOPED_TRACE(r.name);
    Seed(file, r);
    const std::map<std::string, Row> before = Stored(r.table, r.key);
    TRegisterWindow* w = r.open(this);
    w->GoTo(1);
    w->EditClick();
    Type(w, "DBEdit2", "แก้แล้ว");
    w->SaveClick();
    ASSERT_EQ(w->State(), EditState::Browsing) << ui->Messages().join("|").toStdString();
    ExpectOnlyTheEditedRowChanged(before, Stored(r.table, r.key), "B001", "B001");
    EXPECT_TRUE(NavigatorOn(w));
    w->findChild<Navigator*>("DBNavigator1")->ButtonOf(Navigator::Button::Next)->click();
    EXPECT_EQ(w->CurrentRow()[r.key], "C001") << "browsing steps again";

    w->GoTo(1);
    w->EditClick();
    Type(w, "DBEdit1", "");
    w->SaveClick();
    ASSERT_EQ(w->State(), EditState::Editing);
    w->CancelClick();
    EXPECT_TRUE(NavigatorOn(w));
    w->findChild<Navigator*>("DBNavigator1")->ButtonOf(Navigator::Button::First)->click();
    EXPECT_EQ(w->CurrentRow()[r.key], "A001");
    EXPECT_EQ(Text(w, "DBEdit1"), "A001");
    w->close();
  }
}

// The search panel open when the edit begins: its Enter (or "กลับ") moves nothing and
// leaves save and cancel on while the edit is open.
TEST_F(RegisterEditRecordTest, TheCustomerSearchPanelNeverMovesAnOpenEdit) {
  const PartyRegister customer = PartyRegisters().front();
  Seed(file, customer);
  const std::map<std::string, Row> before = Stored("customer", "CUST_NO");
  auto* w = Open<TRef_Cust_Sql>();
  w->GoTo(1);
  w->SearchOpenClick();
  w->EditClick();
  ASSERT_EQ(w->State(), EditState::Editing);
  EXPECT_TRUE(w->findChild<QLineEdit*>("DBEdit2")->isVisible()) << "the edit's fields in view";
  Type(w, "DBEdit2", "แก้แล้ว");
  Type(w, "Edit101", "ร้าน ค");  // by name, the default choice
  w->SearchEnter();
  EXPECT_EQ(w->State(), EditState::Editing);
  EXPECT_TRUE(w->findChild<QPushButton*>("Button8")->isEnabled()) << "save stays on";
  EXPECT_TRUE(w->findChild<QPushButton*>("SpeedButton6")->isEnabled()) << "cancel stays on";
  EXPECT_FALSE(NavigatorOn(w));
  EXPECT_EQ(w->CurrentRow()["CUST_NO"], "B001");
  EXPECT_EQ(Text(w, "DBEdit1"), "B001");
  EXPECT_EQ(Text(w, "DBEdit2"), "แก้แล้ว");

  Type(w, "DBEdit1", "B009");
  w->SaveClick();
  ASSERT_EQ(w->State(), EditState::Browsing) << ui->Messages().join("|").toStdString();
  ExpectOnlyTheEditedRowChanged(before, Stored("customer", "CUST_NO"), "B001", "B009");
  w->close();
}

class ProductEditRecordTest : public RegisterEditRecordTest {
 public:
  void SetUp() override {
    RegisterEditRecordTest::SetUp();
    for (const char* product : {"'P1', 'หนึ่ง', 10", "'P2', 'สอง', 99", "'P3', 'สาม', 5"})
      SqlConnection(file).Exec(
          std::string("INSERT INTO product (PRO_NO, PRO_NAME, PRO_SPRICE, PRO_UNIT, TAX_RATE, "
                      "CUT_STOCK, PRO_BPRICE, PRO_SP2, PRO_SP3, PRO_SP4, PRO_SP5, PRO_RORDER, "
                      "WARN_TERM) VALUES (") +
          product + ", 'ชิ้น', 7, '1', 1, 1, 1, 1, 1, 0, '')");
  }
};

TEST_F(ProductEditRecordTest, TheSearchGridAndARefusedSaveNeverMoveAnOpenEdit) {
  const std::map<std::string, Row> before = Stored("product", "PRO_NO");
  TRef_Part_Sql* w = Open<TRef_Part_Sql>();
  w->SearchOpenClick();
  w->SearchRowClick(0);  // browsing: the grid moves the register
  ASSERT_EQ(w->CurrentRow()["PRO_NO"], "P1");
  w->EditClick();
  ASSERT_EQ(w->State(), EditState::Editing);
  Type(w, "DBEdit1", "แก้แล้ว");

  const auto still_on_p1 = [&] {
    EXPECT_EQ(w->CurrentRow()["PRO_NO"], "P1");
    EXPECT_EQ(Text(w, "DBEdit6"), "P1");
    EXPECT_EQ(Text(w, "DBEdit1"), "แก้แล้ว");
    EXPECT_EQ(w->State(), EditState::Editing);
  };
  // A click on P2 in the grid, a search for P3, the steps: none leaves P1.
  w->SearchRowClick(1);
  still_on_p1();
  Type(w, "Edit5", "P3");
  w->SearchOkClick();
  still_on_p1();
  StepEveryWay(w, still_on_p1);

  // A refused save (a tax rate of 5), then the grid and the steps again.
  Type(w, "DBEdit5", "5");
  w->SaveClick();
  ASSERT_EQ(w->State(), EditState::Editing);
  EXPECT_FALSE(NavigatorOn(w));
  w->SearchRowClick(2);
  still_on_p1();
  StepEveryWay(w, still_on_p1);

  Type(w, "DBEdit5", "7");
  Type(w, "DBEdit6", "P9");
  w->SaveClick();
  ASSERT_EQ(w->State(), EditState::Browsing) << ui->Messages().join("|").toStdString();
  const std::map<std::string, Row> after = Stored("product", "PRO_NO");
  ExpectOnlyTheEditedRowChanged(before, after, "P1", "P9");
  ASSERT_EQ(after.count("P9"), 1u);
  EXPECT_EQ(after.at("P9").at("PRO_NAME"), "แก้แล้ว");
  w->close();
}

TEST_F(ProductEditRecordTest, AnOrdinaryEditSavesOnItsOwnProductAndTheGridMovesAgain) {
  const std::map<std::string, Row> before = Stored("product", "PRO_NO");
  TRef_Part_Sql* w = Open<TRef_Part_Sql>();
  w->GoTo(1);
  w->EditClick();
  Type(w, "DBEdit1", "แก้แล้ว");
  w->SaveClick();
  ASSERT_EQ(w->State(), EditState::Browsing) << ui->Messages().join("|").toStdString();
  ExpectOnlyTheEditedRowChanged(before, Stored("product", "PRO_NO"), "P2", "P2");
  EXPECT_EQ(Stored("product", "PRO_NO").at("P2").at("PRO_NAME"), "แก้แล้ว");
  EXPECT_TRUE(NavigatorOn(w));
  w->SearchOpenClick();
  w->SearchRowClick(2);
  EXPECT_EQ(w->CurrentRow()["PRO_NO"], "P3") << "browsing, the grid moves the register";
  w->close();
}

}  // namespace
}  // namespace app::shell
