#include "app/reports/stock_card.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <vector>

#include "toolkit/forms/dataset_grid_model.h"
#include "toolkit/forms/month_end.h"

namespace app::reports {

namespace pr = toolkit::report;

TrStock_Card::TrStock_Card(const ReportContext& context, QWidget* parent)
    : TrStock_Card(std::make_unique<SqlStockCardStore>(context), parent) {}

TrStock_Card::TrStock_Card(std::unique_ptr<StockCardStore> store, QWidget* parent)
    : TReportWindow(std::move(store), Options{true, 1}, parent),
      store_(static_cast<StockCardStore&>(Store())) {
  setObjectName("rStock_Card");
  setWindowTitle(U("รายงานสินค้าและวัตถุดิบ "));
  RunButton()->setText(U("ประมวลผล"));
  ReportButton(1)->setText(U("พิมพ์"));
  combo_box1_ = new QComboBox(this);
  combo_box1_->setObjectName("ComboBox1");
  combo_box1_->setEditable(true);
  combo_box1_->setToolTip(U("เลือกรหัสสินค้าที่ต้องการ"));
  ChoicesRow()->addWidget(combo_box1_);
  label7_ = AddTotal(U("ยอดยกมา"), "Label8", "Label7");
  label4_ = AddTotal(U("ยอดตงเหลือ"), "Label3", "Label4");
  rows_model_ = new QStandardItemModel(this);
  rows_model_->setHorizontalHeaderLabels({U("เลขใบสำคัญ"), U("วันที่"), U("ชื่อ"), U("รหัสสินค้า"),
                                          U("ชื่อสินค้า"), U("จำนวน"), U("เป็นเงิน")});
  Grid()->setModel(rows_model_);
  // The quantity and the amount hold the widest figure the money picture shows, either sign.
  const int figure_width = toolkit::forms::FigureCellWidth(*Grid(), Money(-999999999.99));
  for (int column : {5, 6})
    Grid()->setColumnWidth(column, std::max(Grid()->columnWidth(column), figure_width));
  // The card's rows stand on their page, captioned as the shop has always known it.
  page_control1_ = new QTabWidget(this);
  page_control1_->setObjectName("PageControl1");
  auto* sheet = new QWidget(page_control1_);
  sheet->setObjectName("TabSheet4");
  delete layout()->replaceWidget(Grid(), page_control1_);
  auto* sheet_layout = new QVBoxLayout(sheet);
  sheet_layout->setContentsMargins(0, 0, 0, 0);
  sheet_layout->addWidget(Grid());
  page_control1_->addTab(sheet, U("รวมยอดขายทั้งหมด"));
  connect(combo_box1_, QOverload<int>::of(&QComboBox::activated), this,
          [this](int) { ComboBox1CloseUp(); });
  OnCloseUp(Picker1(), [this] { Picker1CloseUp(); });
  connect(Picker1(), &ThaiDatePicker::DoubleClicked, this, [this] { Picker1DblClick(); });
  // A row clicked, or reached by the arrow keys, acts alike.
  connect(Grid(), &QTableView::clicked, this,
          [this](const QModelIndex& index) { DBGrid1CellClick(index.row()); });
  connect(Grid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& index) { DBGrid1CellClick(index.row()); });
  move(10, 5);
}

void TrStock_Card::ComboBox1CloseUp() {
  if (!card_.rows.empty() || ran_) Run();
}

void TrStock_Card::DBGrid1CellClick(int row) {
  if (row < 0 || row >= static_cast<int>(card_.rows.size())) return;
  combo_box1_->setCurrentText(QString::fromStdString(card_.rows[static_cast<size_t>(row)].pro_no));
}

void TrStock_Card::OnFirstActivation() {
  const QDate today = ReportToday();
  Picker1()->setDate(QDate(today.year(), today.month(), 1));
  Picker2()->setDate(toolkit::forms::MonthEndOf(today));
  combo_box1_->clear();
  combo_box1_->addItem(QString());
  Guarded([this] {
    for (const std::string& number : store_.CardProducts())
      combo_box1_->addItem(QString::fromStdString(number));
  });
  combo_box1_->setCurrentIndex(0);
}

