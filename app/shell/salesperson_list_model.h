#pragma once
// SalespersonListModel: the login window's salesperson list (code and name columns) as a
// table model that reads the list a page at a time through the window's store, as the view
// scrolls or a search walks down it. Rows once read stay until the list is opened again;
// nothing past the rows asked for is read. A page that cannot be read ends the list where
// it is; the reader has already said why.
#include <QAbstractTableModel>
#include <functional>
#include <optional>
#include <vector>

#include "app/shell/shell_data.h"

namespace app::shell {

class SalespersonListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kPageRows = 100;
  // Reads at most count rows of the list from the first-th (from 0); nullopt when the read
  // failed (and the failure was shown).
  using PageReader = std::function<std::optional<std::vector<Salesperson>>(int first, int count)>;

  explicit SalespersonListModel(PageReader read, QObject* parent = nullptr);

  // Forgets the rows read: the list is read afresh from its first row.
  void Restart();
  // The first row (from 0) that passes, reading pages until one does; -1 when none does
  // or a page could not be read.
  int FindRow(const std::function<bool(const Salesperson&)>& passes);
  // Whether a read failed since the last Restart.
  bool ReadFailed() const { return failed_; }
  // The salesperson of a row read so far (empty out of range).
  Salesperson RowAt(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  // Reads the next page; false when there was none to read or it failed.
  bool ReadPage();

  PageReader read_;
  std::vector<Salesperson> rows_;
  bool at_end_ = false;
  bool failed_ = false;
};

}  // namespace app::shell
