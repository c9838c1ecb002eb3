/*
 * Stores table records in memory so that cursor, index and table logic can be tested on a small,
 * predictable record store. An insert or update through TestTable takes the table lock, writes the
 * record, passes the same record ID to the index manager, adjusts the cursor's bitmap and commits;
 * a delete visits the indexes before the record. CreateTable has to come before any write, because
 * it sets the record size used for every copy. The helpers at the end build and read records of
 * one fixed two-field layout and wrap a lambda as a cursor filter.
 */
#pragma once
// A small record store for the abstract-table tests: records in a vector (record ID =
// position, slot 0; a deleted record leaves a hole), a table kind on it that keeps its
// indexes and the cursors' bitmaps in step, and a database that hands out object IDs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/database_data.h"
#include "engine/core/table/table_data.h"
#include "tests/support/vel_test_util.h"

namespace vel::testing {

// Deleting only empties an element, so the positions of other records never shift and a record ID
// is not reused until EmptyTable clears the vector.
class VectorRecordManager : public TVelBaseRecordManager {
 public:
  void EmptyTable(int32_t) override {
    records.clear();
    RecordCount = 0;
  }
  bool InsertRecord(int32_t, const uint8_t* buffer, TVelRecordID& record_id) override {
    // Copies RecordSize bytes, so the buffer must hold at least that many and RecordSize must
    // already be set.
    records.emplace_back(std::vector<uint8_t>(buffer, buffer + RecordSize));
    record_id.page = static_cast<int32_t>(records.size() - 1);
    record_id.slot = 0;
    ++RecordCount;
    CountChange();
    return true;
  }
  bool UpdateRecord(int32_t, const uint8_t* buffer, const TVelRecordID& record_id) override {
    if (!Live(record_id.page)) return false;
    records[record_id.page] = std::vector<uint8_t>(buffer, buffer + RecordSize);
    CountChange();
    return true;
  }
  bool DeleteRecord(int32_t, const TVelRecordID& record_id) override {
    if (!Live(record_id.page)) return false;
    records[record_id.page].reset();
    --RecordCount;
    CountChange();
    return true;
  }
  // Moves by info.Mode from the position in info. With no live records it reports nrEOF in every
  // mode and leaves the BOF and EOF_ flags as they were.
  void GetRecord(int32_t, TVelNavigationInfo& info) override {
    ++reads;
    const int32_t n = static_cast<int32_t>(records.size());
    if (RecordCount == 0) {
      info.Result = nrEOF;
      return;
    }
    int32_t at = -1;
    if (info.Mode == grmCurrent) {
      // A current read needs a real position: on either end flag, or on a record deleted since, it
      // is an error and does not slide to a neighbour.
      if (info.BOF || info.EOF_ || !Live(info.RecordID.page)) {
        info.Result = nrError;
        return;
      }
      at = info.RecordID.page;
    } else if (info.Mode == grmNext) {
      if (info.EOF_) {
        AtEnd(info, nrEOF);
        return;
      }
      // Holes are skipped: with records at 0 and 2 and a hole at 1, next from 0 lands on 2.
      // Stepping on from a deleted record also works, since only its position is used.
      for (int32_t i = info.BOF ? 0 : info.RecordID.page + 1; i < n; ++i) {
        if (Live(i)) {
          at = i;
          break;
        }
      }
      if (at < 0) {
        AtEnd(info, nrEOF);
        return;
      }
    } else {
      if (info.BOF) {
        AtEnd(info, nrBOF);
        return;
      }
      // Any mode other than current and next walks backwards, starting from the last element when
      // the position is at EOF.
      for (int32_t i = info.EOF_ ? n - 1 : info.RecordID.page - 1; i >= 0; --i) {
        if (Live(i)) {
          at = i;
          break;
        }
      }
      if (at < 0) {
        AtEnd(info, nrBOF);
        return;
      }
    }
    // Every path that reaches this point has found a live element, so the optional holds a value.
    std::memcpy(info.Buffer, records[at]->data(), RecordSize);
    info.RecordID = {at, 0};
    info.BOF = 0;
    info.EOF_ = 0;
    info.Result = nrOK;
  }
  int32_t CompareRecordIDs(const TVelRecordID& a, const TVelRecordID& b) override {
    return a.page < b.page ? -1 : (a.page > b.page ? 1 : 0);
  }
  // Counts holes too, so it can exceed the exact number: with a hole at 1, the record at position
  // 2 gives 3 here but 2 from InternalGetRecNo.
  int64_t GetApproxRecordNo(int32_t, const TVelRecordID& record_id) override {
    return record_id.page + 1;
  }

