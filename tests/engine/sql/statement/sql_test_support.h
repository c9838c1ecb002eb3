#pragma once
// Tables of the process "MEMORY" database filled from C++ values, a query context over
// them, and a runner that turns a result into text rows ("NULL" for a null value).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/base/vel_exception.h"
#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "engine/core/storage/memory_database_data.h"
#include "engine/core/table/cursor.h"
#include "engine/core/table/table_data.h"
#include "engine/sql/algebra/engine_table_source.h"
#include "engine/sql/statement/sql_processor.h"

namespace vel::sql_testing {

struct Column {
  std::string name;
  TVelSQLType type;
  int32_t size = 0;
};

// A cell: text for character columns, decimal text for numbers, nullopt for null.
using Cell = std::optional<std::string>;
using Rows = std::vector<std::vector<std::string>>;

class MemoryTables {
 public:
  // indexed: columns that each get an index of their own (named after the table and it).
  void Create(const std::string& name, const std::vector<Column>& columns,
              const std::vector<std::string>& indexed = {}) {
    std::vector<Index> indexes;
    for (const std::string& column : indexed) indexes.push_back({{column}, {"ASC"}});
    CreateIndexed(name, columns, indexes);
  }
  // An index over columns in directions ("ASC", "DESC"), texts in their case.
  struct Index {
    std::vector<std::string> columns;
    std::vector<std::string> directions;
  };
  // Each index is named after the table and its first column.
  void CreateIndexed(const std::string& name, const std::vector<Column>& columns,
                     const std::vector<Index>& indexed) {
    auto* table = dynamic_cast<TVelTableData*>(db_.GetTableData(name));
    TVelFieldDefs fields;
    for (const Column& c : columns) fields.AddFieldDef().Name = c.name;
    for (size_t i = 0; i < columns.size(); ++i) {
      fields.GetItem(static_cast<int32_t>(i)).SetDataType(columns[i].type, columns[i].size);
    }
    TVelIndexDefs indexes;
    for (const Index& index : indexed) {
      TVelIndexDef& def = indexes.AddIndexDef();
      def.Name = name + "_" + index.columns.front();
      def.ObjectID = indexes.GetCount();
      def.SetColumns(index.columns, index.directions,
                     std::vector<std::string>(index.columns.size(), "CASE"));
    }
    TVelConstraintDefs constraints;
    TVelCursor cursor;
    cursor.TableName = name;
    table->CreateTable(cursor, fields, indexes, constraints);
  }

  void Insert(const std::string& name, const std::vector<Cell>& cells) {
    InsertMany(name, 1, [&](int64_t) { return cells; });
  }

  // count rows, row i made by make(i), through one cursor.
  template <typename Make>
  void InsertMany(const std::string& name, int64_t count, Make make) {
    auto* table = dynamic_cast<TVelTableData*>(db_.FindTableData(name));
    ASSERT_NE(table, nullptr);
    TVelCursor cursor;
    cursor.TableName = name;
    cursor.AttachTableData(table);
    cursor.OwnRecordBuffer(TVelRecordSlot::Record);
    cursor.OwnRecordBuffer(TVelRecordSlot::OldRecord);
    const TVelFieldDefs& defs = table->FieldManager->FieldDefs;
    for (int64_t row = 0; row < count; ++row) {
      const std::vector<Cell> cells = make(row);
      for (int32_t i = 0; i < defs.GetCount(); ++i) {
        const TVelFieldDef& def = defs.GetItem(i);
        if (!cells[i].has_value()) {
          SetFieldNull(cursor.RecordBuffer(), i, true);
          continue;
        }
        TVelVariant value(stString);
        value.SetAsString(*cells[i]);
        value.ConvertTo(static_cast<TVelStorageType>(def.StorageType));
        SetFieldNull(cursor.RecordBuffer(), i, false);
        std::memset(cursor.RecordBuffer() + def.MemoryOffset, 0, def.MemorySize);
        value.GetData(cursor.RecordBuffer() + def.MemoryOffset, def.MemorySize);
      }
      EXPECT_TRUE(table->InsertRecord(cursor));
    }
    cursor.FreeOwnedRecordBuffers();
    cursor.DetachTableData();
  }

  TVelMemoryDatabaseData& Database() { return db_; }

 private:
  TVelMemoryDatabaseData db_;
};

// Counts the tables opened and the read locks taken and released.
class CountingOpener : public TVelAOTableOpener {
 public:
  explicit CountingOpener(TVelDatabaseData& db) : inner_(db, 0) {}

