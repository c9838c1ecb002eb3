/*
 * Serves a table view from a dataset through a cache of formatted texts. A view's request goes
 * from data to CachedRow, which on a miss has ReadBlock walk the dataset over one block of
 * records. In the other direction Link turns the dataset's events into dropped blocks and model
 * signals. The set of datasets being read is shared by all models, so the events a read itself
 * causes are ignored by each grid on that dataset. The sizing functions work from number pictures
 * and captions, not from rows, so they need no read.
 */
#include "toolkit/forms/dataset_grid_model.h"

#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <algorithm>
#include <cmath>
#include <exception>
#include <set>

namespace toolkit::forms {

using platform::dataset::TDataEvent;
using platform::dataset::TDataSet;
using platform::dataset::TDataSetState;

namespace {

// Datasets a grid model is reading rows from right now. Re-enabling the controls after a
// read tells every source "data changed"; no grid on that dataset may take it as a reason
// to drop its rows, or two grids on one source would make each other read for ever.
std::set<const TDataSet*>& DatasetsBeingRead() {
  static std::set<const TDataSet*> sets;
  return sets;
}

bool BeingRead(const TDataSet* ds) { return DatasetsBeingRead().count(ds) != 0; }

}  // namespace

// Passes the dataset's events on to the model, unless the model is being destroyed or a block is
// being read from that dataset. It holds a plain pointer to the model, which owns it.
class DatasetGridModel::Link : public platform::dataset::TDataLink {
 public:
  explicit Link(DatasetGridModel* model) : model_(model) {}
  // Opening or closing may change the fields as well as the rows, so this takes the full reset.
  void ActiveChanged() override { Changed(&DatasetGridModel::Reset); }
  // A move to a record number (a click), a refresh or a post: the rows are read anew, and
  // the grid keeps its place while they are as many as before.
  void DataSetChanged() override { Changed(&DatasetGridModel::ReadAgain); }
  // Only the current row moved and no cell text changed, so the cache stays.
  void DataSetScrolled() override {
    if (!Quiet()) emit model_->CurrentRowChanged(model_->CurrentRow());
  }
  void RecordChanged(platform::dataset::TField*) override {
    if (!Quiet()) model_->CurrentRecordChanged();
  }
  void EditingChanged() override {
    if (!Quiet()) model_->CurrentRecordChanged();
  }

