#include "toolkit/report/report.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "toolkit/report/page_renderer.h"

namespace toolkit::report {
namespace {

// A grown text cut after the most of its lines that fit in `room` millimetres from its top
// (one line at least): the part that prints, and the lines left, placed under it. Nothing
// left when the text is one line or all of it fits.
std::pair<PageElement, std::optional<PageElement>> CutLines(const PageElement& e, double room) {
  const TextLines lines = LayOutText(e);
  const int count = static_cast<int>(lines.starts.size());
  if (count <= 1 || lines.scale < 1) return {e, std::nullopt};
  const QSizeF designed(e.rect.width(), e.designed_height > 0 ? e.designed_height : e.rect.height());
  const auto height_of = [&](int k) {
    return GrownHeightMm(e.font, e.text.left(lines.starts[static_cast<size_t>(k)]), designed,
                         e.alignment);
  };
  int k = count - 1;  // lines in the first part: the text up to the start of line k
  while (k > 1 && height_of(k) > room + 1e-9) --k;
  PageElement head = e, tail = e;
  head.text = e.text.left(lines.starts[static_cast<size_t>(k)]);
  head.rect.setHeight(height_of(k));
  tail.text = e.text.mid(lines.starts[static_cast<size_t>(k)]);
  tail.rect.moveTop(head.rect.bottom());
  tail.rect.setHeight(GrownHeightMm(e.font, tail.text, designed, e.alignment));
  return {head, tail};
}

}  // namespace

ReportItem* ReportBand::Find(const QString& name) const {
  for (const auto& item : items_)
    if (item->name() == name) return item.get();
  return nullptr;
}

Report::Report() : clock_([] { return QDateTime::currentDateTime(); }) {}
Report::~Report() = default;

ReportBand& Report::AddBand(BandKind kind, const QString& name, double height) {
  auto& slot = bands_[kind];
  slot = std::make_unique<ReportBand>(kind, name, height);
  return *slot;
}

ReportGroup& Report::AddGroup(const QString& key_field, const QString& header_name,
                              double header_height, const QString& footer_name,
                              double footer_height) {
  group_bands_.push_back(
      std::make_unique<ReportBand>(BandKind::GroupHeader, header_name, header_height));
  ReportBand* header = group_bands_.back().get();
  group_bands_.push_back(
      std::make_unique<ReportBand>(BandKind::GroupFooter, footer_name, footer_height));
  groups_.push_back({key_field, header, group_bands_.back().get()});
  return groups_.back();
}

ReportBand* Report::Band(BandKind kind) const {
  auto it = bands_.find(kind);
  return it == bands_.end() ? nullptr : it->second.get();
}

std::vector<ReportBand*> Report::AllBands() const {
  std::vector<ReportBand*> all;
  for (const auto& [kind, band] : bands_) all.push_back(band.get());
  for (const auto& band : group_bands_) all.push_back(band.get());
  return all;
}

ReportBand* Report::FindBand(const QString& name) const {
  for (ReportBand* band : AllBands())
    if (band->name() == name) return band;
  return nullptr;
}

ReportItem* Report::FindItem(const QString& name) const {
  for (ReportBand* band : AllBands())
    if (ReportItem* item = band->Find(name)) return item;
  return nullptr;
}

QVariant Report::Value(const QString& field) const {
  if (use_kept_row_) {
    auto it = kept_row_.find(field.toLower());
    if (it != kept_row_.end()) return it->second;
  }
  return data_ ? data_->Value(field) : QVariant();
}

// Places bands on pages. y is the next free position on the current page, in
// millimetres from the paper's top edge.
class Report::Layout {
 public:
  explicit Layout(Report& report) : r_(report), context_(report) {
    paper_ = r_.page_.PaperSize();
    roll_ = r_.page_.paper() == Paper::Roll;
  }

