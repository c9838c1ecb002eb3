#pragma once
// TVelTable: the dataset over one stored table. It opens a cursor on TableName, orders it
// by an index (IndexName or IndexFieldNames), limits it to a key range, follows a master
// dataset, and carries the table maintenance: create, delete, empty and rename the table,
// rename a field, add and delete indexes, temporary indexes, the last autoinc value.
//
// Ranges and master/detail work on key buffers: a record area whose leading index fields
// hold the key, then a modified byte, an exclusive byte and an int32 field count (0 = all
// index fields). SetRangeStart / SetRangeEnd put the table in the set-key state, where
// field writes go to the key buffer; ApplyRange hands the two buffers to the cursor.
//
// Names are taken and answered as the program speaks, UTF-8: the table's, its fields' and
// indexes' (definitions, IndexName, IndexFieldNames, MasterFields, key and temporary index
// field lists, AddIndex, DeleteIndex, RenameField). They become the engine's CP874 where they
// meet it (adv_defs.h, SwitchToIndex, the maintenance calls); one CP874 cannot hold raises
// 20300 there, before anything is made.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/adv_defs.h"
#include "engine/components/dataset.h"
#include "engine/components/progress.h"
#include "engine/core/base/error_codes.h"

namespace vel {

// The options of an SQL export of a table, published for callers with their defaults and
// assignable from another; no operation of the component reads them (it has no export).
struct TVelExportToSqlOptions {
  bool Structure = true;
  bool AddDropTable = true;
  bool BlobSettings = false;
  bool Data = false;
  bool FieldNamesInInserts = false;
  bool QuotedNames = false;
  void Assign(const TVelExportToSqlOptions& source) { *this = source; }
};

class TVelTable : public TVelDataSet {
 public:
  TVelTable();
  ~TVelTable() override;

  // The stored table's name as the program speaks it, UTF-8 (the engine's CP874 name is
  // made from it for every cursor: a name CP874 cannot hold raises 20300 there).
  const std::string& TableName() const { return table_name_; }
  // Needs the table closed.
  void SetTableName(const std::string& name);
  const std::string& IndexName() const;
  void SetIndexName(const std::string& name);
  const std::string& IndexFieldNames() const;
  void SetIndexFieldNames(const std::string& names);
  platform::dataset::TIndexDefs& IndexDefs() { return index_defs_; }
  bool Exclusive = false;
  // A result table of the SQL processor in "TEMP" (no key constraints for its indexes).
  void SetTemporary(bool value);
  bool Temporary() const { return temporary_; }
  bool DisableTempFilesOfTemporary = false;
  // False for an unknown database or any error.
  bool Exists();

  // ---- Master/detail.
  void SetMasterSource(platform::dataset::TDataSource* source);
  platform::dataset::TDataSource* MasterSource() const { return master_link_.DataSource(); }
  void SetMasterFields(const std::string& fields) { master_link_.FieldNames = fields; }
  const std::string& MasterFields() const { return master_link_.FieldNames; }
  bool IsLinkedTo(const platform::dataset::TDataSource* source) const override;

  // ---- Ranges.
  void SetRangeStart();
  void SetRangeEnd();
  void ApplyRange();
  void CancelRange();
  // SetRangeStart, the values into the leading index fields, SetRangeEnd, likewise,
  // ApplyRange. A failure on the way (a value the field cannot take) leaves the table out of
  // the key state with the range it had.
  void SetRange(const std::vector<Value>& start_values, const std::vector<Value>& end_values);
  void Post() override;
  // The field of index column i ("Field index out of range", "Cannot access index field").
  TField& GetIndexField(int32_t i);
  int32_t IndexFieldCount() const { return static_cast<int32_t>(index_fields_.size()); }

  // ---- Provider interface (beside the dataset's).
  // TableName (UTF-8, as a statement the provider builds takes it); "" for a name a
  // provider could not quote (PSQuotableName).
  std::string PSGetTableName() override {
    return PSQuotableName(table_name_) ? table_name_ : std::string();
  }
  // The fields of the first unique (or primary) index the dataset shows all fields of;
  // without one, every data field. In UTF-8, as the statements built from them take them.
  std::string PSGetKeyFields() override;
  // A copy of the current index, else of the first primary, else of the first unique index,
  // whose fields the dataset shows; nullptr when none.
  std::unique_ptr<platform::dataset::TIndexDef> PSGetDefaultOrder() override;
  std::unique_ptr<platform::dataset::TIndexDefs> PSGetIndexDefs(uint8_t types) override;
  // Limits the open table to the rows whose leading index fields equal the parameters (a
  // named one gives the index field of its name, an unnamed one the index field of its
  // place); they must give the first index fields without a gap, or nothing changes. An empty
  // list lifts the range. Then PSReset.
  void PSSetParams(const platform::dataset::TParams& params) override;
  // A non-empty text becomes TableName (the table must be closed).
  void PSSetCommandText(const std::string& text) override;
  // Reads the rows afresh keeping the range in force.
  void PSReset() override;

