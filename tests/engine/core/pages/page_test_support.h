#pragma once
// Helpers shared by the page-store tests: a file layer that fails on request, a sleeper
// that only counts, a cipher that can be made to fail, and temporary files.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/pages/file_layer.h"
#include "engine/core/pages/page_cipher.h"
#include "platform/os/file.h"
#include "platform/os/system.h"

namespace vel::testing {

// The real layer with faults switched on by the test: the n-th write from now fails, the
// next read returns fewer bytes, lock calls fail with a chosen errno.
class FaultyFileLayer : public FileLayer {
 public:
  struct Faults {
    int64_t writes = 0;          // writes seen so far
    int64_t fail_write_at = -1;  // 1-based index of the write that fails (-1: none)
    bool fail_all_writes_after = false;
    int short_reads = 0;  // how many reads still come back one byte short
    int lock_errno = 0;   // lock calls fail with this errno while non-zero
    int64_t syncs = 0;
    int close_errno = 0;  // closes still close, then report failure with this errno
    int64_t reads = 0;    // reads seen so far
  };

  explicit FaultyFileLayer(std::shared_ptr<Faults> faults)
      : real_(MakePosixFileLayer()), faults_(std::move(faults)) {}

  bool Create(const std::string& path) override { return real_->Create(path); }
  bool Open(const std::string& path, bool write) override { return real_->Open(path, write); }
  bool OpenOrCreate(const std::string& path, bool* created) override {
    return real_->OpenOrCreate(path, created);
  }
  bool Close() override {
    const bool closed = real_->Close();
    if (faults_->close_errno == 0) return closed;
    errno = faults_->close_errno;
    return false;
  }
  bool IsOpen() const override { return real_->IsOpen(); }
  int64_t ReadAt(int64_t offset, void* buffer, int64_t count) override {
    ++faults_->reads;
    if (faults_->short_reads > 0 && count > 1) {
      --faults_->short_reads;
      return real_->ReadAt(offset, buffer, count - 1);
    }
    return real_->ReadAt(offset, buffer, count);
  }
  int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) override {
    ++faults_->writes;
    if ((faults_->fail_write_at > 0 && faults_->writes == faults_->fail_write_at) ||
        (faults_->fail_write_at > 0 && faults_->fail_all_writes_after &&
         faults_->writes > faults_->fail_write_at)) {
      errno = EIO;
      return -1;
    }
    return real_->WriteAt(offset, buffer, count);
  }
  int64_t Size() override { return real_->Size(); }
  bool Truncate(int64_t size) override { return real_->Truncate(size); }
  bool SyncData() override {
    ++faults_->syncs;
    return real_->SyncData();
  }
  platform::LockStatus Lock(int64_t offset, int64_t count) override {
    if (faults_->lock_errno) return Fail();
    return real_->Lock(offset, count);
  }
  platform::LockStatus LockShared(int64_t offset, int64_t count) override {
    return real_->LockShared(offset, count);
  }
  platform::LockStatus Unlock(int64_t offset, int64_t count) override {
    if (faults_->lock_errno) return Fail();
    return real_->Unlock(offset, count);
  }
  platform::ProbeStatus Probe(int64_t offset, int64_t count) override {
    return real_->Probe(offset, count);
  }
  bool NamesOpenFile(const std::string& path) override { return real_->NamesOpenFile(path); }
  platform::File DuplicateHandle() override { return real_->DuplicateHandle(); }

 private:
  platform::LockStatus Fail() {
    errno = faults_->lock_errno;
    return platform::ByteRangeLock::StatusForErrno(faults_->lock_errno);
  }
  std::unique_ptr<FileLayer> real_;
  std::shared_ptr<Faults> faults_;
};

class CountingSleeper : public platform::Sleeper {
 public:
  void SleepMs(int64_t milliseconds) override {
    ++calls;
    total_ms += milliseconds;
  }
  int64_t calls = 0;
  int64_t total_ms = 0;
};

// A stand-in for the cipher library, installed where a test needs the cipher to fail on
// purpose (fail = true); otherwise a reversible, password-dependent XOR stream.
class XorCipher : public PageCipher {
 public:
  void Encrypt(uint8_t algorithm, void* buffer, int32_t size,
               const std::string& password) override {
    Code(algorithm, buffer, size, password);
  }
  void Decrypt(uint8_t algorithm, void* buffer, int32_t size,
               const std::string& password) override {
    Code(algorithm, buffer, size, password);
  }
  bool fail = false;

 private:
  void Code(uint8_t algorithm, void* buffer, int32_t size, const std::string& password) {
    if (fail) throw std::runtime_error("cipher failure");
    auto* p = static_cast<uint8_t*>(buffer);
    uint32_t state = 2166136261u ^ algorithm;
    for (char c : password) state = (state ^ static_cast<uint8_t>(c)) * 16777619u;
    for (int32_t i = 0; i < size; ++i) {
      state = state * 1103515245u + 12345u;
      p[i] ^= static_cast<uint8_t>(state >> 16);
    }
  }
};

class ScopedCipher {
 public:
  explicit ScopedCipher(PageCipher* cipher) : previous_(SetPageCipher(cipher)) {}
  ~ScopedCipher() { SetPageCipher(previous_); }

 private:
  PageCipher* previous_;
};

struct TempPath {
  TempPath() : path(platform::MakeTemporaryFileName("VelPageTest")) {}
  // Whatever the test made beside it goes with it: the rollback journal, a repair's or a
  // compaction's working file and its journal, their dated backups and staging files. The
  // name is unique (mkstemp), so every name it begins followed by '.' or '-' is the test's.
  ~TempPath() {
    namespace fs = std::filesystem;
    const fs::path file(path);
    const std::string name = file.filename().string();
    std::error_code ec;
    std::vector<fs::path> made{file};
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string other = it->path().filename().string();
      if (other.size() > name.size() && other.compare(0, name.size(), name) == 0 &&
          (other[name.size()] == '.' || other[name.size()] == '-'))
        made.push_back(it->path());
    }
    for (const fs::path& p : made) fs::remove(p, ec);
  }
  std::string path;
};

inline std::vector<uint8_t> ReadRaw(const std::string& path) {
  platform::File f;
  std::vector<uint8_t> bytes;
  if (!f.Open(path, platform::FileAccess::Read)) return bytes;
  bytes.resize(static_cast<size_t>(f.Size()));
  f.ReadAt(0, bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

inline void WriteRaw(const std::string& path, int64_t offset, const void* data, int64_t count) {
  platform::File f;
  f.Open(path, platform::FileAccess::ReadWrite);
  f.WriteAt(offset, data, count);
}

template <typename T>
T At(const std::vector<uint8_t>& bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

}  // namespace vel::testing