  PageModel Run() {
    for (ReportBand* band : r_.AllBands())
      for (const auto& item : band->items()) {
        item->Reset();
        for (const QString& f : item->Fields()) kept_fields_.push_back(f);
      }
    for (const ReportGroup& g : r_.groups_) kept_fields_.push_back(g.key_field);

    ReportDataSource* data = r_.data_;
    if (data) data->First();
    const bool empty = data && data->End();
    model_.copies = std::max(r_.copies, 1);
    if (empty && !r_.print_if_empty) {
      model_.paper = paper_;
      return std::move(model_);
    }
    StartPage();
    if (!data) {
      Record();
    } else if (!empty) {
      std::vector<QString> keys;
      while (!data->End()) {
        std::vector<QString> now;
        for (const ReportGroup& g : r_.groups_) now.push_back(data->Value(g.key_field).toString());
        size_t changed = 0;
        if (!keys.empty()) {
          while (changed < now.size() && now[changed] == keys[changed]) ++changed;
          if (changed < now.size()) {
            r_.use_kept_row_ = true;
            for (size_t i = now.size(); i-- > changed;) PrintBand(r_.groups_[i].footer, true);
            r_.use_kept_row_ = false;
          }
        }
        for (size_t i = changed; i < now.size(); ++i) PrintBand(r_.groups_[i].header, true);
        keys = now;
        Record();
        KeepRow();
        data->Next();
      }
      r_.use_kept_row_ = true;
      for (size_t i = r_.groups_.size(); i-- > 0;) PrintBand(r_.groups_[i].footer, true);
    }
    r_.use_kept_row_ = true;
    PrintBand(r_.Band(BandKind::Summary), false);
    EndPage(true);
    r_.use_kept_row_ = false;
    model_.paper = paper_;
    if (roll_) model_.paper.setHeight(y_ + r_.page_.bottom());
    return std::move(model_);
  }

 private:
  void Record() {
    ++r_.detail_number_;
    for (ReportBand* band : r_.AllBands())
      for (const auto& item : band->items()) item->NewRecord(context_);
    PrintBand(r_.Band(BandKind::Detail), true);
  }

  void KeepRow() {
    r_.kept_row_.clear();
    for (const QString& f : kept_fields_) r_.kept_row_[f.toLower()] = r_.data_->Value(f);
  }

  double FooterHeight() const {
    const ReportBand* footer = r_.Band(BandKind::PageFooter);
    return footer && footer->enabled ? std::max(footer->height, 0.0) : 0;
  }

  double Limit() const {
    if (roll_) return std::numeric_limits<double>::max();
    return paper_.height() - r_.page_.bottom() - FooterHeight();
  }

  void StartPage() {
    model_.pages.emplace_back();
    ++r_.page_number_;
    y_ = r_.page_.top();
    column_ = 0;
    if (r_.page_number_ > 1 || r_.first_page_header)
      PrintBand(r_.Band(BandKind::PageHeader), false);
    if (r_.page_number_ == 1) PrintBand(r_.Band(BandKind::Title), false);
    column_top_ = content_top_ = y_;
    PrintBand(r_.Band(BandKind::ColumnHeader), true);
    content_top_ = y_;
  }

  void EndPage(bool last) {
    ReportBand* footer = r_.Band(BandKind::PageFooter);
    if (!footer || (last && !r_.last_page_footer)) return;
    if (!roll_) y_ = paper_.height() - r_.page_.bottom() - FooterHeight();
    in_footer_ = true;
    PrintBand(footer, false);
    in_footer_ = false;
  }

  void NextColumnOrPage() {
    if (column_ + 1 < r_.page_.columns()) {
      ++column_;
      y_ = content_top_ = column_top_;
      PrintBand(r_.Band(BandKind::ColumnHeader), true);
      content_top_ = y_;
      return;
    }
    EndPage(false);
    StartPage();
  }

  struct Growth {
    std::vector<double> shift, stretch;
  };

