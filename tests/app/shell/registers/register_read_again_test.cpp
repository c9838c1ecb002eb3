// A register read again after another workstation, a process of its own, added or deleted
// records stays on the record in view by its code, never on the one that came to stand at
// its place: Refresh, and the reads after a save or a delete. A record deleted there is
// said to be gone ("ไม่พบข้อมูล"), and nothing else passes for it, so a second delete or a
// save never lands on its neighbour. Through the real register windows on a real data.vel.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QTableView>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/registers/party_registers.h"
#include "app/shell/registers/product_register.h"
#include "app/shell/registers/register_store.h"
#include "app/shell/sql_connection.h"
#include "tests/app/shell/registers/registers_fixture.h"
#include "tests/engine/components/peer_process.h"

namespace app::shell {
namespace {

// The window's own store on the file. Once armed, it gives the other workstation its turn
// just before the list is next read, that is right after a save's or a delete's write.
class TurnBeforeTheReread : public RegisterStore {
 public:
  explicit TurnBeforeTheReread(std::unique_ptr<RegisterStore> own) : own_(std::move(own)) {}

  std::function<void()> turn;  // run once, at the next read of the list

  std::vector<Row> Rows(const std::string& order_by) override {
    if (turn) std::exchange(turn, nullptr)();
    return own_->Rows(order_by);
  }
  bool CodeTaken(const std::string& code, const std::optional<std::string>& except) override {
    return own_->CodeTaken(code, except);
  }
  std::optional<Row> Read(const std::string& key) override { return own_->Read(key); }
  void Insert(const Row& values) override { own_->Insert(values); }
  RowUpdate Update(const std::string& key, const Row& values, const Row& read) override {
    return own_->Update(key, values, read);
  }
  RowUpdate Delete(const std::string& key, const Row& read) override {
    return own_->Delete(key, read);
  }
  Row BusinessRecord() override { return own_->BusinessRecord(); }
  Row PriceLevels() override { return own_->PriceLevels(); }
  Posted PostedQuantities(const std::string& pro_no) override {
    return own_->PostedQuantities(pro_no);
  }

 private:
  std::unique_ptr<RegisterStore> own_;
};

// A register window as these tests use it, whichever its class.
struct OpenRegister {
  QWidget* window;
  std::function<bool(int)> go_to;
  std::function<void()> refresh, edit, save, remove;
  std::function<Row()> current;
  std::function<EditState()> state;
};

template <typename W>
OpenRegister OpenOverStore(std::unique_ptr<RegisterStore> store) {
  auto* w = new W(std::move(store));
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->show();
  return {w,
          [w](int row) { return w->GoTo(row); },
          [w] { w->RefreshClick(); },
          [w] { w->EditClick(); },
          [w] { w->SaveClick(); },
          [w] { w->DeleteClick(); },
          [w] { return w->CurrentRow(); },
          [w] { return w->State(); }};
}

struct ListedRegister {
  const char* name;
  const char* table;
  const char* key;
  const char* name_column;
  const char* code_field;
  const char* name_field;
  const char* more_columns;  // what a row needs besides code and name for a save to pass
  const char* more_values;
  std::function<OpenRegister(std::unique_ptr<RegisterStore>)> open;
};

std::vector<ListedRegister> ListedRegisters() {
  return {
      {"salesperson", "sale", "SALE_NO", "SALE_NAME", "DBEdit1", "DBEdit2",
       ", SALARY, SALE_COM", ", 9000, 1", OpenOverStore<TRef_Sale_Sql>},
      {"customer", "customer", "CUST_NO", "CUST_NAME", "DBEdit1", "DBEdit2", ", CUST_CRE",
       ", 'สด'", OpenOverStore<TRef_Cust_Sql>},
      {"product", "product", "PRO_NO", "PRO_NAME", "DBEdit6", "DBEdit1",
       ", PRO_UNIT, TAX_RATE, CUT_STOCK, PRO_BPRICE, PRO_SPRICE, PRO_SP2, PRO_SP3, PRO_SP4, "
       "PRO_SP5, PRO_RORDER, WARN_TERM",
       ", 'ชิ้น', 7, '1', 1, 10, 10, 10, 10, 10, 0, ''", OpenOverStore<TRef_Part_Sql>},
  };
}

std::string InsertListed(const ListedRegister& r, const std::string& code, const std::string& name) {
  return std::string("INSERT INTO ") + r.table + " (" + r.key + ", " + r.name_column +
         r.more_columns + ") VALUES ('" + code + "', '" + name + "'" + r.more_values + ")";
}
std::string DeleteListed(const ListedRegister& r, const std::string& code) {
  return std::string("DELETE FROM ") + r.table + " WHERE " + r.key + " = '" + code + "'";
}
std::string RenameListed(const ListedRegister& r, const std::string& code, const std::string& name) {
  return std::string("UPDATE ") + r.table + " SET " + r.name_column + " = '" + name + "' WHERE " +
         r.key + " = '" + code + "'";
}

using OtherTillWork = std::function<std::vector<std::string>(const ListedRegister&)>;

class RegisterReadAgainTest : public RegistersTest {
 public:
  // K001, K003, K005 and K007; the window opened over them stands on K003.
  OpenRegister OpenOnK003(const ListedRegister& r) {
    SqlConnection sql(file);
    sql.Exec(std::string("DELETE FROM ") + r.table);
    for (const char* code : {"K001", "K003", "K005", "K007"})
      sql.Exec(InsertListed(r, code, std::string("ชื่อ ") + code));
    auto store = std::make_unique<TurnBeforeTheReread>(
        OpenSqlRegisterStore(file, r.table, r.key));
    turns = store.get();
    OpenRegister opened = r.open(std::move(store));
    opened.go_to(1);
    EXPECT_EQ(opened.current()[r.key], "K003");
    return opened;
  }
  // The other workstation: a process of its own runs the statements on its own connection.
  void OtherTill(const std::vector<std::string>& statements) {
    vel::components_testing::Peer other;
    other.Start([&] {
      SqlConnection theirs(file);
      for (const std::string& statement : statements) theirs.Exec(statement);
      return 0;
    });
    ASSERT_EQ(other.Join(), 0);
  }
  std::map<std::string, Row> StoredRows(const ListedRegister& r) {
    std::map<std::string, Row> rows;
    for (Row& row : Rows(std::string("SELECT * FROM ") + r.table)) rows[row[r.key]] = row;
    return rows;
  }
  // The codes stored, each still under the name it was given.
  std::vector<std::string> UntouchedCodes(const ListedRegister& r) {
    std::vector<std::string> codes;
    for (const auto& [code, row] : StoredRows(r)) {
      EXPECT_EQ(row.at(r.name_column), "ชื่อ " + code) << code << " was written";
      codes.push_back(code);
    }
    return codes;
  }

