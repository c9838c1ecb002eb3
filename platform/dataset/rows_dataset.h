#pragma once
// RowsDataSet: a read-only dataset over rows held in memory, for stores that answer a
// window's rows without a database (the memory fakes the windows' tests run over). It
// keeps the dataset contract a window relies on: open, navigate, fields by name,
// calculated fields, bookmarks, record numbers, locate.
//
// Invariants: every row has one value per column; a record buffer holds the index of its
// row, so a bookmark is that index. Rows are replaced only while the dataset is closed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dataset/dataset.h"

namespace platform::dataset {

class RowsDataSet : public TDataSet {
 public:
  struct Column {
    std::string name;
    TFieldType type = ftString;
    int32_t size = 0;
  };
  using Row = std::vector<Value>;

  explicit RowsDataSet(std::vector<Column> columns);
  ~RowsDataSet() override;

  // Replaces the rows; the dataset must be closed. Raises when a row's width is not the
  // number of columns.
  void SetRows(std::vector<Row> rows);
  // Replaces the columns and the rows, for a store whose rows' columns depend on what was
  // asked (the fields are made again at the next open); the dataset must be closed.
  void SetRows(std::vector<Column> columns, std::vector<Row> rows);
  const std::vector<Column>& columns() const { return columns_; }

  int64_t RecordCount() override { return static_cast<int64_t>(rows_.size()); }
  // 1 for the first row; -1 when there is none. Setting moves to that row, a number
  // outside 1..RecordCount to the nearer end.
  int64_t RecNo() override;
  void SetRecNo(int64_t value) override;
  bool CanModify() const override { return false; }
  std::unique_ptr<TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;
  bool Locate(const std::string& key_fields, const std::vector<Value>& key_values,
              TLocateOptions options) override;
  std::vector<Value> Lookup(const std::string& key_fields, const std::vector<Value>& key_values,
                            const std::string& result_fields) override;

 protected:
  uint8_t* AllocRecordBuffer() override;
  void FreeRecordBuffer(uint8_t*& buffer) override;
  TGetResult GetRecord(uint8_t* buffer, TGetMode mode) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return open_; }
  void InternalFirst() override { position_ = -1; }
  void InternalLast() override { position_ = static_cast<int64_t>(rows_.size()); }
  void InternalInitRecord(uint8_t* buffer) override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalGotoBookmark(const TBookmark& bookmark) override;
  void InternalSetToRecord(uint8_t* buffer) override;
  TBookmark GetBookmarkData(const uint8_t* buffer) override;
  TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) override;
  void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) override;
  bool GetFieldData(const TField& field, const uint8_t* buffer, Value& value) override;
  void SetFieldData(TField& field, uint8_t* buffer, const Value& value) override;
  bool FindRecord(bool restart, bool go_forward) override;

 private:
  // The first row at or after from whose key fields equal values (text compared as
  // locate's options say); -1 when none.
  int64_t Find(const std::string& key_fields, const std::vector<Value>& values,
               TLocateOptions options) const;

  std::vector<Column> columns_;
  std::vector<Row> rows_;
  int64_t position_ = -1;
  bool open_ = false;
};

}  // namespace platform::dataset