void TrStock_Card::RunQuery() {
  ran_ = true;
  card_ = StockCard{};
  label7_->setText(Money(0));
  label4_->setText(Money(0));
  rows_model_->removeRows(0, rows_model_->rowCount());
  card_ = store_.Card(combo_box1_->currentText().trimmed().toStdString(), BeginKey(), EndKey());
  for (const StockCardRow& r : card_.rows) {
    QList<QStandardItem*> items;
    for (const std::string& text : {r.inv_no, r.inv_date, r.cust_name, r.pro_no, r.pro_name})
      items.push_back(new QStandardItem(QString::fromStdString(text)));
    // Figures as the paper prints them: formatted, right-aligned.
    for (double figure : {r.pro_qty, r.price}) {
      auto* item = new QStandardItem(Money(figure));
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      items.push_back(item);
    }
    rows_model_->appendRow(items);
  }
  label7_->setText(Money(card_.brought_forward));
  label4_->setText(Money(card_.closing));
}

void TrStock_Card::DataSource1DataChange() { ReportButton(1)->setVisible(!card_.rows.empty()); }

namespace {

// The card's columns between their rules: document number, date, receipt, issue, balance,
// remarks (millimetres from the left margin; the last runs to the right margin).
constexpr double kRuleX[] = {0, 30, 52, 84, 116, 148};
constexpr double kInset = 1.5;  // text keeps this far from a rule on either side

// The vertical rules of a row, as tall as the row's tallest text (a long remark wraps and
// the row grows with it, and its rules with it).
class RowRules : public pr::ReportItem {
 public:
  RowRules(QString name, QRectF rect, std::vector<double> xs, const pr::TextItem* tallest)
      : ReportItem(std::move(name), rect), xs_(std::move(xs)), tallest_(tallest) {}
  // As much longer as the remark grew: the row keeps its room under the remark's last line.
  double NeededBottom(const pr::PrintContext& context) const override {
    return rect.bottom() +
           (tallest_ ? std::max(tallest_->NeededBottom(context) - tallest_->rect.bottom(), 0.0) : 0);
  }
  void Print(const pr::PrintContext& context, QPointF origin, pr::ModelPage& page) override {
    const double bottom = NeededBottom(context);
    for (double x : xs_) {
      pr::PageElement e;
      e.name = name();
      e.kind = pr::PageElement::Kind::Line;
      e.pen_width = 0.2;
      e.rect = QRectF(QPointF(x, rect.top()), QPointF(x, bottom)).translated(origin);
      page.elements.push_back(std::move(e));
    }
  }

 private:
  std::vector<double> xs_;
  const pr::TextItem* tallest_;
};

}  // namespace

