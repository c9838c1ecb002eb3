// libFuzzer target over open-and-scan of damaged database files: a valid file (plain or
// encrypted, built once) gets the input's patches, and opening the database, the table, every
// record, every BLOB and the whole index must end in success or an EVelException, never in a
// crash, a sanitizer report, a hang or a runaway allocation.
//
// Input: byte 0 picks the plain (even) or the encrypted (odd) file; then patches of
// [4-byte offset, little-endian][1-byte length][that many bytes], the offset taken modulo
// the file size; a patch of length 0 cuts the file at its offset.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/base/coding.h"
#include "platform/os/system.h"
#include "tests/engine/core/storage/damaged_database_support.h"

namespace {

struct BaseFiles {
  BaseFiles() {
    static vel::testing::CountingSleeper sleeper;
    platform::SetSleeper(&sleeper);
    const std::string base = platform::MakeTemporaryFileName("VelScanFuzz");
    plain_path = base + ".plain";
    encrypted_path = base + ".secret";
    work_path = base + ".work";
    vel::damaged_testing::BuildValidFile(plain_path, vel::damaged_testing::kPlain);
    vel::damaged_testing::BuildValidFile(encrypted_path, vel::damaged_testing::kSecret);
    plain = vel::testing::ReadRaw(plain_path);
    encrypted = vel::testing::ReadRaw(encrypted_path);
  }
  std::string plain_path, encrypted_path, work_path;
  std::vector<uint8_t> plain, encrypted;
};

BaseFiles& Files() {
  static BaseFiles files;
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  BaseFiles& files = Files();
  const bool secret = (data[0] & 1) != 0;
  std::vector<uint8_t> bytes = secret ? files.encrypted : files.plain;
  size_t at = 1;
  while (at + 5 <= size && !bytes.empty()) {
    const uint32_t offset = vel::DecodeLE<uint32_t>(data + at) % bytes.size();
    const size_t length = data[at + 4];
    at += 5;
    if (length == 0) {
      bytes.resize(offset);
      continue;
    }
    for (size_t k = 0; k < length && at < size && offset + k < bytes.size(); ++k, ++at) {
      bytes[offset + k] = data[at];
    }
  }
  {
    std::ofstream out(files.work_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  const int32_t code = vel::damaged_testing::OpenAndScan(
      files.work_path, secret ? vel::damaged_testing::kSecret : vel::damaged_testing::kPlain);
  if (code == -1) __builtin_trap();  // a walk that does not end
  return 0;
}
