// Repair and compact of a whole file: what each kind of damage leaves after a repair, an
// interruption at every step of putting the new file in place, compact after mass
// deletes (encrypted too), the file's own settings kept, and the refusals (file in use,
// component open, stopped by the user).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/components/progress.h"
#include "engine/components/table.h"
#include "engine/core/base/compression.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/page.h"
#include "engine/core/index/index_manager.h"
#include "engine/core/storage/disk_record_manager.h"
#include "engine/core/storage/disk_table_data.h"
#include "engine/core/storage/storage_page_directory.h"
#include "engine/core/table/table_data.h"
#include "engine/components/local_cursor.h"
#include "tests/engine/components/components_test_support.h"
#include "tests/engine/components/peer_process.h"
#include "tests/engine/components/backup_files.h"
#include "tests/engine/components/full_disk_file_layer.h"
#include "engine/core/base/error_chain.h"
#include "engine/core/base/error_codes.h"

namespace vel {
namespace {

using components_testing::MakeDatabase;

std::string Bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string BlobOf(int i) {
  return std::string(static_cast<size_t>(50 + i * 37 % 900), char('a' + i % 26));
}

class RepairTest : public ::testing::Test {
 public:
  void SetUp() override {
    std::remove(tmp.path.c_str());
    vel::testing::RemoveBackups(tmp.path);
  }
  void TearDown() override {
    vel::testing::RemoveBackups(tmp.path);
  }
  // A shop file of count customers, each with a note and a picture.
  void MakeShop(int count, const std::string& password = "", uint8_t algorithm = 0,
                int32_t page_size = 4096, int32_t slots = 20) {
    auto db = MakeDatabase(tmp.path, false, "SETUP");
    db->MaxConnections = slots;
    db->Password = password;
    db->CryptoAlgorithm = algorithm;
    db->PageSize = page_size;
    db->CreateDatabase();
    db->Open();
    TVelTable t;
    t.SetDatabaseName("SETUP");
    components_testing::DefineCustomer(t);
    t.CreateTable();
    t.Open();
    db->StartTransaction();
    for (int i = 0; i < count; ++i) {
      t.Append();
      t.FieldByName("CUST_NO").SetAsString("C" + std::to_string(i));
      t.FieldByName("NAME").SetAsString("ลูกค้า " + std::to_string(i));
      t.FieldByName("NOTE").SetAsString(std::string(static_cast<size_t>(i % 50), 'n'));
      auto s = t.CreateBlobStream(t.FieldByName("PICTURE"), platform::dataset::bmWrite);
      const std::string blob = BlobOf(i);
      s->Write(blob.data(), static_cast<int32_t>(blob.size()));
      s.reset();
      t.Post();
    }
    db->Commit(true);
  }
  std::unique_ptr<TVelDatabase> Db(const std::string& password = "") {
    auto db = MakeDatabase(tmp.path, false, "DB1");
    db->Password = password;
    db->SilentMode = true;
    return db;
  }
  // Every customer read in natural order and through the unique index: both must agree.
  struct Rows {
    std::vector<std::string> numbers;
    int64_t by_index = 0;
    int bad_blobs = 0;
  };
  Rows Read(const std::string& password = "") {
    auto db = MakeDatabase(tmp.path, false, "READER");
    db->Password = password;
    db->SilentMode = true;
    db->Open();
    TVelTable t;
    t.SetDatabaseName("READER");
    t.SetTableName("CUSTOMER");
    t.Open();
    Rows rows;
    for (t.First(); !t.Eof(); t.Next()) {
      const std::string no = t.FieldByName("CUST_NO").AsString();
      rows.numbers.push_back(no);
      auto s = t.CreateBlobStream(t.FieldByName("PICTURE"), platform::dataset::bmRead);
      std::string blob(static_cast<size_t>(s->GetSize()), '\0');
      s->Read(blob.data(), static_cast<int32_t>(blob.size()));
      if (blob != BlobOf(std::stoi(no.substr(1)))) ++rows.bad_blobs;
    }
    t.Close();
    t.SetIndexName("BY_NO");
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) ++rows.by_index;
    return rows;
  }
  // The header's state byte says a commit was being written.
  void MarkTorn() {
    std::fstream f(tmp.path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(42);
    f.put(1);
  }
  // Overwrites part of the body of the nth page of a type. The damage cases use encrypted
  // files: their pages carry a checksum that every read verifies.
  bool Damage(uint16_t page_type, int nth = 0) {
    std::string bytes = Bytes(tmp.path);
    const size_t page0 = 380, size = 4096;
    for (size_t off = page0; off + size <= bytes.size(); off += size) {
      uint16_t type = 0;
      std::memcpy(&type, bytes.data() + off + kPageTypeOffset, 2);
      if (type != page_type || nth-- > 0) continue;
      for (size_t i = 64; i < 400; ++i) bytes[off + i] = static_cast<char>(bytes[off + i] ^ 0x5a);
      std::ofstream(tmp.path, std::ios::binary | std::ios::trunc) << bytes;
      return true;
    }
    return false;
  }
  vel::testing::TempPath tmp;
};

TEST_F(RepairTest, TornCommitAndDamagedIndexKeepEveryRow) {
  struct Case {
    const char* name;
    std::function<void(RepairTest&)> damage;
  };
  const Case cases[] = {
      {"torn commit", [](RepairTest& t) { t.MarkTorn(); }},
      // A leaf of the unique index (the rows are read in their stored order).
      {"index page", [](RepairTest& t) { ASSERT_TRUE(t.Damage(ptTableIndex, 2)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    MakeShop(300, "pw", 1);
    c.damage(*this);
    const std::string damaged = Bytes(tmp.path);
    auto db = Db("pw");
    std::string log;
    ASSERT_TRUE(db->RepairDatabase(log)) << log;
    EXPECT_EQ(log, "");
    const Rows rows = Read("pw");
    EXPECT_EQ(rows.numbers.size(), 300u);
    EXPECT_EQ(rows.by_index, 300);
    EXPECT_EQ(rows.bad_blobs, 0);
    EXPECT_TRUE(Bytes(vel::testing::NewestBackup(tmp.path)) == damaged);  // the old file is kept beside it
    EXPECT_EQ(vel::WorkFilesOf(tmp.path), std::vector<std::string>{});
    db->Open();
    EXPECT_FALSE(db->NeedsRepair());
    db->Close();
  }
}

// The root page of an index, read through the table the components open.
int32_t IndexRootPage(const std::string& path, const std::string& password,
                      const std::string& index_name) {
  auto db = MakeDatabase(path, false, "ROOTS");
  db->Password = password;
  db->SilentMode = true;
  db->Open();
  TVelTable t;
  t.SetDatabaseName("ROOTS");
  t.SetTableName("CUSTOMER");
  t.Open();
  const TVelIndexDef* def = t.Cursor()->Table()->IndexManager->IndexDefs().Find(index_name);
  return def != nullptr ? def->RootPage : -1;
}

// A damaged index root loses no row: the repair reads the records in their stored order
// and builds every index anew from them.
TEST_F(RepairTest, DamagedIndexRootKeepsEveryRow) {
  for (const char* index_name : {"BY_NO", "BY_NAME"}) {
    SCOPED_TRACE(index_name);
    SetUp();
    MakeShop(300, "pw", 1);
    const int32_t root = IndexRootPage(tmp.path, "pw", index_name);
    ASSERT_GT(root, 1);
    {
      std::string bytes = Bytes(tmp.path);
      const size_t page = 380 + static_cast<size_t>(root) * 4096;
      for (size_t i = 64; i < 400; ++i) {
        bytes[page + i] = static_cast<char>(bytes[page + i] ^ 0x5a);
      }
      std::ofstream(tmp.path, std::ios::binary | std::ios::trunc) << bytes;
    }
    auto db = Db("pw");
    std::string log;
    EXPECT_TRUE(db->RepairDatabase(log)) << log;
    EXPECT_FALSE(db->RepairLostData()) << log;
    const Rows rows = Read("pw");
    EXPECT_EQ(rows.numbers.size(), 300u);
    EXPECT_EQ(rows.by_index, 300);
    EXPECT_EQ(rows.bad_blobs, 0);
  }
}

// The root of the table's record page index, read the same way.
int32_t RecordPagesRootPage(const std::string& path, const std::string& password) {
  auto db = MakeDatabase(path, false, "ROOTS");
  db->Password = password;
  db->SilentMode = true;
  db->Open();
  TVelTable t;
  t.SetDatabaseName("ROOTS");
  t.SetTableName("CUSTOMER");
  t.Open();
  auto* disk = dynamic_cast<TVelDiskTableData*>(t.Cursor()->Table());
  return disk != nullptr ? disk->Records()->Directory().RootPage() : -1;
}

// Damage to one page, as a plain file gets it: the bytes alone (the page's checksum then
// fails), or a node header written wrong with a checksum to match (only the structure tells).
enum class RootDamage { kBytes, kEntryCountPastThePage, kNoEntries };

void DamagePlainPage(const std::string& path, int32_t page_no, RootDamage damage) {
  std::string bytes = Bytes(path);
  ASSERT_EQ(bytes[43], 0) << "a plain file";
  const size_t page = 380 + static_cast<size_t>(page_no) * 4096;
  uint8_t* data = reinterpret_cast<uint8_t*>(bytes.data() + page);
  switch (damage) {
    case RootDamage::kBytes:
      for (size_t i = 64; i < 400; ++i) data[i] ^= 0x5a;
      break;
    case RootDamage::kEntryCountPastThePage:
    case RootDamage::kNoEntries: {
      // B-tree node header in the page's data: the entry count at 14.
      const uint16_t count = damage == RootDamage::kNoEntries ? 0 : 0xFFFF;
      std::memcpy(data + kPageHeaderSize + 14, &count, 2);
      const uint32_t crc = CRC32C(data + kPageHeaderSize, 4096 - kPageHeaderSize);
      std::memcpy(data + kPageChecksumOffset, &crc, 4);
      break;
    }
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A damaged root of the record page index or of a key index loses no row: the repair reads
// the records through the record page index, or by walking the table's own record pages
// when that index cannot be read or does not list them all, and builds every index anew.
TEST_F(RepairTest, DamagedRootOfAnyIndexOfAPlainFileKeepsEveryRow) {
  struct Case {
    const char* index;  // nullptr: the record page index
    RootDamage damage;
  };
  const Case cases[] = {
      {nullptr, RootDamage::kBytes},
      {nullptr, RootDamage::kEntryCountPastThePage},
      {nullptr, RootDamage::kNoEntries},
      {"BY_NO", RootDamage::kBytes},
      {"BY_NO", RootDamage::kEntryCountPastThePage},
      {"BY_NAME", RootDamage::kNoEntries},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.index ? c.index : "record pages") + " damage " +
                 std::to_string(static_cast<int>(c.damage)));
    SetUp();
    MakeShop(300);
    {
      // Deleted rows whose pages were freed must not come back from the walk.
      auto db = MakeDatabase(tmp.path, false, "DEL");
      db->Open();
      TVelTable t;
      t.SetDatabaseName("DEL");
      t.SetTableName("CUSTOMER");
      t.Open();
      for (int i = 0; i < 40; ++i) {
        std::string no = "C";
        no += std::to_string(i);
        ASSERT_TRUE(t.Locate("CUST_NO", {platform::dataset::Value::Text(no)}, {}));
        t.Delete();
      }
    }
    const int32_t root =
        c.index ? IndexRootPage(tmp.path, "", c.index) : RecordPagesRootPage(tmp.path, "");
    ASSERT_GT(root, 1);
    DamagePlainPage(tmp.path, root, c.damage);
    auto db = Db();
    std::string log;
    EXPECT_TRUE(db->RepairDatabase(log)) << log;
    EXPECT_FALSE(db->RepairLostData()) << log;
    Rows rows = Read();
    EXPECT_EQ(rows.numbers.size(), 260u);
    EXPECT_EQ(rows.by_index, 260);
    EXPECT_EQ(rows.bad_blobs, 0);
    std::sort(rows.numbers.begin(), rows.numbers.end());
    EXPECT_EQ(std::adjacent_find(rows.numbers.begin(), rows.numbers.end()), rows.numbers.end());
    EXPECT_EQ(std::count(rows.numbers.begin(), rows.numbers.end(), "C0"), 0);
  }
}

// The same for an encrypted file, whose damaged page fails its check as it is decrypted.
TEST_F(RepairTest, DamagedRecordPageIndexRootOfAnEncryptedFileKeepsEveryRow) {
  MakeShop(300, "pw", 1);
  const int32_t root = RecordPagesRootPage(tmp.path, "pw");
  ASSERT_GT(root, 1);
  {
    std::string bytes = Bytes(tmp.path);
    const size_t page = 380 + static_cast<size_t>(root) * 4096;
    for (size_t i = 64; i < 400; ++i) bytes[page + i] = static_cast<char>(bytes[page + i] ^ 0x5a);
    std::ofstream(tmp.path, std::ios::binary | std::ios::trunc) << bytes;
  }
  auto db = Db("pw");
  std::string log;
  EXPECT_TRUE(db->RepairDatabase(log)) << log;
  EXPECT_FALSE(db->RepairLostData()) << log;
  const Rows rows = Read("pw");
  EXPECT_EQ(rows.numbers.size(), 300u);
  EXPECT_EQ(rows.by_index, 300);
  EXPECT_EQ(rows.bad_blobs, 0);
}

TEST_F(RepairTest, LostRecordsAreReportedAndReplaceTheFileOnlyWhenAccepted) {
  for (uint16_t type : {uint16_t(ptTableRecord), uint16_t(ptTableBlob)}) {
    SCOPED_TRACE(type);
    SetUp();
    MakeShop(300, "pw", 1);
    ASSERT_TRUE(Damage(type, 1));
    const std::string damaged = Bytes(tmp.path);
    auto db = Db("pw");
    std::string log;
    EXPECT_FALSE(db->RepairDatabase(log));
    EXPECT_TRUE(db->RepairLostData());
    EXPECT_NE(log.find("CUSTOMER"), std::string::npos) << log;
    EXPECT_TRUE(Bytes(tmp.path) == damaged);  // untouched without consent
    EXPECT_EQ(vel::WorkFilesOf(tmp.path), std::vector<std::string>{});
    ASSERT_TRUE(db->RepairDatabase(log, true)) << log;
    EXPECT_NE(log, "");
    EXPECT_TRUE(Bytes(vel::testing::NewestBackup(tmp.path)) == damaged);
    const Rows rows = Read("pw");
    EXPECT_GT(rows.numbers.size(), 0u);
    EXPECT_LE(rows.numbers.size(), 300u);
    EXPECT_EQ(rows.by_index, static_cast<int64_t>(rows.numbers.size()));
  }
}

TEST_F(RepairTest, AnUnreadableCatalogNeverReplacesTheFileUnasked) {
  for (uint16_t type : {uint16_t(ptTableList), uint16_t(ptTableMetaData)}) {
    SCOPED_TRACE(type);
    SetUp();
    MakeShop(50, "pw", 1);
    ASSERT_TRUE(Damage(type));
    // The definitions' second copy damaged as well (a file of an earlier build has none).
    ASSERT_TRUE(Damage(ptTableDefinitionCopy));
    const std::string damaged = Bytes(tmp.path);
    auto db = Db("pw");
    std::string log;
    bool ok = true;
    try {
      ok = db->RepairDatabase(log);
    } catch (const std::exception& e) {
      ok = false;
      log = e.what();
    }
    EXPECT_FALSE(ok) << log;
    EXPECT_NE(log, "");
    EXPECT_TRUE(Bytes(tmp.path) == damaged);
    EXPECT_EQ(vel::WorkFilesOf(tmp.path), std::vector<std::string>{});
  }
}

TEST_F(RepairTest, AKillAtAnyStepLeavesTheOldOrTheNewFile) {
  // 1 tables copied, 2 new file synced, 3 backup staged, 4 backup made, 5 file replaced.
  for (int32_t kill_at = 1; kill_at <= 5; ++kill_at) {
    SCOPED_TRACE(kill_at);
    SetUp();
    MakeShop(100);
    MarkTorn();
    const std::string old_file = Bytes(tmp.path);
    components_testing::Peer peer;
    peer.Start([&] {
      auto db = Db();
      db->OnMaintenanceStep = [kill_at](int32_t step) {
        if (step == kill_at) raise(SIGKILL);
      };
      std::string log;
      db->RepairDatabase(log);
      return 3;  // never reached
    });
    EXPECT_EQ(peer.Join(), 100);  // killed
    ASSERT_TRUE(std::filesystem::exists(tmp.path));
    const std::string now = Bytes(tmp.path);
    if (now != old_file) {
      const Rows rows = Read();  // the new file, complete
      EXPECT_EQ(rows.numbers.size(), 100u);
    }
    // A kill inside the backup step leaves the old file's staged name behind, a kill before
    // the rename the run's working file.
    EXPECT_EQ(vel::StagingFilesOf(tmp.path).size(), kill_at == 3 ? 1u : 0u);
    EXPECT_EQ(vel::WorkFilesOf(tmp.path).empty(), kill_at == 5);
    // A repair after the interruption finishes the work and clears what the killed run
    // staged: no staging file is ever a finished backup.
    auto db = Db();
    std::string log;
    ASSERT_TRUE(db->RepairDatabase(log)) << log;
    EXPECT_EQ(Read().numbers.size(), 100u);
    EXPECT_EQ(vel::StagingFilesOf(tmp.path), std::vector<std::string>{});
    EXPECT_EQ(vel::WorkFilesOf(tmp.path), std::vector<std::string>{});
  }
}

// A staging file of an earlier run, whether a second name of its file or a partial copy (a
// file system without hard links), and the working files a killed run left (this build's
// and an earlier build's names, with their journals) go at the next run's start; a finished
// backup and another file's staging and working files stay.
TEST_F(RepairTest, ARunClearsWhatAKilledRunStagedAndNothingElse) {
  MakeShop(20);
  const std::string staged_copy = tmp.path + ".bak-20261215-101010.new";
  const std::string staged_link = tmp.path + ".bak-20261215-101011.new";
  const std::vector<std::string> left_work = {
      tmp.path + ".tmp-0123456789abcdef", tmp.path + ".tmp-0123456789abcdef-journal",
      tmp.path + ".tmp", tmp.path + ".tmp-journal"};
  const std::vector<std::string> other_files = {tmp.path + "x.bak-20261215-101010.new",
                                                tmp.path + "x.tmp-0123456789abcdef"};
  const std::string kept_backup = vel::BackupFileName(tmp.path, "20261215-101009", 1);
  {
    std::ofstream(staged_copy, std::ios::binary) << "part of a copy";
    for (const std::string& name : left_work) std::ofstream(name, std::ios::binary) << "half";
    for (const std::string& name : other_files) std::ofstream(name, std::ios::binary) << "not ours";
    std::ofstream(kept_backup, std::ios::binary) << "an earlier run's backup";
  }
  ASSERT_EQ(::link(tmp.path.c_str(), staged_link.c_str()), 0);
  ASSERT_EQ(vel::StagingFilesOf(tmp.path).size(), 2u);
  ASSERT_EQ(vel::WorkFilesOf(tmp.path).size(), left_work.size());
  auto db = Db();
  ASSERT_TRUE(db->CompactDatabase());
  EXPECT_EQ(vel::StagingFilesOf(tmp.path), std::vector<std::string>{});
  EXPECT_EQ(vel::WorkFilesOf(tmp.path), std::vector<std::string>{});
  for (const std::string& name : other_files) EXPECT_TRUE(std::filesystem::exists(name)) << name;
  EXPECT_EQ(Bytes(kept_backup), "an earlier run's backup");
  EXPECT_EQ(Read().numbers.size(), 20u);
  for (const std::string& name : other_files) std::remove(name.c_str());
}

// Every row copied into the working file used to be a durable commit (three syncs per row,
// seconds per thousand rows on an ordinary disk); the working file is synced once, before
// it takes the database's place.
TEST_F(RepairTest, TheCopySyncsTheWorkingFileOnceNotPerRow) {
  constexpr int kRows = 300;
  MakeShop(kRows);
  auto faults = std::make_shared<testing::FaultyFileLayer::Faults>();
  for (const bool repair : {true, false}) {
    SCOPED_TRACE(repair ? "repair" : "compact");
    auto db = Db();
    db->FileLayerFactory = [faults] { return std::make_unique<testing::FaultyFileLayer>(faults); };
    faults->syncs = 0;
    std::string log;
    if (repair) {
      EXPECT_TRUE(db->RepairDatabase(log)) << log;
    } else {
      EXPECT_TRUE(db->CompactDatabase());
    }
    EXPECT_LT(faults->syncs, kRows / 10);
    const Rows rows = Read();
    EXPECT_EQ(rows.numbers.size(), static_cast<size_t>(kRows));
    EXPECT_EQ(rows.by_index, kRows);
    EXPECT_EQ(rows.bad_blobs, 0);
  }
}

TEST_F(RepairTest, CompactShrinksAfterMassDeletesKeepingTheFilesOwnSettings) {
  struct Case {
    const char* password;
    uint8_t algorithm;
    int32_t page_size;
  };
  for (const Case& c : {Case{"", 0, 8192}, Case{"secret", 1, 4096}}) {
    SCOPED_TRACE(c.algorithm);
    SetUp();
    MakeShop(1500, c.password, c.algorithm, c.page_size);
    {
      auto db = Db(c.password);
      db->Open();
      TVelTable t;
      t.SetDatabaseName("DB1");
      t.SetTableName("CUSTOMER");
      t.Open();
      db->StartTransaction();
      t.First();
      while (!t.Eof()) {
        if (std::stoi(t.FieldByName("CUST_NO").AsString().substr(1)) % 10 != 0)
          t.Delete();
        else
          t.Next();
      }
      db->Commit(true);
    }
    const auto before = std::filesystem::file_size(tmp.path);
    auto db = Db(c.password);
    // The component's own settings are for new files; the compacted file keeps the file's.
    db->PageSize = 16384;
    db->CryptoAlgorithm = 0;
    db->MaxConnections = 5;
    ASSERT_TRUE(db->CompactDatabase());
    EXPECT_LT(std::filesystem::file_size(tmp.path), before / 2);
    const Rows rows = Read(c.password);
    EXPECT_EQ(rows.numbers.size(), 150u);
    EXPECT_EQ(rows.by_index, 150);
    EXPECT_EQ(rows.bad_blobs, 0);
    db->Open();
    EXPECT_EQ(db->PageSize, c.page_size);
    EXPECT_EQ(db->CryptoAlgorithm, c.algorithm);
    EXPECT_EQ(db->MaxConnections, 20);
    db->Close();
    if (c.algorithm != 0) {
      EXPECT_ANY_THROW(Read("wrong"));
    }
  }
}

TEST_F(RepairTest, RefusedWhileTheFileIsInUseOrTheComponentOpen) {
  MakeShop(10);
  const std::string original = Bytes(tmp.path);
  auto db = Db();
  db->Open();
  EXPECT_THROW(db->CompactDatabase(), platform::dataset::EDatabaseError);
  // Another component of this process.
  auto other = MakeDatabase(tmp.path, false, "OTHER");
  other->SilentMode = true;
  db->Close();
  other->Open();
  std::string log;
  try {
    db->RepairDatabase(log);
    ADD_FAILURE();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 20251);
  }
  other->Close();
  // Another process.
  components_testing::Peer peer;
  peer.Start([&] {
    auto mine = MakeDatabase(tmp.path, false, "PEER");
    mine->SilentMode = true;
    mine->Open();
    peer.Signal('o');
    peer.Wait();
    return 0;
  });
  ASSERT_EQ(peer.Wait(), 'o');
  EXPECT_ANY_THROW(db->CompactDatabase());
  peer.Signal('x');
  EXPECT_EQ(peer.Join(), 0);
  EXPECT_TRUE(Bytes(tmp.path) == original);
  EXPECT_EQ(vel::WorkFilesOf(tmp.path), std::vector<std::string>{});
}

TEST_F(RepairTest, AStopFromTheProgressLeavesTheFileUntouched) {
  MakeShop(200);
  const std::string original = Bytes(tmp.path);
  auto db = Db();
  int before = 0, after = 0;
  db->BeforeRepair = [&](TVelDatabase&) { ++before; };
  db->AfterRepair = [&](TVelDatabase&) { ++after; };
  db->OnRepairProgress = [](TVelDatabase&, int32_t, bool& cont) { cont = false; };
  std::string log;
  EXPECT_FALSE(db->RepairDatabase(log));
  EXPECT_NE(log.find("Terminated by User."), std::string::npos);
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
  EXPECT_TRUE(Bytes(tmp.path) == original);
  EXPECT_EQ(vel::WorkFilesOf(tmp.path), std::vector<std::string>{});
}

TEST_F(RepairTest, OpenOffersTheRepairAndAsksForThePassword) {
  MakeShop(30, "right", 1);
  MarkTorn();
  std::vector<std::string> passwords = {"wrong", "right"};
  std::vector<std::string> asked, notices;
  DatabaseDialogs().AskPassword = [&](TVelDatabase&, std::string& typed) {
    asked.push_back("password");
    typed = passwords.front();
    passwords.erase(passwords.begin());
    return true;
  };
  DatabaseDialogs().Confirm = [&](const std::string& q) {
    asked.push_back(q);
    return true;
  };
  DatabaseDialogs().Inform = [&](const std::string& text) { notices.push_back(text); };
  auto db = MakeDatabase(tmp.path, false, "DB1");
  db->Open();
  DatabaseDialogs() = TVelDatabaseDialogs();
  EXPECT_EQ(db->Password, "right");
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0], "password");
  EXPECT_EQ(asked[1], "password");
  EXPECT_EQ(asked[2],
            "Database file was not correctly closed last time. Do you want to repair it?");
  EXPECT_TRUE(notices.empty());
  db->Close();
  EXPECT_TRUE(vel::testing::HasBackup(tmp.path));
  EXPECT_EQ(Read("right").numbers.size(), 30u);
}

}  // namespace
}  // namespace vel

