// Creating a database file over one that another handle (another workstation) has open
// must fail: removing the name under an open file would let that handle go on writing into
// a file nobody can reach any more, and everything it writes would be lost. For the same
// reason no open may end on a file that a repair or compact is putting a new one in place
// of: the one it holds is refused, the one it has just replaced is left for the new one.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/database_file.h"
#include "tests/engine/core/pages/forwarding_file_layer.h"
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

std::vector<uint8_t> Filled(uint8_t value) { return std::vector<uint8_t>(1000, value); }

void WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
  testing::WriteRaw(path, 0, bytes.data(), static_cast<int64_t>(bytes.size()));
}

std::vector<uint8_t> ReadWhole(TVelDatabaseFile& file) {
  std::vector<uint8_t> bytes(static_cast<size_t>(file.GetSize()));
  file.ReadBufferWithRetry(bytes.data(), 0, 0, static_cast<int32_t>(bytes.size()));
  return bytes;
}

// A database file and the new file that is to take its name.
struct FileAndReplacement {
  FileAndReplacement() {
    WriteWhole(tmp.path, Filled(0xAB));
    WriteWhole(replacement.path, Filled(0xCD));
  }
  TempPath tmp;
  TempPath replacement;
};

struct OpenMode {
  const char* name;
  uint8_t access;
  uint8_t share;
};
constexpr OpenMode kOpenModes[] = {{"shared writer", famReadWrite, fsmReadWrite},
                                   {"exclusive writer", famReadWrite, fsmNone},
                                   {"reader", famRead, fsmReadWrite}};

// A file opened for exclusive use and closed, its locks kept by a second descriptor: every
// open is refused until a new file has the name, and then gets the new file.
TEST(ReplaceInUseFileTest, AFileKeptPastItsCloseRefusesEveryOpenUntilReplaced) {
  for (const OpenMode& mode : kOpenModes) {
    SCOPED_TRACE(mode.name);
    const FileAndReplacement files;
    const TempPath& tmp = files.tmp;
    TVelDatabaseFile holder;
    holder.OpenFile(tmp.path, famReadWrite, fsmNone);
    platform::File kept = holder.KeepLocksPastClose();
    ASSERT_TRUE(kept.IsOpen());
    holder.CloseFile();
    TVelDatabaseFile opener;
    try {
      opener.OpenFile(tmp.path, mode.access, mode.share);
      FAIL() << "opened a file held for a replace";
    } catch (const EVelException& e) {
      EXPECT_EQ(e.NativeError(), kErrCannotOpenFileError);
    }
    ASSERT_EQ(::rename(files.replacement.path.c_str(), tmp.path.c_str()), 0);
    opener.OpenFile(tmp.path, mode.access, mode.share);
    EXPECT_EQ(ReadWhole(opener), Filled(0xCD));
  }
}

// Opens the name and then, once, puts another file in its place: a replace finished between
// an open and its share lock.
class ReplacedAfterOpenLayer : public testing::ForwardingFileLayer {
 public:
  explicit ReplacedAfterOpenLayer(std::string replacement) : replacement_(std::move(replacement)) {}
  bool Open(const std::string& path, bool write) override {
    const bool opened = ForwardingFileLayer::Open(path, write);
    if (opened && !replacement_.empty()) {
      if (::rename(replacement_.c_str(), path.c_str()) != 0) return false;
      replacement_.clear();
    }
    return opened;
  }

 private:
  std::string replacement_;
};

TEST(ReplaceInUseFileTest, AnOpenThatMeetsAReplaceEndsOnTheNewFile) {
  for (const OpenMode& mode : kOpenModes) {
    SCOPED_TRACE(mode.name);
    const FileAndReplacement files;
    TVelDatabaseFile opener(std::make_unique<ReplacedAfterOpenLayer>(files.replacement.path));
    opener.OpenFile(files.tmp.path, mode.access, mode.share);
    EXPECT_EQ(ReadWhole(opener), Filled(0xCD)) << "the open ended on the replaced file";
  }
}

}  // namespace
}  // namespace vel
