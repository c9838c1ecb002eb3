/*
 * Builds the window the reports share: optional date pickers, a grid over the store's rows, a
 * totals panel and numbered report buttons. The first show reads the dates and calls the derived
 * class's first-activation step. A run reads the dates again, calls the derived RunQuery inside
 * Guarded, and then lets the data-change rule show or hide the buttons. Previews get their report
 * from the derived MakeReport, which can build on ListReport and the sum helpers, all laid out
 * from one column list.
 */
#include "app/reports/report_frame.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <exception>
#include <memory>
#include <stdexcept>

#include "app/reports/report_dates.h"
#include "engine/components/query/query.h"
#include "platform/dataset/fields.h"
#include "toolkit/forms/dataset_grid_model.h"
#include "toolkit/forms/dialogs.h"
#include "toolkit/forms/error_boundary.h"
#include "toolkit/forms/month_end.h"
#include "toolkit/forms/wait_cursor.h"
#include "toolkit/report/picture_format.h"
#include "toolkit/report/report_preview.h"

namespace app::reports {

namespace pr = toolkit::report;
namespace pd = platform::dataset;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

toolkit::forms::DatasetGridModel* NewReportGridModel(QObject* parent) {
  auto* model = new toolkit::forms::DatasetGridModel(parent);
  // Grid figures go through the same picture function as the totals labels, so both write numbers
  // alike.
  model->SetNumberFormat(&pr::FormatNumberPicture);
  return model;
}

namespace {

// Runs the handler on Return or the keypad's Enter and returns true, which keeps that key press
// from reaching the watched control. Other events take the normal path.
class EnterFilter : public QObject {
 public:
  EnterFilter(QObject* parent, std::function<void()> handler)
      : QObject(parent), handler_(std::move(handler)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        handler_();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> handler_;
};

// The function lives in a local static, built at first use. It is empty until SetReportToday fills
// it, and ReportToday then falls back on the system date.
TodayFunction& TodayHook() {
  static TodayFunction today;
  return today;
}

}  // namespace

void SetReportToday(TodayFunction today) { TodayHook() = std::move(today); }
QDate ReportToday() { return TodayHook() ? TodayHook()() : QDate::currentDate(); }

// ---- TReportWindow

TReportWindow::TReportWindow(std::unique_ptr<ReportRows> store, const Options& options,
                             QWidget* parent)
    : QWidget(parent), store_(std::move(store)) {
  // Closing deletes the window, so it must be created with new, and a pointer to it is dead once
  // the close has been handled.
  setAttribute(Qt::WA_DeleteOnClose);
  data_source1_.SetDataSet(&store_->Rows());
  // The lambda calls a virtual method. While this constructor runs, the call would reach the
  // version of this class, not the derived one, so rules of a derived window take effect only
  // after construction.
  data_source1_.OnDataChange = [this](pd::TDataSource&, pd::TField*) { DataSource1DataChange(); };

  auto* main = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  main->addLayout(top);
  if (options.date_range) {
    auto* from_label = from_label_ = new QLabel(U("ตั้งแต่วันที่"), this);
    picker1_ = new ThaiDatePicker(ReportToday(), this);
    picker1_->setObjectName("Picker1");
    auto* to_label = new QLabel(U("ถึงวันที่"), this);
    picker2_ = new ThaiDatePicker(ReportToday(), this);
    picker2_->setObjectName("Picker2");
    top->addWidget(from_label);
    top->addWidget(picker1_);
    top->addWidget(to_label);
    top->addWidget(picker2_);
  }
  choices_ = new QHBoxLayout;
  top->addLayout(choices_);
  top->addStretch();
  run_button_ = new QPushButton(U("&ประมวลผล"), this);
  run_button_->setObjectName("SpeedButton3");
  connect(run_button_, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
  top->addWidget(run_button_);
  auto* cancel1 = new QPushButton(U("เ&ลิก"), this);
  cancel1->setObjectName("SpeedButton1");
  connect(cancel1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
  top->addWidget(cancel1);

  grid_ = new QTableView(this);
  grid_->setObjectName("DBGrid1");
  grid_model_ = NewReportGridModel(grid_);
  grid_model_->SetDataSource(&data_source1_);
  grid_->setModel(grid_model_);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->verticalHeader()->setDefaultSectionSize(22);
  main->addWidget(grid_, 1);

  auto* bottom = new QHBoxLayout;
  main->addLayout(bottom);
  totals_panel_ = new QWidget(this);
  totals_panel_->setObjectName("Panel2");
  totals_grid_ = new QGridLayout(totals_panel_);
  totals_grid_->setContentsMargins(0, 0, 0, 0);
  bottom->addWidget(totals_panel_);
  bottom->addStretch();
  static const char* const kCaptions[] = {"รายงาน 1", "รายงานสรุป 1", "รายงาน 2", "รายงานสรุป 2"};
  // There are four captions, so a larger report_buttons still gives four. Buttons count from 1 and
  // their object names run three ahead: button 1 is SpeedButton4, button 4 is SpeedButton7.
  for (int i = 0; i < options.report_buttons && i < 4; ++i) {
    const int button = i + 1;
    auto* b = new QPushButton(U(kCaptions[i]), this);
    b->setObjectName(QString("SpeedButton%1").arg(button + 3));
    connect(b, &QPushButton::clicked, this, [this, button] { PreviewReport(button); });
    bottom->addWidget(b);
    report_buttons_.push_back(b);
  }
  auto* cancel2 = new QPushButton(U("เ&ลิก"), this);
  cancel2->setObjectName("SpeedButton2");
  connect(cancel2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
  bottom->addWidget(cancel2);
  resize(1000, 600);
}

TReportWindow::~TReportWindow() {
  // Destroying the controls closes a picker's open calendar, which would reach the
  // handlers of a window already gone.
  for (ThaiDatePicker* picker : {picker1_, picker2_})
    if (picker) picker->disconnect(this);
  // The grid's link and the data source go before the query they watch.
  grid_model_->SetDataSource(nullptr);
  data_source1_.SetDataSet(nullptr);
}

void TReportWindow::FormActivate() {
  // The show event calls this each time, and only the first pass goes on. The flag falls at the
  // very end, so if the first-activation step throws, the next show tries again.
  if (!first_activation_) return;
  if (picker1_) start_text_ = picker1_->ThaiText();
  if (picker2_) end_text_ = picker2_->ThaiText();
  // The report buttons follow the window's own data-change rule: the list windows hide
  // them until a run finds rows; a window whose rule does nothing keeps its buttons (the
  // tax reports, the rankings, the reorder point), or they could never be pressed again.
  DataSource1DataChange();
  OnFirstActivation();
  first_activation_ = false;
}

void TReportWindow::SpeedButton3Click() {
  // A run started by the button counts as the activation, so a later show does not repeat the
  // first-activation step over its result.
  first_activation_ = false;
  Run();
}

// The pickers are read at each run, so the keys match the dates on screen. The data-change rule is
// called after a failed run too, because the buttons must follow the state the query was left in.
void TReportWindow::Run() {
  Guarded([this] {
    if (picker1_) start_text_ = picker1_->ThaiText();
    if (picker2_) end_text_ = picker2_->ThaiText();
    RunQuery();
  });
  DataSource1DataChange();
}

// Returns true when the action ran to its end and false when it threw, after logging the error and
// telling the user. No exception of the action reaches the caller, so a caller that must know of a
// failure has to look at the result.
bool TReportWindow::Guarded(const std::function<void()>& action) {
  // The guards give back the cursor and the button on every way out of the action.
  struct ButtonGuard {
    QPushButton* button;
    // The earlier state is kept rather than assumed: a guarded action started inside another finds
    // the button disabled and leaves it so, and the outer one enables it again.
    bool was_enabled;
    ~ButtonGuard() {
      if (button) button->setEnabled(was_enabled);
    }
  } button_guard{run_button_, run_button_ && run_button_->isEnabled()};
  if (run_button_) run_button_->setEnabled(false);
  QString error;
  {
    // The wait cursor lives only in this inner block, so it is gone before the error message
    // opens. The run button's guard sits outside it and holds the button disabled until the
    // message has been answered.
    toolkit::forms::WaitCursor wait;
    try {
      action();
      return true;
    } catch (...) {
      // As the program's one boundary says it: damage as damage, a lock held elsewhere in
      // Thai, never the engine's sentence or the data folder; its whole text to the log.
      toolkit::forms::LogError(std::current_exception());
      error = toolkit::forms::MessageTextOf(std::current_exception());
    }
  }
  toolkit::forms::Ui().Message(error, toolkit::forms::MessageKind::Error);
  return false;
}

void TReportWindow::DataSource1DataChange() {
  // Emptiness is asked only of an active query; a closed one counts as having no rows and hides
  // the buttons.
  const bool rows = Query1().Active() && !Query1().IsEmpty();
  for (QPushButton* b : report_buttons_) b->setVisible(rows);
}

std::string TReportWindow::BeginKey() const { return DateKey(start_text_); }
std::string TReportWindow::EndKey() const { return DateKey(end_text_); }

QString TReportWindow::Money(double value) {
  return QString::fromStdString(pr::FormatNumberPicture("###,###,##0.00", value));
}

QString TReportWindow::Total(Fixed4 value) {
  return QString::fromStdString(pr::FormatNumberPicture("##,###,##0.00", value.ToDouble()));
}

void TReportWindow::OnEnter(QWidget* edit, std::function<void()> handler) {
  // The filter is a child of the control it watches, so Qt deletes the two together and the
  // handler cannot be called for a control that is gone.
  edit->installEventFilter(new EnterFilter(edit, std::move(handler)));
}

void TReportWindow::OnCloseUp(ThaiDatePicker* picker, std::function<void()> handler) {
  // Only the calendar closing acts: a date typed (Enter included) or a picker left is no
  // choice, so it runs nothing and moves no other date, and a click elsewhere never runs
  // the list with the dates as they stood. A window closing runs nothing either: its store
  // is closed by then.
  connect(picker, &ThaiDatePicker::CloseUp, this, [this, handler = std::move(handler)] {
    if (!closing_) handler();
  });
}

// Needs both pickers, so only a window built with date_range may call it.
void TReportWindow::ToDateAtMonthEnd() { toolkit::forms::ProposeMonthEnd(*picker1_, *picker2_); }

QLabel* TReportWindow::AddTotal(const QString& caption, const char* caption_name,
                                const char* value_name) {
  auto* c = new QLabel(caption, totals_panel_);
  c->setObjectName(caption_name);
  auto* v = new QLabel(QStringLiteral("0.00"), totals_panel_);
  v->setObjectName(value_name);
  v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  v->setMinimumWidth(110);
  v->setFrameShape(QFrame::StyledPanel);
  // Totals fill downwards, three to a column, and each takes two grid columns, caption and value.
  // The fifth, with totals_count_ at 4, goes to row 1, columns 2 and 3.
  const int row = totals_count_ % 3, col = (totals_count_ / 3) * 2;
  totals_grid_->addWidget(c, row, col);
  totals_grid_->addWidget(v, row, col + 1);
  ++totals_count_;
  return v;
}

QPushButton* TReportWindow::ReportButton(int button) const {
  // Numbers outside 1 to the count of buttons give null, so a caller that is not sure of the
  // number must test the result.
  if (button < 1 || button > static_cast<int>(report_buttons_.size())) return nullptr;
  return report_buttons_[static_cast<size_t>(button - 1)];
}

void TReportWindow::ReportButtonInPlaceOfCancel(const QString& caption) {
  if (auto* cancel = findChild<QPushButton*>("SpeedButton2", Qt::FindDirectChildrenOnly)) {
    // The old button gives up its name before the report button takes it below, so a search for
    // SpeedButton2 finds a single button. The window must have at least one report button, as the
    // first is used without a test.
    cancel->setObjectName("BottomCancel");
    cancel->hide();
  }
  ReportButton(1)->setText(caption);
  ReportButton(1)->setObjectName("SpeedButton2");
}

void TReportWindow::SetGridColumns(
    const std::vector<std::pair<std::string, QString>>& columns,
    const std::vector<std::pair<std::string, std::string>>& widest) {
  std::vector<toolkit::forms::DatasetGridModel::Column> cols;
  for (const auto& [field, caption] : columns) {
    std::string text;
    // The loop runs on after a match, so the last sample given for a field wins. A field without
    // one keeps an empty text.
    for (const auto& [name, sample] : widest)
      if (name == field) text = sample;
    cols.push_back({field, caption, {}, text});
  }
  grid_model_->SetColumns(std::move(cols));
  toolkit::forms::SizeColumnsForFigures(*grid_);
}

// Gives the finished pages without a preview. Unlike PreviewReport it does not go through Guarded,
// so errors reach the caller; a button without a report gives an empty model.
pr::PageModel TReportWindow::BuildReport(int button) {
  std::unique_ptr<pr::Report> report = MakeReport(button);
  if (!report) return {};
  Query1().DisableControls();
  // Building the report moves through the same rows the grid shows, so the grid is held still
  // meanwhile. The destructor turns the controls on again even when Build throws, which keeps the
  // disable and enable calls paired.
  struct Enable {
    pd::TDataSet& q;
    ~Enable() { q.EnableControls(); }
  } enable{Query1()};
  return report->Build();
}

void TReportWindow::PreviewReport(int button) {
  Guarded([&] {
    std::unique_ptr<pr::Report> report = MakeReport(button);
    // A button for which the derived class makes no report does nothing and shows no error. The
    // return comes before DisableControls, so nothing is left to undo.
    if (!report) return;
    Query1().DisableControls();
    struct Enable {
      pd::TDataSet& q;
      ~Enable() { q.EnableControls(); }
    } enable{Query1()};
    pr::ShowPreview(std::move(report), nullptr);
  });
}

// Lays out a list report from its columns: page header with title and time, captions, one detail
// row per record, and page number. Sums are left to the caller, who finds the summary band empty.
std::unique_ptr<pr::Report> TReportWindow::ListReport(const QString& title,
                                                      const std::vector<ReportColumn>& columns,
                                                      bool landscape, const QString& title_name) {
  auto report = std::make_unique<pr::Report>();
  report->page().SetPaper(pr::Paper::Letter);
  report->page().SetOrientation(landscape ? pr::Orientation::Landscape : pr::Orientation::Portrait);
  report->page().SetMargins(10, 10, 10, 10);
  report->title = title;
  // The source is made once and kept by the window, while the report gets a bare pointer to it. A
  // report must therefore not be used after its window is gone.
  if (!report_source_) report_source_ = std::make_unique<pr::DataSetReportSource>(Query1());
  report->SetDataSource(report_source_.get());
  // The 20 taken off is the left and right margin of 10 each, so width is what the bands can use.
  const double width = report->page().PaperSize().width() - 20;

  pr::ReportFont title_font{"EucrosiaUPC", 18, true};
  pr::ReportFont caption_font{"EucrosiaUPC", 13, true};
  pr::ReportFont data_font{"CordiaUPC", 12};

  auto& header = report->AddBand(pr::BandKind::PageHeader, "PageHeaderBand1", 14);
  auto& t = header.Add<pr::LabelItem>(title_name, QRectF(0, 1, width * 0.7, 9), title);
  t.font = title_font;
  auto& now = header.Add<pr::SystemDataItem>("QRSysData1", QRectF(width - 60, 2, 60, 6),
                                             pr::SystemDataItem::Kind::DateTime);
  now.font = data_font;
  now.alignment = Qt::AlignRight | Qt::AlignVCenter;

  auto& column_header = report->AddBand(pr::BandKind::ColumnHeader, "QRBand1", 9);
  auto& detail = report->AddBand(pr::BandKind::Detail, "DetailBand1", 6);
  double x = 0;
  for (const ReportColumn& c : columns) {
    // A picture marks a column as a figure, which sets it to the right and keeps it on one line;
    // without one it counts as text.
    const bool number = !c.picture.isEmpty();
    const int align = (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    const QString name = c.name.isEmpty() ? c.field : c.name;
    auto& cap =
        column_header.Add<pr::LabelItem>(name + "Caption", QRectF(x, 1, c.width - 1, 7), c.caption);
    cap.font = caption_font;
    cap.alignment = align;
    // A column without a field prints its caption only, yet still takes its width, so it can serve
    // as a gap or a column to be filled by other items.
    if (!c.field.isEmpty()) {
      auto& f = detail.Add<pr::FieldItem>(name, QRectF(x, 0, c.width - 1, 6), c.field, c.picture);
      f.font = data_font;
      f.alignment = align;
      // Names and addresses wrap within their column and the row grows with them; a
      // figure keeps its one line (the report layer prints it smaller if it must).
      f.word_wrap = f.auto_stretch = !number;
    }
    // Caption and data share the same x, which keeps them in line. Items are 1 narrower than their
    // column to leave a gap: with widths 20 and 50, the second starts at 20 and is 49 wide.
    x += c.width;
  }
  column_header.Add<pr::ShapeItem>("HeaderLine", QRectF(0, 8, width, 0.5),
                                   pr::ShapeItem::Kind::HorizontalLine);

  auto& footer = report->AddBand(pr::BandKind::PageFooter, "PageFooterBand", 8);
  auto& page = footer.Add<pr::SystemDataItem>("PageNumber", QRectF(width - 40, 1, 40, 6),
                                              pr::SystemDataItem::Kind::PageNumber, U("หน้า "));
  page.font = data_font;
  page.alignment = Qt::AlignRight | Qt::AlignVCenter;
  report->AddBand(pr::BandKind::Summary, "SummaryBand1", 8);
  return report;
}

// Adds up the widths before the field's column, as ListReport does, so items placed by hand line
// up with it. With widths 20, 50 and 30 the third column starts at 70. An unknown field gives -1,
// since 0 is the first column's place.
double TReportWindow::ColumnLeft(const std::vector<ReportColumn>& columns, const QString& field) {
  double x = 0;
  for (const ReportColumn& c : columns) {
    if (c.field.compare(field, Qt::CaseInsensitive) == 0) return x;
    x += c.width;
  }
  return -1;
}

// Puts a sum under each listed field. Columns that are not summed still move x on, so this must
// get the same column list as the report, or the sums stand under the wrong figures.
void TReportWindow::AddColumnSums(pr::ReportBand& band, const std::vector<ReportColumn>& columns,
                                  const QStringList& fields, const QString& prefix,
                                  bool reset_after_print) {
  double x = 0;
  for (const ReportColumn& c : columns) {
    if (!c.field.isEmpty() && fields.contains(c.field, Qt::CaseInsensitive)) {
      auto& sum = band.Add<pr::ExpressionItem>(prefix + c.field, QRectF(x, 0.5, c.width - 1, 6),
                                               pr::ExpressionItem::Kind::Sum, c.field,
                                               QStringLiteral("##,###,##0.00"));
      sum.font = pr::ReportFont{"CordiaUPC", 12, true};
      sum.alignment = Qt::AlignRight | Qt::AlignVCenter;
      // When true, the sum starts again from zero after it prints, as a footer per document needs;
      // when false, it runs on over the rows.
      sum.reset_after_print = reset_after_print;
    }
    x += c.width;
  }
}

pr::ReportBand& TReportWindow::AddDocumentFooter(pr::Report& report,
                                                 const std::vector<ReportColumn>& columns,
                                                 const QString& footer_name,
                                                 const QStringList& sum_fields) {
  // A new group starts where inv_no changes, so the rows of one document must follow each other; a
  // document split in two places would print two footers. The header has no height and is
  // disabled, which leaves only the footer with its sums.
  pr::ReportGroup& group = report.AddGroup("inv_no", footer_name + "Group", 0, footer_name, 7);
  group.header->enabled = false;
  AddColumnSums(*group.footer, columns, sum_fields, footer_name + "_", true);
  return *group.footer;
}

void TReportWindow::closeEvent(QCloseEvent* event) {
  // Set before the store closes, so a calendar that closes along with the window finds the flag up
  // and starts no query.
  closing_ = true;
  try {
    store_->Close();
  } catch (...) {
    // The window goes either way; a read-only connection has nothing to save.
  }
  event->accept();
}

void TReportWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormActivate();
}

}  // namespace app::reports
