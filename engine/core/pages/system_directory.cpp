/*
 * Keeps the in-memory list of system files and moves it to and from its own internal file as
 * packed 5-byte records. AddEntry and FindEntry work on the list alone, so an added entry reaches
 * the file only through SaveDirectory, and a lookup sees stored entries only after LoadDirectory.
 * CreateDirectory or LoadDirectory must come before SaveDirectory, since they create or open the
 * file it writes.
 */
#include "engine/core/pages/system_directory.h"

#include <cstring>

#include "engine/core/base/coding.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_page_manager.h"

namespace vel {

TVelSystemDirectory::TVelSystemDirectory(TVelDiskPageManager* page_manager)
    : page_manager_(page_manager), file_(page_manager, ptFileSystemDirectory) {}

void TVelSystemDirectory::CreateDirectory() {
  file_.CreateFile(kSystemSessionID);
  // LoadDirectory opens this page by constant, so a directory that started anywhere else could not
  // be found again.
  if (file_.StartPage() != kSystemDirectoryPage) {
    RaiseFmt(kErrSystemDirectoryPageMismatch,
             {file_.StartPage(), kSystemDirectoryPage});
  }
}

void TVelSystemDirectory::LoadDirectory() {
  file_.Open(kSystemDirectoryPage);
  const int32_t size = file_.GetUncompressedSize(kSystemSessionID);
  // Integer division drops a trailing partial record: 12 bytes give 2 entries, and only 10 bytes
  // are read.
  const int32_t count = size / TVelSystemDirectoryEntry::kSize;
  std::vector<uint8_t> raw(static_cast<size_t>(count) * TVelSystemDirectoryEntry::kSize);
  file_.ReadFile(kSystemSessionID, raw.data(), static_cast<int32_t>(raw.size()));
  entries_.clear();
  for (int32_t i = 0; i < count; ++i) {
    TVelSystemDirectoryEntry entry;
    const uint8_t* p = raw.data() + i * TVelSystemDirectoryEntry::kSize;
    entry.kind = p[0];
    entry.first_page = DecodeLE<decltype(entry.first_page)>(p + 1);
    entries_.push_back(entry);
  }
}

void TVelSystemDirectory::SaveDirectory() {
  std::vector<uint8_t> raw(entries_.size() * TVelSystemDirectoryEntry::kSize);
  for (size_t i = 0; i < entries_.size(); ++i) {
    uint8_t* p = raw.data() + i * TVelSystemDirectoryEntry::kSize;
    p[0] = entries_[i].kind;
    EncodeLE(p + 1, entries_[i].first_page);
  }
  file_.WriteFile(kSystemSessionID, raw.data(), 0, 0, static_cast<int32_t>(raw.size()));
}

void TVelSystemDirectory::AddEntry(uint8_t kind, int32_t first_page) {
  entries_.push_back({kind, first_page});
}

int32_t TVelSystemDirectory::FindEntry(uint8_t kind) const {
  for (const auto& entry : entries_) {
    if (entry.kind == kind) return entry.first_page;
  }
  return -1;
}

}  // namespace vel
