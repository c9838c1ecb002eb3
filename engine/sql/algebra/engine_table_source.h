#pragma once
// A leaf's source over an engine table object, read through an engine cursor of its own.
// Text columns come back in the engine's CP874; BLOB and memo columns are read whole.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/table/covered_rows.h"
#include "engine/core/table/cursor.h"
#include "engine/core/table/table_data.h"
#include "engine/sql/algebra/algebra.h"
#include "engine/sql/algebra/compiled_condition.h"
#include "engine/sql/expr/expression.h"

namespace vel {

// The engine cursor as the expressions of a pushed-down condition see it.
class TVelAOEngineCursorView : public TVelExprCursor {
 public:
  TVelAOEngineCursorView(TVelTableData& table, TVelCursor& cursor)
      : table_(table), cursor_(cursor) {}
  int32_t FindField(std::string_view column_name) const override;
  Field GetField(int32_t field_no) const override;
  const uint8_t* GetRecordBuffer() const override { return cursor_.RecordBuffer(); }
  std::string ReadMemo(const uint8_t* record_buffer, int32_t field_no) override;
  void* AllocRecordBuffer(uint32_t& size) override;
  void SetFieldValue(const TVelVariant& value, int32_t field_no, void* buffer) override;

 private:
  TVelTableData& table_;
  TVelCursor& cursor_;
};

class TVelAOEngineTable : public TVelAOSource {
 public:
  // The table object must be created (fields defined) and outlive the source.
  TVelAOEngineTable(TVelTableData& table, int32_t session_id);
  ~TVelAOEngineTable() override;

  const std::vector<TVelAOColumnInfo>& Columns() const override { return columns_; }
  void First() override;
  void Next() override;
  bool Eof() const override { return eof_; }
  void GetValue(int32_t column, TVelVariant& value) override;
  int64_t RecordCount() override;
  // Process databases (MEMORY, TEMP) have no table locks between workstations.
  bool LockRead() override { return true; }
  bool UnlockRead() override { return true; }
  // Copies of the conditions become the cursor's SQL condition, so that the table search
  // reads only the matching records, through an index when one fits.
  std::vector<TVelExprNode*> TakeConditions(std::vector<TVelExprNode*> conditions) override;
  bool SetKeyValues(int32_t column, std::vector<TVelVariant> keys) override;
  // With the condition's own columns, what an index must hold for the search to answer
  // from its entries without reading a record.
  void ReadColumns(const std::vector<int32_t>& columns) override;
  // As newly made, for the next statement that reads the table through it: no conditions
  // or key values, no read run held, before the first record.
  void Reset();
  // The source's own cursor: its record ID and buffer are the current record's.
  TVelCursor& Cursor() { return cursor_; }

 private:
  void MatchConstantTypes(TVelExprNode& condition);
  // The cursor's SQL condition from the copies taken and the key equality, when either.
  void BuildCondition();
  // The AND of the parts bound to the source's columns; nullptr for none.
  std::unique_ptr<TVelExpression> ConditionOf(std::vector<std::unique_ptr<TVelExprNode>> parts);
  // Starts the walk: marks the records that pass when an index narrows the search (or a
  // key is searched), else sets the walk to read the table once, testing as it reads.
  void Search();
  // The next record that passes the condition, read in physical order; false at the end.
  bool NextStreamed();
  // Walks on from where the last walk stopped and keeps up to kAhead passing records.
  void WalkAhead();
  bool NextKey();
  // The index a read by keys seeks each key in (its first column the key's, kept whole in
  // the column's own case); -1 when none fits and each key goes through the search.
  int32_t KeyedIndex() const;
  // The next record of the keys' runs that passes the other conditions; false past the
  // last key.
  bool NextKeyed();
  // The first key from key_index_ on whose run holds a record: its IDs in run_ids_.
  bool NextKeyRun();
  // Gives back the covered answer's memory (the walk is past it).
  void ReleaseCovered();
  // Offers the search the answer from an index's entries when the condition reads only
  // the row's own columns (cursor_.Covered; nullptr otherwise).
  void OfferCoveredRows();
  TVelTableData& table_;
  TVelCursor cursor_;
  // One read run from First to the end of the walk: on a shared file the table's read
  // lock and the check for other processes' commits are taken once per run, not per
  // record (the run itself lets a waiting writer in at its bounds).
  std::unique_ptr<TVelReadRun> run_;
  TVelAOEngineCursorView view_{table_, cursor_};
  std::unique_ptr<TVelExpression> condition_;
  // The condition tested on the record's bytes while the walk reads the table itself.
  std::unique_ptr<TVelCompiledCondition> compiled_;
  // The same over the record's stored bytes, where a record that fails it is left unread
  // (a whole condition only).
  std::unique_ptr<TVelCompiledCondition> stored_;
  // One walk of the table finds up to kAhead passing records (kAheadBytes) at a time; they are handed
  // out one by one (their buffers' bytes and IDs in walk order). Each walk takes the
  // table's locks once, not once per record.
  static constexpr size_t kAhead = 256;
  static constexpr size_t kAheadBytes = 64 * 1024;
  std::vector<uint8_t> ahead_bytes_;
  std::vector<TVelRecordID> ahead_ids_;
  size_t ahead_next_ = 0;
  TVelRecordID walk_at_;  // where the last walk stopped (its last record)
  bool walk_started_ = false;
  bool walk_ended_ = false;
  std::vector<std::unique_ptr<TVelExprNode>> copies_;
  bool condition_built_ = false;
  int32_t key_column_ = -1;
  std::vector<TVelVariant> keys_;
  size_t key_index_ = 0;
  TVelExprNodeConst* key_constant_ = nullptr;  // in condition_
  // A read by keys through key_index_id_: each key is sought once in the index and its
  // run's records are read by their IDs; rest_ holds the conditions but the key's.
  int32_t key_index_id_ = -1;
  bool keyed_ = false;  // the walk reads the keys' runs (First)
  std::vector<uint8_t> key_buffer_;
  std::vector<TVelRecordID> run_ids_;
  size_t run_next_ = 0;
  TVelQueryCharge run_charge_;  // what run_ids_ holds
  std::unique_ptr<TVelExpression> rest_;
  std::unique_ptr<TVelCompiledCondition> rest_compiled_;
  std::vector<TVelAOColumnInfo> columns_;
  bool eof_ = true;
  bool streaming_ = false;  // the walk reads the table itself (Search)
  std::vector<int32_t> read_columns_;
  bool columns_known_ = false;  // ReadColumns named them
  TVelCoveredRows covered_;
  // What covered_ holds while it hands its rows over, against the query memory limit.
  TVelQueryCharge covered_charge_;
  bool covering_ = false;  // the walk hands over covered_'s rows (Search)
  size_t covered_row_ = 0;
};

// Opens tables of one engine database object by name.
class TVelAOEngineTableOpener : public TVelAOTableOpener {
 public:
  TVelAOEngineTableOpener(TVelDatabaseData& database, int32_t session_id)
      : database_(database), session_id_(session_id) {}
  // 10303 when the database has no such table.
  std::unique_ptr<TVelAOSource> OpenTable(const TVelAOTableSpec& spec) override;

 private:
  TVelDatabaseData& database_;
  int32_t session_id_;
};

}  // namespace vel
