#pragma once
// TDataSet: the dataset contract every data-aware window relies on - open, navigate,
// insert/edit/post/delete, fields by name, bookmarks, filters, locate - carried out through
// a small set of virtual record-buffer operations that an implementation supplies (the
// engine's TVelDataSet). Also the data links and data sources that tie controls and detail
// datasets to a dataset, and the master link of a detail.
//
// The record ring holds one record: the active buffer, plus a scratch buffer to read the
// next or prior record into before it becomes active, so Next at the last record leaves the
// record shown and sets Eof. Grids keep their own row cache (toolkit/forms) and move by
// record number. Calculated field values are kept beside each buffer, not inside it.
//
// Invariants: buffers exist exactly while the dataset is open; in dsEdit and dsInsert the
// active buffer holds the record being changed; Bof/Eof are both true on an empty dataset.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dataset/fields.h"
#include "platform/dataset/value.h"

namespace platform::dataset {

class TDataLink;
class TDataSource;

using TBookmark = std::vector<uint8_t>;

enum class TDataEvent : uint8_t {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
};

// A dataset error handler's answer: let the error go on (the default), stop silently
// (EAbort, the dataset as before the call) or run the operation again.
enum class TDataAction : uint8_t { daFail, daAbort, daRetry };

class TDataSet {
 public:
  using NotifyEvent = std::function<void(TDataSet&)>;
  // Told of the error an Edit, Post or Delete met; answers through action.
  using DataSetErrorEvent =
      std::function<void(TDataSet&, const std::exception& error, TDataAction& action)>;

  TDataSet();
  // An implementation must Close() in its own destructor: the buffers are freed through
  // its overrides, which no longer exist here.
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  // ---- Opening and state.
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  bool Active() const { return state_ != TDataSetState::dsInactive; }
  virtual void SetActive(bool value);
  TDataSetState State() const { return state_; }

  // ---- Navigation.
  void First();
  void Last();
  void Next();
  void Prior();
  int32_t MoveBy(int32_t distance);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return Active() && bof_ && eof_ && state_ != TDataSetState::dsInsert; }
  virtual int64_t RecordCount();
  virtual int64_t RecNo();
  virtual void SetRecNo(int64_t value);
  // Re-reads the active record from storage.
  virtual void Refresh();

  // ---- Changing records.
  void Insert();
  void Append();
  void Edit();
  virtual void Post();
  void Cancel();
  void Delete();
  // Insert or append a record with these values (a null Value leaves a field untouched)
  // and add it (InternalAddRecord) once its required fields have values, as Post checks;
  // on a failure the insert is cancelled and the error goes on. No Post runs, so
  // OnPostError is not asked: the values are the caller's, given in the call, and a refusal
  // goes back to it.
  void InsertRecord(const std::vector<Value>& values);
  void AppendRecord(const std::vector<Value>& values);
  void CheckBrowseMode();
  bool Modified() const { return modified_; }
  virtual bool CanModify() const { return !read_only_; }