 private:
  bool Quiet() const { return model_->closing_ || (DataSet() && BeingRead(DataSet())); }
  void Changed(void (DatasetGridModel::*refill)()) {
    if (Quiet()) return;
    (model_->*refill)();
    // Sent after the refill, so that listeners find the model already in its new state.
    emit model_->CurrentRowChanged(model_->CurrentRow());
  }
  DatasetGridModel* model_;
};

DatasetGridModel::DatasetGridModel(QObject* parent)
    : QAbstractTableModel(parent), link_(std::make_unique<Link>(this)) {}

DatasetGridModel::~DatasetGridModel() {
  // Leaving the source must not reach a model (and its listeners) half destroyed.
  closing_ = true;
  link_->SetDataSource(nullptr);
}

void DatasetGridModel::SetDataSource(platform::dataset::TDataSource* source) {
  link_->SetDataSource(source);
  Reset();
}

void DatasetGridModel::SetColumns(std::vector<Column> columns) {
  columns_ = std::move(columns);
  // An empty list hands the columns back to Reset, which then fills them from the dataset's fields
  // each time it runs.
  all_fields_ = columns_.empty();
  Reset();
}

void DatasetGridModel::SetNumberFormat(NumberFormat format) {
  number_format_ = std::move(format);
  // The cached rows hold finished text, so a new format shows only once they are dropped.
  Reset();
}

namespace {

bool IsFloatType(platform::dataset::TFieldType type) {
  return type == platform::dataset::ftFloat || type == platform::dataset::ftCurrency ||
         type == platform::dataset::ftBCD || type == platform::dataset::ftFMTBcd;
}

bool IsIntegerType(platform::dataset::TFieldType type) {
  return type == platform::dataset::ftSmallint || type == platform::dataset::ftInteger ||
         type == platform::dataset::ftWord || type == platform::dataset::ftLargeint ||
         type == platform::dataset::ftAutoInc;
}

}  // namespace

// The view returned may point into the column's own string, so it must not outlive that column. An
// empty result tells ReadCurrent to take the field's text unformatted; integer fields without a
// picture go that way.
std::string_view DatasetGridModel::PictureOf(const Column& column,
                                             const platform::dataset::TField& field) const {
  if (!number_format_) return {};
  if (!column.picture.empty()) return column.picture;
  return IsFloatType(field.DataType()) ? kFloatPicture : std::string_view();
}

// The column must be in range; data checks this before calling. A picture alone makes a number
// column, even while no dataset is open.
bool DatasetGridModel::IsNumberColumn(int column) const {
  const Column& c = columns_[static_cast<size_t>(column)];
  if (!c.picture.empty()) return true;
  TDataSet* ds = DataSet();
  const platform::dataset::TField* f = ds ? ds->FindField(c.field) : nullptr;
  return f && (IsFloatType(f->DataType()) || IsIntegerType(f->DataType()));
}

TDataSet* DatasetGridModel::DataSet() const { return link_->Active() ? link_->DataSet() : nullptr; }

bool DatasetGridModel::Browsing() const {
  TDataSet* ds = DataSet();
  return ds && ds->State() == TDataSetState::dsBrowse;
}

// Drops the rows, the count and, when showing all fields, the columns too; with the dataset closed
// such a grid is left without columns. The changes stand between beginResetModel and endResetModel
// because views must not use old indexes across them.
void DatasetGridModel::Reset() {
  beginResetModel();
  blocks_.clear();
  block_order_.clear();
  row_count_ = -1;
  if (all_fields_) {
    columns_.clear();
    if (TDataSet* ds = DataSet())
      for (int i = 0; i < ds->FieldCount(); ++i)
        columns_.push_back(
            {ds->Fields(i).FieldName(), QString::fromStdString(ds->Fields(i).FieldName()), {}, {}});
  }
  shown_rows_ = -1;
  endResetModel();
}

void DatasetGridModel::ReadAgain() {
  // A reset would take the grid's current row and selection away: the row a person just
  // clicked, which the arrows step on from, would show no highlight. The same number of
  // rows are shown again in place; any other number starts the grid afresh.
  const int before = shown_rows_;
  blocks_.clear();
  block_order_.clear();
  row_count_ = -1;
  // rowCount fetches the count anew and overwrites shown_rows_, which is why the old value was
  // saved first. Ten rows before and ten now only send dataChanged; eleven now lead to a reset.
  const int rows = rowCount();
  if (before < 0 || rows != before) return Reset();
  if (rows > 0 && columnCount() > 0)
    emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
}

int DatasetGridModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  TDataSet* ds = DataSet();
  if (!ds) return shown_rows_ = 0;
  // The dataset is asked once and the answer kept until Reset or ReadAgain sets it back to -1. A
  // negative count is taken as no rows.
  if (row_count_ < 0) row_count_ = static_cast<int>(std::max<int64_t>(0, ds->RecordCount()));
  // A record being inserted is one row more than the stored ones.
  shown_rows_ = row_count_ + (ds->State() == TDataSetState::dsInsert ? 1 : 0);
  return shown_rows_;
}

int DatasetGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant DatasetGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  if (section < 0 || section >= static_cast<int>(columns_.size())) return {};
  return columns_[section].caption;
}

// Builds the widest number from the picture instead of looking at data. "###,###,##0.00" has 9
// whole and 2 decimal places, so the value is 10^9 - 0.01 = 999,999,999.99, and it is formatted as
// a negative to include the minus sign.
QString DatasetGridModel::WidestFigure(int column) const {
  if (!number_format_ || column < 0 || column >= columnCount()) return {};
  if (!columns_.empty() && !columns_[static_cast<size_t>(column)].widest.empty())
    return QString::fromStdString(columns_[static_cast<size_t>(column)].widest);
  // The conditional yields a temporary string whose life this reference extends; the view taken
  // from it below stays valid until the method returns.
  const std::string& own =
      columns_.empty() ? std::string() : columns_[static_cast<size_t>(column)].picture;
  const std::string_view picture = own.empty() ? kFloatPicture : std::string_view(own);
  // The digit places of the positive section, before and after its decimal point.
  int whole = 0, fraction = 0;
  bool point = false;
  // Without a semicolon find gives npos, and substr then takes the whole picture.
  for (const char c : picture.substr(0, picture.find(';'))) {
    if (c == '.') point = true;
    if (c == '#' || c == '0') ++(point ? fraction : whole);
  }
  const double widest = std::pow(10.0, whole) - std::pow(10.0, -fraction);
  return QString::fromStdString(number_format_(picture, -widest));
}

