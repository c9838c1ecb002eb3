#include "app/reports/stock_card.h"

#include <QHBoxLayout>

#include "engine/components/query/query.h"

namespace app::reports {

namespace pr = platform::report;

TrStock_Card::TrStock_Card(const ReportContext& context, QWidget* parent)
    : TReportWindow(context, Options{true, 1}, parent) {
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
  // After a first run, choosing another product runs again at once.
  connect(combo_box1_, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
    if (!card_.rows.empty() || ran_) Run();
  });
  move(10, 5);
}

void TrStock_Card::OnFirstActivation() {
  const QDate today = ReportToday();
  Picker1()->setDate(QDate(today.year(), today.month(), 1));
  Picker2()->setDate(QDate(today.year(), today.month(), today.daysInMonth()));
  combo_box1_->clear();
  combo_box1_->addItem(QString());
  Guarded([this] {
    auto q = Database1().NewQuery();
    OpenStatement(*q, ReportStatement{{kStockCardProductsSql}, {}});
    for (q->First(); !q->Eof(); q->Next())
      combo_box1_->addItem(QString::fromStdString(q->Fields(0).AsString()));
  });
  combo_box1_->setCurrentIndex(0);
}

void TrStock_Card::RunQuery() {
  ran_ = true;
  card_ = StockCard{};
  label7_->setText(Money(0));
  label4_->setText(Money(0));
  rows_model_->removeRows(0, rows_model_->rowCount());
  card_ = RunStockCard(Database1(), combo_box1_->currentText().trimmed().toStdString(), BeginKey(),
                       EndKey());
  for (const StockCardRow& r : card_.rows) {
    QList<QStandardItem*> items;
    for (const std::string& text : {r.inv_no, r.inv_date, r.cust_name, r.pro_no, r.pro_name})
      items.push_back(new QStandardItem(QString::fromStdString(text)));
    items.push_back(new QStandardItem(Money(r.pro_qty)));
    items.push_back(new QStandardItem(Money(r.price)));
    rows_model_->appendRow(items);
  }
  label7_->setText(Money(card_.brought_forward));
  label4_->setText(Money(card_.closing));
}

void TrStock_Card::DataSource1DataChange() { ReportButton(1)->setVisible(!card_.rows.empty()); }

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
  const QString money = QStringLiteral("###,###,##0.00");
  const std::vector<ReportColumn> columns = {{U("เลขใบสำคัญ"), "Inv_No", 28, {}, {}},
                                             {U("วัน เดือน ปี"), "Inv_Date", 22, {}, {}},
                                             {U("รับ"), "min", 28, money, {}},
                                             {U("จ่าย"), "mout", 28, money, {}},
                                             {U("คงเหลือ"), "mbalance", 30, money, {}},
                                             {U("หมายเหตุ"), "Cust_Name", 60, {}, {}}};
  auto report = ListReport(U("รายงานสินค้าและวัตถุดิบ"), columns);
  report->SetDataSource(rows_source_.get());
  pr::ReportBand& header = *report->Band(pr::BandKind::ColumnHeader);
  header.height += 7;
  const QString start = QString::fromStdString(StartText());
  auto& date = header.Add<pr::LabelItem>("BroughtDate", QRectF(28, 9, 22, 6), start);
  date.font = pr::ReportFont{"CordiaUPC", 12};
  auto& balance = header.Add<pr::LabelItem>("BroughtBalance", QRectF(106, 9, 30, 6),
                                            Money(card_.brought_forward));
  balance.font = pr::ReportFont{"CordiaUPC", 12};
  balance.alignment = Qt::AlignRight | Qt::AlignVCenter;
  auto& caption = header.Add<pr::LabelItem>("BroughtCaption", QRectF(136, 9, 60, 6), U("ยอดยกมา"));
  caption.font = pr::ReportFont{"EucrosiaUPC", 12};
  return report;
}

}  // namespace app::reports
