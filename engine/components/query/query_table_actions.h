#pragma once
// The query component's side of the changing statements: tables opened for writing
// through table components, table and index maintenance, and the transaction of the
// query's database component.
//
// ALTER TABLE ADD, DROP and MODIFY rebuild the table through the table component's
// RestructureTable (RestructureBySQL): the rows are copied into a table of the new
// structure, column by column identity, and a failure leaves the old table as it was.
#include <memory>
#include <string>
#include <vector>

#include "engine/components/adv_defs.h"
#include "engine/sql/statement/sql_table_actions.h"

namespace vel {

class TVelCursor;
class TVelDatabase;
class TVelQuery;
class TVelTable;

// Points a table component at the table of a statement; for a table of another database
// file it opens a database component of its own (returned: it must outlive the table).
std::unique_ptr<TVelDatabase> PointTableAt(TVelTable& table, const TVelAOTableSpec& spec,
                                           const void* owner = nullptr);
// Copies the given attributes of a column as written in a statement (its CP874 name in
// UTF-8, as the component's definitions take it).
void CopyFieldDef(const TSQLFieldDef& source, TVelAdvFieldDef& target);
// Appends one index definition per clause: named C_PK, C_Unique or i followed by "$" and
// each column, unless the clause names it; options 1 primary, 2 unique, else 0. Names and
// field lists in UTF-8.
void AddIndexClauses(const std::vector<TVelSQLIndexClause>& clauses, TVelAdvIndexDefs& target);
// Rebuilds the closed table with new definitions; false with the error text when the new
// table cannot be made or filled (the old table is then unchanged).
bool RestructureBySQL(TVelTable& table, const TVelAdvFieldDefs& fields,
                      const TVelAdvIndexDefs& indexes, std::string& error);

// A table a prepared query keeps between runs stands aside after each run (in a shared file
// it holds no open lock then, so another workstation may have the table alone) and is taken
// back before the next. False when the table's definitions changed meanwhile: the table is
// then to be closed, with every other one the process keeps (ReleaseEveryKeptTable), and
// opened afresh. Raises as an open does when another workstation has the table alone.
void SetTableAside(TVelTable& table);
bool TakeTableBack(TVelTable& table);
// The same for an engine cursor on the table (one a kept engine source reads through).
void SetCursorAside(TVelCursor& cursor);
bool TakeCursorBack(TVelCursor& cursor);
// Closes the tables every prepared query of the process keeps (those not in use by a
// running statement).
void ReleaseEveryKeptTable();

// While the query is prepared (KeepWriters), a table opened for a statement's changes stays
// open after the statement and serves the next run of the same table: a prepared INSERT
// run once per document line opens its table once. A statement that changes a table's
// definition lets every kept table go first, since an open table would hold it back.
class TVelQueryTableActions : public TVelSQLTableActions {
 public:
  explicit TVelQueryTableActions(TVelQuery& query);
  ~TVelQueryTableActions() override;

  bool KeepWriters = false;
  // Closes the kept tables.
  void ReleaseWriters();

  std::unique_ptr<TVelSQLTableWriter> OpenWriter(const TVelAOTableSpec& spec) override;
  bool TableExists(const TVelAOTableSpec& spec) override;
  void CreateTable(const TVelAOTableSpec& spec, const std::vector<TSQLFieldDef>& columns,
                   const std::vector<TVelSQLIndexClause>& indexes) override;
  void DropTable(const TVelAOTableSpec& spec) override;
  void EmptyTable(const TVelAOTableSpec& spec) override;
  void AlterTable(const TVelAOTableSpec& spec, const TVelSQLAlteration& alteration) override;
  void AddIndex(const TVelAOTableSpec& spec, const std::string& name, const std::string& fields,
                const std::string& case_ins_fields, const std::string& desc_fields,
                uint8_t options) override;
  void DeleteIndex(const TVelAOTableSpec& spec, const std::string& name) override;
  void StartTransaction() override;
  void Commit(bool flush) override;
  void Rollback() override;

 private:
  struct Kept;
  TVelQuery& query_;
  std::vector<std::unique_ptr<Kept>> kept_;
};

}  // namespace vel
