/*
 * Packs a table's list entry and metadata into one byte block, stores it as a compressed internal
 * file, and unpacks it again. Writer and reader share fixed little-endian offsets, so a change to
 * one must be matched in the other. For salvage, a scan of raw page headers finds where chains of
 * the copy page type begin, and each start goes through the ordinary reader. Blocks the reader
 * rejects are dropped there, while a direct read passes the exception to its caller.
 */
#include "engine/core/pages/definition_copy.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "engine/core/base/coding.h"
#include "engine/core/base/compression.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_page_manager.h"
#include "engine/core/pages/internal_file.h"
#include "engine/core/pages/page.h"

namespace vel {

namespace {

constexpr char kCopyMagic[4] = {'V', 'D', 'E', 'F'};
// 4 magic bytes, four 4-byte integers and the name length byte: 4 + 16 + 1 = 21.
constexpr int32_t kCopyFixedSize = 21;
constexpr uint8_t kCopyCompressionMode = 1;

}  // namespace

int32_t WriteDefinitionCopy(TVelPageManager* page_manager, int32_t session_id,
                            int32_t start_page, const TVelDefinitionCopy& copy) {
  const TVelTableListEntry& entry = copy.entry;
  const size_t name_length = std::min<size_t>(entry.name.size(), TVelTableListEntry::kMaxNameLength);
  std::vector<uint8_t> raw(kCopyFixedSize + name_length + copy.metadata.size());
  std::memcpy(raw.data(), kCopyMagic, 4);
  EncodeLE(raw.data() + 4, entry.table_id);
  EncodeLE(raw.data() + 8, entry.metadata_page);
  EncodeLE(raw.data() + 12, entry.most_updated_page);
  EncodeLE(raw.data() + 16, entry.table_locks_page);
  raw[20] = static_cast<uint8_t>(name_length);
  std::memcpy(raw.data() + kCopyFixedSize, entry.name.data(), name_length);
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!copy.metadata.empty()) {
    std::memcpy(raw.data() + kCopyFixedSize + name_length, copy.metadata.data(),
                copy.metadata.size());
  }
  TVelInternalDBTransactedAccessFile file(page_manager, ptTableDefinitionCopy);
  if (start_page < 0) {
    file.CreateFile(session_id);
  } else {
    file.Open(start_page);
  }
  file.WriteFile(session_id, raw.data(), kCopyCompressionMode, caZlib,
                 static_cast<int32_t>(raw.size()));
  return file.StartPage();
}

TVelDefinitionCopy ReadDefinitionCopy(TVelPageManager* page_manager, int32_t session_id,
                                      int32_t start_page) {
  TVelInternalDBTransactedAccessFile file(page_manager, ptTableDefinitionCopy);
  file.Open(start_page);
  const int32_t size = file.GetUncompressedSize(session_id);
  // Must come before the fixed fields are decoded: a shorter block would be read past its end.
  if (size < kCopyFixedSize) Raise(kErrInvalidTableHeaderData);
  std::vector<uint8_t> raw(static_cast<size_t>(size));
  file.ReadFile(session_id, raw.data(), size);
  if (std::memcmp(raw.data(), kCopyMagic, 4) != 0) Raise(kErrInvalidTableHeaderData);
  const size_t name_length = raw[20];
  // The stored length is checked against the real size first. With 30 bytes and a name of 5,
  // metadata starts at 26 and holds 4 bytes; a name of 10 would need 31 and raises.
  if (kCopyFixedSize + name_length > raw.size()) Raise(kErrInvalidTableHeaderData);
  TVelDefinitionCopy copy;
  copy.entry.table_id = DecodeLE<int32_t>(raw.data() + 4);
  copy.entry.metadata_page = DecodeLE<int32_t>(raw.data() + 8);
  copy.entry.most_updated_page = DecodeLE<int32_t>(raw.data() + 12);
  copy.entry.table_locks_page = DecodeLE<int32_t>(raw.data() + 16);
  copy.entry.name.assign(reinterpret_cast<const char*>(raw.data() + kCopyFixedSize), name_length);
  copy.metadata.assign(raw.begin() + static_cast<std::ptrdiff_t>(kCopyFixedSize + name_length),
                       raw.end());
  return copy;
}

void DeleteDefinitionCopy(TVelPageManager* page_manager, int32_t session_id, int32_t start_page) {
  TVelInternalDBTransactedAccessFile file(page_manager, ptTableDefinitionCopy);
  file.Open(start_page);
  file.DeleteFile(session_id);
}

// Collects the live pages of the type and the pages they name as next; those nobody names are
// starts, in ascending page order. For 5 -> 9 -> 12 the followers are 9 and 12, leaving 5. If page
// 5's header is unusable, 9 counts as a start, so callers must validate what they open.
std::vector<int32_t> FindChainStarts(TVelDiskPageManager& page_manager, uint16_t page_type) {
  std::vector<int32_t> pages;
  std::set<int32_t> followers;
  const int64_t count = page_manager.PageCountBound();
  uint8_t header[kPageHeaderSize];
  for (int64_t p = 0; p < count; ++p) {
    const auto page_no = static_cast<int32_t>(p);
    try {
      page_manager.ReadPagePart(header, page_no, kPageHeaderSize, 0);
    } catch (const EVelException&) {
      break;  // past the end of the file
    }
    if (std::memcmp(header + kPageSignatureOffset, "VELP", 4) != 0) continue;
    // Freeing a page overwrites its change counter but not its signature or type, so only this
    // test excludes it.
    if (DecodeLE<int32_t>(header + kPageChangeCounterOffset) == kFreedChangeCounter) continue;
    if (DecodeLE<uint16_t>(header + kPageTypeOffset) != page_type) continue;
    pages.push_back(page_no);
    const int32_t next = DecodeLE<int32_t>(header + kPageNextPageOffset);
    if (next >= 0) followers.insert(next);
  }
  std::vector<int32_t> starts;
  for (int32_t page_no : pages)
    if (!followers.count(page_no)) starts.push_back(page_no);
  return starts;
}

std::vector<TVelDefinitionCopy> FindDefinitionCopies(TVelDiskPageManager& page_manager) {
  std::vector<TVelDefinitionCopy> copies;
  for (int32_t start : FindChainStarts(page_manager, ptTableDefinitionCopy)) {
    try {
      copies.push_back(ReadDefinitionCopy(&page_manager, kSystemSessionID, start));
    } catch (const EVelException&) {
      // A damaged copy: the table's own metadata is the other one.
    }
  }
  // Page order says nothing about table order. Copies sharing an ID are all kept, in no defined
  // order among themselves.
  std::sort(copies.begin(), copies.end(), [](const TVelDefinitionCopy& a, const TVelDefinitionCopy& b) {
    return a.entry.table_id < b.entry.table_id;
  });
  return copies;
}

}  // namespace vel
