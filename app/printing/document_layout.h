#pragma once
// The printed layouts as reports: one builder for the twelve document layouts, driven by
// their rows of the variant table, and the receipt slips (slip_layout.h). A layout is
// made for one request; every time it is generated (the preview, printing from the
// preview) it reads the document afresh through its reader, works out the totals and
// sets its captions and visibility, then the report lays out the lines.
//
// The caller owns the layout: hand it to ShowPreview or PrintReport, which free it when
// the preview closes or the printing ends, also when its preparation failed.
#include <functional>
#include <memory>
#include <string>

#include "app/printing/layout_texts.h"
#include "app/printing/print_document.h"
#include "toolkit/report/report.h"

namespace app::printing {

struct PrintEnvironment {
  std::string data_folder;  // where "logo.bmp" is; ends with a path separator
  int copies = 1;           // the copies the settings ask for
  AmountWords amount_words;
  // Told when a logo is to print and "logo.bmp" is missing or not a picture; the
  // document prints without it.
  std::function<void(const std::string& message)> warn;
};

// A text that wraps inside its column and grows its row or band (names, addresses, the
// amount in words on a slip); the items below it move down with it.
inline toolkit::report::TextItem& Growing(toolkit::report::TextItem& item) {
  item.word_wrap = true;
  item.auto_stretch = true;
  return item;
}

// The message of a logo that cannot be loaded.
std::string MissingLogoMessage(const std::string& path);

class PrintedLayout : public toolkit::report::Report {
 public:
  PrintedLayout(LayoutId id, PrintRequest request, PrintEnvironment env,
                std::unique_ptr<PrintDataReader> reader);
  ~PrintedLayout() override;

  LayoutId id() const { return id_; }
  const PrintRequest& request() const { return request_; }
  // What the last preparation read and decided.
  const PrintDocument& document() const { return doc_; }
  const LayoutTexts& texts() const { return texts_; }

 protected:
  // Reads the document and sets the layout's items from it.
  virtual void Prepare() = 0;
  // Loads the logo into the named image item when it prints; warns and leaves it out
  // when the file is missing.
  void LoadLogo(bool printed, const QString& item);
  // Sets the labels and visibility of the named items.
  void Apply(const LayoutTexts& texts);
  void SetLines(const std::vector<Row>& lines);

  LayoutId id_;
  PrintRequest request_;
  PrintEnvironment env_;
  std::unique_ptr<PrintDataReader> reader_;
  PrintDocument doc_;
  LayoutTexts texts_;
  std::unique_ptr<toolkit::report::ReportDataSource> lines_;
};

// A new layout (document layout or slip) for the request; not yet generated.
std::unique_ptr<PrintedLayout> MakeLayout(LayoutId id, PrintRequest request,
                                          PrintEnvironment env,
                                          std::unique_ptr<PrintDataReader> reader);

}  // namespace app::printing
