/*
 * Lets index code run with no file behind it, by answering its page calls from byte arrays and its
 * record lookups from a map. A page is copied whole between its stored array and its own buffer,
 * so a change made in a buffer reaches the store only through WritePage, and a later ReadPage
 * overwrites what was not written. A test builds a record with NewRecord and the Set methods, then
 * hands it over with Put before GetIndexedRecord can find it. The public counters are plain fields
 * that a test may reset between steps.
 */
#pragma once
// Test stand-ins for the index: a page store in memory with small pages (so trees grow
// deep with few keys) and a table of records kept in a map.
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/base/data_types.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/index/indexed_table.h"
#include "engine/core/pages/record_id.h"
#include "engine/core/pages/page.h"
#include "engine/core/pages/page_manager.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"

namespace vel::testing_support {

// Pages live in a map; a page number freed at commit is handed out again.
class MemoryPageManager : public TVelPageManager {
 public:
  explicit MemoryPageManager(int32_t page_size, int32_t header_size = 0) {
    SetPageSize(page_size, header_size);
  }
  void AllocatePage(TVelPage* page) override {
    int32_t no;
    if (!free_.empty()) {
      // The set is ordered, so the lowest freed number goes first: after freeing 5 and 2, the next
      // allocations get 2, then 5, and only then a new number from next_.
      no = *free_.begin();
      free_.erase(free_.begin());
    } else {
      no = next_++;
    }
    // A reused number starts from zeros, with nothing left of the page that had it before.
    stored_[no].assign(static_cast<size_t>(page_size_), 0);
    page->page_no = no;
    page->AllocBuffer();
    ++page_count_;
  }
  void FreePage(int32_t page_no) override {
    // The erase count tells a live page from an unknown or already freed one, and raising here
    // leaves free_ and the page count as they were.
    if (stored_.erase(page_no) == 0) Raise(99001, "freeing a page that is not allocated");
    free_.insert(page_no);
    --page_count_;
  }
  void ReadPage(TVelPage* page) override {
    auto it = stored_.find(page->page_no);
    if (it == stored_.end()) Raise(99002, "reading a page that is not allocated");
    // A buffer the page already has is filled again in place.
    if (!page->Buffer()) page->AllocBuffer();
    std::memcpy(page->Buffer(), it->second.data(), static_cast<size_t>(page_size_));
    ++reads;
  }
  void WritePage(TVelPage* page) override {
    auto it = stored_.find(page->page_no);
    if (it == stored_.end()) Raise(99003, "writing a page that is not allocated");
    std::memcpy(it->second.data(), page->Buffer(), static_cast<size_t>(page_size_));
    ++writes;
  }
  int32_t LivePages() const { return static_cast<int32_t>(stored_.size()); }

  // As a store that reads ahead, when asked to: keeps the runs named, and a page once named
  // counts as held.
  void ReadAhead(const int32_t* pages, int32_t count) noexcept override {
    // Only notes the request: no page is copied and reads stays as it is. Each call adds one run,
    // in call order.
    runs.emplace_back(pages, pages + count);
    named_.insert(pages, pages + count);
  }
  int32_t ReadAheadSpan() const override { return ahead_span; }
  bool ReadAheadNeedless(int32_t page_no) const override {
    // With the default span of 1 every page is needless. With a span of 4 and pages 3 and 4 named,
    // 3 gives true and 5 gives false.
    return ahead_span <= 1 || named_.count(page_no) != 0;
  }

  int64_t reads = 0;
  int64_t writes = 0;
  int32_t ahead_span = 1;
  std::vector<std::vector<int32_t>> runs;