  // ---- Fields.
  int32_t FieldCount() const { return static_cast<int32_t>(fields_.size()); }
  TField& Fields(int32_t i) const { return *fields_.at(static_cast<size_t>(i)); }
  TField* FindField(std::string_view name) const;
  // "Field 'X' not found" when absent.
  TField& FieldByName(std::string_view name) const;
  TFieldDefs& FieldDefs() { return field_defs_; }
  // A calculated field, computed by OnCalcFields; add before opening.
  TField& AddCalculatedField(const std::string& name, TFieldType type, int32_t size = 0);
  // Reads and writes through the active record (or the key/filter buffer by state).
  Value GetFieldValue(const TField& field);
  void SetFieldValue(TField& field, const Value& value);
  virtual std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) = 0;

  // ---- Bookmarks.
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& bookmark);
  virtual bool BookmarkValid(const TBookmark& bookmark);
  // -1, 0, 1; an empty bookmark sorts first.
  virtual int32_t CompareBookmarks(const TBookmark& a, const TBookmark& b);

  // ---- Search and filters.
  virtual bool Locate(const std::string& key_fields, const std::vector<Value>& key_values,
                      TLocateOptions options) = 0;
  // Values of the result fields (one per name) of the first match, all null when none.
  virtual std::vector<Value> Lookup(const std::string& key_fields,
                                    const std::vector<Value>& key_values,
                                    const std::string& result_fields) = 0;
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  const std::string& Filter() const { return filter_text_; }
  virtual void SetFilterText(const std::string& text);
  bool Filtered() const { return filtered_; }
  virtual void SetFiltered(bool value);
  TFilterOptions FilterOptions() const { return filter_options_; }
  virtual void SetFilterOptions(TFilterOptions options);
  using FilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;
  const FilterRecordEvent& OnFilterRecord() const { return on_filter_record_; }
  virtual void SetOnFilterRecord(FilterRecordEvent handler);

  // ---- Controls.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disable_count_ > 0; }

  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value) { read_only_ = value; }
  bool AutoCalcFields = true;
  std::string Name;

  NotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert,
      BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete,
      AfterDelete, BeforeScroll, AfterScroll, BeforeRefresh, AfterRefresh, OnCalcFields,
      OnNewRecord;
  // Asked when Edit, Post or Delete meets an error (an engine refusal, a lock, a required
  // field left empty); unset, the error goes on. A handler answering daRetry runs the step
  // again, and again for as long as it answers so: it must remove the cause (fill the
  // field, wait out the lock) or, after some tries, give up with daFail or daAbort, or the
  // call never returns.
  DataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

  // The data sources that show this dataset (maintained by TDataSource).
  void AttachDataSource(TDataSource* source);
  void DetachDataSource(TDataSource* source);
  // Whether this dataset, through its master link, follows the given source.
  virtual bool IsLinkedTo(const TDataSource* source) const;

 protected:
  // ---- What an implementation supplies.
  virtual uint8_t* AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(uint8_t*& buffer) = 0;
  virtual TGetResult GetRecord(uint8_t* buffer, TGetMode mode) = 0;
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalInitRecord(uint8_t* buffer) = 0;
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalCancel() {}
  virtual void InternalPost() = 0;
  // Writes the record of an insert-record or append-record (buffer: the active one), its
  // required fields already checked; the default posts it as an insert.
  virtual void InternalAddRecord(uint8_t* buffer, bool append);
  virtual void InternalDelete() = 0;
  virtual void InternalRefresh() {}
  virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
  virtual void InternalSetToRecord(uint8_t* buffer) = 0;
  virtual TBookmark GetBookmarkData(const uint8_t* buffer) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) = 0;
  virtual void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) = 0;
  // Reads a data field of the buffer; false when null.
  virtual bool GetFieldData(const TField& field, const uint8_t* buffer, Value& value) = 0;
  virtual void SetFieldData(TField& field, uint8_t* buffer, const Value& value) = 0;
  virtual bool FindRecord(bool restart, bool go_forward) = 0;
  // A new record was initialised (fills master values; then OnNewRecord).
  virtual void DoOnNewRecord() {
    if (OnNewRecord) OnNewRecord(*this);
  }
  // Runs before the state moves out of edit/insert by Cancel or Close.
  virtual void DoBeforeCancelOnClose() {}
  // Opening and closing frame: the default ones call InternalOpen / InternalClose.
  virtual void OpenCursor();
  virtual void CloseCursor();
  // The buffer field reads and writes go to in the current state (active, key, filter).
  virtual uint8_t* ActiveBuffer();
  // Builds the field objects from FieldDefs (calculated fields kept).
  void CreateFields();
  void DestroyDataFields();
  void SetState(TDataSetState value);
  void DataEvent(TDataEvent event, TField* field = nullptr);
  // Re-reads the active record from the cursor's position (after post, delete, cancel).
  void Resync();
  void UpdateCursorPos();
  void GetCalcFields(uint8_t* buffer);
  void CheckActive() const;
  void CheckInactive() const;
  void CheckCanModify() const;
  // "Field 'X' must have a value" for a required data field left null.
  void CheckRequiredFields();
  // Runs operation; when it raises, on_error chooses: the error goes on, a silent stop
  // (EAbort), or the operation again.
  void CheckOperation(const std::function<void()>& operation, const DataSetErrorEvent& on_error);
  // Places a temporary buffer as the one field reads go to (filter state, lookups).
  void SetTempState(TDataSetState state, uint8_t* buffer, TDataSetState& old_state,
                    uint8_t*& old_buffer);
  void RestoreState(TDataSetState old_state, uint8_t* old_buffer);
  void ClearBuffers();
  // Calculated values of the buffer that reads go to.
  std::vector<Value>& CalcValues(const uint8_t* buffer);
  uint8_t* ActiveRecordBuffer() const { return active_; }
  void SetModified(bool value) { modified_ = value; }
  void SetBofEof(bool bof, bool eof) {
    bof_ = bof;
    eof_ = eof;
  }

  TFieldDefs field_defs_;
  std::string filter_text_;
  bool filtered_ = false;
  TFilterOptions filter_options_;
  FilterRecordEvent on_filter_record_;
  uint8_t* temp_state_buffer_ = nullptr;  // the buffer of the filter or calc state
  uint8_t* key_buffer_ = nullptr;         // the buffer of the set-key state

 private:
  void AllocateBuffers();
  void FreeBuffers();
  void BeginInsertAppend(bool append);
  void AddRecord(const std::vector<Value>& values, bool append);

  TDataSetState state_ = TDataSetState::dsInactive;
  std::vector<std::unique_ptr<TField>> fields_;
  // The fields by name, case ignored, the first of a name winning: a calculated field's
  // handler looks several fields up for every row, and comparing each name in turn cost
  // more than reading the row. Built at the first lookup after the fields change.
  struct NameHash {
    size_t operator()(std::string_view name) const;
  };
  struct NameEqual {
    bool operator()(std::string_view a, std::string_view b) const {
      return a == b || SameName(a, b);  // mostly written as the field's own name
    }
  };
  mutable std::unordered_map<std::string_view, TField*, NameHash, NameEqual> by_name_;
  mutable bool by_name_built_ = false;
  uint8_t* active_ = nullptr;
  uint8_t* scratch_ = nullptr;
  // The record shown before an insert or append began; shown again on Cancel.
  uint8_t* before_insert_ = nullptr;
  bool before_insert_empty_ = false;
  std::vector<Value> active_calc_, scratch_calc_, temp_calc_;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  bool read_only_ = false;
  int32_t disable_count_ = 0;
  bool pending_change_ = false;
  std::vector<TDataSource*> sources_;
};

