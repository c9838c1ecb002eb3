/*
 * Holds the table catalog as a vector of entries and converts it to and from fixed 272-byte
 * records in an internal file. CreateFile makes the file and Open attaches to it; Load then fills
 * the vector, and the lookups and changes work on the vector alone until Save writes it back
 * whole. Names are found by a linear search over folded keys. UseEntries can replace the file as
 * the source, and Close drops the entries along with the file object.
 */
#include "engine/core/pages/table_list_file.h"

#include <cstring>

#include "engine/core/base/coding.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/program_name.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_page_manager.h"

namespace vel {

// Folds plain byte values without the C locale, so a key does not depend on the machine's
// settings; bytes above 127, such as those of UTF-8 letters, pass through unchanged.
std::string TableNameKey(const std::string& name) {
  std::string key = name;
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

namespace {

std::string CutName(const std::string& name) {
  return name.size() > TVelTableListEntry::kMaxNameLength
             ? name.substr(0, TVelTableListEntry::kMaxNameLength)
             : name;
}

}  // namespace

TVelTableListFile::TVelTableListFile(TVelDiskPageManager* page_manager)
    : page_manager_(page_manager) {}

TVelTableListFile::~TVelTableListFile() = default;

TVelInternalDBTransactedAccessFile& TVelTableListFile::OpenFile(const char* operation) const {
  if (!file_) RaiseFmt(kErrInternalFileClosed, {operation});
  return *file_;
}

// Works through a file object of its own and leaves file_ untouched, so the caller must pass the
// returned page to Open before Load or Save.
int32_t TVelTableListFile::CreateFile() {
  TVelInternalDBTransactedAccessFile file(page_manager_, ptTableList);
  file.CreateFile(kSystemSessionID);
  return file.StartPage();
}

void TVelTableListFile::Open(int32_t first_page) {
  if (file_) Raise(kErrTableListFileAlready);
  file_ = std::make_unique<TVelInternalDBTransactedAccessFile>(page_manager_, ptTableList);
  file_->Open(first_page);
}

void TVelTableListFile::Close() {
  file_.reset();
  entries_.clear();
  entries_given_ = false;
}

void TVelTableListFile::UseEntries(std::vector<TVelTableListEntry> entries) {
  entries_ = std::move(entries);
  entries_given_ = true;
}

void TVelTableListFile::Load() {
  // Entries given by UseEntries win over the file until Close clears the flag, so this returns
  // without needing an open file.
  if (entries_given_) return;
  TVelInternalDBTransactedAccessFile& file = OpenFile("Load");
  const int32_t count = file.GetUncompressedSize(kSystemSessionID) / TVelTableListEntry::kSize;
  std::vector<uint8_t> raw(static_cast<size_t>(count) * TVelTableListEntry::kSize);
  file.ReadFile(kSystemSessionID, raw.data(), static_cast<int32_t>(raw.size()));
  // Filled apart and moved in at the end, so an exception during decoding leaves the old entries_
  // in place.
  std::vector<TVelTableListEntry> entries;
  entries.reserve(count);
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* p = raw.data() + static_cast<size_t>(i) * TVelTableListEntry::kSize;
    TVelTableListEntry entry;
    entry.name.assign(reinterpret_cast<const char*>(p + 1), p[0]);
    entry.table_id = DecodeLE<decltype(entry.table_id)>(p + 256);
    entry.metadata_page = DecodeLE<decltype(entry.metadata_page)>(p + 260);
    entry.most_updated_page = DecodeLE<decltype(entry.most_updated_page)>(p + 264);
    entry.table_locks_page = DecodeLE<decltype(entry.table_locks_page)>(p + 268);
    entries.push_back(std::move(entry));
  }
  entries_ = std::move(entries);
}

void TVelTableListFile::Save() {
  TVelInternalDBTransactedAccessFile& file = OpenFile("Save");
  std::vector<uint8_t> raw(entries_.size() * TVelTableListEntry::kSize, 0);
  for (size_t i = 0; i < entries_.size(); ++i) {
    uint8_t* p = raw.data() + i * TVelTableListEntry::kSize;
    const TVelTableListEntry& entry = entries_[i];
    // The length must fit one byte and the name the 255 bytes before offset 256. AddTable and
    // RenameTable ensure this with CutName; entries passed to UseEntries must already obey it. The
    // entry at index 2 starts at byte 544 and its table ID at 800.
    p[0] = static_cast<uint8_t>(entry.name.size());
    std::memcpy(p + 1, entry.name.data(), entry.name.size());
    EncodeLE(p + 256, entry.table_id);
    EncodeLE(p + 260, entry.metadata_page);
    EncodeLE(p + 264, entry.most_updated_page);
    EncodeLE(p + 268, entry.table_locks_page);
  }
  file.WriteFile(kSystemSessionID, raw.data(), 0, 0, static_cast<int32_t>(raw.size()));
}

int32_t TVelTableListFile::IndexOf(const std::string& name) const {
  const std::string key = TableNameKey(name);
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (TableNameKey(entries_[i].name) == key) return static_cast<int32_t>(i);
  }
  return -1;
}

void TVelTableListFile::AddTable(int32_t table_id, const std::string& name, int32_t metadata_page,
                                 int32_t most_updated_page, int32_t table_locks_page) {
  // The cut comes before the duplicate check, so two long names that share their first 255 bytes
  // count as the same table.
  const std::string stored = CutName(name);
  if (IndexOf(stored) != -1) {
    RaiseFmt(kErrCannotCreateTableTable, {ProgramName(name)});
  }
  entries_.push_back({stored, table_id, metadata_page, most_updated_page, table_locks_page});
}

TVelTableInfo TVelTableListFile::GetTableInfo(const std::string& name) const {
  const int32_t index = IndexOf(name);
  if (index == -1) RaiseFmt(kErrTableNotExistsGetTableInfo, {ProgramName(name)});
  const TVelTableListEntry& entry = entries_[index];
  return {entry.table_id, entry.metadata_page, entry.most_updated_page, entry.table_locks_page};
}

void TVelTableListFile::DeleteTable(const std::string& name) {
  const int32_t index = IndexOf(name);
  if (index == -1) RaiseFmt(kErrTableNotExistsDeleteTable, {ProgramName(name)});
  entries_.erase(entries_.begin() + index);
}

void TVelTableListFile::RenameTable(const std::string& name, const std::string& new_name) {
  const int32_t index = IndexOf(name);
  if (index == -1) RaiseFmt(kErrTableNotExistsRenameTable, {ProgramName(name)});
  entries_[index].name = CutName(new_name);
}

void TVelTableListFile::GetTableNames(std::vector<std::string>& names) {
  // Reloading replaces entries_, so changes not yet saved are lost here unless the entries came
  // from UseEntries.
  Load();
  names.clear();
  for (const auto& entry : entries_) names.push_back(entry.name);
}

}  // namespace vel