std::unique_ptr<pr::Report> TrStock_Card::MakeReport(int button) {
  if (button != 1 || card_.rows.empty()) return nullptr;
  std::vector<QVariantList> rows;
  for (const StockCardRow& r : card_.rows) {
    QVariantList v{QString::fromStdString(r.inv_no), QString::fromStdString(r.inv_date),
                   QString::fromStdString(r.cust_name)};
    if (r.counted) {
      v << r.in << r.out << r.balance;
    } else {
      v << QVariant() << QVariant() << QVariant();
    }
    rows.push_back(v);
  }
  rows_source_ = std::make_unique<pr::RowsDataSource>(
      QStringList{"Inv_No", "Inv_Date", "Cust_Name", "min", "mout", "mbalance"}, std::move(rows));

  // The heading's values: the business record, and the product, unit and tax month of the
  // period's first row.
  const BusinessRecord business = store_.Business();
  const StockCardRow& first = card_.rows.front();
  const QString first_date = QString::fromStdString(first.inv_date);

  auto report = std::make_unique<pr::Report>();
  report->title = U("รายงานสินค้าและวัตถุดิบ");
  report->page().SetPaper(pr::Paper::Letter);
  report->page().SetOrientation(pr::Orientation::Portrait);
  report->page().SetMargins(9.906, 9.906, 9.906, 9.906);
  report->SetDataSource(rows_source_.get());
  const double width = report->page().PaperSize().width() - 2 * 9.906;
  std::vector<double> rules(std::begin(kRuleX), std::end(kRuleX));
  rules.push_back(width);
  const auto column = [&](size_t i, double top, double height) {
    return QRectF(rules[i] + kInset, top, rules[i + 1] - rules[i] - 2 * kInset, height);
  };

  const pr::ReportFont title_font{"EucrosiaUPC", 18, true};
  const pr::ReportFont caption_font{"EucrosiaUPC", 13, true};
  const pr::ReportFont text_font{"EucrosiaUPC", 13};
  const pr::ReportFont data_font{"CordiaUPC", 12};
  constexpr int kLeft = Qt::AlignLeft | Qt::AlignVCenter;
  constexpr int kRight = Qt::AlignRight | Qt::AlignVCenter;
  constexpr int kCentre = Qt::AlignHCenter | Qt::AlignVCenter;
  const auto label = [](pr::ReportBand& band, const QString& name, QRectF rect,
                        const QString& text, const pr::ReportFont& font,
                        int alignment) -> pr::LabelItem& {
    auto& item = band.Add<pr::LabelItem>(name, rect, text);
    item.font = font;
    item.alignment = alignment;
    return item;
  };
  const auto line = [](pr::ReportBand& band, const QString& name, QRectF rect,
                       pr::ShapeItem::Kind kind, pr::PenStyle pen = pr::PenStyle::Solid) {
    band.Add<pr::ShapeItem>(name, rect, kind, pen);
  };

  auto& header = report->AddBand(pr::BandKind::PageHeader, "PageHeaderBand1", 60.6);
  // Title and tax month, centred between the print date's and page number's column.
  // As high as the print date's row beside it, both lower than their faces: a low room puts
  // the baseline at the face's proportion of the room whatever the size, so the title and
  // the date stand on one baseline (the title prints a little smaller to keep its marks).
  label(header, "QRLabel1", QRectF(45, 0, width - 90, 5), U("รายงานสินค้าและวัตถุดิบ"),
        title_font, kCentre);
  label(header, "TaxMonth", QRectF(45, 9, width - 90, 6),
        U("เดือนภาษี  ") + first_date.mid(3, 2) + U("    ปี  ") + first_date.mid(6, 4), text_font,
        kCentre);
  auto& date = header.Add<pr::SystemDataItem>("QRSysData1", QRectF(width - 40, 0, 40, 5),
                                              pr::SystemDataItem::Kind::Date);
  date.font = data_font;
  date.alignment = kRight;
  auto& page_no = header.Add<pr::SystemDataItem>("PageNumber", QRectF(width - 40, 5, 40, 5),
                                                 pr::SystemDataItem::Kind::PageNumber, U("หน้า "));
  page_no.font = data_font;
  page_no.alignment = kRight;

  // The business and the product at the left, the tax id and the branch at the right.
  label(header, "OwnerCaption", QRectF(0, 16, 30, 6), U("ชื่อผู้ประกอบการ"), text_font, kLeft);
  line(header, "OwnerLine", QRectF(31, 21, 94, 0), pr::ShapeItem::Kind::HorizontalLine,
       pr::PenStyle::Dotted);
  label(header, "Business", QRectF(0, 22, 125, 6),
        U("ชื่อสถานประกอบการ  ") + QString::fromStdString(business.name), text_font, kLeft);
  label(header, "ProductCaption", QRectF(0, 28, 30, 6), U("ชื่อสินค้า/วัตถุดิบ"), text_font, kLeft);
  label(header, "Pro_Name", QRectF(31, 28, 94, 6), QString::fromStdString(first.pro_name),
        data_font, kLeft);
  label(header, "KindCaption", QRectF(0, 34, 18, 6), U("ชนิด/ขนาด"), text_font, kLeft);
  line(header, "KindLine", QRectF(19, 39, 50, 0), pr::ShapeItem::Kind::HorizontalLine,
       pr::PenStyle::Dotted);
  label(header, "UnitCaption", QRectF(72, 34, 18, 6), U("ปริมาณนับ"), text_font, kLeft);
  label(header, "Pro_Unit", QRectF(91, 34, 34, 6), QString::fromStdString(first.pro_unit),
        data_font, kLeft);
  label(header, "TaxIdCaption", QRectF(135, 16, width - 135, 6), U("เลขประจำตัวผู้เสียภาษี"),
        text_font, kLeft);
  label(header, "OF_TAXID", QRectF(135, 22, width - 135, 6),
        QString::fromStdString(business.tax_id), data_font, kLeft);
  label(header, "BranchCaption", QRectF(135, 28, width - 135, 6), U("สำนักงานใหญ่     สาขาที่"),
        text_font, kLeft);
  label(header, "Branch", QRectF(135, 34, width - 135, 6), U("0"), data_font, kLeft);

  // The framed table head: the three quantity columns under one caption.
  // The upper row of the head is as high as its caption's marks and a millimetre to each rule.
  constexpr double kHeadTop = 42, kHeadMiddle = 48.6, kHeadBottom = 54.6;
  line(header, "HeadFrame", QRectF(0, kHeadTop, width, kHeadBottom - kHeadTop),
       pr::ShapeItem::Kind::Rectangle);
  for (size_t i : {size_t{1}, size_t{2}, size_t{5}})
    line(header, QString("HeadRule%1").arg(i), QRectF(rules[i], kHeadTop, 0, kHeadBottom - kHeadTop),
         pr::ShapeItem::Kind::VerticalLine);
  for (size_t i : {size_t{3}, size_t{4}})
    line(header, QString("HeadRule%1").arg(i),
         QRectF(rules[i], kHeadMiddle, 0, kHeadBottom - kHeadMiddle), pr::ShapeItem::Kind::VerticalLine);
  line(header, "HeadMiddle", QRectF(rules[2], kHeadMiddle, rules[5] - rules[2], 0),
       pr::ShapeItem::Kind::HorizontalLine);
  label(header, "Inv_NoCaption", column(0, kHeadTop, 12), U("เลขใบสำคัญ"), caption_font, kCentre);
  label(header, "Inv_DateCaption", column(1, kHeadTop, 12), U("วัน เดือน ปี"), caption_font,
        kCentre);
  label(header, "QuantityCaption",
        // Centred in its cell and lower than its face: its highest and lowest marks keep
        // their millimetre from the frame above and the rule under it.
        QRectF(rules[2] + kInset, kHeadTop + 0.6, rules[5] - rules[2] - 2 * kInset, 5.4),
        U("ปริมาณสินค้า วัตถุดิบ"), caption_font, kCentre);
  label(header, "minCaption", column(2, kHeadMiddle, 6), U("รับ"), caption_font, kCentre);
  label(header, "moutCaption", column(3, kHeadMiddle, 6), U("จ่าย"), caption_font, kCentre);
  label(header, "mbalanceCaption", column(4, kHeadMiddle, 6), U("คงเหลือ"), caption_font, kCentre);
  label(header, "Cust_NameCaption", column(5, kHeadTop, 12), U("หมายเหตุ"), caption_font,
        kCentre);

  // The brought-forward row, ruled as the rows under it.
  label(header, "BroughtDate", column(1, kHeadBottom, 6), QString::fromStdString(StartText()),
        data_font, kLeft);
  label(header, "BroughtBalance", column(4, kHeadBottom, 6), Money(card_.brought_forward),
        data_font, kRight);
  label(header, "BroughtCaption", column(5, kHeadBottom, 6), U("ยอดยกมา"), text_font, kLeft);
  header.Add<RowRules>("BroughtRules", QRectF(0, kHeadBottom, width, 6), rules, nullptr);

  // One row per movement, between the same rules; a long remark wraps within its column.
  // A row keeps a little room under its texts: the last row's lowest marks stand a
  // millimetre above the rule that closes the table.
  constexpr double kRow = 6.3;
  auto& detail = report->AddBand(pr::BandKind::Detail, "DetailBand1", kRow);
  const QString money = QStringLiteral("###,###,##0.00");
  const struct {
    const char* field;
    size_t column;
    bool number;
  } fields[] = {{"Inv_No", 0, false}, {"Inv_Date", 1, false}, {"min", 2, true},
                {"mout", 3, true},    {"mbalance", 4, true},  {"Cust_Name", 5, false}};
  pr::TextItem* remarks = nullptr;
  for (const auto& f : fields) {
    auto& item = detail.Add<pr::FieldItem>(f.field, column(f.column, 0, 6), f.field,
                                           f.number ? money : QString());
    item.font = data_font;
    item.alignment = f.number ? kRight : kLeft;
    if (f.column == 5) {
      item.word_wrap = true;
      item.auto_stretch = true;
      remarks = &item;
    }
  }
  detail.Add<RowRules>("DetailRules", QRectF(0, 0, width, kRow), rules, remarks);

  // A rule under the last row, and one at the foot of every page.
  auto& summary = report->AddBand(pr::BandKind::Summary, "SummaryBand1", 2);
  line(summary, "LastRule", QRectF(0, 0, width, 0), pr::ShapeItem::Kind::HorizontalLine);
  auto& footer = report->AddBand(pr::BandKind::PageFooter, "PageFooterBand1", 4);
  line(footer, "FooterRule", QRectF(0, 2, width, 0), pr::ShapeItem::Kind::HorizontalLine);
  return report;
}

}  // namespace app::reports