// Tells a control or a detail dataset about its data source's dataset.
class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  void SetDataSource(TDataSource* source);
  TDataSource* DataSource() const { return source_; }
  TDataSet* DataSet() const;
  bool Active() const;

  // Called with the event by the data source.
  void Notify(TDataEvent event, TField* field);
  virtual void ActiveChanged() {}
  virtual void DataSetChanged() {}
  virtual void DataSetScrolled() {}
  virtual void RecordChanged(TField*) {}
  virtual void EditingChanged() {}
  virtual void UpdateData() {}
  virtual void CheckBrowseMode() {}

 private:
  TDataSource* source_ = nullptr;
};

class TDataSource {
 public:
  TDataSource() = default;
  ~TDataSource();
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;

  void SetDataSet(TDataSet* dataset);
  TDataSet* DataSet() const { return dataset_; }
  bool Enabled = true;
  std::function<void(TDataSource&, TField*)> OnDataChange;
  std::function<void(TDataSource&)> OnStateChange;

  void Notify(TDataEvent event, TField* field);
  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);

 private:
  TDataSet* dataset_ = nullptr;
  std::vector<TDataLink*> links_;
};

// The link of a detail dataset to its master: the master's fields named by FieldNames;
// OnMasterChange runs when the master moves or opens, OnMasterDisable when it closes.
class TMasterDataLink : public TDataLink {
 public:
  std::string FieldNames;
  // The master's fields named by FieldNames ("Field 'X' not found" when one is missing).
  std::vector<TField*> Fields() const;
  std::function<void()> OnMasterChange;
  std::function<void()> OnMasterDisable;

  void ActiveChanged() override;
  void DataSetChanged() override { Changed(); }
  void DataSetScrolled() override { Changed(); }
  void RecordChanged(TField* field) override;

 private:
  void Changed();
};

}  // namespace platform::dataset
