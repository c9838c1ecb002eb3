#include "app/reports/customer_register.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/dataset/fields.h"
#include "toolkit/forms/dataset_grid_model.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/report/page_renderer.h"

namespace app::reports {

namespace pr = toolkit::report;
using toolkit::forms::RadioGroup;

namespace {

const char* const kListCaption = "รายงานลูกค้า  แสดงข้อมูลทั้งหมด";
const char* const kSelectionCaption = "รายงานลูกค้า  แสดงเฉพาะข้อมูลที่เลือก";

// The column of the list row a button copies, per choice.
const char* const kListValueField[] = {"Cust_No", "Cust_Name", "Cust_Add4", "Cust_Add5", "Cust_Group"};

// Fills the address items of a band from the selection's current row.
void FillBand(pr::ReportBand& band, platform::dataset::TDataSet& customers, const std::string& choice,
              bool register_report) {
  const AddressLines a = FillAddressLines(customers, choice);
  const auto set = [&band](const char* name, const std::string& text) {
    if (auto* item = dynamic_cast<pr::LabelItem*>(band.Find(name)))
      item->caption = QString::fromStdString(text);
  };
  if (register_report) {
    set("QRLabel3", a.name);
    set("QRLabel4", a.line1 + a.line2);
    set("QRLabel5", a.line3);
  } else {
    set("QRLabel2", a.name);
    set("QRLabel3", a.line1);
    set("QRLabel4", a.line2);
    set("QRLabel5", a.line3);
  }
}

}  // namespace

TCustLBL::TCustLBL(const ReportContext& context, QWidget* parent)
    : TCustLBL(std::make_unique<SqlCustomerRegisterStore>(context), parent) {}

TCustLBL::TCustLBL(std::unique_ptr<CustomerRegisterStore> store, QWidget* parent)
    : TReportWindow(std::move(store), Options{false, 0}, parent),
      store_(static_cast<CustomerRegisterStore&>(Store())) {
  setObjectName("CustLBL");
  RunButton()->hide();
  TotalsPanel()->hide();
  if (auto* cancel = findChild<QPushButton*>("SpeedButton1")) cancel->hide();
  if (auto* cancel = findChild<QPushButton*>("SpeedButton2")) cancel->hide();
  data_source2_.SetDataSet(&store_.Selection());
  list_model_ = qobject_cast<toolkit::forms::DatasetGridModel*>(Grid()->model());
  selection_model_ = NewReportGridModel(Grid());
  selection_model_->SetDataSource(&data_source2_);

  radio_group1_ = new RadioGroup(U("เรียงลำดับโดย"),
                                 {U("รหัสลูกค้า"), U("ชื่อลูกค้า"), U("จังหวัด"), U("-----"), U("เกรด")}, this, 3);
  radio_group1_->setObjectName("RadioGroup1");
  ChoicesRow()->addWidget(radio_group1_);
  auto* edits = new QGridLayout;
  edit1_ = new QLineEdit(this);
  edit1_->setObjectName("Edit1");
  button1_ = new QPushButton(U("เริ่มต้น"), this);
  button1_->setObjectName("Button1");
  edit2_ = new QLineEdit(this);
  edit2_->setObjectName("Edit2");
  OnEnter(edit2_, [this] { Edit2KeyPress(); });
  button2_ = new QPushButton(U("สิ้นสุด"), this);
  button2_->setObjectName("Button2");
  edits->addWidget(edit1_, 0, 0);
  edits->addWidget(button1_, 0, 1);
  edits->addWidget(edit2_, 1, 0);
  edits->addWidget(button2_, 1, 1);
  ChoicesRow()->addLayout(edits);

  auto* buttons = new QGridLayout;
  const struct {
    const char* name;
    const char* caption;
    void (TCustLBL::*handler)();
  } kButtons[] = {{"Button3", "สร้างรายงาน", &TCustLBL::Button3Click},
                  {"Button4", "แสดงข้อมูลทั้งหมด", &TCustLBL::Button4Click},
                  {"Button5", "แสดงเฉพาะข้อมูลที่เลือก", &TCustLBL::Button5Click},
                  {"Button6", "พิมพ์ป้ายชื่อลูกค้า (ผู้สั่ง)", &TCustLBL::Button6Click},
                  {"Button9", "พิมพ์ป้ายชื่อผู้รับ", &TCustLBL::Button9Click},
                  {"Button8", "รายงาน", &TCustLBL::Button8Click},
                  {"Button7", "เ&ลิก", &TCustLBL::Button7Click}};
  int i = 0;
  for (const auto& b : kButtons) {
    auto* button = new QPushButton(U(b.caption), this);
    button->setObjectName(b.name);
    const auto handler = b.handler;
    connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    buttons->addWidget(button, i % 3, i / 3);
    ++i;
  }
  ChoicesRow()->addLayout(buttons);

  connect(radio_group1_, &RadioGroup::ItemIndexChanged, this, [this](int) { RadioGroup1Click(); });
  // The focus entering the sort choices from outside them (Tab, a click); moving between
  // the choices themselves is no entry.
  focus_entry_ =
      connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        const auto inside = [this](QWidget* w) {
          return w && (w == radio_group1_ || radio_group1_->isAncestorOf(w));
        };
        if (inside(now) && !inside(old)) RadioGroup1Enter();
      });
  connect(button1_, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(button2_, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Grid(), &QTableView::clicked, this, [this](const QModelIndex& index) { DBGrid1CellClick(index.row()); });
  FollowListRow();
  // The grid's highlight follows the list's row, however the list moved (a lookup too).
  connect(list_model_, &toolkit::forms::DatasetGridModel::CurrentRowChanged, this,
          [this](int) { ShowListRow(); });
  move(0, 0);
  {
    QSignalBlocker block(radio_group1_);
    radio_group1_->SetItemIndex(0);
  }
  RadioGroup1Click();
  setWindowTitle(U(kListCaption));
}