namespace vel {
namespace {

TEST_F(RepairTest, OpenAsksBeforeKeepingARepairThatLostRecords) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    SetUp();
    MakeShop(200, "pw", 1);
    ASSERT_TRUE(Damage(ptTableBlob, 1));
    MarkTorn();
    const std::string damaged = Bytes(tmp.path);
    std::vector<std::string> questions, notices;
    DatabaseDialogs().Confirm = [&](const std::string& q) {
      questions.push_back(q);
      return questions.size() == 1 || keep;  // repair: yes; keep the partial copy: keep
    };
    DatabaseDialogs().Inform = [&](const std::string& text) { notices.push_back(text); };
    auto db = Db("pw");
    db->SilentMode = false;
    db->Open();
    DatabaseDialogs() = TVelDatabaseDialogs();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_NE(questions[1].find("Table 'CUSTOMER'"), std::string::npos);
    ASSERT_EQ(notices.size(), 1u);  // the log is shown either way
    db->Close();
    EXPECT_EQ(Bytes(tmp.path) == damaged, !keep);
    EXPECT_EQ(vel::testing::HasBackup(tmp.path), keep);
  }
}

// ---- The new file on a disk that fills, or that fails a write: the old file is never
// the loser.

// Fails, with an error number, the nth write, growth, size change or sync of the new file
// (a path with ".tmp" in it); counts those calls.
class FailingNewFileLayer final : public vel::testing::ForwardingFileLayer {
 public:
  FailingNewFileLayer(std::shared_ptr<int64_t> calls, int64_t fail_at, int error)
      : calls_(std::move(calls)), fail_at_(fail_at), error_(error) {}
  int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) override {
    return Fails() ? -1 : Real().WriteAt(offset, buffer, count);
  }
  bool Truncate(int64_t size) override { return !Fails() && Real().Truncate(size); }
  bool Reserve(int64_t size) override { return !Fails() && Real().Reserve(size); }
  bool SyncData() override { return !Fails() && Real().SyncData(); }

 private:
  bool Fails() {
    if (Path().find(".tmp") == std::string::npos) return false;
    if (++*calls_ != fail_at_) return false;
    errno = error_;
    return true;
  }
  std::shared_ptr<int64_t> calls_;
  int64_t fail_at_;
  int error_;
};

