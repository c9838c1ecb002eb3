/*
 * Wraps a descriptor in an owning object for positioned I/O, and adds helpers for temporary files,
 * permissions and durable replacement. Each way of giving a File a descriptor closes the one it
 * had first, and moving leaves the source closed, so one object at a time is responsible for it.
 * Calls that a signal may interrupt are mostly repeated, but close is not. The helpers report
 * through errno, so they save it around cleanup calls that could overwrite it.
 */
#include "platform/os/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {

File::~File() { Close(); }

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  // Without this test a self-move would close the file and lose its descriptor.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

bool File::Open(const std::string& path, FileAccess access) {
  // The earlier file is closed even when the new one then fails to open.
  Close();
  int flags = access == FileAccess::Read    ? O_RDONLY
              : access == FileAccess::Write ? O_WRONLY
                                            : O_RDWR;
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  fd_ = fd;
  path_ = path;
  return true;
}

bool File::Create(const std::string& path) {
  Close();
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  fd_ = fd;
  path_ = path;
  return true;
}

bool File::OpenOrCreate(const std::string& path, bool* created) {
  Close();
  if (created) *created = false;
  // Each pass tries to open, then to create. If another process creates the file in between,
  // EEXIST leads back to opening; if it is removed again before that, the next pass creates it.
  for (;;) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == EINTR) continue;
    if (fd >= 0) {
      fd_ = fd;
      path_ = path;
      return true;
    }
    // Only a missing file leads to creation; a refusal such as EACCES goes back to the caller.
    if (errno != ENOENT) return false;
    // O_EXCL: when another process makes it between the two calls, open theirs instead.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno == EEXIST || errno == EINTR)) continue;
    if (fd < 0) return false;
    fd_ = fd;
    path_ = path;
    if (created) *created = true;
    return true;
  }
}

void File::Adopt(int fd, std::string path) {
  Close();
  fd_ = fd;
  path_ = std::move(path);
}

bool File::Close() {
  // Closing a closed File succeeds, which lets the destructor and the opening methods call this
  // without a check.
  if (fd_ < 0) return true;
  // Never retried: the descriptor is released even when close() fails, and a retry could
  // close a descriptor another thread has just been given. An interrupted close has still
  // done its work.
  const int result = ::close(std::exchange(fd_, -1));
  return result == 0 || errno == EINTR;
}

int64_t File::ReadAt(int64_t offset, void* buffer, int64_t count) const {
  if (fd_ < 0 || offset < 0 || count < 0) {
    errno = EBADF;
    return -1;
  }
  auto* p = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd_, p + done, static_cast<size_t>(count - done), offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    // Zero bytes means end of file: reading 8 bytes at offset 6 of a 10-byte file returns 4.
    if (n == 0) break;
    done += n;
  }
  return done;
}

int64_t File::WriteAt(int64_t offset, const void* buffer, int64_t count) const {
  if (fd_ < 0 || offset < 0 || count < 0) {
    errno = EBADF;
    return -1;
  }
  const auto* p = static_cast<const char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(fd_, p + done, static_cast<size_t>(count - done), offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // An error after a partial write returns the bytes already written, so the caller must
      // compare the result with count.
      return done > 0 ? done : -1;
    }
    done += n;
  }
  return done;
}

int64_t File::Size() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool File::Truncate(int64_t size) const {
  if (fd_ < 0 || size < 0) return false;
  int rc;
  do {
    rc = ::ftruncate(fd_, size);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

bool File::SyncData() const { return fd_ >= 0 && ::fdatasync(fd_) == 0; }

bool File::NameGone() const {
  struct stat st;
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_nlink == 0;
}

std::string TemporaryFolder() {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. Trailing slashes are then cut, but a lone "/" stays.
  std::string folder = (dir && *dir) ? dir : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

namespace {
int MakeTemporary(const std::string& prefix, std::string* name) {
  std::string pattern = TemporaryFolder() + "/" + prefix + "XXXXXX";
  // mkostemp writes the chosen name over the X characters, so it needs a writable buffer ending in
  // a null.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  int fd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "mkstemp " + pattern);
  *name = buf.data();
  return fd;
}
}  // namespace

// The file stays on disk after its descriptor is closed, which keeps the name taken until the
// caller removes it.
std::string MakeTemporaryFileName(const std::string& prefix) {
  std::string name;
  ::close(MakeTemporary(prefix, &name));
  return name;
}

File OpenAnonymousTemporaryFile(const std::string& prefix) {
  std::string name;
  int fd = MakeTemporary(prefix, &name);
  ::unlink(name.c_str());
  File f;
  // Path() still gives the name the file was made under, though that name no longer leads to it.
  f.Adopt(fd, name);
  return f;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool MatchPermissions(const std::string& model, const std::string& path) {
  struct stat want, have;
  if (::stat(model.c_str(), &want) != 0 || ::stat(path.c_str(), &have) != 0) return false;
  constexpr mode_t kReadWrite = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
  // A group the caller is not in cannot be given (EPERM); the mode still is, and is what
  // lets the other users in when the model is writable by everyone.
  const bool group_ok =
      have.st_gid == want.st_gid || ::chown(path.c_str(), static_cast<uid_t>(-1), want.st_gid) == 0;
  // Saved because the chmod below may change errno; it is used only when the group could not be
  // given.
  const int group_error = errno;
  // Only read and write bits come from the model; execute and special bits stay. A file at 0755
  // with a model at 0664 becomes 0111 | 0664 = 0775.
  const mode_t mode = (have.st_mode & ~kReadWrite) | (want.st_mode & kReadWrite);
  // chmod is skipped when the mode already fits, since it fails for a user who does not own the
  // file even if nothing would change.
  if ((have.st_mode & 07777) != (mode & 07777) && ::chmod(path.c_str(), mode & 07777) != 0) {
    return false;
  }
  if (!group_ok) errno = group_error;
  return group_ok;
}

bool ReplaceWithEmptyLike(const std::string& model, const std::string& path) {
  struct stat want;
  if (::stat(model.c_str(), &want) != 0) return false;
  // The temporary file is made in the same folder because rename cannot cross file systems.
  std::string name = path + ".XXXXXX";
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) return false;
  name = buf.data();
  constexpr mode_t kReadWrite = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
  // The group first: a new file takes this user's, and the model's may be one this user
  // is not in (the mode alone then lets the others in, as MatchPermissions says).
  if (::fchown(fd, static_cast<uid_t>(-1), want.st_gid) != 0) errno = 0;
  // mkostemp creates the file for its owner alone, and fchmod sets the model's bits regardless of
  // the umask. Both this and the fsync come before the rename, so the file has its rights by the
  // time it appears under path.
  bool done = ::fchmod(fd, want.st_mode & kReadWrite) == 0 && ::fsync(fd) == 0;
  const int saved = errno;
  ::close(fd);
  done = done && ::rename(name.c_str(), path.c_str()) == 0;
  if (!done) {
    const int error = errno != 0 ? errno : saved;
    ::unlink(name.c_str());
    errno = error;
    return false;
  }
  return SyncFolderOf(path);
}

std::string FolderOf(const std::string& path) {
  // "/a/b" gives "/a", "/a" gives "/" and "a" gives ".".
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool SyncFolderOf(const std::string& path) {
  const std::string folder = FolderOf(path);
  int fd;
  do {
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  const int rc = ::fsync(fd);
  // close may overwrite errno, and the result below depends on the value fsync left.
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return rc == 0 || errno == EINVAL || errno == EBADF;
}

}  // namespace platform