TCustLBL::~TCustLBL() {
  // Controls going with the window move the focus; the choices are no longer there to enter.
  disconnect(focus_entry_);
  list_model_->disconnect(this);
  Grid()->selectionModel()->disconnect(this);
  Grid()->setModel(list_model_);
  selection_model_->SetDataSource(nullptr);
  data_source2_.SetDataSet(nullptr);
}

void TCustLBL::RadioGroup1Click() {
  setWindowTitle(U(kListCaption));
  edit1_->clear();
  edit2_->clear();
  const int choice = radio_group1_->ItemIndex() < 0 ? 0 : radio_group1_->ItemIndex();
  const bool prefix = choice == 1 || choice == 2;
  button1_->setEnabled(!prefix);
  edit1_->setEnabled(!prefix);
  button2_->setText(prefix ? U("ค้นหา") : U("สิ้นสุด"));
  if (prefix) edit2_->setFocus();
  Guarded([&] { store_.OpenList(choice); });
  ShowList();
}

std::string TCustLBL::ListValue() const {
  const int choice = radio_group1_->ItemIndex() < 0 ? 0 : radio_group1_->ItemIndex();
  if (!Query1().Active() || Query1().IsEmpty()) return {};
  const auto& f = Query1().FieldByName(kListValueField[choice]);
  return f.IsNull() ? std::string() : f.AsString();
}

void TCustLBL::ShowList() {
  if (ShowModel(list_model_)) FollowListRow();
  shows_selection_ = false;
  ShowListRow();
  setWindowTitle(U(kListCaption));
}

void TCustLBL::ShowListRow() {
  if (Grid()->model() != list_model_) return;
  const int row = list_model_->CurrentRow();
  if (row >= 0 && Grid()->currentIndex().row() != row)
    Grid()->setCurrentIndex(list_model_->index(row, 0));
}

void TCustLBL::ShowSelection(bool run) {
  if (run) RunSelection();
  ShowModel(selection_model_);
  shows_selection_ = true;
  setWindowTitle(U(kSelectionCaption));
}

bool TCustLBL::ShowModel(toolkit::forms::DatasetGridModel* model) {
  if (Grid()->model() == model) return false;
  // The grid makes a selection model for each model it is given; the one it had would
  // otherwise stay, still watching the list.
  QItemSelectionModel* old = Grid()->selectionModel();
  Grid()->setModel(model);
  delete old;
  return true;
}

void TCustLBL::FollowListRow() {
  // The arrows (Page Down, Home...) choose as a click does. The grid set on the list's own
  // row (the list shown again or moved, the focus entering it) is no step.
  connect(Grid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid() && current.row() != list_model_->CurrentRow())
              DBGrid1CellClick(current.row());
          });
}

