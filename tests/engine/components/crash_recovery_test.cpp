// A sale saved as one transaction (rows with notes and pictures, a row deleted) while the
// process dies, or the power goes, at each write, size change and sync in turn: the file
// then opens without a question, holds exactly the saves that were acknowledged (each
// whole: no row without its picture) and its indexes agree with its rows.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/components/local_session.h"
#include "engine/components/table.h"
#include "engine/core/base/vel_exception.h"
#include "tests/engine/components/components_test_support.h"
#include "tests/engine/core/pages/crash_file_layer.h"

namespace vel {
namespace {

using components_testing::MakeDatabase;
using testing::CrashDisk;
using testing::CrashFileLayer;

std::string PictureOf(const std::string& no) {
  return std::string(1500 + no.size() * 211, static_cast<char>('A' + no.size() % 26));
}

void AddRow(TVelTable& t, const std::string& no) {
  t.Append();
  t.FieldByName("CUST_NO").SetAsString(no);
  t.FieldByName("NAME").SetAsString("name " + no);
  t.FieldByName("NOTE").SetAsString(std::string(2000, 'n'));
  auto s = t.CreateBlobStream(t.FieldByName("PICTURE"), platform::dataset::bmWrite);
  const std::string picture = PictureOf(no);
  s->Write(picture.data(), static_cast<int32_t>(picture.size()));
  s.reset();
  t.Post();
}

struct Crash {
  const char* name;
  bool power_cut;
};

void PrintTo(const Crash& c, std::ostream* os) { *os << c.name; }

class CrashRecoveryTest : public ::testing::TestWithParam<Crash> {
 protected:
  void SetUp() override {
    std::remove(tmp.path.c_str());
    components_testing::CreateShopFile(tmp.path);
    auto db = MakeDatabase(tmp.path, false, "BASE");
    db->Open();
    TVelTable t;
    t.SetDatabaseName("BASE");
    t.SetTableName("CUSTOMER");
    t.Open();
    for (const char* no : {"B1", "B2", "B3"}) AddRow(t, no);
    t.Close();
    db->Close();
    base_ = testing::ReadRaw(tmp.path);
  }
  void RestoreBase() {
    platform::RemoveFile(tmp.path + "-journal");
    platform::File f;
    ASSERT_TRUE(f.Create(tmp.path));
    f.WriteAt(0, base_.data(), static_cast<int64_t>(base_.size()));
  }
  // The saves on a disk that dies at crash_at; how many were acknowledged.
  int Save(const std::shared_ptr<CrashDisk>& disk) {
    int acknowledged = 0;
    auto db = MakeDatabase(tmp.path, false, "CRASH");
    db->FileLayerFactory = [disk] { return std::make_unique<CrashFileLayer>(disk); };
    try {
      db->Open();
      TVelTable t;
      t.SetDatabaseName("CRASH");
      t.SetTableName("CUSTOMER");
      t.Open();
      AddRow(t, "S1");
      ++acknowledged;
      db->StartTransaction();
      AddRow(t, "T1");
      AddRow(t, "T2");
      if (t.Locate("CUST_NO", {platform::dataset::Value::Text("B2")}, {})) t.Delete();
      db->Commit(false);
      ++acknowledged;
    } catch (const std::exception&) {
      // The process died here.
    }
    return acknowledged;
  }
  vel::testing::TempPath tmp;
  std::vector<uint8_t> base_;
};

TEST_P(CrashRecoveryTest, EveryCrashPointOpensAtTheAcknowledgedSaves) {
  int64_t crash_at = 1;
  for (;; ++crash_at) {
    SCOPED_TRACE(::testing::Message() << "dies at operation " << crash_at);
    RestoreBase();
    auto disk = std::make_shared<CrashDisk>();
    disk->crash_at = crash_at;
    disk->power_cut = GetParam().power_cut;
    const int acknowledged = Save(disk);

    auto db = MakeDatabase(tmp.path, false, "AFTER");
    db->SilentMode = true;
    db->Open();
    EXPECT_FALSE(db->NeedsRepair());
    TVelTable t;
    t.SetDatabaseName("AFTER");
    t.SetTableName("CUSTOMER");
    t.Open();
    std::set<std::string> rows;
    for (t.First(); !t.Eof(); t.Next()) {
      const std::string no = t.FieldByName("CUST_NO").AsString();
      rows.insert(no);
      auto s = t.CreateBlobStream(t.FieldByName("PICTURE"), platform::dataset::bmRead);
      std::string picture(static_cast<size_t>(s->GetSize()), '\0');
      s->Read(picture.data(), static_cast<int32_t>(picture.size()));
      EXPECT_EQ(picture, PictureOf(no)) << no;
    }
    const std::set<std::string> before{"B1", "B2", "B3"};
    const std::set<std::string> first{"B1", "B2", "B3", "S1"};
    const std::set<std::string> second{"B1", "B3", "S1", "T1", "T2"};
    if (acknowledged == 2) {
      EXPECT_EQ(rows, second);
    } else if (acknowledged == 1) {
      EXPECT_TRUE(rows == first || rows == second);
    } else {
      EXPECT_TRUE(rows == before || rows == first || rows == second);
    }
    // The indexes hold the same rows.
    for (const char* index : {"BY_NO", "BY_NAME"}) {
      t.SetIndexName(index);
      int64_t count = 0;
      for (t.First(); !t.Eof(); t.Next()) ++count;
      EXPECT_EQ(count, static_cast<int64_t>(rows.size())) << index;
    }
    // And the file takes the next sale.
    AddRow(t, "N1");
    EXPECT_EQ(t.RecordCount(), static_cast<int64_t>(rows.size()) + 1);
    t.Close();
    db->Close();
    if (!disk->crashed) break;
  }
  EXPECT_GT(crash_at, 20);
}

INSTANTIATE_TEST_SUITE_P(Crashes, CrashRecoveryTest,
                         ::testing::Values(Crash{"ProcessDies", false}, Crash{"PowerCut", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vel