// Digits need not be equally wide in a font, so the figure is measured ten times, as "-000",
// "-111" and so on for "-999", and the widest wins. The style does the measuring, so its cell
// margins are counted in.
int FigureCellWidth(const QTableView& grid, const QString& figure) {
  QStyleOptionViewItem option;
  option.initFrom(&grid);
  option.font = grid.font();
  option.fontMetrics = grid.fontMetrics();
  option.features = QStyleOptionViewItem::HasDisplay;
  option.displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
  int width = 0;
  for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
    option.text = QString(figure).replace(u'9', QChar(digit));
    width = std::max(
        width,
        grid.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &grid).width());
  }
  // The grid line is drawn inside the column's width and takes one pixel of it.
  return width + (grid.showGrid() ? 1 : 0);
}

namespace {

void SizeColumnsNow(QTableView& grid, const DatasetGridModel& model) {
  QStyle* style = grid.style();
  QHeaderView& header = *grid.horizontalHeader();
  for (int c = 0; c < model.columnCount(); ++c) {
    QStyleOptionHeader caption;
    caption.initFrom(&header);
    caption.text = model.headerData(c, Qt::Horizontal).toString();
    caption.orientation = Qt::Horizontal;
    caption.section = c;
    const int caption_width =
        style->sizeFromContents(QStyle::CT_HeaderSection, &caption, QSize(), &header).width();
    grid.setColumnWidth(c, std::max(FigureCellWidth(grid, model.WidestFigure(c)), caption_width));
  }
  // A minimum, not a fixed width, so longer row numbers can still widen the header.
  QHeaderView& numbers = *grid.verticalHeader();
  QStyleOptionHeader number;
  number.initFrom(&numbers);
  number.text = QStringLiteral("99999");
  number.orientation = Qt::Vertical;
  numbers.setMinimumWidth(
      style->sizeFromContents(QStyle::CT_HeaderSection, &number, QSize(), &numbers).width());
}

}  // namespace

void SizeColumnsForFigures(QTableView& grid) {
  auto* model = qobject_cast<DatasetGridModel*>(grid.model());
  if (!model) return;
  SizeColumnsNow(grid, *model);
  // A reset (rows read anew, the query closed) gives the header its default widths back.
  constexpr const char* kSized = "vel_columns_for_figures";
  // The mark on the model keeps repeated calls from connecting again; they still size the columns
  // above.
  if (model->property(kSized).toBool()) return;
  model->setProperty(kSized, true);
  // With the grid as context the connection ends when the grid is destroyed, so the captured
  // reference is not used after that.
  QObject::connect(model, &QAbstractItemModel::modelReset, &grid,
                   [&grid, model] { SizeColumnsNow(grid, *model); });
}

// Record numbers count from 1 and rows from 0, so record 1 is row 0. A record number of 0 or less,
// as well as an empty or closed dataset, gives -1.
int DatasetGridModel::CurrentRow() const {
  TDataSet* ds = DataSet();
  if (!ds || ds->IsEmpty()) return -1;
  int64_t rec = ds->RecNo();
  return rec > 0 ? static_cast<int>(rec - 1) : -1;
}

// Browsing also makes sure there is a dataset, so the pointer below is not null. The grid hears of
// the move through Link, like any other move.
void DatasetGridModel::SetCurrentRow(int row) {
  if (!Browsing() || row < 0) return;
  DataSet()->SetRecNo(row + 1);
}

// Gives one text per column in column order. An unknown or null field still adds an empty text,
// because data picks values by column number. The callers have checked that a dataset is open.
std::vector<QString> DatasetGridModel::ReadCurrent() const {
  TDataSet* ds = DataSet();
  std::vector<QString> values;
  for (const Column& c : columns_) {
    platform::dataset::TField* f = ds->FindField(c.field);
    if (!f || f->IsNull()) {
      values.emplace_back();
      continue;
    }
    const std::string_view picture = PictureOf(c, *f);
    std::string text;
    if (!picture.empty()) {
      try {
        text = number_format_(picture, f->AsFloat());
      } catch (const std::exception&) {
        text = f->AsString();  // a text that is no number shows as it stands
      }
    } else {
      text = f->AsString();
    }
    values.push_back(QString::fromStdString(text));
  }
  return values;
}