  // ---- Maintenance.
  void CreateTable();
  void DeleteTable();
  void EmptyTable();
  void RenameTable(const std::string& new_name);
  void RenameField(const std::string& old_name, const std::string& new_name);
  void AddIndex(const std::string& name, const std::string& fields,
                const std::string& case_ins_fields = std::string(),
                const std::string& desc_fields = std::string(), uint8_t options = 0);
  void DeleteIndex(const std::string& name);
  std::string CreateTemporaryIndex(const std::vector<std::string>& field_names,
                                   const std::vector<std::string>& directions,
                                   const std::vector<std::string>& cases);
  void SetTemporaryIndex(const std::vector<std::string>& field_names,
                         const std::vector<std::string>& directions,
                         const std::vector<std::string>& cases);
  int64_t GetLastAutoincValue(const std::string& field_name);
  int64_t GetLastAutoincValue(int32_t field_position);
  // Reads the field and index definitions without opening.
  void InitFieldDefs();
  void UpdateIndexDefs();

  // The advanced definitions of the table (filled from the table or set before a create).
  TVelAdvFieldDefs AdvFieldDefs;
  TVelAdvIndexDefs AdvIndexDefs;
  // The structure a restructure makes and a copy creates; opening sets it to the current one.
  TVelAdvFieldDefs RestructureFieldDefs;
  TVelAdvIndexDefs RestructureIndexDefs;

  // ---- Copy, import and restructure (table_copy.cpp). Each moves the records with
  // CopyRecords; without events of their own they show the wait window.
  // dest_file: empty = this table's database, "MEMORY" = the in-memory database, else a
  // database file opened with password.
  bool CopyTable(const std::string& new_name, std::string& log, int32_t max_percent,
                 int32_t min_percent, bool copy_indexes, bool overwrite, bool ignore_errors,
                 const std::string& password, const std::string& dest_file, bool& cont);
  // True when nothing was added to the log; source_index_defs may be nullptr.
  bool ImportTable(platform::dataset::TDataSet& source, std::string& log,
                   const platform::dataset::TIndexDefs* source_index_defs);
  // Gives the closed table the structure of the restructure definitions, keeping its rows.
  bool RestructureTable(std::string& log);
  NotifyEvent BeforeCopy, AfterCopy, BeforeImport, AfterImport, BeforeRestructure, AfterRestructure;
  TVelProgressEvent OnCopyProgress, OnImportProgress, OnRestructureProgress;

  // Published for callers, unassigned; no operation of the component fires them (it has
  // no SQL export and no batch move).
  NotifyEvent BeforeExport, AfterExport, BeforeBatchMove, AfterBatchMove;
  TVelProgressEvent OnExportProgress, OnBatchMoveProgress;
  // The table's own options (see TVelExportToSqlOptions); Assign copies another's in.
  TVelExportToSqlOptions ExportToSqlOptions;

 protected:
  std::unique_ptr<TVelLocalCursor> CreateHandle() override;
  void PrepareCursor() override;
  void InternalClose() override;
  // A new detail record takes the master's values in its index fields.
  void DoOnNewRecord() override;

 private:
  // The engine's name (CP874) of a table name the program gave (UTF-8).
  static std::string EngineTableName(const std::string& name);
  std::unique_ptr<TVelLocalCursor> CreateCursor();
  // A cursor on the database session for maintenance (exclusive, not read-only).
  std::unique_ptr<TVelLocalCursor> MaintenanceCursor();
  void CheckNotInTransaction(const char* operation, TVelErrorCode code);
  void CheckTableName() const;
  std::string CurrentIndexNameFor() const;
  // Every way of taking another index: edits posted, the index `name` made current under
  // the row the dataset shows, which it then shows again (or its neighbour in the new order,
  // should another workstation have deleted it); distinct_key_fields above 0 keeps the walk
  // to the first row of each key from there on.
  void TakeIndex(const std::string& name, bool by_fields, int32_t distinct_key_fields);
  void SwitchToIndex(const std::string& name);
  void ReadIndexFields();
  void AllocKeyBuffers();
  void FreeKeyBuffers();
  void SetKeyBuffer(int32_t which, bool clear);
  // Leaves the set-key state without keeping what was written to the key (the save buffer
  // goes back).
  void CancelKeyEdit();
  // The index field values of the range in force, start and end (empty: that end is open).
  void ReadRangeInForce(std::vector<Value>& start, std::vector<Value>& end);
  bool SetCursorRange();
  void SetLinkRanges();
  void CheckMasterRange();
  void MasterChanged();
  void MasterDisabled();
  void PrepareCreateDefinitions(TVelFieldDefs& fields, TVelIndexDefs& indexes,
                                TVelConstraintDefs& constraints);

  std::string table_name_;
  std::string index_text_;
  bool index_by_fields_ = false;
  bool temporary_ = false;
  platform::dataset::TIndexDefs index_defs_;
  platform::dataset::TMasterDataLink master_link_;
  // Key buffers: 0 lookup, 1 range start, 2 range end, 3 start in force, 4 end in force,
  // 5 save.
  uint8_t* keys_[6] = {};
  platform::dataset::TDataSetState key_return_state_ = platform::dataset::TDataSetState::dsBrowse;
};

}  // namespace vel