  // in_columns: the band lies in the current column (else it spans the page).
  void PrintBand(ReportBand* band, bool in_columns) {
    if (!band || !band->enabled) return;
    bool print = true;
    if (band->before_print) band->before_print(*band, print);
    if (!print || !band->enabled || band->height <= 0) return;
    // Items that grow push down what stands below them, and the frames around them grow
    // with them (see Growth).
    const Growth growth = GrowthOf(*band);
    const std::vector<double>& shifts = growth.shift;
    // A band that grows keeps the room it was designed with under its lowest item: the
    // rule or box that closes a grown header stands as far above the first line as it
    // did, and a wrapped line keeps its row's room from the next row.
    const auto& items = band->items();
    double designed_foot = 0, grown_foot = 0;
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i]->enabled) {
        designed_foot = std::max(designed_foot, items[i]->rect.bottom());
        grown_foot = std::max(grown_foot,
                              shifts[i] + items[i]->NeededBottom(context_) + growth.stretch[i]);
      }
    const double height =
        std::max(band->height, grown_foot + std::max(band->height - designed_foot, 0.0));
    const bool frame_band = band->kind() == BandKind::PageHeader ||
                            band->kind() == BandKind::PageFooter ||
                            band->kind() == BandKind::Title;
    const bool flows = !frame_band && !in_footer_;
    if (flows && y_ + height > Limit() + 1e-9 && !AtColumnTop()) NextColumnOrPage();
    // A band taller than a whole page's room is cut into parts that each fit: nothing of it
    // prints over the page footer.
    if (flows && !band->keep_whole && y_ + height > Limit() + 1e-9) {
      PrintInParts(*band, growth, height, in_columns);
      return;
    }
    ModelPage& page = model_.pages.back();
    for (size_t i = 0; i < items.size(); ++i) {
      if (!items[i]->enabled) continue;
      PrintItem(*items[i], growth.stretch[i], QPointF(ColumnX(in_columns), y_ + shifts[i]), page);
    }
    for (const auto& item : band->items()) item->AfterBandPrint();
    y_ += height;
  }

  double ColumnX(bool in_columns) const {
    return r_.page_.left() +
           (in_columns ? column_ * (r_.page_.ColumnWidth() + r_.page_.column_space()) : 0);
  }

  void PrintItem(ReportItem& item, double stretch, QPointF origin, ModelPage& page) {
    if (stretch <= 0) {
      item.Print(context_, origin, page);
      return;
    }
    const QRectF designed = item.rect;
    item.rect.setHeight(designed.height() + stretch);
    item.Print(context_, origin, page);
    item.rect = designed;
  }

  // Prints a band that no page has room for in parts: each part holds the items that fit
  // whole in the room left, from the highest item not printed yet; a frame (box, rule)
  // prints the stretch of it that each part covers. A growing text taller than a whole
  // page's room is cut between its lines, the rest printed in the next parts; any other
  // item that tall cannot be cut and prints at the top of its part. height: the band's
  // height as grown.
  void PrintInParts(ReportBand& band, const Growth& growth, double height, bool in_columns) {
    const auto& items = band.items();
    const size_t n = items.size();
    std::vector<double> top(n), bottom(n);
    std::vector<bool> done(n, false), frame(n, false), cuttable(n, false);
    // The lines of a cut text not printed yet, placed in the band.
    std::vector<std::optional<PageElement>> rest(n);
    for (size_t i = 0; i < n; ++i) {
      done[i] = !items[i]->enabled;
      if (done[i]) continue;
      const auto* shape = dynamic_cast<const ShapeItem*>(items[i].get());
      frame[i] = shape && shape->kind != ShapeItem::Kind::HorizontalLine;
      // A text with a most height prints smaller within it rather than growing past it.
      const auto* text = dynamic_cast<const TextItem*>(items[i].get());
      cuttable[i] = text && text->word_wrap && text->auto_stretch && text->most_height <= 0;
      top[i] = items[i]->rect.top() + growth.shift[i];
      bottom[i] = growth.shift[i] + growth.stretch[i] +
                  std::max(items[i]->NeededBottom(context_), items[i]->rect.bottom());
    }
    double offset = 0;  // where the current part starts, in the band
    bool first = true;
    for (;;) {
      double next = std::numeric_limits<double>::max();
      for (size_t i = 0; i < n; ++i)
        if (!done[i] && !frame[i]) next = std::min(next, top[i]);
      if (next == std::numeric_limits<double>::max()) break;
      if (!first) {
        NextColumnOrPage();
        offset = next;
      }
      const double end = offset + Limit() - y_;  // where the room ends, in the band
      // The part holds the items that fit whole in the room and start above the highest
      // item that does not; when none fits, the highest items print all the same, those
      // that can be cut as many of their lines as fit.
      double block = std::numeric_limits<double>::max();
      for (size_t i = 0; i < n; ++i)
        if (!done[i] && !frame[i] && bottom[i] > end + 1e-9) block = std::min(block, top[i]);
      std::vector<bool> take(n, false);
      bool any = false;
      for (size_t i = 0; i < n; ++i) {
        take[i] = !done[i] && !frame[i] && bottom[i] <= end + 1e-9 && top[i] < block;
        any = any || take[i];
      }
      if (!any)
        for (size_t i = 0; i < n; ++i) take[i] = !done[i] && !frame[i] && top[i] <= next + 1e-9;
      ModelPage& page = model_.pages.back();
      const double x = ColumnX(in_columns);
      const QPointF to_page(x, y_ - offset);
      double cut = offset;
      for (size_t i = 0; i < n; ++i) {
        if (!take[i]) continue;
        if (cuttable[i] && bottom[i] > end + 1e-9) {
          if (!rest[i]) {
            ModelPage scratch;
            PrintItem(*items[i], growth.stretch[i], QPointF(0, growth.shift[i]), scratch);
            rest[i] = scratch.elements.front();
          }
          auto [head, tail] = CutLines(*rest[i], end - top[i]);
          if (tail) {
            head.rect.translate(to_page);
            page.elements.push_back(std::move(head));
            cut = std::max(cut, tail->rect.top());
            top[i] = tail->rect.top();
            bottom[i] = tail->rect.bottom();
            rest[i] = std::move(tail);
            continue;
          }
        }
        cut = std::max(cut, bottom[i]);
        if (rest[i]) {
          PageElement e = std::move(*rest[i]);
          e.rect.translate(to_page);
          page.elements.push_back(std::move(e));
        } else {
          PrintItem(*items[i], growth.stretch[i], QPointF(x, y_ + growth.shift[i] - offset), page);
        }
        done[i] = true;
      }
      // The stretch of each frame this part covers.
      for (size_t i = 0; i < n; ++i) {
        if (!frame[i] || done[i]) continue;
        const double from = std::max(top[i], offset), to = std::min(bottom[i], cut);
        if (to <= from) continue;
        const QRectF designed = items[i]->rect;
        items[i]->rect = QRectF(designed.left(), from, designed.width(), to - from);
        items[i]->Print(context_, to_page, page);
        items[i]->rect = designed;
      }
      if (!first && !band.continued.text.isEmpty()) {
        PageElement mark;
        mark.kind = PageElement::Kind::Text;
        mark.name = QStringLiteral("continued");
        mark.rect = band.continued.rect.translated(x, y_);
        mark.text = band.continued.text;
        mark.font = band.continued.font;
        mark.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        page.elements.push_back(mark);
      }
      first = false;
      bool last = true;
      for (size_t i = 0; i < n; ++i) last = last && (done[i] || frame[i]);
      // The last part keeps the room the band keeps under its lowest item.
      y_ += (last ? std::max(cut, height) : cut) - offset;
    }
    for (const auto& item : band.items()) item->AfterBandPrint();
  }

  bool AtColumnTop() const { return y_ <= content_top_ + 1e-9; }

  // How far each item of a band moves down and how much taller a frame prints. An item
  // that grows (a wrapped text that stretches) pushes down every item that starts at or
  // below its foot and shares some of its width, and those push the ones below them in
  // turn; items side by side in one row move with the tallest growth above them, not
  // with the sum, and a column beside a growing one stays where it stands. A box or a
  // vertical rule that holds items which grow or move grows by as much, and pushes what
  // lies below it.
  Growth GrowthOf(const ReportBand& band) {
    const auto& items = band.items();
    const size_t n = items.size();
    Growth g{std::vector<double>(n, 0), std::vector<double>(n, 0)};
    std::vector<double> extra(n, 0);
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) {
      order[i] = i;
      if (items[i]->enabled)
        extra[i] = std::max(items[i]->NeededBottom(context_) - items[i]->rect.bottom(), 0.0);
    }
    bool any = false;
    for (double e : extra) any = any || e > 0;
    if (!any) return g;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return items[a]->rect.top() < items[b]->rect.top();
    });
    const auto frame = [&](size_t i) {
      const auto* shape = dynamic_cast<const ShapeItem*>(items[i].get());
      return shape && shape->kind != ShapeItem::Kind::HorizontalLine;
    };
    const auto across = [&](size_t a, size_t b) {
      const QRectF& ra = items[a]->rect;
      const QRectF& rb = items[b]->rect;
      return ra.left() < rb.right() + 1e-6 && rb.left() < ra.right() + 1e-6;
    };
    // An item that starts within a millimetre above another's foot still stands below
    // it: the forms overlap their rows' boxes by a few tenths.
    constexpr double kOverlap = 1.0;
    // A frame's growth depends on what moves inside it and moves what lies below it:
    // settled in a few rounds (frames nest only a few deep on a form).
    for (int round = 0; round < 3; ++round) {
      std::fill(g.shift.begin(), g.shift.end(), 0.0);
      for (size_t k = 0; k < n; ++k) {
        const size_t i = order[k];
        for (size_t m = 0; m < k; ++m) {
          const size_t j = order[m];
          const double foot = items[j]->rect.bottom();
          const bool below = foot <= items[i]->rect.top() + kOverlap &&
                             items[j]->rect.top() < items[i]->rect.top() && across(i, j);
          if (below) g.shift[i] = std::max(g.shift[i], g.shift[j] + extra[j] + g.stretch[j]);
          // What a box holds moves with the box.
          const bool held = frame(j) && !frame(i) && items[i]->rect.top() < foot - kOverlap &&
                            across(i, j);
          if (held) g.shift[i] = std::max(g.shift[i], g.shift[j]);
        }
      }
      for (size_t i = 0; i < n; ++i) {
        if (!frame(i) || !items[i]->enabled) continue;
        const QRectF& f = items[i]->rect;
        const bool rule = static_cast<const ShapeItem*>(items[i].get())->kind ==
                          ShapeItem::Kind::VerticalLine;
        double grows = 0;
        for (size_t j = 0; j < n; ++j) {
          if (j == i || !items[j]->enabled || frame(j)) continue;
          const QRectF& r = items[j]->rect;
          const bool inside = r.top() >= f.top() - kOverlap && r.top() < f.bottom() - kOverlap &&
                              (rule || across(i, j));
          if (inside) grows = std::max(grows, g.shift[j] + extra[j] - g.shift[i]);
        }
        g.stretch[i] = std::max(grows, 0.0);
      }
    }
    return g;
  }

  Report& r_;
  PrintContext context_;
  PageModel model_;
  QSizeF paper_;
  bool roll_ = false;
  bool in_footer_ = false;
  double y_ = 0;
  double column_top_ = 0;   // where a column starts (above its column header)
  double content_top_ = 0;  // below the column header: nothing printed in the column yet
  int column_ = 0;
  QStringList kept_fields_;
};

PageModel Report::Build() {
  page_number_ = 0;
  detail_number_ = 0;
  use_kept_row_ = false;
  kept_row_.clear();
  now_ = clock_();
  if (before_print) before_print(*this);
  return Layout(*this).Run();
}

}  // namespace toolkit::report
