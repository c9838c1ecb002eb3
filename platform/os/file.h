#pragma once
// Positioned file I/O on a POSIX descriptor. A File owns its descriptor and closes it when
// destroyed; reads and writes never move a shared file offset (pread/pwrite), so one File
// can serve several sessions of the process. The destructor closes without reporting; call
// Close to learn whether the close succeeded.
#include <cstdint>
#include <string>

namespace platform {

enum class FileAccess { Read, Write, ReadWrite };

class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // Opens an existing file. Returns false (errno kept) when it cannot be opened.
  bool Open(const std::string& path, FileAccess access);
  // Creates the file, replacing an existing one, for reading and writing.
  bool Create(const std::string& path);
  // Opens the file for reading and writing, creating it empty when it is missing; never
  // truncates, so a file another process is writing keeps its content. created tells
  // whether this call made it.
  bool OpenOrCreate(const std::string& path, bool* created = nullptr);
  // Takes over an already open descriptor.
  void Adopt(int fd, std::string path);
  // Closes the descriptor. Returns false (errno kept) when close() reports an error: on
  // network file systems a write error may surface only here, so data written through this
  // File may not have reached the file. The descriptor is gone either way.
  bool Close();

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  const std::string& Path() const { return path_; }

  // Reads up to count bytes at offset; loops over short reads and EINTR. Returns the
  // number of bytes read (less than count only at end of file) or -1 on error.
  int64_t ReadAt(int64_t offset, void* buffer, int64_t count) const;
  // Writes count bytes at offset; returns the number written (count unless an error
  // stopped it) or -1 when nothing could be written.
  int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) const;
  // Size in bytes, or -1 on error.
  int64_t Size() const;
  bool Truncate(int64_t size) const;
  bool SyncData() const;
  // Whether the open file has lost its name: another process renamed a new file over it or
  // removed it. False when the question cannot be asked.
  bool NameGone() const;

 private:
  int fd_ = -1;
  std::string path_;
};

// The folder for temporary files: $TMPDIR when set, else /tmp.
std::string TemporaryFolder();

// Creates a new empty file with a unique name "<folder>/Vel<random>" and returns its
// name; the file is left in place (the caller reopens or unlinks it). Throws
// std::system_error when no file can be made.
std::string MakeTemporaryFileName(const std::string& prefix = "Vel");

// Opens a new anonymous temporary file: made with mkstemp and unlinked at once, so it
// disappears when the descriptor closes, also when the process dies.
File OpenAnonymousTemporaryFile(const std::string& prefix = "Vel");

bool FileExists(const std::string& path);
// The folder that holds path, as spelled ("." for a bare name, "/" at the root).
std::string FolderOf(const std::string& path);
// Makes the names in the folder that holds path durable (fsync of the folder). True also
// where the file system cannot sync a folder, as some network shares cannot.
bool SyncFolderOf(const std::string& path);
bool RemoveFile(const std::string& path);
// Gives path the read and write permissions and the group of model (a file beside it that
// every user of model must be able to write too). True when path has them afterwards;
// false with errno set when it does not and cannot be given them (only its owner may).
bool MatchPermissions(const std::string& model, const std::string& path);
// Puts a new empty file with model's read and write permissions and group in path's place
// (made beside it and renamed over it, the name then made durable): for a file that this
// user may not write nor change the rights of, but the folder lets replace. False with
// errno set when it cannot be done; path is then as it was.
bool ReplaceWithEmptyLike(const std::string& model, const std::string& path);

}  // namespace platform
