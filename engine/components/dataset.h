#pragma once
// TVelDataSet: the engine's implementation of the dataset contract, common base of the
// table component (TVelTable) and the query component. It owns no storage: every record
// operation is one operation of its cursor (TVelLocalCursor) on a record buffer the cursor
// laid out. While it needs the database it is attached to a TVelDatabase found through its
// session; the attachment is counted by the database flags (SetDBFlag).
//
// Text: the program speaks UTF-8, the engine stores CP874. This class is the one place
// where they meet: field values, filter texts and locate keys are converted here, and a
// character CP874 cannot hold is refused with an error naming the field - never replaced.
//
// Record buffer (the cursor's): record area to BookmarkOffset, 6-byte record ID, bookmark
// flag byte. Bookmarks are 7 bytes: the record ID and one unused byte.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/local_cursor.h"
#include "engine/core/base/vel_variant.h"
#include "engine/core/table/record_buffer.h"
#include "platform/dataset/dataset.h"

namespace vel {

class TVelComponentOwner;
class TVelDatabase;
class TVelExpression;
class TVelExprOperator;
class TVelExprCursor;
class TVelLocalBLOBStream;

class TVelDataSet : public platform::dataset::TDataSet {
 public:
  using Value = platform::dataset::Value;
  using TField = platform::dataset::TField;

  TVelDataSet();
  ~TVelDataSet() override;

  // "MEMORY" (any letter case) also sets InMemory.
  void SetDatabaseName(const std::string& name);
  const std::string& DatabaseName() const { return database_name_; }
  std::string SessionName;
  // The window (form) the dataset belongs to: a database component of the same owner is
  // found before others of the same DatabaseName. Borrowed, only compared.
  const void* Owner = nullptr;
  // The window or module holding the dataset (TVelComponentOwner::InsertComponent, which
  // sets Owner to it); the dataset leaves it when freed.
  TVelComponentOwner* ComponentOwner() const { return component_owner_; }
  bool InMemory = false;
  static std::string CurrentVersion() { return "4.81 "; }

  TVelDatabase* Database() const { return database_; }
  TVelLocalCursor* Cursor() const { return cursor_; }

  // Closes (a query also unprepares).
  virtual void Disconnect() { Close(); }
  virtual bool IsQuery() const { return false; }
  // Sets or clears one database flag (0 cursor open, 1 prepared, 2 statement running, 3
  // table maintenance, 4 field list read, 5 index operation, 10 provider transaction);
  // attaches to the database on the first flag and lets it go with the last. Attaching
  // first moves a database component of its window that waits for the session SessionName
  // names (its own SessionName, given before the session was made) into that session.
  virtual void SetDBFlag(int32_t flag, bool value);
  uint16_t DBFlags() const { return db_flags_; }

  // ---- Value access for the SQL processor (engine values, CP874 text).
  using TDataSet::GetFieldValue;
  using TDataSet::SetFieldValue;
  void GetFieldValue(TVelVariant& value, int32_t n, bool by_table_field);
  void SetFieldValue(const TVelVariant& value, int32_t n, bool by_table_field);
  void SetSQLCondition(TVelExpression* condition, TVelExprOperator* op,
                       TVelExprCursor* outer_cursor);
  void SetProjection(const std::vector<std::string>& field_names,
                     const std::vector<std::string>& output_names);
  // A cursor to open on instead of making one (a query's result cursor); not owned.
  void SetHandedOverCursor(TVelLocalCursor* cursor) { handed_over_ = cursor; }

  // ---- Contract operations.
  std::unique_ptr<platform::dataset::TStream> CreateBlobStream(
      TField& field, platform::dataset::TBlobStreamMode mode) override;
  bool Locate(const std::string& key_fields, const std::vector<Value>& key_values,
              platform::dataset::TLocateOptions options) override;
  std::vector<Value> Lookup(const std::string& key_fields, const std::vector<Value>& key_values,
                            const std::string& result_fields) override;
  int64_t RecordCount() override;
  int64_t RecNo() override;
  void SetRecNo(int64_t value) override;
  bool BookmarkValid(const platform::dataset::TBookmark& bookmark) override;
  int32_t CompareBookmarks(const platform::dataset::TBookmark& a,
                           const platform::dataset::TBookmark& b) override;
  void SetFilterText(const std::string& text) override;
  void SetFiltered(bool value) override;
  void SetFilterOptions(platform::dataset::TFilterOptions options) override;
  void SetOnFilterRecord(FilterRecordEvent handler) override;
  bool CanModify() const override;