  TurnBeforeTheReread* turns = nullptr;
};

// Refresh after the other workstation added a code before the one in view, or deleted one
// before it: the same record stays in view, and an edit then saves onto it.
TEST_F(RegisterReadAgainTest, RefreshKeepsTheRecordInViewAndTheEditSavesOntoIt) {
  const std::pair<const char*, OtherTillWork> changes[] = {
      {"a code added before it", [](const ListedRegister& r) {
         return std::vector<std::string>{InsertListed(r, "K002", "ชื่อ K002")};
       }},
      {"a code before it deleted", [](const ListedRegister& r) {
         return std::vector<std::string>{DeleteListed(r, "K001")};
       }},
  };
  for (const ListedRegister& r : ListedRegisters()) {
    for (const auto& [change, work] : changes) {
      SCOPED_TRACE(std::string(r.name) + ", " + change);
      OpenRegister w = OpenOnK003(r);
      OtherTill(work(r));
      ui->Clear();
      w.refresh();
      EXPECT_TRUE(ui->Messages().isEmpty()) << ui->Messages().join("|").toStdString();
      EXPECT_EQ(w.current()[r.key], "K003");
      EXPECT_EQ(Text(w.window, r.code_field), "K003");

      std::map<std::string, Row> before = StoredRows(r);
      w.edit();
      ASSERT_EQ(w.state(), EditState::Editing) << ui->Messages().join("|").toStdString();
      Type(w.window, r.name_field, "แก้แล้ว");
      w.save();
      ASSERT_EQ(w.state(), EditState::Browsing) << ui->Messages().join("|").toStdString();
      std::map<std::string, Row> after = StoredRows(r);
      ASSERT_EQ(after.count("K003"), 1u);
      EXPECT_EQ(after["K003"][r.name_column], "แก้แล้ว") << "the record that was in view";
      before.erase("K003");
      after.erase("K003");
      EXPECT_EQ(after, before) << "no other record is written";
      EXPECT_EQ(w.current()[r.key], "K003");
      w.window->close();
    }
  }
}

// K003 deleted by the other workstation before a Refresh or a delete here, or while the
// list is read again after a save or a delete here: the window says it is gone (a save
// also that nothing was saved), shows another record as itself, and deletes nothing. A
// second delete deletes only the record then in view: after a delete, the last one, as
// after every delete, so the next record (K005) survives.
TEST_F(RegisterReadAgainTest, ARecordDeletedElsewhereIsToldGoneAndNothingTakesItsPlace) {
  enum class Act { Refresh, Delete, EditAndSave };
  const OtherTillWork nothing = [](const ListedRegister&) { return std::vector<std::string>{}; };
  const OtherTillWork deletes_k003 = [](const ListedRegister& r) {
    return std::vector<std::string>{DeleteListed(r, "K003")};
  };
  const std::string save_gone = std::string(kSaveFailedMessage) + "\n" + kNotFoundMessage;
  const struct {
    const char* name;
    Act act;
    OtherTillWork before;     // before the act (for a save, after its edit began)
    OtherTillWork at_reread;  // between the act's write and the list read again
    std::string message;
    const char* in_view;
  } cases[] = {
      {"Refresh", Act::Refresh, deletes_k003, nothing, kNotFoundMessage, "K005"},
      {"delete", Act::Delete, deletes_k003, nothing, kNotFoundMessage, "K007"},
      {"delete of a code made anew, deleted as the list is read again", Act::Delete,
       [](const ListedRegister& r) {
         return std::vector<std::string>{DeleteListed(r, "K003"), InsertListed(r, "K003", "อื่น")};
       },
       deletes_k003, kNotFoundMessage, "K007"},
      {"save, deleted as the list is read again", Act::EditAndSave, nothing, deletes_k003,
       kNotFoundMessage, "K005"},
      {"save of a record changed elsewhere, deleted as the list is read again",
       Act::EditAndSave,
       [](const ListedRegister& r) {
         return std::vector<std::string>{RenameListed(r, "K003", "อื่น")};
       },
       deletes_k003, save_gone, "K005"},
  };
  for (const ListedRegister& r : ListedRegisters()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(r.name) + ", " + c.name);
      OpenRegister w = OpenOnK003(r);
      if (c.act == Act::EditAndSave) {
        w.edit();
        ASSERT_EQ(w.state(), EditState::Editing);
        Type(w.window, r.name_field, "แก้แล้ว");
      }
      OtherTill(c.before(r));
      const std::vector<std::string> at_reread = c.at_reread(r);
      if (!at_reread.empty()) turns->turn = [this, at_reread] { OtherTill(at_reread); };
      ui->Clear();
      if (c.act == Act::Delete) ui->AnswerConfirm(true);
      switch (c.act) {
        case Act::Refresh: w.refresh(); break;
        case Act::Delete: w.remove(); break;
        case Act::EditAndSave: w.save(); break;
      }
      EXPECT_FALSE(turns->turn) << "the other workstation never had its turn";
      EXPECT_EQ(ui->Messages(), QStringList{QString::fromStdString(c.message)});
      EXPECT_EQ(w.state(), EditState::Browsing);
      EXPECT_EQ(w.current()[r.key], c.in_view);
      EXPECT_EQ(Text(w.window, r.code_field), c.in_view) << "the fields show the row in view";
      EXPECT_EQ(UntouchedCodes(r), (std::vector<std::string>{"K001", "K005", "K007"}))
          << "nothing but K003 deleted, nothing written";

      ui->Clear();
      ui->AnswerConfirm(true);
      w.remove();
      EXPECT_TRUE(ui->Messages().isEmpty()) << ui->Messages().join("|").toStdString();
      std::vector<std::string> left = {"K001", "K005", "K007"};
      std::erase(left, std::string(c.in_view));
      EXPECT_EQ(UntouchedCodes(r), left) << "the second delete takes only the record in view";
      EXPECT_TRUE(ui->AllAnswered());
      w.window->close();
    }
  }
}