  // Sets one end flag and clears the other; RecordID and Buffer keep their earlier contents.
  static void AtEnd(TVelNavigationInfo& info, uint8_t result) {
    info.Result = result;
    info.BOF = result == nrBOF;
    info.EOF_ = result == nrEOF;
  }
  // The range check comes first, so negative and past-the-end positions are simply not live.
  bool Live(int32_t i) const {
    return i >= 0 && i < static_cast<int32_t>(records.size()) && records[i].has_value();
  }

  std::vector<std::optional<std::vector<uint8_t>>> records;
  // Counts every GetRecord call, including those that end in EOF, BOF or an error.
  int64_t reads = 0;
};

class TestDatabase : public TVelDatabaseData {
 public:
  int32_t GetNextObjectID() override { return next_id++; }
  TVelDatabaseTable* CreateTableData(const std::string&) override { return nullptr; }
  int32_t next_id = 1;
};

// The table kind of the tests. Index objects come from make_index when it is set (tests of
// the table alone), else from the index manager's own kind.
class TestTable : public TVelTableData {
 public:
  using IndexFactory = std::function<std::unique_ptr<TVelIndex>(TVelBaseIndexManager*)>;

  class Manager : public TVelBaseIndexManager {
   public:
    Manager(TVelIndexOwner* table, TVelPageManager* temporary, IndexFactory factory)
        : TVelBaseIndexManager(table, temporary), factory_(std::move(factory)) {}

   protected:
    std::unique_ptr<TVelIndex> NewIndexObject() override {
      return factory_ ? factory_(this) : TVelBaseIndexManager::NewIndexObject();
    }

   private:
    IndexFactory factory_;
  };

  explicit TestTable(TVelDatabaseData* database, IndexFactory factory = nullptr)
      : TVelTableData(database) {
    // Must be set before the index manager is built, which receives it as its temporary page
    // manager.
    PageManager = database->PageManager();
    FieldManager = std::make_unique<TVelBaseFieldManager>(this);
    ConstraintManager = std::make_unique<TVelBaseConstraintManager>(*this);
    IndexManager = std::make_unique<Manager>(this, PageManager, std::move(factory));
    // A virtual call inside a constructor resolves to this class's own version, so a further
    // subclass's override would not run here.
    CreateRecordManager();
  }

  // The cast holds only while CreateRecordManager installs a VectorRecordManager.
  VectorRecordManager& Records() { return static_cast<VectorRecordManager&>(*RecordManager); }

  void CreateRecordManager() override { RecordManager = std::make_unique<VectorRecordManager>(); }
  void CreateTable(TVelCursor& /*cursor*/, TVelFieldDefs& field_defs, TVelIndexDefs& index_defs,
                   TVelConstraintDefs& constraint_defs) override {
    SetFieldDefs(field_defs);
    SetIndexDefs(index_defs);
    SetConstraintDefs(constraint_defs);
    // Needed before the first insert, since the record manager copies exactly this many bytes per
    // record.
    RecordManager->RecordSize = GetRecordBufferSize();
    IndexManager->CreateAllIndexes(kSystemSessionID, false);
    Commit(kSystemSessionID, false);
  }
  // The number of elements with holes included, which is one more than the last used position.
  int64_t GetMaxRecordPosition(int32_t) override {
    return static_cast<int64_t>(Records().records.size());
  }
  int64_t RecordIDToPosition(const TVelRecordID& record_id) override { return record_id.page; }
  void PositionToRecordID(TVelRecordID& record_id, int64_t position) override {
    record_id = {static_cast<int32_t>(position), 0};
  }
  void SaveBlob(TVelCursor&, int32_t, TVelStream&) override {}
  std::unique_ptr<TVelStream> OpenBlob(TVelCursor&, uint8_t, int32_t, uint8_t) override {
    return nullptr;
  }
  bool InsertRecord(TVelCursor& cursor) override {
    TVelTableLock lock(*this);
    // Storing comes first because it assigns cursor.RecordID, which the index entries and the
    // bitmap then use.
    if (!RecordManager->InsertRecord(cursor.SessionID, cursor.RecordBuffer(), cursor.RecordID)) {
      return false;
    }
    IndexManager->InsertRecord(cursor.SessionID, cursor.RecordBuffer(), cursor.RecordID);
    KeepBitmap(cursor, true);
    Commit(cursor.SessionID, cursor.InTransaction);
    return true;
  }
  bool UpdateRecord(TVelCursor& cursor) override {
    TVelTableLock lock(*this);
    if (!RecordManager->UpdateRecord(cursor.SessionID, cursor.RecordBuffer(), cursor.RecordID)) {
      return false;
    }
    // Gets both the old and the new record image, so OldRecordBuffer must still hold the values
    // from before the edit.
    IndexManager->UpdateRecord(cursor.SessionID, cursor.OldRecordBuffer(), cursor.RecordBuffer(),
                               cursor.RecordID);
    KeepBitmap(cursor, true);
    Commit(cursor.SessionID, cursor.InTransaction);
    return true;
  }
  bool DeleteRecord(TVelCursor& cursor) override {
    TVelTableLock lock(*this);
    IndexManager->DeleteRecord(cursor.SessionID, cursor.RecordBuffer(), cursor.RecordID);
    if (!RecordManager->DeleteRecord(cursor.SessionID, cursor.RecordID)) return false;
    KeepBitmap(cursor, false);
    Commit(cursor.SessionID, cursor.InTransaction);
    return true;
  }
  // Record numbers count live records from 1: with live records at 0 and 2, number 2 selects
  // position 2. A number below 1 or above the live count leaves the cursor where it was.
  void InternalSetRecNo(TVelCursor& cursor, int64_t rec_no) override {
    int64_t seen = 0;
    for (int32_t i = 0; i < static_cast<int32_t>(Records().records.size()); ++i) {
      if (Records().Live(i) && ++seen == rec_no) {
        cursor.RecordID = {i, 0};
        return;
      }
    }
  }
  // The inverse of InternalSetRecNo: counts the live records up to and including the cursor's
  // position.
  int64_t InternalGetRecNo(TVelCursor& cursor) override {
    int64_t seen = 0;
    for (int32_t i = 0; i <= cursor.RecordID.page; ++i) seen += Records().Live(i) ? 1 : 0;
    return seen;
  }
  int64_t InternalGetRecordCount(TVelCursor&) override { return RecordManager->RecordCount; }

