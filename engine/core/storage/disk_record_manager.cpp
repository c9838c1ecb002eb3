/*
 * Connects a table's record buffers with its records on disk pages. Inserts and updates convert
 * the caller's buffer into the scratch record stored_ and hand that to records_, which places it
 * by page and slot; reads convert straight from the page into the caller's buffer. SetRecordLayout
 * must run before the first insert or update, because it gives stored_ its size. The page
 * directory is owned here but used by records_ too, so replacing it means telling records_ first.
 */
#include "engine/core/storage/disk_record_manager.h"

#include <cstring>

#include "engine/core/base/coding.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/base/vel_stream.h"
#include "engine/core/pages/page_manager.h"
#include "engine/core/schema/field_manager.h"
#include "engine/core/storage/walked_record_pages.h"

namespace vel {

// records_ is built from *directory_, so directory_ has to be initialized before it. Members are
// initialized in the order of their declaration, not in the order written here.
TVelDiskRecordManager::TVelDiskRecordManager(TVelDiskPageManager& page_manager,
                                             const TVelBaseFieldManager& fields, int32_t table_id,
                                             std::unique_ptr<RecordPageDirectory> directory)
    : fields_(fields),
      directory_(std::move(directory)),
      records_(page_manager, *directory_, table_id, RecordCount, ChangeCounter) {}

// The two sizes are separate: the stored size sets the page layout and the scratch record, the
// memory size is what callers allocate for a buffer.
void TVelDiskRecordManager::SetRecordLayout(int32_t memory_record_size, int32_t stored_record_size,
                                            int32_t /*field_count*/) {
  records_.SetLayout(stored_record_size);
  stored_.assign(static_cast<size_t>(stored_record_size), 0);
  RecordSize = memory_record_size;
}

// Replaces a directory that does not list every record with one built by walking the table's own
// pages. If the directory is complete or the walk raises, nothing changes.
void TVelDiskRecordManager::ReadPastDamagedDirectory(int32_t session_id) {
  if (records_.DirectoryListsEveryRecord(session_id)) return;
  std::vector<std::pair<int32_t, int32_t>> pages;
  try {
    pages = records_.WalkOwnPages(session_id);
  } catch (const EVelException&) {
    return;  // the file's page maps are damaged too: the directory is all there is
  }
  auto walked = std::make_unique<WalkedRecordPageDirectory>(std::move(pages),
                                                            directory_->RootPage());
  // records_ is switched over before the assignment below destroys the old directory; the other
  // way round it would for a moment refer to a destroyed object.
  records_.UseDirectory(*walked);
  directory_ = std::move(walked);
}

void TVelDiskRecordManager::EmptyTable(int32_t session_id) { records_.EmptyTable(session_id); }

// record_id is filled in only after the insert, so it keeps its old value if Insert raises.
bool TVelDiskRecordManager::InsertRecord(int32_t session_id, const uint8_t* buffer,
                                         TVelRecordID& record_id) {
  fields_.BufferToStoredRecord(buffer, stored_.data());
  int32_t page_no, slot;
  records_.Insert(session_id, stored_.data(), page_no, slot);
  record_id.page = page_no;
  record_id.slot = static_cast<uint16_t>(slot);
  return true;
}

// Shares stored_ with InsertRecord, so two such calls on one object must not overlap.
bool TVelDiskRecordManager::UpdateRecord(int32_t session_id, const uint8_t* buffer,
                                         const TVelRecordID& record_id) {
  fields_.BufferToStoredRecord(buffer, stored_.data());
  const bool done = records_.Update(session_id, stored_.data(), record_id.page, record_id.slot);
  return done;
}

bool TVelDiskRecordManager::DeleteRecord(int32_t session_id, const TVelRecordID& record_id) {
  const bool done = records_.Delete(session_id, record_id.page, record_id.slot);
  return done;
}

// Copies the caller's position and BOF/EOF flags into a step, lets records_ move it, and copies
// the outcome back. The reader object below is called with the record while it is still on its
// page.
void TVelDiskRecordManager::GetRecord(int32_t session_id, TVelNavigationInfo& info) {
  DiskRecordStep step;
  step.mode = info.Mode;
  step.page_no = info.RecordID.page;
  step.slot = info.RecordID.slot;
  step.bof = info.BOF != 0;
  step.eof = info.EOF_ != 0;
  // The record goes from its page straight into the caller's buffer: one copy per record
  // read, where a scan reads every record of the table.
  // A record the caller's test refuses on its page is not copied at all.
  struct IntoBuffer final : StoredRecordReader {
    const TVelBaseFieldManager& fields;
    uint8_t* buffer;
    const std::function<bool(const uint8_t*)>* test;
    bool refused = false;
    IntoBuffer(const TVelBaseFieldManager& f, uint8_t* b,
               const std::function<bool(const uint8_t*)>* t)
        : fields(f), buffer(b), test(t) {}
    void Read(const uint8_t* stored) override {
      // The test sees the stored form of the record, not the buffer form, because it runs before
      // the conversion.
      refused = test != nullptr && !(*test)(stored);
      if (!refused) fields.StoredRecordToBuffer(stored, buffer);
    }
  } into(fields_, info.Buffer, info.StoredTest);
  // Without a buffer no reader is passed, so the call only moves the position.
  records_.NavigateInPlace(session_id, step, info.Buffer != nullptr ? &into : nullptr);
  info.Result = step.result;
  // A refused record still counts as found: Result and RecordID are set as usual, so the caller
  // can step on from it, but the buffer was not filled.
  info.Refused = into.refused;
  info.StoredTested = info.StoredTest != nullptr && !into.refused;
  // When nothing was found, RecordID and the BOF/EOF flags stay as the caller set them.
  if (step.result != DiskRecordStep::kFound) return;
  info.RecordID.page = step.page_no;
  info.RecordID.slot = static_cast<uint16_t>(step.slot);
  info.BOF = 0;
  info.EOF_ = 0;
}

int32_t TVelDiskRecordManager::CompareRecordIDs(const TVelRecordID& a, const TVelRecordID& b) {
  return TVelDiskRecords::CompareRecordIDs(a.page, a.slot, b.page, b.slot);
}

// A fixed guess at the middle of the table, whatever record is asked for: 1001 records give 500.
// RecordIDToRecordNo gives the number for the actual record.
int64_t TVelDiskRecordManager::GetApproxRecordNo(int32_t /*session_id*/,
                                                 const TVelRecordID& /*record_id*/) {
  return RecordCount / 2;
}

void TVelDiskRecordManager::LoadRecordCounters(const uint8_t* buffer, int32_t& offset) {
  records_.LoadRecordCounters(buffer, offset);
}

// Writes eight bytes, the change counter and then the record count, and moves offset past them:
// from 40 to 48.
void TVelDiskRecordManager::SaveRecordCounters(uint8_t* buffer, int32_t& offset) const {
  const int32_t count32 = static_cast<int32_t>(RecordCount);
  EncodeLE(buffer + offset, ChangeCounter);
  EncodeLE(buffer + offset + 4, count32);
  offset += 8;
}

void TVelDiskRecordManager::LoadFromStream(TVelStream& stream) {
  int32_t root = -1;
  if (stream.Read(&root, 4) != 4) Raise(kErrInvalidTableHeaderData);
  directory_->SetRootPage(root);
}

void TVelDiskRecordManager::SaveToStream(TVelStream& stream) const {
  const int32_t root = directory_->RootPage();
  stream.Write(&root, 4);
}

void TVelDiskRecordManager::CreatePageIndex() { directory_->CreateRoot(kSystemSessionID); }

// The table is emptied while the directory still exists, since records_ works through it; only
// then is the directory dropped.
void TVelDiskRecordManager::DropStorage(int32_t session_id) {
  EmptyTable(session_id);
  directory_->Drop(session_id);
}

void TVelDiskRecordManager::RecordNoToRecordID(int32_t session_id, TVelRecordID& record_id,
                                               int64_t record_no) {
  int32_t page_no, slot;
  records_.RecordNoToRecordID(session_id, record_no, page_no, slot);
  record_id.page = page_no;
  record_id.slot = static_cast<uint16_t>(slot);
}

int64_t TVelDiskRecordManager::RecordIDToRecordNo(int32_t session_id,
                                                  const TVelRecordID& record_id) {
  return records_.RecordIDToRecordNo(session_id, record_id.page, record_id.slot);
}

TVelRecordID TVelDiskRecordManager::PositionToRecordID(int64_t position) const {
  int32_t page_no, slot;
  records_.PositionToRecordID(position, page_no, slot);
  TVelRecordID id;
  id.page = page_no;
  id.slot = static_cast<uint16_t>(slot);
  return id;
}

}  // namespace vel
