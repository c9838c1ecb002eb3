#pragma once
// TVelQuery: the SQL dataset every window uses. A window reuses one query for many
// statements: Close, SQL.Clear, SQL.Add, Prepare, ParamByName(...) = value, then Open (a
// SELECT) or ExecSQL, and reads the rows through the dataset interface.
//
// The query hands its text and a copy of its parameters to its SQL processor. The last
// statement's result becomes a result table of "TEMP" ("TEMPORARY_TABLE_" and a number)
// that the query's cursor reads: the table takes over the statement's rows and reads them
// in place (TVelResultRecordManager), so they are never copied, and they keep their memory
// charge while the table has them; only a result with a BLOB or memo column is copied into
// the table (its values go through BLOB streams). The table is dropped when the query
// closes, so no result outlives its query. A query prepared with KeepTablesOpen empties it
// instead (giving the rows back) and hands it the rows of the next run whose result has
// the same columns; it goes when the query is unprepared.
//
// With RequestLive, a SELECT of plain columns from one stored table is answered by the table
// itself: the query's cursor reads it through the WHERE condition, and its rows can be
// edited.
//
// Texts cross here and in the dataset: SQL text and text parameters are UTF-8 on the way
// in and become CP874 for the engine; a character CP874 cannot hold is refused (20300).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/dataset.h"
#include "engine/sql/statement/sql_processor.h"
#include "engine/sql/statement/sql_table_actions.h"

namespace vel {

class TVelTable;

class TVelQuery : public TVelDataSet, public TVelSQLQueryContext {
 public:
  // The SQL lines; every change (Clear, Add, SetText) is a change of the query's text.
  class TSQLLines {
   public:
    explicit TSQLLines(TVelQuery& owner) : owner_(owner) {}
    void Clear();
    void Add(const std::string& line);
    // Replaces the lines with the text's lines; nothing happens when the text is the same.
    void SetText(const std::string& text);
    std::string Text() const;
    int32_t Count() const { return static_cast<int32_t>(lines_.size()); }
    const std::string& operator[](int32_t i) const { return lines_.at(static_cast<size_t>(i)); }

   private:
    TVelQuery& owner_;
    std::vector<std::string> lines_;
  };

  TVelQuery();
  ~TVelQuery() override;

  TSQLLines& SQL() { return sql_; }
  // The master whose current record gives the parameters the application did not set
  // (a detail query); when the master moves to another record the query runs again.
  // "Circular datalinks are not allowed" for a source that shows this query itself.
  void SetDataSource(platform::dataset::TDataSource* source);
  platform::dataset::TDataSource* DataSource() const { return link_.DataSource(); }
  bool IsLinkedTo(const platform::dataset::TDataSource* source) const override;
  platform::dataset::TParams& Params() { return params_; }
  // "Parameter 'X' not found" when the text has no such parameter (letter case ignored).
  platform::dataset::TParam& ParamByName(const std::string& name) { return params_.ParamByName(name); }
  // Rebuild Params from the text when it changes.
  bool ParamCheck = true;
  // Ask for an updatable result.
  bool RequestLive = false;

  void Prepare();
  void Unprepare();
  bool Prepared() const { return prepared_; }
  // Runs the statements without opening a result.
  void ExecSQL();
  // While prepared, the rows the last run's statements affected, added up; otherwise the
  // count kept when the query was unprepared (-1 when the last run opened a result).
  int64_t RowsAffected() const;

  void Disconnect() override;
  bool IsQuery() const override { return true; }
  void SetDBFlag(int32_t flag, bool value) override;
  // A result read from a copy of the rows runs its statement again (closed and opened,
  // with the events of both) and comes back to the same record where it still holds the
  // same values, else to the same record number; a live result re-reads its table.
  void Refresh() override;

  // ---- TVelSQLQueryContext
  std::string GetDatabaseName() const override { return DatabaseName(); }
  std::string GetSessionName() const override { return SessionName; }
  bool GetInMemory() const override { return InMemory; }
  TVelAOTableOpener& GetTableOpener() override;
  // A new table of the database (an existing one is not replaced) holding the result.
  void WriteIntoTable(TVelSQLResultSet& result, const std::string& database_name,
                      const std::string& table_name, bool in_memory) override;
  TVelSQLTableActions* GetTableActions() override { return actions_.get(); }

  // Closes the tables a prepared query keeps open between runs (a statement that changes
  // a table's definition needs them closed).
  void ReleaseKeptTables();