 private:
  void KeepBitmap(TVelCursor& cursor, bool written) {
    TVelRecordBitmap& bitmap = cursor.Bitmap();
    if (!bitmap.Active) return;
    // A written record is tested against the filter again, so an update that no longer matches
    // drops out of the bitmap. For a delete the filter is not evaluated at all.
    if (written && IsRecordAccepted(cursor)) {
      bitmap.Include(cursor.RecordID);
    } else {
      bitmap.Exclude(cursor.RecordID);
    }
  }
};

// Field layout of the test tables: ID INTEGER, NAME CHAR(30).
inline void AddTestFields(TVelFieldDefs& defs) {
  // The order is fixed: FillRecord and IdOf address ID as field 0 and NAME as field 1.
  TVelFieldDef& id = defs.AddFieldDef();
  id.Name = "ID";
  id.SetDataType(sqlInteger, 0);
  TVelFieldDef& name = defs.AddFieldDef();
  name.Name = "NAME";
  name.SetDataType(sqlChar, 30);
}

// Writes a test record into a buffer; a null ID or name when not given.
inline void FillRecord(const TVelFieldDefs& defs, uint8_t* buffer, std::optional<int32_t> id,
                       std::optional<std::string> name) {
  // Clearing first gives null fields and the rest of a short name zero bytes; "Ann" writes 3 bytes
  // and leaves 27 zeros.
  std::memset(buffer, 0, defs.GetMemoryRecordSize());
  SetFieldNull(buffer, 0, !id.has_value());
  SetFieldNull(buffer, 1, !name.has_value());
  if (id) std::memcpy(buffer + defs.GetItem(0).MemoryOffset, &*id, 4);
  if (name) {
    // Longer names are cut at 30 bytes, the declared width, and no terminator is added.
    std::memcpy(buffer + defs.GetItem(1).MemoryOffset, name->data(),
                std::min<size_t>(name->size(), 30));
  }
}

inline std::optional<int32_t> IdOf(const TVelFieldDefs& defs, const uint8_t* buffer) {
  if (IsFieldNull(buffer, 0)) return std::nullopt;
  int32_t id;
  std::memcpy(&id, buffer + defs.GetItem(0).MemoryOffset, 4);
  return id;
}

// A condition given as a function of the record buffer.
class FunctionCondition : public TVelCursorCondition {
 public:
  explicit FunctionCondition(std::function<bool(const uint8_t*)> test) : test_(std::move(test)) {}
  // The scan hooks do nothing, so this condition offers no index scan conditions and acts only
  // through GetBooleanValue.
  void ExtractScanConditions(const TVelIndexDefs&, TVelScanSearchConditionArray&,
                             int32_t) override {}
  bool ExtendScanCondition(TVelScanSearchCondition&, const TVelIndexDef&) override { return false; }
  void RemoveScanConditions(TVelScanSearchConditionArray&, int32_t, int32_t) override {}
  void AddCondition(TVelExprNode*) override {}
  // Keeps the pointer without copying, so the buffer must stay valid until GetBooleanValue; before
  // the first call the test function would receive null.
  void SetRecordBuffer(const uint8_t* buffer) override { buffer_ = buffer; }
  bool GetBooleanValue() override { return test_(buffer_); }
  bool IsEmpty() const override { return false; }

 private:
  std::function<bool(const uint8_t*)> test_;
  const uint8_t* buffer_ = nullptr;
};

}  // namespace vel::testing
