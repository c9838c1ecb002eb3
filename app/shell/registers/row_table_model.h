#pragma once
// A read-only table model over rows a register's editor read, for the search grids. The
// view asks for rows as it scrolls (canFetchMore/fetchMore), so a long register does not
// make an item per cell up front; the rows themselves stay with whoever owns them.
#include <QAbstractTableModel>
#include <QStringList>
#include <string>
#include <vector>

#include "app/shell/shell_data.h"

namespace app::shell::registers {

class RowTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit RowTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  // Shows rows (borrowed: they must outlive the next SetRows) through the given columns,
  // with the given headings.
  void SetRows(const std::vector<Row>* rows, std::vector<std::string> columns,
               QStringList headings);
  // The row behind a view row (an empty row when out of range).
  Row RowAt(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  static constexpr int kBatch = 100;
  const std::vector<Row>* rows_ = nullptr;
  std::vector<std::string> columns_;
  QStringList headings_;
  int fetched_ = 0;
};

}  // namespace app::shell::registers