 private:
  std::map<int32_t, std::vector<uint8_t>> stored_;
  std::set<int32_t> free_;
  int32_t next_ = 0;
  std::set<int32_t> named_;
};

struct FieldDesc {
  std::string name;
  uint8_t sql_type;
  int32_t size;
};

// Records by record ID; reads count so tests can see when comparisons go to the records.
class MemoryTable : public TVelIndexedTable {
 public:
  explicit MemoryTable(const std::vector<FieldDesc>& fields) {
    for (const FieldDesc& f : fields) {
      TVelFieldDef& def = defs_.AddFieldDef();
      def.Name = f.name;
      def.SetDataType(f.sql_type, f.size);
    }
    // Must follow the last field: the setters place values by these offsets, and NewRecord takes
    // its length from the same definitions.
    defs_.CalcOffsets();
  }
  const TVelFieldDefs* GetIndexFieldDefs() const override { return &defs_; }
  void GetIndexedRecord(int32_t, TVelNavigationInfo& info) override {
    // Counted before the lookup, so a lookup that finds nothing counts too.
    ++record_reads;
    auto it = records_.find(info.RecordID);
    if (it == records_.end()) {
      // A missing record is told through Result, with the buffer left untouched; Get throws
      // std::out_of_range instead.
      info.Result = nrError;
      return;
    }
    std::memcpy(info.Buffer, it->second.data(), it->second.size());
    info.Result = nrOK;
  }

  const TVelFieldDefs& Fields() const { return defs_; }
  std::vector<uint8_t> NewRecord() const {
    return std::vector<uint8_t>(static_cast<size_t>(defs_.GetMemoryRecordSize()), 0);
  }
  void SetNull(std::vector<uint8_t>& record, int32_t field) const {
    SetFieldNull(record.data(), field, true);
  }
  // Copies exactly four bytes, so the field must be a 4-byte integer.
  void SetInt(std::vector<uint8_t>& record, int32_t field, int32_t value) const {
    SetFieldNull(record.data(), field, false);
    std::memcpy(record.data() + defs_.GetItem(field).MemoryOffset, &value, 4);
  }
  void SetText(std::vector<uint8_t>& record, int32_t field, const std::string& text) const {
    SetFieldNull(record.data(), field, false);
    const TVelFieldDef& def = defs_.GetItem(field);
    // Clears the whole field first, so that "xy" set over "abcdef" leaves no "cdef" behind it. The
    // text itself must fit in MemorySize.
    std::memset(record.data() + def.MemoryOffset, 0, static_cast<size_t>(def.MemorySize));
    std::memcpy(record.data() + def.MemoryOffset, text.data(), text.size());
  }
  // Keeps a copy, replacing any record under the same ID; later changes to the caller's vector
  // need another Put.
  void Put(const TVelRecordID& id, const std::vector<uint8_t>& record) { records_[id] = record; }
  void Remove(const TVelRecordID& id) { records_.erase(id); }
  // Does not count in record_reads. The reference is good until the record is removed.
  const std::vector<uint8_t>& Get(const TVelRecordID& id) const { return records_.at(id); }

  int64_t record_reads = 0;

 private:
  TVelFieldDefs defs_;
  std::map<TVelRecordID, std::vector<uint8_t>> records_;
};

// An index definition over the named columns.
inline std::unique_ptr<TVelIndexDef> MakeIndexDef(const std::vector<std::string>& fields,
                                                  const std::vector<bool>& descending = {},
                                                  const std::vector<bool>& no_case = {},
                                                  bool unique = false) {
  auto def = std::make_unique<TVelIndexDef>();
  def->Name = "IDX";
  def->ObjectID = 7;
  def->IsUnique = unique;
  for (size_t i = 0; i < fields.size(); ++i) {
    TVelIndexColumn c;
    c.FieldName = fields[i];
    // A flag list may be shorter than the fields, and what it lacks is false: fields A and B with
    // descending {true} give A descending and B ascending.
    c.Descending = i < descending.size() && descending[i];
    c.CaseInsensitive = i < no_case.size() && no_case[i];
    c.MaxKeyLength = TVelIndexDef::kDefaultMaxKeyLength;
    def->Columns.push_back(c);
  }
  return def;
}

}  // namespace vel::testing_support