  // The engine BLOB stream of the active record's field (TVelBLOBStream asks for it).
  TVelLocalBLOBStream* OpenBlob(TField& field, platform::dataset::TBlobStreamMode mode);
  void CloseBlob(TField& field);
  // A field change notification (the BLOB stream sends it after a write).
  void NotifyFieldChange(TField& field);

  // ---- Provider interface: what a provider (a component that hands a dataset's rows on and
  // applies changes made to them back) asks of the dataset. The program itself uses none of
  // it. Writes of a provider run in a transaction of the dataset's own database component.
  using UpdateRecordEvent =
      std::function<void(platform::dataset::TDataSet& delta, platform::dataset::TUpdateKind kind,
                         platform::dataset::TUpdateAction& action)>;
  // Applies one changed record of the delta; sets action to uaApplied when it did.
  UpdateRecordEvent OnUpdateRecord;
  // Starts a transaction of the database, attached for it (flag 10) until it ends;
  // "Database already in transaction" leaves a transaction already begun as it was.
  void PSStartTransaction();
  // Commits with a flush of the file, or rolls back; a commit that fails rolls back before
  // its error goes on, so no half-made transaction keeps its locks. Lets the database go
  // (flag 10) in every case; 20229 when the dataset has no database to end one in.
  void PSEndTransaction(bool commit);
  // Whether the database the dataset is attached to is in a transaction; false when detached.
  bool PSInTransaction() const;
  // Runs the statement, its parameters given as values (never spliced into the text),
  // through a query on this dataset's own database component, inside any transaction begun
  // there; answers the rows it affected. Defined with the query component
  // (engine/components/query/query_provider.cpp): a caller links that library, as one that
  // runs SQL must.
  int64_t PSExecuteStatement(const std::string& sql, const platform::dataset::TParams& params);
  // OnUpdateRecord's answer for the change: true when applied; false without a handler.
  bool PSUpdateRecord(platform::dataset::TUpdateKind kind, platform::dataset::TDataSet& delta);
  // Reads the rows afresh: an open dataset is closed and opened again.
  virtual void PSReset();
  // The character that quotes a name in the statements a provider builds.
  static std::string PSGetQuoteChar() { return "`"; }
  // Whether a provider can write the name between two quote characters: one holding the
  // quote itself would end the name early, and what follows would be read as SQL (a table
  // name can come from a command text a client sent).
  static bool PSQuotableName(const std::string& name) {
    return name.find(PSGetQuoteChar()) == std::string::npos;
  }
  static bool PSIsSQLBased() { return true; }
  static bool PSIsSQLSupported() { return true; }
  // Attributes a provider passes on with the data: the dataset contract has none to add, so
  // the list is left as given.
  void PSGetAttributes(std::vector<std::pair<std::string, Value>>& list) const;
  // The error a failed update is reported with: the contract has no error of its own for
  // updates, so the error itself.
  static std::exception_ptr PSGetUpdateException(std::exception_ptr error,
                                                 std::exception_ptr previous);
  // The stored table a provider writes changes to; the contract gives none ("").
  virtual std::string PSGetTableName();
  // The fields ("A;B") that find a changed record; the contract marks none ("").
  virtual std::string PSGetKeyFields();
  // The order of the rows; the contract gives none (nullptr).
  virtual std::unique_ptr<platform::dataset::TIndexDef> PSGetDefaultOrder();
  // The indexes with any of the option bits (all of them for 0); the contract has no index
  // list, so none.
  virtual std::unique_ptr<platform::dataset::TIndexDefs> PSGetIndexDefs(uint8_t types);
  // The table and the query take parameters and a command text; the contract takes neither,
  // and refuses a non-empty one rather than dropping it.
  virtual void PSSetParams(const platform::dataset::TParams& params);
  virtual void PSSetCommandText(const std::string& text);