bool ChainHas(const std::exception& e, int32_t code) {
  const std::vector<int32_t> codes = NativeErrorsOf(e);
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// A healthy file and a damaged one repaired with every amount of free room, from none to
// more than the copy takes: each run completes with every row it can read, or ends as a
// full disk with the file byte for byte as it was, no working file and no backup. A run
// short of room never counts a table or a row as unreadable.
TEST_F(RepairTest, EveryAmountOfFreeRoomCompletesWholeOrSaysTheDiskIsFull) {
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "healthy");
    SetUp();
    MakeShop(150, "pw", 1);
    if (damaged) {
      ASSERT_TRUE(Damage(ptTableRecord, 1));
    }
    const std::string original = Bytes(tmp.path);
    auto place_original = [&] {
      vel::testing::RemoveBackups(tmp.path);
      std::ofstream(tmp.path, std::ios::binary | std::ios::trunc) << original;
    };
    // With room enough: what the repair keeps of each table.
    std::vector<TVelRepairTableLoss> enough;
    {
      auto disk = std::make_shared<vel::testing::Disk>();
      disk->limit = int64_t{1} << 40;
      auto db = Db("pw");
      db->FileLayerFactory = [disk] { return std::make_unique<vel::testing::FullDiskFileLayer>(disk); };
      std::string log;
      EXPECT_EQ(db->RepairDatabase(log), !damaged) << log;
      EXPECT_EQ(db->RepairLostData(), damaged) << log;
      enough = db->RepairTableLosses();
      place_original();
    }
    // From no room up, until a few runs past the first that had room enough.
    int full = 0, done = 0;
    const auto most = static_cast<int64_t>(3 * original.size() + 65536);
    for (int64_t room = 0; room <= most && done < 4; room += 2048) {
      SCOPED_TRACE(room);
      place_original();
      auto disk = std::make_shared<vel::testing::Disk>();
      disk->limit = static_cast<int64_t>(original.size()) + room;
      auto db = Db("pw");
      db->FileLayerFactory = [disk] { return std::make_unique<vel::testing::FullDiskFileLayer>(disk); };
      std::string log;
      try {
        const bool replaced = db->RepairDatabase(log);
        ++done;
        EXPECT_EQ(replaced, !damaged) << log;
        EXPECT_EQ(db->RepairLostData(), damaged) << log;
        const auto& losses = db->RepairTableLosses();
        ASSERT_EQ(losses.size(), enough.size()) << log;
        for (size_t i = 0; i < losses.size(); ++i) {
          EXPECT_EQ(losses[i].table, enough[i].table);
          EXPECT_EQ(losses[i].rows_kept, enough[i].rows_kept) << losses[i].table << "\n" << log;
          EXPECT_EQ(losses[i].table_lost, enough[i].table_lost) << losses[i].table;
        }
        if (!damaged) {
          const Rows rows = Read("pw");
          EXPECT_EQ(rows.numbers.size(), 150u);
          EXPECT_EQ(rows.by_index, 150);
          EXPECT_EQ(rows.bad_blobs, 0);
          EXPECT_TRUE(Bytes(vel::testing::NewestBackup(tmp.path)) == original);
          continue;
        }
      } catch (const std::exception& e) {
        ++full;
        EXPECT_TRUE(ChainHas(e, kErrNewFileNotWritten)) << e.what();
        EXPECT_TRUE(ChainHas(e, kErrDiskFull)) << e.what();
        EXPECT_FALSE(ChainHas(e, kErrProblemOccuredWhileCopyingTable)) << e.what();
      }
      EXPECT_TRUE(Bytes(tmp.path) == original) << "the file is as it was";
      EXPECT_EQ(vel::WorkFilesOf(tmp.path), std::vector<std::string>{});
      EXPECT_FALSE(vel::testing::HasBackup(tmp.path));
    }
    EXPECT_GT(full, 0);
    EXPECT_GT(done, 0);
    if (damaged) {
      // Keeping what reads, with room enough, keeps what the account said.
      place_original();
      auto db = Db("pw");
      std::string log;
      ASSERT_TRUE(db->RepairDatabase(log, true)) << log;
      const Rows rows = Read("pw");
      EXPECT_EQ(static_cast<int64_t>(rows.numbers.size()), enough.at(0).rows_kept);
    }
  }
}

