#pragma once
// DocumentRowsModel: one of the document windows' lists (the lines, the product list, the
// document search, the party search, the customer's earlier products) as a read-only table
// model over rows of texts by column. The rows come from a reader a page at a time, as the
// view scrolls to them or the window selects a row past those read; nothing past the rows
// asked for is read. Reload forgets the rows read and counts the list again.
//
// Invariants: rowCount() is the number of rows read so far, never more than the reader's
// count; the rows read stay until the next Reload.
#include <QAbstractTableModel>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "app/documents/document_window_store.h"

namespace app::documents {

class DocumentRowsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kPageRows = 100;

  struct Column {
    std::string key;  // the row's column shown
    QString heading;
    bool number = false;  // right-aligned
  };
  // How many rows the list has, and the rows first .. first+count-1 of it (0-based).
  using Counter = std::function<int()>;
  using PageReader = std::function<std::vector<Values>(int first, int count)>;

  DocumentRowsModel(std::vector<Column> columns, Counter count, PageReader read,
                    QObject* parent = nullptr);

  // The list again from its first page.
  void Reload();
  // The rows the list had at the last Reload, read or not.
  int Total() const { return total_; }
  // Reads pages until row is among the rows read (or the list ends); whether it is.
  bool FetchTo(int row);
  // A row as the list shows it (empty: none read there).
  Values RowAt(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  std::vector<Column> columns_;
  Counter count_;
  PageReader read_;
  int total_ = 0;
  std::vector<Values> rows_;
};

// A reader over rows someone else holds (they must outlive the model's next Reload).
DocumentRowsModel::PageReader PagesOf(const std::vector<Values>& rows);

}  // namespace app::documents
