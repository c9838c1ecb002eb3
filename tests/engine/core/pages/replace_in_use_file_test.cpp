// Creating a database file over one that another handle (another workstation) has open
// must fail: removing the name under an open file would let that handle go on writing into
// a file nobody can reach any more, and everything it writes would be lost.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/database_file.h"
#include "tests/engine/core/pages/page_test_support.h"

namespace vel {
namespace {

using testing::TempPath;

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(ReplaceInUseFileTest, CreateOverAnOpenFileFailsAndKeepsIt) {
  struct Row {
    const char* name;
    uint8_t access;
    uint8_t share;
  };
  for (const Row& row :
       {Row{"shared writer", famReadWrite, fsmReadWrite},
        Row{"exclusive writer", famReadWrite, fsmNone}, Row{"reader", famRead, fsmReadWrite}}) {
    SCOPED_TRACE(row.name);
    TempPath tmp;
    std::vector<uint8_t> bytes(1000, 0xAB);
    testing::WriteRaw(tmp.path, 0, bytes.data(), static_cast<int64_t>(bytes.size()));
    const ino_t before = InodeOf(tmp.path);
    TVelDatabaseFile holder;
    holder.OpenFile(tmp.path, row.access, row.share);
    TVelDatabaseFile creator;
    try {
      creator.CreateFile(tmp.path);
      FAIL() << "created over an open file";
    } catch (const EVelException& e) {
      EXPECT_EQ(e.NativeError(), 30361);
    }
    EXPECT_FALSE(creator.Opened());
    EXPECT_EQ(InodeOf(tmp.path), before);
    EXPECT_EQ(testing::ReadRaw(tmp.path), bytes);
    // Once nobody has it open, it may be replaced.
    holder.CloseFile();
    creator.CreateFile(tmp.path);
    EXPECT_EQ(creator.GetSize(), 0);
  }
}

}  // namespace
}  // namespace vel