// A write error of any other kind (an I/O error, a quota) at any call of the new file ends
// the run alike: never as damage, never as rows lost.
TEST_F(RepairTest, AFailedWriteAtAnyCallOfTheNewFileLeavesTheFileAsItWas) {
  MakeShop(60, "pw", 1);
  const std::string original = Bytes(tmp.path);
  auto calls = std::make_shared<int64_t>(0);
  {
    auto db = Db("pw");
    db->FileLayerFactory = [calls] {
      return std::make_unique<FailingNewFileLayer>(calls, -1, EIO);
    };
    std::string log;
    ASSERT_TRUE(db->RepairDatabase(log)) << log;
  }
  const int64_t count = *calls;
  ASSERT_GT(count, 3);
  const int64_t stride = std::max<int64_t>(1, count / 150);
  for (int64_t k = 1; k <= count; k += stride) {
    SCOPED_TRACE(k);
    for (const int error : {EIO, EDQUOT}) {
      vel::testing::RemoveBackups(tmp.path);
      std::ofstream(tmp.path, std::ios::binary | std::ios::trunc) << original;
      *calls = 0;
      auto db = Db("pw");
      db->FileLayerFactory = [calls, k, error] {
        return std::make_unique<FailingNewFileLayer>(calls, k, error);
      };
      std::string log;
      try {
        db->RepairDatabase(log);
        ADD_FAILURE() << "a failed write of the new file went unnoticed: " << log;
      } catch (const std::exception& e) {
        EXPECT_TRUE(ChainHas(e, kErrNewFileNotWritten)) << e.what();
        EXPECT_EQ(ChainHas(e, kErrDiskFull), error == EDQUOT) << e.what();
        EXPECT_FALSE(db->RepairLostData());
      }
      EXPECT_TRUE(Bytes(tmp.path) == original);
      EXPECT_EQ(vel::WorkFilesOf(tmp.path), std::vector<std::string>{});
      EXPECT_FALSE(vel::testing::HasBackup(tmp.path));
    }
  }
}