 protected:
  // The cursor to open: the table opens its table; the base has none.
  virtual std::unique_ptr<TVelLocalCursor> CreateHandle() { return nullptr; }
  // Drops the cursor (freed unless handed over).
  virtual void DestroyHandle();
  // End of opening (the table applies its master range).
  virtual void PrepareCursor() {}
  // Field definitions from the cursor's visible fields and constraints.
  virtual void InternalInitFieldDefs();

  void OpenCursor() override;
  void CloseCursor() override;
  uint8_t* AllocRecordBuffer() override;
  void FreeRecordBuffer(uint8_t*& buffer) override;
  platform::dataset::TGetResult GetRecord(uint8_t* buffer,
                                          platform::dataset::TGetMode mode) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return cursor_ != nullptr; }
  void InternalFirst() override;
  void InternalLast() override;
  void InternalInitRecord(uint8_t* buffer) override;
  void InternalEdit() override;
  void InternalCancel() override;
  void InternalPost() override;
  void InternalDelete() override;
  // Adds the insert's record: -1 is "Error adding record", any other refusal its engine
  // error (a record the table did not take must never look saved).
  void InternalAddRecord(uint8_t* buffer, bool append) override;
  void InternalGotoBookmark(const platform::dataset::TBookmark& bookmark) override;
  void InternalSetToRecord(uint8_t* buffer) override;
  platform::dataset::TBookmark GetBookmarkData(const uint8_t* buffer) override;
  platform::dataset::TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) override;
  void SetBookmarkFlag(uint8_t* buffer, platform::dataset::TBookmarkFlag flag) override;
  bool GetFieldData(const TField& field, const uint8_t* buffer, Value& value) override;
  void SetFieldData(TField& field, uint8_t* buffer, const Value& value) override;
  bool FindRecord(bool restart, bool go_forward) override;
  void DoBeforeCancelOnClose() override;

  void ActivateFilters();
  // Stores a new filter text or options; an open, filtered dataset applies them at once.
  void ChangeFilter(const std::function<void()>& store);
  void DeactivateFilters();
  // Moves the cursor to the first match of the keys; the record goes to a scratch buffer.
  bool LocateRecord(const std::string& key_fields, const std::vector<Value>& key_values,
                    platform::dataset::TLocateOptions options, uint8_t* buffer);
  TVelRecordID RecordIDOf(const uint8_t* buffer) const;
  void FreeEditCopy();
  // Hands the record in buffer to the cursor's post (an edit compared against the edit copy).
  void PostToCursor(uint8_t* buffer, bool is_insert);
  // Whether the field is a column of the current index.
  bool IsIndexField(const TField& field) const;
  // Points the cursor's record slot at one of the dataset's buffers (nullptr: none).
  void LendToCursor(uint8_t* buffer);
  // Engine value of a data field from a UTF-8 value (text converted to CP874; a
  // character CP874 cannot hold raises 20300 naming the field).
  void ValueToVariant(const TField& field, const Value& value, TVelVariant& out) const;

  TVelDatabase* database_ = nullptr;
  std::unique_ptr<TVelLocalCursor> owned_cursor_;
  TVelLocalCursor* cursor_ = nullptr;
  TVelLocalCursor* handed_over_ = nullptr;
  uint8_t* edit_copy_ = nullptr;
  // The dataset's record the cursor works on between calls: a loan, so the cursor never
  // frees one of the dataset's buffers; taken back when the dataset closes.
  std::optional<TVelLentRecordBuffer> cursor_loan_;
  // The field numbers (1-based) of the current index's columns; empty when none is current
  // (the table keeps them as it changes index).
  std::vector<int32_t> index_fields_;

 private:
  // The flag a provider's transaction and statements hold the database by.
  static constexpr int32_t kProviderTransactionFlag = 10;
  bool HoldsFlag(int32_t flag) const;

  std::string database_name_;
  uint16_t db_flags_ = 0;
  bool blob_refresh_ = false;
  friend class TVelComponentOwner;
  TVelComponentOwner* component_owner_ = nullptr;
};

// UTF-8 → CP874 for a value bound for the named field or parameter; a character CP874
// cannot hold raises 20300 "Field '%s': character at position %d cannot be stored".
std::string ToEngineText(const std::string& utf8, const std::string& name);
// Platform values → engine variants for Locate keys (text converted to CP874).
PlatformVariant ToPlatformVariant(const platform::dataset::Value& value, const std::string& name);

}  // namespace vel
