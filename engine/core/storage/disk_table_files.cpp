/*
 * Stores a table's definitions and its changing counters in two internal files, and can keep a
 * second copy of the definitions on pages of its own. Create or Open has to give the files their
 * pages, and SetTable the table's identity, before a save can put both in the copy's entry. The
 * copy's first page number travels at the end of the metadata content, so loading the metadata is
 * what tells the object which copy later saves, renames and deletes work on. Callbacks write and
 * read the definition parts, so their layout stays with the caller. The counters are saved
 * separately and never go into the copy.
 */
#include "engine/core/storage/disk_table_files.h"

#include <cstring>
#include <vector>

#include "engine/core/base/coding.h"
#include "engine/core/base/compression.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/base/vel_stream.h"
#include "engine/core/pages/definition_copy.h"
#include "engine/core/pages/internal_file.h"
#include "engine/core/pages/page.h"
#include "engine/core/pages/page_manager.h"
#include "engine/core/schema/field_manager.h"
#include "engine/core/storage/disk_record_manager.h"

namespace vel {

namespace {
constexpr uint8_t kMetadataCompressionMode = 1;
constexpr int32_t kRecordCountersSize = 8;
constexpr char kCopyPageMark[4] = {'V', 'D', 'C', 'P'};
// Four bytes of mark followed by the four-byte number of the copy's first page.
constexpr int32_t kCopyPageTailSize = 8;

[[noreturn]] void RaiseHeaderData() { Raise(kErrInvalidTableHeaderData); }
}  // namespace

TVelDiskTableFiles::TVelDiskTableFiles(TVelPageManager* page_manager)
    : page_manager_(page_manager),
      metadata_(
          std::make_unique<TVelInternalDBTransactedAccessFile>(page_manager, ptTableMetaData)),
      most_updated_(
          std::make_unique<TVelInternalDBTransactedAccessFile>(page_manager, ptTableMostUpdated)) {}

TVelDiskTableFiles::~TVelDiskTableFiles() = default;

void TVelDiskTableFiles::Create(int32_t session_id) {
  metadata_->CreateFile(session_id);
  most_updated_->CreateFile(session_id);
}

void TVelDiskTableFiles::Open(int32_t metadata_page, int32_t most_updated_page) {
  metadata_->Open(metadata_page);
  most_updated_->Open(most_updated_page);
}

// Handles only what this object knows of: a file that is not open is skipped, and the copy goes
// only when a load or save here has set copy_page_.
void TVelDiskTableFiles::Delete(int32_t session_id) {
  if (metadata_->IsOpen()) metadata_->DeleteFile(session_id);
  if (most_updated_->IsOpen()) most_updated_->DeleteFile(session_id);
  if (copy_page_ >= 0) DeleteDefinitionCopy(page_manager_, session_id, copy_page_);
  copy_page_ = -1;
}

void TVelDiskTableFiles::SetTable(const std::string& name, int32_t table_id,
                                  int32_t table_locks_page) {
  table_.name = name;
  table_.table_id = table_id;
  table_.table_locks_page = table_locks_page;
}

int32_t TVelDiskTableFiles::MetadataPage() const { return metadata_->StartPage(); }

int32_t TVelDiskTableFiles::MostUpdatedPage() const { return most_updated_->StartPage(); }

// Assembles the content in memory, makes sure of a copy page where one is allowed, then writes the
// same bytes to the copy and to the metadata file. Without a copy the content gets no tail, which
// is how a later load knows there is none.
void TVelDiskTableFiles::SaveMetadata(int32_t session_id,
                                      const std::function<void(TVelStream&)>& write_parts) {
  TVelMemoryStream stream;
  write_parts(stream);
  TVelDefinitionCopy copy;
  copy.entry = table_;
  copy.entry.metadata_page = metadata_->StartPage();
  copy.entry.most_updated_page = most_updated_->StartPage();
  // A new copy is made only by the catalog's own session, whose changes commit at once: one
  // made inside a user's transaction that rolls back would leave this object naming pages
  // the file no longer gives the table. (A table of an earlier build's file gets its copy
  // when it is next created or rebuilt: a repair, a compact, a restructure.)
  if (copy_page_ < 0 && session_id == kSystemSessionID && write_definition_copies)
    copy_page_ = WriteDefinitionCopy(page_manager_, session_id, -1, copy);
  // With 100 bytes of parts the content grows to 108: the mark at 100 to 103, the page number at
  // 104 to 107.
  if (copy_page_ >= 0) {
    // The copy's first page is known only once it exists: it was made first.
    stream.SetPosition(stream.GetSize());
    stream.Write(kCopyPageMark, 4);
    stream.Write(&copy_page_, 4);
    // The pointer is taken after the tail is written, because a growing stream may move its
    // memory.
    const auto* bytes = static_cast<const uint8_t*>(stream.Memory());
    copy.metadata.assign(bytes, bytes + stream.GetSize());
    WriteDefinitionCopy(page_manager_, session_id, copy_page_, copy);
  }
  metadata_->WriteFile(session_id, stream.Memory(), kMetadataCompressionMode, caZlib,
                       static_cast<int32_t>(stream.GetSize()));
}

// Empty content gives an empty vector without a read; a negative size raises the header data
// error.
std::vector<uint8_t> TVelDiskTableFiles::MetadataContent(int32_t session_id) {
  const int32_t size = metadata_->GetUncompressedSize(session_id);
  if (size < 0) RaiseHeaderData();
  std::vector<uint8_t> content(static_cast<size_t>(size));
  if (size > 0) metadata_->ReadFile(session_id, content.data(), size);
  return content;
}

// The raw bytes stay in loaded_, tail included, as they were stored.
void TVelDiskTableFiles::LoadMetadata(int32_t session_id,
                                      const std::function<void(TVelStream&)>& read_parts) {
  loaded_ = MetadataContent(session_id);
  LoadMetadataFrom(loaded_, read_parts);
}

void TVelDiskTableFiles::LoadMetadataFrom(const std::vector<uint8_t>& content,
                                          const std::function<void(TVelStream&)>& read_parts) {
  TVelMemoryStream stream;
  stream.SetSize(static_cast<int64_t>(content.size()));
  if (!content.empty()) std::memcpy(stream.Memory(), content.data(), content.size());
  ReadParts(stream, read_parts);
}

void TVelDiskTableFiles::ReadParts(TVelStream& stream,
                                   const std::function<void(TVelStream&)>& read_parts) {
  // Reset first, so content without the mark does not leave the page number of an earlier load in
  // place.
  copy_page_ = -1;
  const int64_t size = stream.GetSize();
  if (size >= kCopyPageTailSize) {
    char tail[kCopyPageTailSize];
    stream.SetPosition(size - kCopyPageTailSize);
    if (stream.Read(tail, kCopyPageTailSize) == kCopyPageTailSize &&
        std::memcmp(tail, kCopyPageMark, 4) == 0) {
      copy_page_ = DecodeLE<int32_t>(tail + 4);
    }
  }
  // The parts are read from the start with the tail still attached, so read_parts has to find its
  // own end and not take the end of the stream for it.
  stream.SetPosition(0);
  read_parts(stream);
}

// Reads the copy and writes it back with only the entry's name changed; the metadata file is not
// touched. Without a copy only the name held here changes, for the next save to use.
void TVelDiskTableFiles::RenameInCopy(int32_t session_id, const std::string& new_name) {
  table_.name = new_name;
  if (copy_page_ < 0) return;
  TVelDefinitionCopy copy = ReadDefinitionCopy(page_manager_, session_id, copy_page_);
  copy.entry.name = new_name;
  WriteDefinitionCopy(page_manager_, session_id, copy_page_, copy);
}

int32_t AddMissingDefinitionCopies(TVelPageManager* page_manager,
                                   const std::vector<TVelTableListEntry>& tables) {
  int32_t made = 0;
  if (!TVelDiskTableFiles::write_definition_copies) return made;
  for (const TVelTableListEntry& table : tables) {
    // A fresh object for each table, so no table inherits another's copy page.
    TVelDiskTableFiles files(page_manager);
    files.Open(table.metadata_page, table.most_updated_page);
    files.SetTable(table.name, table.table_id, table.table_locks_page);
    const std::vector<uint8_t> content = files.MetadataContent(kSystemSessionID);
    // The empty reader is enough: only the tail matters here, and it is examined before the reader
    // runs.
    files.LoadMetadataFrom(content, [](TVelStream&) {});
    if (files.HasDefinitionCopy()) continue;
    // Saved again as it is: the save makes the copy and names it at the content's end.
    files.SaveMetadata(kSystemSessionID, [&](TVelStream& out) {
      if (!content.empty()) out.Write(content.data(), static_cast<int32_t>(content.size()));
    });
    ++made;
  }
  return made;
}

void TVelDiskTableFiles::SaveMostUpdated(int32_t session_id, const TVelBaseFieldManager& fields,
                                         const TVelDiskRecordManager& records) {
  // Room for 32 bytes per field plus 32 more: three fields give 128, of which the field counters
  // may take at most 120 so that the record counters still fit. Only the bytes up to the final
  // offset are stored.
  const int32_t size = 32 * (fields.FieldDefs.GetCount() + 1);
  if (fields.GetCountersSize() + kRecordCountersSize > size) RaiseHeaderData();
  std::vector<uint8_t> buffer(static_cast<size_t>(size), 0);
  int32_t offset = 0;
  fields.SaveCounters(buffer.data(), size, offset);
  records.SaveRecordCounters(buffer.data(), offset);
  most_updated_->WriteFile(session_id, buffer.data(), 0, caNone, offset);
}

// The field definitions must be loaded already, since their number sets the largest size accepted.
// The counters are read back in the order they were saved, fields first.
void TVelDiskTableFiles::LoadMostUpdated(int32_t session_id, TVelBaseFieldManager& fields,
                                         TVelDiskRecordManager& records) {
  if (!most_updated_->IsOpen()) Raise(kErrPointerIsNilLoadMostUpdated);
  const int32_t size = most_updated_->GetUncompressedSize(session_id);
  // The content is never longer than the buffer it was assembled in.
  if (size < kRecordCountersSize || size > 32 * (fields.FieldDefs.GetCount() + 1))
    RaiseHeaderData();
  std::vector<uint8_t> buffer(static_cast<size_t>(size), 0);
  most_updated_->ReadFile(session_id, buffer.data(), size);
  int32_t offset = 0;
  fields.LoadCounters(buffer.data(), size, offset);
  // LoadRecordCounters is given no size, so the room for its eight bytes is checked here. With 40
  // bytes stored, the field counters may end at 32 at the latest.
  if (offset + kRecordCountersSize > size) RaiseHeaderData();
  records.LoadRecordCounters(buffer.data(), offset);
}

}  // namespace vel
