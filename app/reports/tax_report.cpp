/*
 * Lists one month's VAT documents, totals them and lays out the printed report, for purchases or
 * sales according to one flag. RunQuery hands the text of the month and year boxes to the store,
 * sums the opened rows into totals_ and fills the three total labels. MakeReport prints those
 * label texts, so a report shows the figures of the last run instead of summing again. has_run_
 * keeps the boxes from starting a query before the run button has been pressed once.
 */
#include "app/reports/tax_report.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>

#include "app/reports/report_dates.h"
#include "platform/dataset/fields.h"
#include "toolkit/report/picture_format.h"

namespace app::reports {

namespace pr = toolkit::report;

// store_ is bound to Store() and not to the parameter, which has already been moved into the base.
// The downcast holds because the parameter's type admits only a TaxStore.
TTaxReport::TTaxReport(std::unique_ptr<TaxStore> store, bool purchases, QWidget* parent)
    : TReportWindow(std::move(store), Options{false, 1}, parent),
      store_(static_cast<TaxStore&>(Store())),
      purchases_(purchases) {
  setObjectName(purchases ? "bTax" : "sTax");
  setWindowTitle(purchases ? U(" รายงานภาษีซื้อ") : U(" รายงานภาษีขาย"));
  // The buttons carry this window's own names: "ประมวลผล" SpeedButton2, "รายงาน" BitBtn4.
  if (auto* bottom_cancel = findChild<QPushButton*>("SpeedButton2")) {
    bottom_cancel->hide();
    // The name has to be free before the run button takes it below, or a lookup by name could find
    // the hidden button instead.
    bottom_cancel->setObjectName("CancelBottom");
  }
  RunButton()->setObjectName("SpeedButton2");
  ReportButton(1)->setObjectName("BitBtn4");
  ReportButton(1)->setText(U("รายงาน"));
  // Stays off until SpeedButton3Click, since the footer prints totals that exist only after a run.
  ReportButton(1)->setEnabled(false);

  auto* month_label = new QLabel(purchases ? U("ภาษีซื้อเดือน") : U("ภาษีขายเดือน"), this);
  combo_month_ = new QComboBox(this);
  combo_month_->setObjectName("ComboBox1");
  combo_month_->setEditable(true);
  // Two digits, as the month reaches the store as text and is matched with the "mm" of a date: May
  // is "05".
  for (int m = 1; m <= 12; ++m) combo_month_->addItem(QString::asprintf("%02d", m));
  auto* year_label = new QLabel(U("พ.ศ."), this);
  combo_year_ = new QComboBox(this);
  combo_year_->setObjectName("ComboBox2");
  combo_year_->setEditable(true);
  // The years from 2539 up to this one: a shop must reach its own year from the list.
  const int this_year = ReportToday().year() + 543;
  // With today in 2024 the list ends at 2024 + 543 = 2567; a clock set before 2012 still gives a
  // list up to 2555.
  for (int y = 2539; y <= std::max(2555, this_year); ++y) combo_year_->addItem(QString::number(y));
  ChoicesRow()->addWidget(month_label);
  ChoicesRow()->addWidget(combo_month_);
  ChoicesRow()->addWidget(year_label);
  ChoicesRow()->addWidget(combo_year_);
  const QDate today = ReportToday();
  combo_month_->setCurrentText(QString::asprintf("%02d", today.month()));
  combo_year_->setCurrentText(QString::number(today.year() + 543));
  // activated is sent for a user's choice only, not for the texts set just above; editingFinished
  // covers a month or year typed by hand.
  connect(combo_month_, &QComboBox::activated, this, [this](int) { ComboBox1Click(); });
  connect(combo_year_, &QComboBox::activated, this, [this](int) { ComboBox2Click(); });
  connect(combo_month_->lineEdit(), &QLineEdit::editingFinished, this, [this] { ComboBox1Click(); });
  connect(combo_year_->lineEdit(), &QLineEdit::editingFinished, this, [this] { ComboBox2Click(); });

  TotalsPanel()->setObjectName("Panel1");
  label4_ = AddTotal(U("รวม"), "Label2", "Label4");
  label1_ = AddTotal(QString(), "Label3", "Label1");
  label6_ = AddTotal(U("ยอดรวมทั้งหมด"), "Label5", "Label6");
  label4_->clear();
  label1_->clear();
  label6_->setText(Money(0));
}

// The sum stays in Fixed4, and the double made here serves the picture only: 5 prints as "05.00"
// and 1234.5 as "1,234.50".
QString TTaxReport::TaxMoney(Fixed4 value) {
  return QString::fromStdString(pr::FormatNumberPicture("##,###,#00.00", value.ToDouble()));
}

void TTaxReport::OnFirstActivation() {
  SetGridColumns({{"inv_date", purchases_ ? U("วันที่") : U("วีนที่")},
                  {"inv_no", U("เลขที่")},
                  {"cust_name", U("รายการ")},
                  {"total", U("มูลค่าสินค้า/บริการ")},
                  {"tax", U("ภาษีมูลค่าเพิ่ม")}});
  // The business record heads the report; a missing one leaves the heading blank.
  Guarded([this] {
    const BusinessRecord business = store_.Business();
    business_name_ = QString::fromStdString(business.name);
    business_tax_id_ = QString::fromStdString(business.tax_id);
  });
}

// Both are set before the base class runs the query, so they do not depend on how it ends; from
// then on the combo boxes rerun it too.
void TTaxReport::SpeedButton3Click() {
  ReportButton(1)->setEnabled(true);
  has_run_ = true;
  TReportWindow::SpeedButton3Click();
}

void TTaxReport::RerunIfRun() {
  if (has_run_) Run();
}

void TTaxReport::RunQuery() {
  store_.OpenMonth(purchases_, combo_year_->currentText().toStdString(),
                   combo_month_->currentText().toStdString());
  label1_->clear();
  label4_->clear();
  totals_ = SumTax(Query1());
  // Puts the cursor on the first row for the grid, wherever the summing left it.
  Query1().First();
  label4_->setText(TaxMoney(totals_.value));
  label1_->setText(TaxMoney(totals_.vat));
  label6_->setText(TaxMoney(totals_.Grand()));
}

std::unique_ptr<pr::Report> TTaxReport::MakeReport(int button) {
  if (button != 1) return nullptr;
  const QString money = QStringLiteral("##,###,##0.00");
  // The widths add up to 25 + 28 + 80 + 32 + 30 = 195, the right edge at which the page number and
  // the footer line below also end.
  const std::vector<ReportColumn> columns = {{U("วัน/เดือน/ปี"), "inv_date", 25, {}, {}},
                                             {U("เลขใบสำคัญ"), "inv_no", 28, {}, {}},
                                             {U("รายการ"), "cust_name", 80, {}, {}},
                                             {U("มูลค่าสินค้า/บริการ"), "total", 32, money, {}},
                                             {U("ภาษีมูลค่าเพิ่ม"), "tax", 30, money, {}}};
  auto report = ListReport(purchases_ ? U("เอกสารอ้างอิงบัญชีรายงานภาษีซื้อ")
                                      : U("เอกสารอ้างอิงบัญชีรายงานภาษีขาย"),
                           columns, false, "QRLabel1");
  report->title = windowTitle();
  pr::ReportBand& header = *report->Band(pr::BandKind::PageHeader);
  header.height = 34;
  const pr::ReportFont caption{"EucrosiaUPC", 13, true};
  const pr::ReportFont data{"CordiaUPC", 13};
  auto add = [&](const char* name, QRectF rect, const QString& text, const pr::ReportFont& font) {
    auto& l = header.Add<pr::LabelItem>(name, rect, text);
    l.font = font;
    return &l;
  };
  add("QRLabel2", QRectF(0, 11, 40, 6), U("ชื่อสถานประกอบการ"), caption);
  add("OF_NAME", QRectF(40, 11, 120, 6), business_name_, data);
  add("QRLabel3", QRectF(0, 17, 40, 6), U("เลขประจำตัวผู้เสียภาษี"), caption);
  add("OF_TAXID", QRectF(40, 17, 60, 6), business_tax_id_, data);
  add("QRLabel4", QRectF(0, 24, 150, 6), U("(ใช้อ้างอิงเท่านั้น ไม่สามารถยื่นหน่วยราชการโดยตรงได้)"), data);
  // This item came with the band from ListReport; it moves to the right of the tax number, with
  // the page number placed beneath it.
  header.Find("QRSysData1")->rect = QRectF(135, 17, 60, 6);
  auto& page = header.Add<pr::SystemDataItem>("QRSysData2", QRectF(135, 24, 60, 6),
                                              pr::SystemDataItem::Kind::PageNumber, U("หน้า "));
  page.font = data;
  page.alignment = Qt::AlignRight | Qt::AlignVCenter;

  // The page footer repeats the month's totals on every page.
  pr::ReportBand& footer = *report->Band(pr::BandKind::PageFooter);
  footer.height = 16;
  // The footer's existing items are switched off before the new ones are added; run later, the
  // loop would hide those too.
  for (const auto& item : footer.items()) item->enabled = false;
  const double total_x = ColumnLeft(columns, "total");
  auto footer_label = [&](const char* name, QRectF rect, const QString& text, bool right) {
    auto& l = footer.Add<pr::LabelItem>(name, rect, text);
    l.font = caption;
    if (right) l.alignment = Qt::AlignRight | Qt::AlignVCenter;
  };
  footer.Add<pr::ShapeItem>("FooterLine", QRectF(0, 0, 195, 1), pr::ShapeItem::Kind::HorizontalLine);
  footer_label("QRLabel9", QRectF(total_x - 20, 1, 18, 6), U("รวม"), false);
  footer_label("QRLabel10", QRectF(total_x, 1, 31, 6), label4_->text(), true);
  // The offset 32 is the width of the "total" column, which puts the VAT total under the "tax"
  // column; a change of that width has to be made here too.
  footer_label("QRLabel11", QRectF(total_x + 32, 1, 29, 6), label1_->text(), true);
  footer_label("QRLabel12", QRectF(60, 8, 135, 6),
               U("ยอดรวมทั้งสิ้น : ") + label6_->text().trimmed() + U(" บาท"), true);
  return report;
}

}  // namespace app::reports
