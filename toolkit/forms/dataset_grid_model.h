#pragma once
// The table model of a grid over a dataset. Moving a dataset to a record number is
// expensive, so rows are read in blocks and kept in a cache; the dataset's data events
// drop what they make stale (a change of data or layout drops everything, a change of
// the current record drops its row). Reading a block moves the dataset and puts it back
// on its record with its controls disabled, so the windows bound to it see nothing; a
// dataset being edited is never moved (its current row shows the values being typed,
// other rows only what is cached).
//
// Columns are the dataset's fields unless SetColumns names some, with their captions.
//
// Figures show as they print: a column with a display picture, and every float or
// currency field (with kFloatPicture), is formatted through the number format the owner
// sets; number columns are right-aligned, everything else left-aligned. Without a number
// format, figures show as the field gives them.
#include <QAbstractTableModel>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/dataset.h"

class QTableView;

namespace toolkit::forms {

class DatasetGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kBlockRows = 64;
  static constexpr size_t kMaxCachedBlocks = 32;

  struct Column {
    std::string field;
    QString caption;
    std::string picture;  // a number picture ("###,###,##0.00"); empty: by the field's type
    // The widest text of a column that shows no figure ("99/99/9999" for a date, each 9 any
    // digit), which sizes it in place of a figure's width; empty: sized as a figure.
    std::string widest;
  };
  // The display format of the float fields that name no picture of their own.
  static constexpr std::string_view kFloatPicture = "###,###,##0.00";
  // Turns a number picture and a value into text (the report layer's picture format).
  using NumberFormat = std::function<std::string(std::string_view picture, double value)>;

  explicit DatasetGridModel(QObject* parent = nullptr);
  ~DatasetGridModel() override;

  // The data source the grid shows (borrowed; its dataset may change or close).
  void SetDataSource(platform::dataset::TDataSource* source);
  // The fields to show and their captions; empty: every field under its name.
  void SetColumns(std::vector<Column> columns);
  void SetNumberFormat(NumberFormat format);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // The dataset's current row (from 0), -1 when none.
  int CurrentRow() const;
  // Moves the dataset to a row (a click in the grid); ignored while it is being edited.
  void SetCurrentRow(int row);

  // The widest text a column shows: its own `widest` where it names one; for a figure (a column with a picture, or any column
  // through kFloatPicture, as a float field shows) a minus sign and every digit place of the
  // picture a 9 ("-999,999,999.99"); empty without a number format.
  QString WidestFigure(int column) const;

  // Blocks read from the dataset so far (for tests of the cache).
  int BlockReads() const { return block_reads_; }

 signals:
  void CurrentRowChanged(int row);

 private:
  class Link;
  friend class Link;

  platform::dataset::TDataSet* DataSet() const;
  bool Browsing() const;
  const std::vector<QString>* CachedRow(int row) const;
  void ReadBlock(int block) const;
  std::vector<QString> ReadCurrent() const;
  // The picture a column's values show through; empty for a column shown as it stands.
  std::string_view PictureOf(const Column& column, const platform::dataset::TField& field) const;
  bool IsNumberColumn(int column) const;
  void Reset();
  // The rows read anew from the same dataset (its fields unchanged).
  void ReadAgain();
  void CurrentRecordChanged();

  std::unique_ptr<Link> link_;
  std::vector<Column> columns_;
  NumberFormat number_format_;
  bool all_fields_ = true;
  // The number of rows the grid was last told (rowCount), -1 before it asked.
  mutable int shown_rows_ = -1;
  mutable int row_count_ = -1;
  mutable std::map<int, std::vector<std::vector<QString>>> blocks_;
  mutable std::vector<int> block_order_;  // oldest first
  mutable int block_reads_ = 0;
  bool closing_ = false;
};

// The width of a cell of grid that shows figure whole (as the view's delegate measures it),
// with the font's widest digit in every place a 9 stands.
int FigureCellWidth(const QTableView& grid, const QString& figure);

// Makes every column of grid, a view over a DatasetGridModel, as wide as the widest figure
// it may show (WidestFigure) or as its caption where that is wider, and its row numbers as
// wide as five digits. Money is then never cut at a column's edge whatever the rows read,
// and the grid needs the same width before its rows are read as after: a window opens as
// wide as its grid will need. Call it again when the columns change.
void SizeColumnsForFigures(QTableView& grid);

}  // namespace toolkit::forms