// The product search grid lists the register's own list: read again with the panel open
// (Refresh, a delete, an edit of a product deleted elsewhere), it lists the products read,
// never the count it had.
TEST_F(RegisterReadAgainTest, TheProductSearchGridListsTheProductsReadAgain) {
  const ListedRegister product = ListedRegisters().back();
  const std::pair<const char*, std::function<void(TRef_Part_Sql*)>> acts[] = {
      {"Refresh", [](TRef_Part_Sql* w) { w->RefreshClick(); }},
      {"delete", [](TRef_Part_Sql* w) { w->DeleteClick(); }},
      {"edit", [](TRef_Part_Sql* w) { w->EditClick(); }},
  };
  for (const auto& [name, act] : acts) {
    SCOPED_TRACE(name);
    OpenRegister opened = OpenOnK003(product);
    auto* w = static_cast<TRef_Part_Sql*>(opened.window);
    w->SearchOpenClick();
    auto* grid = w->findChild<QTableView*>("DBGrid4");
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->model()->rowCount(), 4);
    OtherTill({DeleteListed(product, "K001"), DeleteListed(product, "K003"),
               DeleteListed(product, "K005")});
    ui->Clear();
    ui->AnswerConfirm(true);
    act(w);
    EXPECT_EQ(ui->Messages(), QStringList{QString::fromUtf8(kNotFoundMessage)});
    ASSERT_EQ(w->RowCount(), 1);
    EXPECT_EQ(grid->model()->rowCount(), 1) << "the grid counts the rows it had";
    EXPECT_EQ(grid->model()->index(0, 0).data().toString().toStdString(), "K007");
    grid->grab();  // painted: every row the grid lists is read
    w->close();
  }
}

}  // namespace
}  // namespace app::shell