void TCustLBL::RunSelection() {
  const int choice = radio_group1_->ItemIndex() < 0 ? 0 : radio_group1_->ItemIndex();
  Guarded([&] {
    store_.OpenSelection(choice, edit1_->text().toStdString(), edit2_->text().toStdString());
  });
}

void TCustLBL::Button1Click() { edit1_->setText(QString::fromStdString(ListValue())); }

void TCustLBL::Button2Click() {
  edit2_->setText(QString::fromStdString(ListValue()));
  ShowSelection(true);
}

void TCustLBL::Edit2KeyPress() { ShowSelection(true); }

void TCustLBL::DBGrid1CellClick(int row) {
  if (shows_selection_ || row < 0) return;
  // The row clicked is the list's row, the one "เริ่มต้น" and "สิ้นสุด" take; only the
  // prefix choices copy it at once.
  list_model_->SetCurrentRow(row);
  const int choice = radio_group1_->ItemIndex();
  if (choice == 1 || choice == 2) edit2_->setText(QString::fromStdString(ListValue()));
}

// The choice is set as one character: GCC 12 at -O2 reports a false -Wrestrict on
// assigning a short literal to a string.
void TCustLBL::Button6Click() {
  address_choice_.assign(1, '1');
  PreviewReport(1);
}

void TCustLBL::Button9Click() {
  address_choice_.assign(1, '2');
  PreviewReport(1);
}

void TCustLBL::Button8Click() { PreviewReport(2); }

std::unique_ptr<pr::Report> TCustLBL::MakeReport(int button) {
  if (button == 1) return QuickRep1();
  if (button == 2) return QuickRep2();
  return nullptr;
}

std::unique_ptr<pr::Report> TCustLBL::QuickRep1() {
  RunSelection();
  if (!store_.Selection().Active()) return nullptr;
  auto report = std::make_unique<pr::Report>();
  report->title = U("ป้ายชื่อลูกค้า");
  report->page().SetPaper(pr::Paper::Letter);
  report->page().SetMargins(9.906, 9.906, 9.906, 9.906);
  report->page().SetColumns(2, 0);
  selection_source_ = std::make_unique<pr::DataSetReportSource>(store_.Selection());
  report->SetDataSource(selection_source_.get());
  const pr::ReportFont font{"EucrosiaUPC", 14};
  const double column = report->page().ColumnWidth();
  const auto strokes = [column](pr::ReportBand& band) {
    band.Add<pr::ShapeItem>("LeftStroke", QRectF(0, 0, 0.5, band.height), pr::ShapeItem::Kind::VerticalLine);
    band.Add<pr::ShapeItem>("MiddleStroke", QRectF(column, 0, 0.5, band.height),
                            pr::ShapeItem::Kind::VerticalLine);
  };
  auto& header = report->AddBand(pr::BandKind::PageHeader, "PageHeaderBand1", 15.6);
  auto& page_caption = header.Add<pr::LabelItem>("QRLabel1", QRectF(160.9, 4, 8, 6), U("หน้า"));
  page_caption.font = font;
  auto& page = header.Add<pr::SystemDataItem>("QRSysData1", QRectF(169.3, 4, 15, 6),
                                              pr::SystemDataItem::Kind::PageNumber);
  page.font = font;
  strokes(header);
  auto& label = report->AddBand(pr::BandKind::Detail, "QRBand1", 38.6);
  label.Add<pr::ShapeItem>("CutMark", QRectF(0.8, 0.8, 4.5, 0.5), pr::ShapeItem::Kind::HorizontalLine);
  // Lower than the face: its baseline rises by the face's proportion and its lowest marks
  // keep their millimetre from the name's highest.
  auto& please = label.Add<pr::LabelItem>("QRLabel6", QRectF(1.9, 1.9, 20, 5.8), U("กรุณาส่ง"));
  please.font = font;
  // The label is a sticker of fixed height: the name has two lines' room (a name of the
  // 100 characters its column holds takes both at a readable size; a short one stands
  // centred in it) and the three address lines follow below it.
  auto& name = label.Add<pr::LabelItem>("QRLabel2", QRectF(6.9, 8.0, 94.7 - 6.9, 11.2));
  name.font = font;
  name.word_wrap = true;
  name.alignment = Qt::AlignLeft | Qt::AlignVCenter;
  const double tops[] = {19.6, 25.8, 32.0};
  const char* const names[] = {"QRLabel3", "QRLabel4", "QRLabel5"};
  for (int i = 0; i < 3; ++i) {
    // To a millimetre and a half short of the column's edge: the longest address line
    // keeps a legible size.
    auto& line = label.Add<pr::LabelItem>(names[i], QRectF(6.9, tops[i], column - 1.5 - 6.9, 6));
    line.font = font;
  }
  platform::dataset::TDataSet* customers = &store_.Selection();
  const std::string choice = address_choice_;
  label.before_print = [customers, choice](pr::ReportBand& band, bool&) {
    FillBand(band, *customers, choice, false);
  };
  auto& footer = report->AddBand(pr::BandKind::PageFooter, "PageFooterBand1", 11.9);
  strokes(footer);
  return report;
}

