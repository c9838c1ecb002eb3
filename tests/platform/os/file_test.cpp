// File::Close reports a failed close: on network file systems a deferred write error shows
// only there, so a caller that wrote through the File must be able to learn of it.
#include "platform/os/file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

struct TempFile {
  TempFile() : path(MakeTemporaryFileName("VelFileTest")) {}
  ~TempFile() { RemoveFile(path); }
  std::string path;
};

TEST(FileCloseTest, ReportsWhetherTheCloseSucceeded) {
  TempFile temp;
  File file;
  EXPECT_TRUE(file.Close());  // nothing open: nothing to fail
  ASSERT_TRUE(file.Open(temp.path, FileAccess::ReadWrite));
  ASSERT_EQ(file.WriteAt(0, "abc", 3), 3);
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.IsOpen());

  // A descriptor that close() refuses (here: already closed behind the File's back).
  ASSERT_TRUE(file.Open(temp.path, FileAccess::ReadWrite));
  ASSERT_EQ(::close(file.Descriptor()), 0);
  errno = 0;
  EXPECT_FALSE(file.Close());
  EXPECT_EQ(errno, EBADF);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(file.Close());  // the descriptor is gone either way; no second attempt
}

}  // namespace
}  // namespace platform
