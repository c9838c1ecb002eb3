#pragma once
// The preview window of a report, and the two ways a report leaves the program.
//
// A report lives exactly as long as its preview or print job: ShowPreview and
// PrintReport take it over, and it is freed when the preview window closes (after its
// after_preview event), when printing ends (after its after_print event), or at once
// when generating it failed. Generation failures are shown through the UI services.
#include <QWidget>
#include <memory>

#include "toolkit/report/page_model.h"
#include "toolkit/report/report.h"

class QLabel;
class QPrinter;
class QScrollArea;

namespace toolkit::report {

class PageView;

// Pages through a generated report, zooms, prints it and saves it as PDF. Deleted when
// closed. Controls: "firstPage", "priorPage", "nextPage", "lastPage", "zoomIn",
// "zoomOut", "zoomWidth", "print", "savePdf", "close", the page label "pageLabel".
class ReportPreview : public QWidget {
  Q_OBJECT
 public:
  // Takes the report and its generated pages.
  ReportPreview(std::unique_ptr<Report> report, PageModel model, QWidget* parent = nullptr);
  ~ReportPreview() override;

  const PageModel& model() const { return model_; }
  Report& report() { return *report_; }
  int current_page() const { return page_; }  // 0-based
  double zoom() const { return zoom_; }       // 1.0: paper size on a 96-dpi screen

  void FirstPage();
  void PriorPage();
  void NextPage();
  void LastPage();
  void ZoomIn();
  void ZoomOut();
  void ZoomToWidth();
  // Asks for a printer and prints every page; messages on failure.
  void PrintClick();
  // Asks for a file name and writes the PDF; messages on failure.
  void SavePdfClick();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowPage(int page);
  void SetZoom(double zoom);

  std::unique_ptr<Report> report_;
  PageModel model_;
  int page_ = 0;
  double zoom_ = 1.0;
  PageView* view_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QLabel* page_label_ = nullptr;
};

// Generates the report and shows it in a new preview window (shown, deleted on close);
// null when generation failed (the message has been shown and the report freed).
ReportPreview* ShowPreview(std::unique_ptr<Report> report, QWidget* parent = nullptr);

// Generates the report and prints it through the print dialog; the report is freed
// afterwards. False when generation failed, the dialog was cancelled or printing failed.
bool PrintReport(std::unique_ptr<Report> report);

// The same on a printer already chosen (a remembered one): no dialog; the copies are
// the report's.
bool PrintReportOn(std::unique_ptr<Report> report, QPrinter& printer);

}  // namespace toolkit::report
