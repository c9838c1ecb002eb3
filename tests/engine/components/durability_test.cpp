// The durability promise: a change the components reported saved survives a power cut. The
// file layer below drops, at the cut, every write that no sync has made durable (what a
// disk cache loses when the power goes), then the file is opened again as it lies on disk.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/local_session.h"
#include "engine/components/table.h"
#include "engine/core/pages/disk_database.h"
#include "engine/core/pages/file_layer.h"
#include "tests/engine/components/components_test_support.h"
#include "tests/engine/components/power_cut_file_layer.h"

namespace vel {
namespace {

using components_testing::MakeDatabase;
using components_testing::Value;
using components_testing::PowerCutFileLayer;
using components_testing::PowerState;

class DurabilityTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::remove(tmp.path.c_str());
    components_testing::CreateShopFile(tmp.path);
  }
  // Rows and the header's state byte of the file as it lies on disk after the cut.
  std::pair<int64_t, int> Reopen() {
    int state_byte;
    {
      std::ifstream f(tmp.path, std::ios::binary);
      f.seekg(42);
      state_byte = f.get();
    }
    auto db = MakeDatabase(tmp.path, GetParam(), "AFTER");
    db->SilentMode = true;
    db->Open();
    TVelTable t;
    t.SetDatabaseName("AFTER");
    t.SetTableName("CUSTOMER");
    t.Open();
    return {t.RecordCount(), state_byte};
  }
  // Saves rows the way a sale is saved, then cuts the power right after the last reported
  // save. durable = false runs the same with durable commits turned off.
  void SaveThenCut(bool durable) {
    auto power = std::make_shared<PowerState>();
    auto db = MakeDatabase(tmp.path, GetParam());
    db->FileLayerFactory = [power] { return std::make_unique<PowerCutFileLayer>(power); };
    db->Open();
    db->Session()->DiskDatabase()->DiskPageManager()->DurableCommits = durable;
    TVelTable t;
    t.SetDatabaseName("DB1");
    t.SetTableName("CUSTOMER");
    t.Open();
    for (int i = 0; i < 3; ++i) {
      t.Append();
      t.FieldByName("CUST_NO").SetAsString("P" + std::to_string(i));
      t.FieldByName("NOTE").SetAsString(std::string(3000, 'n'));
      t.Post();
    }
    db->StartTransaction();
    t.InsertRecord({Value::Text("T1")});
    t.InsertRecord({Value::Text("T2")});
    db->Commit(false);
    power->PowerCut();
    t.Close();
    db->Close();
  }
  testing::TempPath tmp;
};

TEST_P(DurabilityTest, ReportedSavesSurviveAPowerCut) {
  SaveThenCut(true);
  const auto [rows, state_byte] = Reopen();
  EXPECT_EQ(rows, 5);
  EXPECT_EQ(state_byte, 2);  // consistent: no repair needed
}

// The same cut without durable commits loses what was reported saved: the simulation
// does catch the fault it guards against.
TEST_P(DurabilityTest, WithoutDurableCommitsTheCutLosesSaves) {
  SaveThenCut(false);
  EXPECT_LT(Reopen().first, 5);
}

INSTANTIATE_TEST_SUITE_P(Modes, DurabilityTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "MultiUser" : "SingleUser"; });

}  // namespace
}  // namespace vel
