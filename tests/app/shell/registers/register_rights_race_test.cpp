// A register or quick-sale save that waits for another workstation's lock while an
// administrator demotes or deletes the saving account: the account is read once the save
// holds its locks, so the save is refused in Thai and writes nothing. The other
// workstation is a process of its own.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/login_logic.h"
#include "app/shell/password_hash.h"
#include "app/shell/registers/register_store.h"
#include "app/shell/schema_loader.h"
#include "app/shell/shared_state.h"
#include "app/shell/sql_connection.h"
#include "app/shell/sql_shell_data.h"
#include "engine/components/progress.h"
#include "tests/app/shell/temp_dir.h"
#include "tests/engine/components/peer_process.h"

namespace app::shell {
namespace {

using vel::components_testing::Peer;

// Stands for the wait dialog: the first time a save here waits for a lock, it tells the
// other workstation ('w') and goes on only once that one answered ('d').
class TellsTheOtherWhenWaiting : public vel::TVelWaitUi {
 public:
  explicit TellsTheOtherWhenWaiting(Peer& peer) : peer_(peer) {}
  void StartWait(const std::string&) override {}
  void SetProgress(int32_t) override {}
  bool ProcessMessages() override { return true; }
  void StopWait() override {}
  void StartLockWait() override {
    if (waited) return;
    waited = true;
    peer_.Signal('w');
    answered = peer_.Wait() == 'd';
  }

  bool waited = false;
  bool answered = false;

 private:
  Peer& peer_;
};

// The saves, each from what its window read before the other workstation took its lock.
enum class Save {
  CustomerAdded,
  CustomerEdited,
  ProductEdited,
  CustomerDeleted,
  ButtonProduct,
  ButtonCaption
};

struct RaceCase {
  const char* name;
  Save save;
  const char* held;  // the other workstation's uncommitted write, which locks the table
};

class RightsAfterTheLockWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file = (dir.path() / "data.vel").string();
    SqlDatabaseBuilder builder;
    CreateDatabaseIfMissing(file, builder);
    Shared().SetDataFolder(dir.path().string());
  }
  // The rows every case starts from.
  void Seed() {
    SqlConnection sql(file);
    sql.Exec("DELETE FROM customer");
    sql.Exec("DELETE FROM product");
    sql.Exec("INSERT INTO customer (CUST_NO, CUST_NAME, CUST_CRE) VALUES ('C1', 'เดิม', 'สด')");
    sql.Exec("INSERT INTO product (PRO_NO, PRO_NAME) VALUES ('P1', 'ชาร้อน')");
    sql.Exec("INSERT INTO product (PRO_NO, PRO_NAME) VALUES ('P2', 'ชาเย็น')");
    sql.Exec(
        "UPDATE declare_product SET DE_ALIASE = 'ว่าง', DE_PRO_NO = '', DE_PRO_NAME = '' "
        "WHERE DE_NO = '001'");
  }
  void TearDown() override { Shared().ClearUser(); }

  // A supervisor (level 3, who may change the registers) made anew and logged in here.
  void LogInClerk() {
    SqlShellData data(file);
    SqlConnection(file).Exec("DELETE FROM market WHERE USRNAME = 'clerk'");
    UserRecord clerk;
    clerk.usrname = "clerk";
    clerk.passwd = HashPassword("pw-clerk", 1000);
    clerk.level = 3;
    data.InsertUser(clerk);
    LoginLogic logic(data, Shared());
    ASSERT_EQ(logic.Login("clerk", "pw-clerk").outcome, LoginOutcome::LoggedIn);
  }

  // Every table a save here could write, as stored.
  std::map<std::string, std::vector<Row>> Contents() {
    SqlConnection sql(file);
    return {{"customer", sql.Select("SELECT * FROM customer ORDER BY CUST_NO")},
            {"product", sql.Select("SELECT * FROM product ORDER BY PRO_NO")},
            {"declare_product", sql.Select("SELECT * FROM declare_product ORDER BY DE_NO")}};
  }