  // When set before Prepare, the tables the prepared statements read and change stay open
  // between runs (no reopening per run). Between runs a kept table of a shared file holds
  // no lock: another workstation may open it alone meanwhile (a run then fails as on a
  // locked table, after the open's waits) or change its definition (the next run opens it
  // again, and so does every other kept table of the process on the old definition).
  // Off by default for queries run once.
  bool KeepTablesOpen = false;

  // ---- Provider interface (beside the dataset's).
  void PSExecute() { ExecSQL(); }
  platform::dataset::TParams* PSGetParams() { return &params_; }
  // The one stored table of the query's database whose rows the result is, read from the
  // text; "" for a join, a set operation, another file's or the memory database's table, a
  // name a provider could not quote (PSQuotableName), or a text that does not read.
  std::string PSGetTableName() override;
  // The order of the ORDER BY as the query's fields ("A;B", descending ones in DescFields);
  // nullptr when there is none or an item is not a field of the query.
  std::unique_ptr<platform::dataset::TIndexDef> PSGetDefaultOrder() override;
  // A non-empty list becomes the parameters (a copy); the query is closed either way.
  void PSSetParams(const platform::dataset::TParams& params) override;
  // A non-empty text becomes the SQL text.
  void PSSetCommandText(const std::string& text) override;
  // The master's fields that give the query's parameters, each beside the query's own field
  // of the same name; a parameter with no such pair is left out of both lists.
  void GetDetailLinkFields(std::vector<platform::dataset::TField*>& master_fields,
                           std::vector<platform::dataset::TField*>& detail_fields);

  // The "TEMP" table holding the open result, or the emptied one a query that keeps its
  // tables waits with ("" when none).
  const std::string& ResultTableName() const { return result_table_name_; }

 protected:
  std::unique_ptr<TVelLocalCursor> CreateHandle() override;
  void CloseCursor() override;

 private:
  class TableOpener;
  class QueryDataLink : public platform::dataset::TDataLink {
   public:
    explicit QueryDataLink(TVelQuery& query) : query_(query) {}
    void ActiveChanged() override { query_.MasterChanged(); }
    void DataSetChanged() override { query_.MasterChanged(); }
    void DataSetScrolled() override { query_.MasterChanged(); }
    void RecordChanged(platform::dataset::TField* field) override {
      if (field == nullptr) query_.MasterChanged();
    }

   private:
    TVelQuery& query_;
  };
  void MasterChanged();
  // Unset parameters take the master's field values of the same names.
  void TakeMasterValues();
  void TextChanged();
  void SetPrepared(bool value);
  // Runs the text; with open, answers the result (nullptr when the last statement gives
  // none).
  TVelSQLResultSet* Run(bool open);
  void HandOverParams();
  // A column of a result table.
  struct ResultColumn {
    std::string name;
    TVelSQLType type;
    int32_t size;
    bool operator==(const ResultColumn&) const = default;
  };
  static std::vector<ResultColumn> ResultShape(const TVelSQLResultSet& result);
  // Defines the table's fields and creates it.
  void CreateResultTable(TVelTable& table, const std::vector<ResultColumn>& shape);
  // Creates the table and fills it through the component (BLOB values go through its
  // streams).
  void CreateAndFill(TVelTable& table, TVelSQLResultSet& result);
  void FillThroughComponent(TVelTable& table, TVelSQLResultSet& result);
  // Answers a cursor on a "TEMP" result table of the result's columns that reads the rows
  // in place (a result with BLOB values is copied into it instead).
  std::unique_ptr<TVelLocalCursor> MakeResultCursor(std::unique_ptr<TVelSQLResultSet> rows,
                                                    bool read_only);
  void DropResultTable();
  // A cursor on the table a live SELECT reads, with its condition, columns and order.
  std::unique_ptr<TVelLocalCursor> MakeLiveCursor(const struct TVelLiveSelect& live);

  TSQLLines sql_;
  platform::dataset::TParams params_;
  std::unique_ptr<TVelLocalSQLProcessor> processor_;
  std::unique_ptr<TableOpener> opener_;
  std::unique_ptr<TVelSQLTableActions> actions_;
  bool prepared_ = false;
  bool no_result_ = true;
  int64_t saved_rows_affected_ = -1;
  QueryDataLink link_{*this};
  std::vector<std::string> master_params_;  // the parameters the master gave
  std::unique_ptr<TVelTable> result_table_;
  std::string result_table_name_;
  // The result table's columns; an emptied table waits for the next run of the same shape.
  std::vector<ResultColumn> result_shape_;
  bool result_has_blobs_ = false;
  bool result_table_emptied_ = false;
};

}  // namespace vel
