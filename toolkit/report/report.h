#pragma once
// A band report: bands of items laid out on pages from a data source.
//
// Generation (Build) runs the report's before-print handler, then walks the rows:
//   page start: page header (on the first page only with first_page_header), the title
//     on the first page, the column header at the top of every column;
//   per row: footers of the groups whose key changed (innermost first, with the fields
//     of the group's last row), headers of the changed groups (outermost first), the
//     detail band;
//   at the end: the remaining group footers, the summary, the last page footer (with
//     last_page_footer).
// Every band's before-print handler may change its height, items and enabled flags, or
// refuse to print; a band with height 0 prints nothing. A stretching text that needs
// more room than its rectangle grows the band and pushes the items below it down. A band that does not fit above
// the page footer moves to the next column or page; one taller than a whole page's room
// is cut between its items into parts that each fit (ReportBand::continued marks them). Without a data source the detail
// band prints once; with an empty one the report prints its frame bands only
// (print_if_empty) or has no page at all.
//
// Sums and counts hear of every record, also when their own band is disabled, and reset
// after their band prints when asked to.
#include <QDateTime>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "toolkit/report/page_model.h"
#include "toolkit/report/page_setup.h"
#include "toolkit/report/report_data_source.h"
#include "toolkit/report/report_items.h"

namespace toolkit::report {

enum class BandKind {
  Title,
  PageHeader,
  ColumnHeader,
  Detail,
  GroupHeader,
  GroupFooter,
  Summary,
  PageFooter
};

class ReportBand {
 public:
  ReportBand(BandKind kind, QString name, double height)
      : height(height), kind_(kind), name_(std::move(name)) {}
  ReportBand(const ReportBand&) = delete;
  ReportBand& operator=(const ReportBand&) = delete;

  BandKind kind() const { return kind_; }
  const QString& name() const { return name_; }

  double height;  // millimetres; 0 prints nothing
  bool enabled = true;
  // A band taller than a whole page's room is cut between its items into parts that each
  // fit; every part after the first prints this mark (empty: none) in its rectangle,
  // relative to the part's top, where the band's own items leave room for it.
  struct ContinuedMark {
    QString text;
    QRectF rect;
    ReportFont font;
  };
  ContinuedMark continued;
  // A band of pre-cut stock (a label sheet) keeps every item where the sheet has it: it is
  // never cut into parts. Taller than a whole page's room, it prints on a page of its own
  // as designed, its ink reaching into the page's bottom margin.
  bool keep_whole = false;
  // Called just before the band prints; clearing print skips it this time.
  std::function<void(ReportBand&, bool& print)> before_print;

  template <typename T, typename... Args>
  T& Add(Args&&... args) {
    items_.push_back(std::make_unique<T>(std::forward<Args>(args)...));
    return static_cast<T&>(*items_.back());
  }
  const std::vector<std::unique_ptr<ReportItem>>& items() const { return items_; }
  ReportItem* Find(const QString& name) const;

 private:
  BandKind kind_;
  QString name_;
  std::vector<std::unique_ptr<ReportItem>> items_;
};

// A group: rows with the same key value, between a header and a footer band.
struct ReportGroup {
  QString key_field;
  ReportBand* header = nullptr;
  ReportBand* footer = nullptr;
};

class Report {
 public:
  Report();
  virtual ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  PageSetup& page() { return page_; }
  const PageSetup& page() const { return page_; }
  ReportUnits units = ReportUnits::Millimetres;
  QString title;  // the preview window's caption and the PDF's title
  int copies = 1;
  bool print_if_empty = true;
  bool first_page_header = true;
  bool last_page_footer = true;

  // Borrowed; must outlive every Build. Null: the detail band prints once.
  void SetDataSource(ReportDataSource* source) { data_ = source; }
  ReportDataSource* data_source() const { return data_; }

  // One band of each kind except group bands; adding a kind again replaces it.
  ReportBand& AddBand(BandKind kind, const QString& name, double height);
  // Groups nest in the order they are added, the first outermost.
  ReportGroup& AddGroup(const QString& key_field, const QString& header_name,
                        double header_height, const QString& footer_name,
                        double footer_height);
  ReportBand* Band(BandKind kind) const;
  ReportBand* FindBand(const QString& name) const;
  ReportItem* FindItem(const QString& name) const;
  template <typename T>
  T* Find(const QString& name) const {
    return dynamic_cast<T*>(FindItem(name));
  }

  // Report events: before generation (may throw: the build fails), after the preview
  // window closed, after printing.
  std::function<void(Report&)> before_print;
  std::function<void(Report&)> after_preview;
  std::function<void(Report&)> after_print;

  // The clock system data prints; the real one unless a test sets another.
  void SetClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

  // Generates the pages.
  PageModel Build();

  // While generating: what items read through their PrintContext.
  QVariant Value(const QString& field) const;
  int page_number() const { return page_number_; }
  int detail_number() const { return detail_number_; }
  QDateTime now() const { return now_; }

 private:
  class Layout;
  std::vector<ReportBand*> AllBands() const;

  PageSetup page_;
  ReportDataSource* data_ = nullptr;
  std::map<BandKind, std::unique_ptr<ReportBand>> bands_;
  std::vector<std::unique_ptr<ReportBand>> group_bands_;
  std::deque<ReportGroup> groups_;  // a deque: AddGroup's references stay valid
  std::function<QDateTime()> clock_;

  // Generation state.
  int page_number_ = 0;
  int detail_number_ = 0;
  QDateTime now_;
  bool use_kept_row_ = false;
  std::map<QString, QVariant> kept_row_;  // lower-case field name -> value
};

}  // namespace toolkit::report
