#pragma once
// What the data-changing and definition statements need of the table and database
// components. The statements sit below the components, so the query component implements
// these interfaces and hands them out through TVelSQLQueryContext::GetTableActions.
//
// Column definitions and index clauses are kept as written in the statement; the
// implementation copies only the attributes a definition says were given.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/data_types.h"
#include "engine/core/base/vel_variant.h"
#include "engine/sql/algebra/algebra.h"

namespace vel {

class TVelExpression;
class TVelExprOperator;

// One column of CREATE TABLE or ALTER TABLE ADD/MODIFY. Every attribute but the name has a
// "given" flag; only given attributes reach the table definition.
struct TSQLFieldDef {
  std::string Name;
  bool IfNotExists = false;
  bool TypeGiven = false;
  TVelSQLType SQLType = sqlNone;
  bool SizeGiven = false;
  int32_t Size = 0;
  bool RequiredGiven = false;
  bool Required = false;
  bool IncrementGiven = false;
  int64_t Increment = 0;
  bool InitialValueGiven = false;
  int64_t InitialValue = 0;
  bool AutoincMinGiven = false;
  int64_t AutoincMin = 0;
  bool AutoincMaxGiven = false;
  int64_t AutoincMax = 0;
  bool CycledGiven = false;
  bool Cycled = false;
  bool BlobBlockSizeGiven = false;
  int32_t BlobBlockSize = 0;
  bool CompressionAlgorithmGiven = false;
  uint8_t CompressionAlgorithm = 0;
  bool CompressionModeGiven = false;
  uint8_t CompressionMode = 0;
  bool DefaultGiven = false;
  TVelVariant Default;
  bool MinGiven = false;
  TVelVariant Min;
  bool MaxGiven = false;
  TVelVariant Max;
};

struct TVelIndexField {
  std::string Name;
  bool Descending = false;
  bool CaseInsensitive = false;
};

// An index clause of CREATE TABLE or ALTER TABLE.
struct TVelSQLIndexClause {
  std::string Name;  // empty when not named
  bool Unique = false;
  bool Primary = false;
  std::vector<TVelIndexField> Columns;
};

// ALTER TABLE's change of a table's structure.
struct TVelSQLAlteration {
  enum Action : uint8_t { kAdd = 0, kDrop = 1, kModify = 2, kRenameColumn = 3, kRenameTable = 4 };
  uint8_t Kind = kAdd;
  const std::vector<TSQLFieldDef>* Columns = nullptr;  // ADD, MODIFY
  const std::vector<TVelSQLIndexClause>* Indexes = nullptr;
  std::vector<std::string> DropColumns;
  std::string OldName;
  std::string NewName;
};

// A table opened for one statement's changes. Field numbers count the table's columns
// from 0. Values are the engine's (CP874 text).
class TVelSQLTableWriter {
 public:
  virtual ~TVelSQLTableWriter() = default;

  virtual int32_t FieldCount() = 0;
  virtual std::string FieldName(int32_t field) = 0;
  virtual TVelSQLType FieldType(int32_t field) = 0;
  // The column of that name; raises the table component's field-not-found error.
  virtual int32_t FieldByName(const std::string& name) = 0;
  // The current record as expressions (and subqueries inside them) read it.
  virtual TVelExprOperator& ExprOperator() = 0;

  // Limits the walk to the records the condition holds for. A second condition is
  // combined with the first (both must hold); the expression stays the caller's.
  virtual void AddCondition(TVelExpression* condition) = 0;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() = 0;
  virtual std::vector<uint8_t> Bookmark() = 0;
  // Moves to a row found by the walk; the conditions no longer apply afterwards.
  virtual void GotoBookmark(const std::vector<uint8_t>& bookmark) = 0;

  // Changes every row the condition holds for in one pass of the writer's own cursor,
  // without the row-by-row Edit/Post: the rows are found first (one walk of the table),
  // then each is read once more and either updated (each of fields gets the value compute
  // puts at its place in values, computed from the row as it was, which ExprOperator
  // reads meanwhile) or, when fields is nil, deleted. Answers the rows changed, or -1 when
  // the writer cannot change these rows so (the caller then walks and changes them one by
  // one); it then has changed nothing.
  virtual int64_t ChangeMatching(const std::vector<int32_t>* /*fields*/,
                                 const std::function<void(std::vector<TVelVariant>&)>& /*compute*/) {
    return -1;
  }

  // Inserts one row at once: each of fields gets the value at its place in values (a field
  // named twice takes the later one), the others their defaults, with the checks and
  // locks of Append/Post but without a round through the table's record buffers. False
  // when the writer cannot insert this row so (the caller then uses Append/SetValue/Post);
  // it then has inserted nothing.
  virtual bool InsertRow(const std::vector<int32_t>& /*fields*/,
                         const std::vector<TVelVariant>& /*values*/) {
    return false;
  }

  // Inside the writer's batch (BeginBatch), the rows inserted until FinishBulkInsert may
  // have their index entries written at its end, an index empty at the start then built in
  // key order; the rows, their order, the constraint checks and the errors stay those of
  // inserting row by row. A rollback of the batch forgets what was collected.
  virtual void BeginBulkInsert() {}
  virtual void FinishBulkInsert() {}

  virtual void Append() = 0;
  virtual void Edit() = 0;
  // Writes a value into a field of the record being inserted or edited; null clears it.
  virtual void SetValue(int32_t field, const TVelVariant& value) = 0;
  virtual void Post() = 0;
  virtual void Cancel() = 0;
  virtual void Delete() = 0;

  virtual bool InTransaction() = 0;
  // The table's write lock (type 4); false when the attempts ran out.
  virtual bool LockWrite(int32_t attempts, int32_t sleep_ms) = 0;
  virtual void UnlockWrite() = 0;
  // The critical section of the table's database object.
  virtual void LockCritical() = 0;
  virtual void UnlockCritical() = 0;
  virtual void BeginBatch() = 0;
  virtual void CommitBatch() = 0;
  virtual void RollbackBatch() = 0;
};

class TVelSQLTableActions {
 public:
  virtual ~TVelSQLTableActions() = default;

  virtual std::unique_ptr<TVelSQLTableWriter> OpenWriter(const TVelAOTableSpec& spec) = 0;

  virtual bool TableExists(const TVelAOTableSpec& spec) = 0;
  virtual void CreateTable(const TVelAOTableSpec& spec, const std::vector<TSQLFieldDef>& columns,
                           const std::vector<TVelSQLIndexClause>& indexes) = 0;
  virtual void DropTable(const TVelAOTableSpec& spec) = 0;
  virtual void EmptyTable(const TVelAOTableSpec& spec) = 0;
  virtual void AlterTable(const TVelAOTableSpec& spec, const TVelSQLAlteration& alteration) = 0;
  virtual void AddIndex(const TVelAOTableSpec& spec, const std::string& name,
                        const std::string& fields, const std::string& case_ins_fields,
                        const std::string& desc_fields, uint8_t options) = 0;
  virtual void DeleteIndex(const TVelAOTableSpec& spec, const std::string& name) = 0;

  virtual void StartTransaction() = 0;
  virtual void Commit(bool flush) = 0;
  virtual void Rollback() = 0;
};

}  // namespace vel