// Every run keeps a backup of its own, even two in one second, and a repair that fails
// after a compaction leaves every row of the original in the file or a backup beside it.
TEST_F(RepairTest, NoRunReplacesAnEarlierRunsBackup) {
  MakeShop(40);
  const std::string original = Bytes(tmp.path);
  std::vector<std::string> kept;
  for (int run = 0; run < 3; ++run) {
    auto db = Db();
    ASSERT_TRUE(db->CompactDatabase());
    kept.push_back(db->LastBackupFile());
  }
  EXPECT_EQ(BackupFilesOf(tmp.path), kept) << "one backup per run, oldest first";
  EXPECT_TRUE(Bytes(kept[0]) == original) << "the first run's backup is the original";
  {
    auto disk = std::make_shared<vel::testing::Disk>();
    disk->limit = static_cast<int64_t>(std::filesystem::file_size(tmp.path));
    auto db = Db();
    db->FileLayerFactory = [disk] { return std::make_unique<vel::testing::FullDiskFileLayer>(disk); };
    std::string log;
    EXPECT_THROW(db->RepairDatabase(log), EVelException);
  }
  EXPECT_EQ(BackupFilesOf(tmp.path), kept);
  EXPECT_EQ(Read().numbers.size(), 40u);
  std::filesystem::copy_file(kept[0], tmp.path, std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(Read().numbers.size(), 40u) << "a backup taken back reads whole";
}

// A file of fewer session slots gets the number its owner asks of a rebuilt file; without
// one it keeps its own.
TEST_F(RepairTest, ARebuiltFileGetsTheSlotsItsOwnerAsksFor) {
  MakeShop(30, "", 0, 4096, 5);
  auto slots = [&] {
    auto db = MakeDatabase(tmp.path, true, "SLOTS");
    db->Open();
    const int32_t n = db->MaxConnections;
    db->Close();
    return n;
  };
  EXPECT_EQ(slots(), 5);
  {
    auto db = Db();
    ASSERT_TRUE(db->CompactDatabase());
  }
  EXPECT_EQ(slots(), 5) << "no number asked: the file keeps its own";
  for (const bool repair : {false, true}) {
    auto db = Db();
    db->MinRebuiltConnections = repair ? 120 : 96;
    std::string log;
    ASSERT_TRUE(repair ? db->RepairDatabase(log) : db->CompactDatabase()) << log;
    EXPECT_EQ(slots(), repair ? 120 : 96);
  }
  {
    auto db = Db();
    db->MinRebuiltConnections = 10;
    ASSERT_TRUE(db->CompactDatabase());
    EXPECT_EQ(slots(), 120) << "never fewer than the file had";
  }
  EXPECT_EQ(Read().numbers.size(), 30u);
}

}  // namespace
}  // namespace vel