void DatasetGridModel::ReadBlock(int block) const {
  TDataSet* ds = DataSet();
  std::vector<std::vector<QString>> rows;
  // Entered before the controls are disabled and removed only after they are enabled again, since
  // enabling them sends the change event that Link must ignore.
  DatasetsBeingRead().insert(ds);
  ds->DisableControls();
  try {
    platform::dataset::TBookmark mark = ds->GetBookmark();
    // Block 2 starts at record 2 * 64 + 1 = 129. The last block may come out shorter, as the loop
    // stops at the end of the data.
    ds->SetRecNo(static_cast<int64_t>(block) * kBlockRows + 1);
    for (int i = 0; i < kBlockRows && !ds->Eof(); ++i) {
      rows.push_back(ReadCurrent());
      ds->Next();
    }
    // Puts the dataset back on its record while the controls are still disabled, so bound windows
    // do not see the walk.
    if (!mark.empty()) ds->GotoBookmark(mark);
  } catch (...) {
    // A failed read must undo both steps: a dataset left in the set would silence its grids for
    // good. Nothing is cached, and the caller gets the exception.
    ds->EnableControls();
    DatasetsBeingRead().erase(ds);
    throw;
  }
  ds->EnableControls();
  DatasetsBeingRead().erase(ds);
  ++block_reads_;
  blocks_[block] = std::move(rows);
  block_order_.push_back(block);
  // The block read longest ago goes first, however recently it was shown. At 32 blocks of 64, up
  // to 2048 rows stay cached.
  while (block_order_.size() > kMaxCachedBlocks) {
    blocks_.erase(block_order_.front());
    block_order_.erase(block_order_.begin());
  }
}

// Row 130 is entry 2 of block 2. The result is null when the row lies past the block's end, or
// when its block is not cached and the dataset is being edited. The pointer holds only until the
// block is dropped.
const std::vector<QString>* DatasetGridModel::CachedRow(int row) const {
  int block = row / kBlockRows;
  auto it = blocks_.find(block);
  if (it == blocks_.end()) {
    if (!Browsing()) return nullptr;
    ReadBlock(block);
    it = blocks_.find(block);
  }
  size_t at = static_cast<size_t>(row % kBlockRows);
  return at < it->second.size() ? &it->second[at] : nullptr;
}

QVariant DatasetGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !DataSet() || index.column() >= columnCount()) return {};
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::Alignment(
        (IsNumberColumn(index.column()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
  if (role != Qt::DisplayRole) return {};
  TDataSet* ds = DataSet();
  // The row being edited or inserted shows what is typed.
  if (ds->State() != TDataSetState::dsBrowse && index.row() == CurrentRow())
    return ReadCurrent()[static_cast<size_t>(index.column())];
  // An inserted record may have no record number yet; CurrentRow is then -1, and the extra last
  // row that rowCount added stands for it.
  if (ds->State() == TDataSetState::dsInsert && index.row() == rowCount() - 1 && CurrentRow() < 0)
    return ReadCurrent()[static_cast<size_t>(index.column())];
  const std::vector<QString>* values = CachedRow(index.row());
  if (!values || index.column() >= static_cast<int>(values->size())) return {};
  return (*values)[static_cast<size_t>(index.column())];
}

// Drops one whole block, since rows are not cached singly: a change in row 130 drops rows 128 to
// 191. Only the changed row is announced to the view.
void DatasetGridModel::CurrentRecordChanged() {
  int row = CurrentRow();
  if (row < 0) return;
  int block = row / kBlockRows;
  // The stored values of the row may differ now: read its block again when asked.
  blocks_.erase(block);
  // The order list must lose the block too, or a later read would list it twice and its older
  // entry would evict the fresh rows early.
  block_order_.erase(std::remove(block_order_.begin(), block_order_.end(), block),
                     block_order_.end());
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

}  // namespace toolkit::forms