  // The save here, from what its window read (read before read_done): true when it
  // answered saved. RightsWithdrawn passes through.
  bool RunSave(Save save, const std::function<void()>& read_done) {
    std::unique_ptr<RegisterStore> customers = OpenSqlRegisterStore(file, "customer", "CUST_NO");
    std::unique_ptr<RegisterStore> products = OpenSqlRegisterStore(file, "product", "PRO_NO");
    std::unique_ptr<QuickSaleStore> buttons = OpenSqlQuickSaleStore(file);
    const Row customer = customers->Read("C1").value_or(Row());
    const Row product = products->Read("P1").value_or(Row());
    Row button;
    for (const Row& b : buttons->Buttons())
      if (b.at("DE_NO") == "001") button = b;
    read_done();
    Row written = button;
    switch (save) {
      case Save::CustomerAdded:
        customers->Insert({{"CUST_NO", "C2"}, {"CUST_NAME", "ใหม่"}, {"CUST_CRE", "สด"}});
        return true;
      case Save::CustomerEdited:
        return customers->Update("C1", {{"CUST_NO", "C1"}, {"CUST_NAME", "แก้แล้ว"}}, customer) ==
               RowUpdate::Saved;
      case Save::ProductEdited:
        return products->Update("P1", {{"PRO_NO", "P1"}, {"PRO_NAME", "ชาร้อนใหญ่"}}, product) ==
               RowUpdate::Saved;
      case Save::CustomerDeleted:
        return customers->Delete("C1", customer) == RowUpdate::Saved;
      case Save::ButtonProduct:
        written["DE_PRO_NO"] = "P2";
        written["DE_PRO_NAME"] = "ชาเย็น";
        written["DE_ALIASE"] = "ชาเย็น";
        return buttons->UpdateButton(written, button) == ButtonUpdate::Saved;
      case Save::ButtonCaption:
        written["DE_ALIASE"] = "ชา";
        return buttons->UpdateButton(written, button) == ButtonUpdate::Saved;
    }
    return false;
  }

  testing::TempDir dir;
  std::string file;
};

TEST_F(RightsAfterTheLockWaitTest, ASaveForAnAccountChangedWhileItWaitedIsRefused) {
  const RaceCase saves[] = {
      {"customer added", Save::CustomerAdded,
       "UPDATE customer SET CUST_NAME = CUST_NAME WHERE CUST_NO = 'C1'"},
      {"customer edited", Save::CustomerEdited,
       "UPDATE customer SET CUST_NAME = CUST_NAME WHERE CUST_NO = 'C1'"},
      {"product edited", Save::ProductEdited,
       "UPDATE product SET PRO_NAME = PRO_NAME WHERE PRO_NO = 'P2'"},
      {"customer deleted", Save::CustomerDeleted,
       "UPDATE customer SET CUST_NAME = CUST_NAME WHERE CUST_NO = 'C1'"},
      // A sale's line save holds the product table: the button's product check waits.
      {"button given a product", Save::ButtonProduct,
       "UPDATE product SET PRO_TOTAL = PRO_TOTAL WHERE PRO_NO = 'P2'"},
      {"button renamed", Save::ButtonCaption,
       "UPDATE declare_product SET DE_ALIASE = DE_ALIASE WHERE DE_NO = '002'"},
  };
  // What the administrator does while the save waits; "" nothing (the save goes through).
  const struct {
    const char* name;
    const char* change;
  } changes[] = {
      {"demoted", "UPDATE market SET AC1 = 5 WHERE USRNAME = 'clerk'"},
      {"deleted", "DELETE FROM market WHERE USRNAME = 'clerk'"},
      {"unchanged", ""},
  };
  for (const RaceCase& c : saves) {
    for (const auto& change : changes) {
      SCOPED_TRACE(std::string(c.name) + ", account " + change.name);
      Seed();
      // Forked while this process has the file closed, so the two hold their locks apart.
      Peer other;
      const std::string held = c.held, account_change = change.change;
      other.Start([&other, held, account_change, path = file] {
        if (other.Wait() != 'g') return 3;
        SqlConnection theirs(path);
        theirs.StartTransaction();
        theirs.Exec(held);
        other.Signal('l');
        const char next = other.Wait();
        if (next != 'w') return next == 'q' ? 5 : 4;  // 5: the save here never waited
        if (!account_change.empty()) SqlConnection(path).Exec(account_change);
        theirs.Rollback();
        other.Signal('d');
        return other.Wait() == 'q' ? 0 : 6;
      });
      LogInClerk();
      const auto before = Contents();
      TellsTheOtherWhenWaiting wait(other);
      vel::TVelWaitUi* previous = vel::SetWaitUi(&wait);
      bool saved = false;
      std::string refusal;
      try {
        saved = RunSave(c.save, [&] {
          other.Signal('g');
          EXPECT_EQ(other.Wait(), 'l') << "the other workstation did not take its lock";
        });
      } catch (const RightsWithdrawn& e) {
        refusal = e.what();
      }
      vel::SetWaitUi(previous);
      EXPECT_TRUE(wait.waited) << "the save never waited for the other workstation's lock";
      EXPECT_TRUE(!wait.waited || wait.answered) << "the other workstation did not answer";
      other.Signal('q');
      EXPECT_EQ(other.Join(), 0);
      if (*change.change) {
        EXPECT_FALSE(saved);
        EXPECT_EQ(refusal, kRightsWithdrawnMessage);
        EXPECT_EQ(Shared().gUserLevel, 0) << "the session keeps rights the account lost";
        EXPECT_TRUE(Contents() == before) << "written for an account that lost the right";
      } else {
        EXPECT_TRUE(saved) << refusal;
        EXPECT_FALSE(Contents() == before);
      }
    }
  }
}

}  // namespace
}  // namespace app::shell
