/*
 * Builds a report, then shows its pages in a window, prints them or writes them to PDF. The three
 * entry functions at the end take ownership of the report and share TryBuild, which turns
 * exceptions into a message and a false result. ReportPreview keeps the report for its title and
 * events and the generated pages for display, printing and saving, so nothing is built again while
 * the window is open. Its page and zoom buttons lead to ShowPage and SetZoom, which limit the
 * value, store it and redraw the PageView.
 */
#include "toolkit/report/report_preview.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "toolkit/forms/dialogs.h"
#include "toolkit/forms/error_boundary.h"
#include "toolkit/report/page_renderer.h"

namespace toolkit::report {
namespace {

// About 3.78 pixels per millimetre at zoom 1.0, so paper 210 mm wide takes 794 pixels.
constexpr double kScreenPixelsPerMm = 96 / 25.4;
constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 4.0;

QString FailureText(const QString& what) {
  return QStringLiteral("ไม่สามารถสร้างรายงานได้\n%1").arg(what);
}

// Generates a report; shows why when it fails.
bool TryBuild(Report& report, PageModel* model) {
  // Build runs handlers and reads the data source, which may throw anything; catching it here lets
  // callers just test the result. The model is assigned only when Build returns.
  try {
    *model = report.Build();
    return true;
  } catch (...) {
    // The program's Thai for damage, a full disk or no free session slot; the engine's own
    // words for anything else.
    forms::Ui().Message(FailureText(forms::ErrorText(std::current_exception())),
                        forms::MessageKind::Error);
  }
  return false;
}

bool PrintWithDialog(const PageModel& model, const QString& title) {
  QPrinter printer(QPrinter::HighResolution);
  // Set before the dialog, so a number chosen there is not overwritten; 0 or less becomes one
  // copy.
  printer.setCopyCount(std::max(model.copies, 1));
  if (!forms::Ui().ChoosePrinter(printer)) return false;
  if (!PrintModel(model, printer, title)) {
    forms::Ui().Message(QStringLiteral("พิมพ์ไม่สำเร็จ"), forms::MessageKind::Error);
    return false;
  }
  return true;
}

}  // namespace

// The page on white paper at the preview's zoom.
class PageView : public QWidget {
 public:
  explicit PageView(const PageModel& model) : model_(model) {}
  void Show(int page, double zoom) {
    page_ = page;
    zoom_ = zoom;
    const double ppmm = kScreenPixelsPerMm * zoom_;
    setFixedSize(qRound(model_.paper.width() * ppmm), qRound(model_.paper.height() * ppmm));
    // Turning to a page at the same zoom changes no size, so the repaint is asked for explicitly.
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    RenderPage(model_, page_, painter, kScreenPixelsPerMm * zoom_);
  }