std::unique_ptr<pr::Report> TCustLBL::QuickRep2() {
  RunSelection();
  if (!store_.Selection().Active()) return nullptr;
  auto report = std::make_unique<pr::Report>();
  report->title = U("รายงานข้อมูลลูกค้า");
  report->page().SetPaper(pr::Paper::Letter);
  report->page().SetMargins(9.906, 9.906, 9.906, 9.906);
  selection_source_ = std::make_unique<pr::DataSetReportSource>(store_.Selection());
  report->SetDataSource(selection_source_.get());
  const pr::ReportFont font{"EucrosiaUPC", 14};
  const double width = report->page().PaperSize().width() - 2 * 9.906;
  auto& header = report->AddBand(pr::BandKind::PageHeader, "PageHeaderBand1", 15.3);
  auto& title = header.Add<pr::LabelItem>("QRLabel1", QRectF(50.8, 1, 131.5 - 50.8, 9), U("รายงานข้อมูลลูกค้า"));
  title.font = pr::ReportFont{"EucrosiaUPC", 18};
  title.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
  auto& date_caption = header.Add<pr::LabelItem>("QRLabel2", QRectF(152.4, 3, 8, 6), U("วันที่"));
  date_caption.font = font;
  auto& date = header.Add<pr::SystemDataItem>("QRSysData1", QRectF(160.9, 3, 30, 6), pr::SystemDataItem::Kind::Date);
  date.font = font;
  header.Add<pr::ShapeItem>("HeaderRule", QRectF(0, 12.4, width, 0.5), pr::ShapeItem::Kind::HorizontalLine);
  auto& detail = report->AddBand(pr::BandKind::Detail, "DetailBand1", 24.1);
  auto& number = detail.Add<pr::SystemDataItem>("QRSysData2", QRectF(1.1, 3.4, 17.5 - 1.1, 6),
                                                pr::SystemDataItem::Kind::DetailNumber);
  number.font = font;
  number.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
  const struct {
    const char* name;
    int row;
    const char* placeholder;
  } lines[] = {{"QRLabel3", 0, "ลูกค้า"}, {"QRLabel4", 1, "ตำบล"}, {"QRLabel5", 2, "โทร"}};
  // A row's pitch apart: one line's lowest marks keep a millimetre from the next's highest.
  const double pitch = pr::RowPitchMm(font);
  for (const auto& l : lines) {
    auto& line = detail.Add<pr::LabelItem>(l.name, QRectF(18.0, 3.4 + l.row * pitch, width - 18.0, 6),
                                           U(l.placeholder));
    line.font = font;
    // The longest name or address wraps and the row grows, rather than print small.
    line.word_wrap = line.auto_stretch = true;
  }
  platform::dataset::TDataSet* customers = &store_.Selection();
  const std::string choice = address_choice_;
  detail.before_print = [customers, choice](pr::ReportBand& band, bool&) {
    FillBand(band, *customers, choice, true);
  };
  auto& footer = report->AddBand(pr::BandKind::PageFooter, "PageFooterBand1", 10.6);
  auto& page_caption = footer.Add<pr::LabelItem>("QRLabel6", QRectF(167.2, 2, 8, 6), U("หน้า"));
  page_caption.font = font;
  auto& page = footer.Add<pr::SystemDataItem>("QRSysData3", QRectF(175.7, 2, 15, 6),
                                              pr::SystemDataItem::Kind::PageNumber);
  page.font = font;
  return report;
}

}  // namespace app::reports