  class Source : public TVelAOSource {
   public:
    Source(std::unique_ptr<TVelAOSource> inner, CountingOpener& owner)
        : inner_(std::move(inner)), owner_(owner) {}
    const std::vector<TVelAOColumnInfo>& Columns() const override { return inner_->Columns(); }
    void First() override { inner_->First(); }
    void Next() override { inner_->Next(); }
    bool Eof() const override { return inner_->Eof(); }
    void GetValue(int32_t c, TVelVariant& v) override { inner_->GetValue(c, v); }
    int64_t RecordCount() override { return inner_->RecordCount(); }
    std::vector<TVelExprNode*> TakeConditions(std::vector<TVelExprNode*> conditions) override {
      return inner_->TakeConditions(std::move(conditions));
    }
    bool SetKeyValues(int32_t column, std::vector<TVelVariant> keys) override {
      ++owner_.keyed_reads;
      return inner_->SetKeyValues(column, std::move(keys));
    }
    bool LockRead() override {
      ++owner_.lock_requests;
      if (owner_.refuse_requests.count(owner_.lock_requests) != 0) return false;
      if (owner_.refuse_locks > 0) {
        --owner_.refuse_locks;
        return false;
      }
      ++owner_.locks_held;
      ++owner_.locks_taken;
      return true;
    }
    bool UnlockRead() override {
      --owner_.locks_held;
      return true;
    }

   private:
    std::unique_ptr<TVelAOSource> inner_;
    CountingOpener& owner_;
  };

  std::unique_ptr<TVelAOSource> OpenTable(const TVelAOTableSpec& spec) override {
    ++opened;
    last_spec = spec;
    return std::make_unique<Source>(inner_.OpenTable(spec), *this);
  }

  int opened = 0;
  int locks_held = 0;
  int locks_taken = 0;
  int refuse_locks = 0;  // the next n lock requests fail
  int lock_requests = 0;
  int keyed_reads = 0;  // leaves asked to read by join keys
  std::set<int> refuse_requests;  // these requests (numbered from 1) fail
  TVelAOTableSpec last_spec;

 private:
  TVelAOEngineTableOpener inner_;
};

class TestContext : public TVelSQLQueryContext {
 public:
  explicit TestContext(TVelDatabaseData& db) : opener(db) {}
  std::string GetDatabaseName() const override { return "main"; }
  std::string GetSessionName() const override { return "Default"; }
  bool GetInMemory() const override { return false; }
  TVelAOTableOpener& GetTableOpener() override { return opener; }
  CountingOpener opener;
};

inline std::string CellText(const TVelVariant& value) {
  if (value.IsNull()) return "NULL";
  return value.GetAsString();
}

inline Rows ReadAll(TVelSQLResultSet& result) {
  Rows rows;
  for (result.First(); !result.Eof(); result.Next()) {
    std::vector<std::string> row;
    for (int32_t i = 0; i < result.FieldCount(); ++i) row.push_back(CellText(result.Value(i)));
    rows.push_back(std::move(row));
  }
  return rows;
}

// Fixture: tables in MEMORY and a processor over them.
class SqlFixture : public ::testing::Test {
 protected:
  SqlFixture() : context(tables.Database()) {}

  Rows Run(const std::string& sql) {
    TVelSQLProcessor processor(context, nullptr);
    processor.SetSQL(sql);
    TVelSQLResultSet* result = processor.Execute();
    if (result == nullptr) return {};
    return ReadAll(*result);
  }
  // The native code of the failure of sql, 0 when it ran.
  int32_t ErrorOf(const std::string& sql, std::string* message = nullptr) {
    try {
      Run(sql);
    } catch (const EVelException& e) {
      if (message != nullptr) *message = e.Message();
      return e.NativeError();
    }
    return 0;
  }
  // Runs sql and compares its rows, sorted, with rows (sorted); a failure is the case's,
  // and the statement leaves no table locked.
  void ExpectSortedRows(const std::string& sql, const Rows& rows) {
    SCOPED_TRACE(sql);
    Rows got;
    try {
      got = Run(sql);
    } catch (const EVelException& e) {
      ADD_FAILURE() << e.Message();
      return;
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, rows);
    EXPECT_EQ(context.opener.locks_held, 0);
  }

  MemoryTables tables;
  TestContext context;
};

}  // namespace vel::sql_testing