 private:
  const PageModel& model_;
  int page_ = 0;
  double zoom_ = 1.0;
};

ReportPreview::ReportPreview(std::unique_ptr<Report> report, PageModel model, QWidget* parent)
    : QWidget(parent), report_(std::move(report)), model_(std::move(model)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(report_->title.isEmpty() ? QStringLiteral("ตัวอย่างก่อนพิมพ์") : report_->title);
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  auto button = [&](const char* name, const QString& text, const QString& tip,
                    void (ReportPreview::*handler)()) {
    auto* b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(tip);
    connect(b, &QToolButton::clicked, this, handler);
    bar->addWidget(b);
  };
  button("firstPage", QStringLiteral("|<"), QStringLiteral("หน้าแรก"), &ReportPreview::FirstPage);
  button("priorPage", QStringLiteral("<"), QStringLiteral("หน้าก่อน"), &ReportPreview::PriorPage);
  page_label_ = new QLabel(this);
  page_label_->setObjectName(QStringLiteral("pageLabel"));
  bar->addWidget(page_label_);
  button("nextPage", QStringLiteral(">"), QStringLiteral("หน้าถัดไป"), &ReportPreview::NextPage);
  button("lastPage", QStringLiteral(">|"), QStringLiteral("หน้าสุดท้าย"), &ReportPreview::LastPage);
  button("zoomOut", QStringLiteral("-"), QStringLiteral("ย่อ"), &ReportPreview::ZoomOut);
  button("zoomIn", QStringLiteral("+"), QStringLiteral("ขยาย"), &ReportPreview::ZoomIn);
  button("zoomWidth", QStringLiteral("เต็มความกว้าง"), QStringLiteral("พอดีความกว้าง"),
         &ReportPreview::ZoomToWidth);
  button("print", QStringLiteral("พิมพ์"), QStringLiteral("พิมพ์"), &ReportPreview::PrintClick);
  button("savePdf", QStringLiteral("บันทึก PDF"), QStringLiteral("บันทึกเป็นไฟล์ PDF"),
         &ReportPreview::SavePdfClick);
  auto* close_button = new QToolButton(this);
  close_button->setObjectName(QStringLiteral("close"));
  close_button->setText(QStringLiteral("ปิด"));
  connect(close_button, &QToolButton::clicked, this, &QWidget::close);
  bar->addWidget(close_button);
  bar->addStretch();
  layout->addLayout(bar);
  scroll_ = new QScrollArea(this);
  scroll_->setBackgroundRole(QPalette::Dark);
  scroll_->setAlignment(Qt::AlignHCenter);
  // The view keeps a reference, so it must get the member: the constructor's model argument has
  // been moved from and ends with the constructor.
  view_ = new PageView(model_);
  scroll_->setWidget(view_);
  layout->addWidget(scroll_);
  resize(900, 700);
  // Comes last because ShowPage writes to page_label_ and view_, which must exist by then.
  ShowPage(0);
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::ShowPage(int page) {
  const int count = static_cast<int>(model_.pages.size());
  // Callers may step past either end: of 5 pages, asking for index 7 gives 4 and the label 5 / 5.
  // With no pages the inner max keeps the upper bound at 0, since clamp needs low <= high, and the
  // label reads 0 / 0.
  page_ = std::clamp(page, 0, std::max(count - 1, 0));
  page_label_->setText(QStringLiteral("หน้า %1 / %2").arg(count ? page_ + 1 : 0).arg(count));
  view_->Show(page_, zoom_);
}

void ReportPreview::SetZoom(double zoom) {
  // From 1.0, six steps in give about 3.81 and the seventh stops at 4.0; one step out from there
  // gives 3.2.
  zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
  view_->Show(page_, zoom_);
}

void ReportPreview::FirstPage() { ShowPage(0); }
void ReportPreview::PriorPage() { ShowPage(page_ - 1); }
void ReportPreview::NextPage() { ShowPage(page_ + 1); }
void ReportPreview::LastPage() { ShowPage(static_cast<int>(model_.pages.size()) - 1); }
void ReportPreview::ZoomIn() { SetZoom(zoom_ * 1.25); }
void ReportPreview::ZoomOut() { SetZoom(zoom_ / 1.25); }

void ReportPreview::ZoomToWidth() {
  const double width = scroll_->viewport()->width() - 4;
  // 794 usable pixels over 210 mm paper give about 1.0; the test keeps a zero width out of the
  // division.
  if (model_.paper.width() > 0) SetZoom(width / (model_.paper.width() * kScreenPixelsPerMm));
}

void ReportPreview::PrintClick() {
  // after_print runs once per successful print, so possibly several times for one window.
  if (PrintWithDialog(model_, report_->title) && report_->after_print)
    report_->after_print(*report_);
}

void ReportPreview::SavePdfClick() {
  const QString path = forms::SaveFileNameWithExtension(
      QStringLiteral("บันทึกเป็นไฟล์ PDF"), QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf"));
  if (path.isEmpty()) return;
  if (!WritePdf(model_, path, report_->title))
    forms::Ui().Message(QStringLiteral("บันทึกไฟล์ไม่สำเร็จ: %1").arg(path), forms::MessageKind::Error);
}

void ReportPreview::closeEvent(QCloseEvent* event) {
  // Runs while the report is still alive; accepting the event lets the window be deleted, and the
  // report with it.
  if (report_->after_preview) report_->after_preview(*report_);
  event->accept();
}

ReportPreview* ShowPreview(std::unique_ptr<Report> report, QWidget* parent) {
  PageModel model;
  if (!report || !TryBuild(*report, &model)) return nullptr;
  // The build needs the report, so it moves into the window only afterwards. The returned pointer
  // must not be used once the window has closed.
  auto* preview = new ReportPreview(std::move(report), std::move(model), parent);
  preview->show();
  return preview;
}

bool PrintReport(std::unique_ptr<Report> report) {
  PageModel model;
  if (!report || !TryBuild(*report, &model)) return false;
  if (!PrintWithDialog(model, report->title)) return false;
  if (report->after_print) report->after_print(*report);
  return true;
}

bool PrintReportOn(std::unique_ptr<Report> report, QPrinter& printer) {
  PageModel model;
  if (!report || !TryBuild(*report, &model)) return false;
  // Replaces whatever copy count the printer came with.
  printer.setCopyCount(std::max(model.copies, 1));
  if (!PrintModel(model, printer, report->title)) {
    forms::Ui().Message(QStringLiteral("พิมพ์ไม่สำเร็จ"), forms::MessageKind::Error);
    return false;
  }
  if (report->after_print) report->after_print(*report);
  return true;
}

}  // namespace toolkit::report
