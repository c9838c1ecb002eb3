// What a text larger than its box becomes: it never inks outside its rectangle, never
// prints over its neighbours and is never cut; wrapped Thai lines stand far enough
// apart for their stacked marks; a growing text pushes down what stands below it; and a
// saved PDF's text gives the Thai back as typed.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/report/page_renderer.h"
#include "toolkit/report/report.h"
#include "tests/support/page_ink.h"
#include "tests/support/page_layout_check.h"
#include "tests/support/poppler_tools.h"

namespace toolkit::report {
namespace {

struct OverflowCase {
  const char* name;
  std::function<void(ReportBand&)> add;
};
void PrintTo(const OverflowCase& c, std::ostream* os) { *os << c.name; }

const QString kLongName = QStringLiteral(
    "น้ำปลาแท้ ตราปลาหมึก ขนาด 700 มล. ญี่ปุ่น ปั๊ม ซีอิ๊ว บริษัท ศรีสุข จำกัด (สำนักงานใหญ่)");

LabelItem& Add(ReportBand& band, const char* name, QRectF r, const QString& text,
               int alignment = Qt::AlignLeft | Qt::AlignVCenter) {
  auto& l = band.Add<LabelItem>(QString::fromLatin1(name), r, text);
  l.font.family = QStringLiteral("EucrosiaUPC");
  l.font.points = 14;
  l.alignment = alignment;
  return l;
}

class TextOverflow : public ::testing::TestWithParam<OverflowCase> {};

// Each case puts a text that is too large for its box beside a neighbour and over a
// rule; the page must show no ink outside a box and no two items touching.
TEST_P(TextOverflow, NothingInksOutsideItsBoxOrOverItsNeighbour) {
  Report report;
  report.page().SetCustomSize(120, 60);
  report.page().SetMargins(5, 5, 5, 5);
  auto& band = report.AddBand(BandKind::Detail, "d", 40);
  GetParam().add(band);
  band.Add<ShapeItem>("rule", QRectF(0, 10, 110, 0), ShapeItem::Kind::HorizontalLine);
  const PageModel model = report.Build();
  std::string all;
  for (const std::string& f : vel_testing::InkFaults(model)) all += f + "\n";
  EXPECT_TRUE(all.empty()) << all;
  for (const PageElement& e : model.pages[0].elements) {
    if (e.kind == PageElement::Kind::Text) {
      EXPECT_TRUE(FitText(e).inside) << e.name.toStdString();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextOverflow,
    ::testing::Values(
        OverflowCase{"NameOnOneLineRunsPastItsColumn",
                     [](ReportBand& b) {
                       Add(b, "name", QRectF(0, 4, 50, 5), kLongName);
                       Add(b, "amount", QRectF(50, 4, 20, 5), "426.00",
                           Qt::AlignRight | Qt::AlignVCenter);
                     }},
        OverflowCase{"FigureWiderThanItsColumn",
                     [](ReportBand& b) {
                       Add(b, "qty", QRectF(0, 4, 20, 5), "qty");
                       Add(b, "amount", QRectF(20, 4, 12, 5), "987,654,321.98",
                           Qt::AlignRight | Qt::AlignVCenter);
                       Add(b, "next", QRectF(32, 4, 20, 5), "บาท");
                     }},
        OverflowCase{"WrappedNameInAFixedBox",
                     [](ReportBand& b) {
                       Add(b, "name", QRectF(0, 3.5, 40, 6), kLongName).word_wrap = true;
                       Add(b, "below", QRectF(0, 11, 40, 5), "ที่อยู่");
                     }},
        OverflowCase{"StackedMarksInALowBox",
                     [](ReportBand& b) {
                       Add(b, "marks", QRectF(0, 5.5, 60, 4.2), "ปั๊ม ญี่ปุ่น ฎีกา ซีอิ๊ว");
                     }},
        OverflowCase{"AmountInWordsOnTwoLines", [](ReportBand& b) {
                       auto& w = Add(b, "words", QRectF(0, 5, 56, 4.5),
                                     "<หนึ่งหมื่นหนึ่งพันหกร้อยเก้าสิบแปดบาทสี่สตางค์>",
                                     Qt::AlignHCenter | Qt::AlignVCenter);
                       w.font.points = 10;
                       w.word_wrap = true;
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// The rows of the page image that hold ink.
std::vector<int> InkRows(const PageModel& model) {
  const QImage image =
      RenderPageImage(model, 0, 300).convertToFormat(QImage::Format_Grayscale8);
  std::vector<int> rows;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* line = image.constScanLine(y);
    for (int x = 0; x < image.width(); ++x)
      if (line[x] < 160) {
        rows.push_back(y);
        break;
      }
  }
  return rows;
}

PageModel Memo(const QString& text, double points) {
  Report report;
  report.page().SetCustomSize(100, 80);
  report.page().SetMargins(0, 0, 0, 0);
  auto& memo = report.AddBand(BandKind::Detail, "d", 80).Add<MemoItem>("m", QRectF(5, 5, 90, 70));
  memo.font.points = points;
  memo.lines = {text};
  return report.Build();
}

// A line's lower vowels and tails never reach the next line's tone marks: the first
// line alone ends above where the second line alone begins, at every size and face the
// forms use.
TEST(TextLines, WrappedThaiLinesKeepTheirMarksApart) {
  const QString low = QStringLiteral("ญูฎุฐูญู"), high = QStringLiteral("ปั๊ปั๊ญี่ปุ่น");
  for (const char* family : {"EucrosiaUPC", "CordiaUPC", "AngsanaUPC", "BrowalliaUPC"})
    for (double points : {10.0, 14.0, 22.0}) {
      SCOPED_TRACE(std::string(family) + " " + std::to_string(points));
      PageModel first = Memo(low + QLatin1Char('\n'), points);
      PageModel second = Memo(QLatin1Char('\n') + high, points);
      for (PageModel* m : {&first, &second}) m->pages[0].elements[0].font.family = family;
      const std::vector<int> a = InkRows(first), b = InkRows(second);
      ASSERT_FALSE(a.empty());
      ASSERT_FALSE(b.empty());
      EXPECT_LT(a.back(), b.front());
    }
}

// The title band of a 100 mm square page, holding a name that wraps and grows from a
// 30 x 5 mm box at its top-left corner.
ReportBand& BandWithGrowingName(Report& report, double height) {
  report.page().SetCustomSize(100, 100);
  report.page().SetMargins(0, 0, 0, 0);
  auto& band = report.AddBand(BandKind::Title, "t", height);
  auto& name = band.Add<LabelItem>("name", QRectF(0, 0, 30, 5), kLongName);
  name.word_wrap = name.auto_stretch = true;
  return band;
}

// Where the first page puts the element of that name (empty: none).
QRectF RectOf(const PageModel& model, const char* name) {
  for (const PageElement& e : model.pages[0].elements)
    if (e.name == name) return e.rect;
  return QRectF();
}

// A name that wraps grows its row and moves what stands below it down, not what
// stands beside it nor the column beside it; the box around it and the rule that
// divides it from that column grow with it.
TEST(TextLines, AGrowingTextPushesDownWhatStandsBelowIt) {
  Report report;
  ReportBand& band = BandWithGrowingName(report, 12);
  band.Add<LabelItem>("beside", QRectF(30, 0, 20, 5), "1.00");
  band.Add<LabelItem>("below", QRectF(0, 6, 30, 5), "next");
  band.Add<LabelItem>("besideBelow", QRectF(31, 6, 19, 5), "2.00");
  band.Add<ShapeItem>("frame", QRectF(0, 0, 50, 11), ShapeItem::Kind::Rectangle);
  band.Add<ShapeItem>("divider", QRectF(30.5, 0, 0, 11), ShapeItem::Kind::VerticalLine);
  band.Add<ShapeItem>("rule", QRectF(0, 11, 50, 0), ShapeItem::Kind::HorizontalLine);
  // A wider box below, pushed by the rule: what it holds moves with it, also where
  // nothing above it grows.
  band.Add<ShapeItem>("lowerBox", QRectF(0, 12, 70, 6), ShapeItem::Kind::Rectangle);
  band.Add<LabelItem>("lowerRight", QRectF(51, 12.5, 18, 5), "3.00");
  report.AddBand(BandKind::Detail, "d", 5).Add<LabelItem>("after", QRectF(0, 0, 10, 5), "x");
  const PageModel model = report.Build();
  const auto find = [&](const char* n) { return RectOf(model, n); };
  const double growth = find("name").height() - 5;
  EXPECT_GT(growth, 5);
  EXPECT_DOUBLE_EQ(find("beside").top(), 0);
  EXPECT_NEAR(find("below").top(), 6 + growth, 1e-9);
  EXPECT_NEAR(find("rule").top(), 11 + growth, 1e-9);
  EXPECT_DOUBLE_EQ(find("besideBelow").top(), 6);
  EXPECT_NEAR(find("frame").height(), 11 + growth, 1e-9);
  EXPECT_NEAR(find("divider").height(), 11 + growth, 1e-9);
  EXPECT_NEAR(find("lowerBox").top(), 12 + growth, 1e-9);
  EXPECT_NEAR(find("lowerRight").top(), 12.5 + growth, 1e-9);
  // The band ends at its lowest item, the pushed lower box.
  EXPECT_NEAR(find("after").top(), 18 + growth, 1e-9);
  EXPECT_TRUE(vel_testing::InkFaults(model).empty());
}

// A growing text with a most height (a name in its box on a form) grows like any other
// while its lines fit that room; past it, its row stops there and the text prints
// smaller within it, on its row's baseline, its lines ending at the row's foot, and what
// stands below moves down by the capped growth only.
TEST(TextLines, AGrowingTextGrowsNoFurtherThanItsMostHeight) {
  const struct {
    const char* name;
    QString text;
    int lines;  // the room it may grow to, in lines at its size
    bool smaller;
  } cases[] = {
      {"fits its room", kLongName, 8, false},
      {"longer than its room", kLongName + kLongName + kLongName, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Report report;
    ReportBand& band = BandWithGrowingName(report, 12);
    auto& name = *report.Find<LabelItem>(QStringLiteral("name"));
    const double most =
        GrownLinesHeightMm(name.font, name.rect.size(), name.alignment, c.lines);
    name.most_height = most;
    const double uncapped = GrownHeightMm(name.font, name.caption, name.rect.size(), name.alignment);
    band.Add<LabelItem>("beside", QRectF(30, 0, 20, 5), "1.00");
    band.Add<LabelItem>("below", QRectF(0, 6, 30, 5), "next");
    const PageModel model = report.Build();
    const QRectF grown = RectOf(model, "name");
    const PageElement* element = nullptr;
    for (const PageElement& e : model.pages[0].elements)
      if (e.name == "name") element = &e;
    ASSERT_NE(element, nullptr);
    const TextLines lines = LayOutText(*element);
    if (c.smaller) {
      EXPECT_GT(uncapped, most);
      EXPECT_LE(grown.height(), most + 1e-9);
      EXPECT_GT(grown.height(), most - 6);
      EXPECT_LT(lines.scale, 1);
      EXPECT_GT(lines.scale, 0.5);
    } else {
      EXPECT_NEAR(grown.height(), uncapped, 1e-9);
      EXPECT_GT(grown.height(), 5);
      EXPECT_DOUBLE_EQ(lines.scale, 1);
    }
    EXPECT_TRUE(lines.inside);
    EXPECT_NEAR(RectOf(model, "below").top(), 6 + grown.height() - 5, 1e-9);
    // Its first line on the row's baseline, beside the one-line figure.
    const PageElement* beside = nullptr;
    for (const PageElement& e : model.pages[0].elements)
      if (e.name == "beside") beside = &e;
    ASSERT_NE(beside, nullptr);
    EXPECT_NEAR(lines.baselines.front(), LayOutText(*beside).baselines.front(), 0.2);
    EXPECT_TRUE(vel_testing::InkFaults(model).empty());
    vel_testing::LayoutCheck check;
    check.gap_mm = 0;
    std::string all;
    for (const std::string& f : vel_testing::LayoutFaults(model, check)) all += f + "\n";
    EXPECT_TRUE(all.empty()) << all;
  }
}

// pdftotext gives back the Thai of a saved page as it was typed, tone marks, upper
// vowels and the sara am included, whatever the face.
TEST(TextLines, SavedPdfTextHoldsTheMarks) {
  const QStringList typed = {QStringLiteral("ใบส่งสินค้า"), QStringLiteral("น้ำ"),
                             QStringLiteral("ญี่ปุ่น"), QStringLiteral("ปั๊ม"),
                             QStringLiteral("ป้า"), QStringLiteral("ซีอิ๊ว")};
  Report report;
  report.page().SetPaper(Paper::A4);
  auto& band = report.AddBand(BandKind::Detail, "d", 100);
  double y = 0;
  for (const char* family : {"EucrosiaUPC", "CordiaUPC", "AngsanaUPC", "Tahoma"}) {
    auto& l = band.Add<LabelItem>(QString::fromLatin1(family), QRectF(0, y, 180, 10),
                                  typed.join(QLatin1Char(' ')));
    l.font.family = QString::fromLatin1(family);
    l.font.points = 16;
    y += 12;
  }
  QTemporaryDir dir;
  const QString path = dir.filePath("marks.pdf");
  ASSERT_TRUE(WritePdf(report.Build(), path));
  const QStringList lines =
      vel_testing::RunTool("pdftotext", {path, "-"}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[i].trimmed(), typed.join(QLatin1Char(' ')));
}

// The overlap check itself finds what the page tests rely on it for: texts that meet,
// a text over a rule, and ink a custom painter puts next to its rectangle or far from
// it (beyond the stretch each element is looked at alone); a clean page has no fault.
struct PlantedInk {
  const char* name;
  std::function<void(ModelPage&)> plant;
  const char* fault;  // a part of the fault line expected; empty: none
};
void PrintTo(const PlantedInk& c, std::ostream* os) { *os << c.name; }

PageElement TextAt(const char* name, QRectF rect, const QString& text) {
  PageElement e;
  e.name = QString::fromLatin1(name);
  e.rect = rect;
  e.text = text;
  e.font.points = 14;
  e.alignment = Qt::AlignLeft | Qt::AlignVCenter;
  return e;
}

PageElement InkAt(const char* name, QRectF rect, QRectF ink_mm) {
  PageElement e;
  e.kind = PageElement::Kind::Custom;
  e.name = QString::fromLatin1(name);
  e.rect = rect;
  e.painter = std::make_shared<const CustomPainter>(
      [ink_mm](QPainter& p, const QRectF&, double ppmm) {
        p.fillRect(QRectF(ink_mm.x() * ppmm, ink_mm.y() * ppmm, ink_mm.width() * ppmm,
                          ink_mm.height() * ppmm),
                   Qt::black);
      });
  return e;
}

class InkCheckFinds : public ::testing::TestWithParam<PlantedInk> {};

TEST_P(InkCheckFinds, ThePlantedFault) {
  PageModel model;
  model.paper = QSizeF(120, 100);
  model.pages.emplace_back();
  ModelPage& page = model.pages[0];
  page.elements.push_back(TextAt("name", QRectF(10, 10, 50, 8), QStringLiteral("ญี่ปุ่น ปั๊ม")));
  PageElement rule;
  rule.kind = PageElement::Kind::Line;
  rule.name = QStringLiteral("rule");
  rule.rect = QRectF(10, 20, 100, 0);
  page.elements.push_back(rule);
  PageElement frame = rule;
  frame.kind = PageElement::Kind::Box;
  frame.name = QStringLiteral("frame");
  frame.rect = QRectF(5, 5, 110, 20);
  page.elements.push_back(frame);
  page.elements.push_back(InkAt("barcode", QRectF(70, 30, 30, 10), QRectF(70, 30, 30, 10)));
  GetParam().plant(page);
  std::string all;
  for (const std::string& f : vel_testing::InkFaults(model)) all += f + "\n";
  if (std::string(GetParam().fault).empty()) {
    EXPECT_EQ(all, "");
  } else {
    EXPECT_NE(all.find(GetParam().fault), std::string::npos) << all;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InkCheckFinds,
    ::testing::Values(
        PlantedInk{"CleanPage", [](ModelPage&) {}, ""},
        PlantedInk{"TextsThatMeet",
                   [](ModelPage& p) {
                     p.elements.push_back(TextAt("amount", QRectF(15, 10, 40, 8),
                                                 QStringLiteral("ซีอิ๊ว 1,234.00")));
                   },
                   "meets amount"},
        PlantedInk{"TextOverTheRule",
                   [](ModelPage& p) {
                     p.elements.push_back(TextAt("low", QRectF(20, 16, 30, 8),
                                                 QStringLiteral("น้ำปลาแท้")));
                   },
                   "rule meets low"},
        PlantedInk{"InkBesideItsBoxOverAText",
                   [](ModelPage& p) {
                     p.elements.push_back(
                         InkAt("mark", QRectF(15, 12, 3, 3), QRectF(12.5, 12, 6, 4)));
                   },
                   "meets mark"},
        PlantedInk{"InkFarFromItsBox",
                   [](ModelPage& p) {
                     p.elements.push_back(
                         InkAt("stray", QRectF(10, 60, 5, 5), QRectF(80, 80, 20, 10)));
                   },
                   "pixels of ink far from every element's box"}),
    [](const auto& info) { return std::string(info.param.name); });


// A band that grows keeps the room it was designed with under its lowest item: the next
// band starts as far under the pushed rule as it did.
TEST(TextLines, AGrownBandKeepsItsRoomUnderItsLowestItem) {
  Report report;
  ReportBand& band = BandWithGrowingName(report, 9);
  band.Add<ShapeItem>("rule", QRectF(0, 7, 50, 0), ShapeItem::Kind::HorizontalLine);
  report.AddBand(BandKind::Detail, "d", 5).Add<LabelItem>("after", QRectF(0, 0, 10, 5), "x");
  const PageModel model = report.Build();
  const auto find = [&](const char* n) { return RectOf(model, n); };
  const double growth = find("name").height() - 5;
  EXPECT_GT(growth, 5);
  EXPECT_NEAR(find("rule").top(), 7 + growth, 1e-9);
  EXPECT_NEAR(find("after").top(), 9 + growth, 1e-9);
}

// A memo's first line stands where one line of its size stands in a row as high as the
// face, beside the row's one-line caption, also when the memo prints smaller to fit.
TEST(TextLines, AMemoStandsOnItsRowsBaseline) {
  for (const QString& text : {QStringLiteral("ตรงข้ามปั๊มน้ำมัน"), kLongName + kLongName + kLongName}) {
    PageElement caption = TextAt("caption", QRectF(10, 10, 20, 0), QStringLiteral("ชื่อผู้รับ"));
    caption.font.family = QStringLiteral("EucrosiaUPC");
    caption.rect.setHeight(RowHeightMm(caption.font));
    PageElement memo = TextAt("memo", QRectF(32, 10, 40, 12), text);
    memo.font = caption.font;
    memo.word_wrap = true;
    memo.alignment = Qt::AlignLeft | Qt::AlignTop;
    EXPECT_NEAR(LayOutText(memo).baselines.front(), LayOutText(caption).baselines.front(), 0.05)
        << text.toStdString() << " at " << FitText(memo).scale;
  }
}

// A growing name is measured and drawn as one layout: at every width around the one
// where it starts to wrap, the preview's, the printer's and the PDF's resolutions ink it
// where the page model laid it out, so its row is as tall as the lines it draws and its
// first line stands on the row's baseline.
TEST(TextLines, AGrowingNameIsDrawnAsItWasMeasured) {
  const QString name = QStringLiteral("ของแถม ถุงผ้ารักษ์โลก");
  ReportFont font;
  font.family = QStringLiteral("CordiaUPC");
  PageElement probe = TextAt("probe", QRectF(0, 0, 200, 4.8), name);
  probe.font = font;
  const double natural = LayOutText(probe).ink.width() + 0.4;
  int grown = 0;
  for (double w = natural * 0.97; w < natural * 1.03; w += natural * 0.004) {
    Report report;
    report.page().SetCustomSize(60, 30);
    report.page().SetMargins(0, 0, 0, 0);
    auto& band = report.AddBand(BandKind::Detail, "d", 4.8);
    auto& qty = band.Add<LabelItem>("qty", QRectF(2.9, 0, 6.4, 4.8), "1");
    auto& item = band.Add<LabelItem>("name", QRectF(10.3, 0, w, 4.8), name);
    for (LabelItem* l : {&qty, &item}) l->font = font;
    item.word_wrap = item.auto_stretch = true;
    const PageModel model = report.Build();
    const PageElement& e = model.pages[0].elements[1];
    const TextLines laid = LayOutText(e);
    grown += e.rect.height() > 4.8 + 1e-6;
    // Within the layout check's 0.2 mm: in a row lower than the face's extent the first
    // of several lines stands as low as its tallest stacks need.
    EXPECT_NEAR(laid.baselines.front(), LayOutText(model.pages[0].elements[0]).baselines.front(), 0.2);
    EXPECT_LE(e.rect.bottom(), laid.lines_bottom + 0.05) << w;
    for (double dpi : {150.0, 600.0, 1200.0}) {
      PageModel alone = model;
      alone.pages[0].elements = {e};
      const QImage image = RenderPageImage(alone, 0, dpi).convertToFormat(QImage::Format_Grayscale8);
      int top = -1, bottom = -1;
      for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
          if (line[x] < 128) {
            if (top < 0) top = y;
            bottom = y;
            break;
          }
      }
      const double px = 25.4 / dpi;
      SCOPED_TRACE(std::to_string(w) + " mm at " + std::to_string(dpi) + " dpi");
      EXPECT_NEAR(top * px, laid.ink.top(), 2 * px + 0.05);
      EXPECT_NEAR((bottom + 1) * px, laid.ink.bottom(), 2 * px + 0.05);
    }
  }
  // The sweep crosses the width where the name wraps.
  EXPECT_GT(grown, 0);
}

// The layout check finds what the page tests rely on it for: texts of one row on two
// baselines, a row grown taller than the lines it draws, a code split across lines, two
// texts or a text and a rule closer than a millimetre; a clean row has no fault.
struct PlantedLayout {
  const char* name;
  std::function<void(ModelPage&)> plant;
  const char* fault;  // a part of the fault line expected; empty: none
};
void PrintTo(const PlantedLayout& c, std::ostream* os) { *os << c.name; }

PageElement RowText(const char* name, QRectF rect, const QString& text, int alignment) {
  PageElement e = TextAt(name, rect, text);
  e.font.points = 12;
  e.alignment = alignment;
  return e;
}

PageElement Rule(const char* name, double y) {
  PageElement rule;
  rule.kind = PageElement::Kind::Line;
  rule.name = QString::fromLatin1(name);
  rule.rect = QRectF(10, y, 100, 0);
  return rule;
}

class LayoutCheckFinds : public ::testing::TestWithParam<PlantedLayout> {};

TEST_P(LayoutCheckFinds, ThePlantedFault) {
  PageModel model;
  model.paper = QSizeF(120, 100);
  model.pages.emplace_back();
  ModelPage& page = model.pages[0];
  page.elements.push_back(RowText("qty", QRectF(10, 10, 10, 5), "1.00", Qt::AlignRight | Qt::AlignVCenter));
  page.elements.push_back(RowText("name", QRectF(23, 10, 40, 5), QStringLiteral("ญี่ปุ่น ปั๊ม"),
                                  Qt::AlignLeft | Qt::AlignVCenter));
  page.elements.push_back(RowText("amount", QRectF(66, 10, 20, 5), "426.00",
                                  Qt::AlignRight | Qt::AlignVCenter));
  page.elements.push_back(Rule("rule", 18));
  GetParam().plant(page);
  // A renderer that wrapped anywhere: the code below breaks after its thirteenth
  // character.
  const auto layouter = [](const PageElement& e) {
    TextLines lines = LayOutText(e);
    if (e.name == "code") {
      lines.starts = {0, 13};
      lines.baselines = {lines.baselines.front(), lines.baselines.front() + 4};
    }
    return lines;
  };
  std::string all;
  for (const std::string& f : vel_testing::LayoutFaults(model, {}, layouter)) all += f + "\n";
  if (std::string(GetParam().fault).empty()) {
    EXPECT_EQ(all, "");
  } else {
    EXPECT_NE(all.find(GetParam().fault), std::string::npos) << all;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutCheckFinds,
    ::testing::Values(
        PlantedLayout{"CleanRow", [](ModelPage&) {}, ""},
        PlantedLayout{"ATextOfTheRowOnAnotherBaseline",
                      [](ModelPage& p) {
                        p.elements.push_back(RowText("unit", QRectF(89, 10, 20, 12),
                                                     QStringLiteral("ชิ้น"),
                                                     Qt::AlignLeft | Qt::AlignVCenter));
                      },
                      "stand on baselines"},
        PlantedLayout{"ARowTallerThanItsLines",
                      [](ModelPage& p) {
                        PageElement e = RowText("remark", QRectF(10, 25, 50, 12),
                                                QStringLiteral("หนึ่งบรรทัด"),
                                                Qt::AlignLeft | Qt::AlignVCenter);
                        e.word_wrap = true;
                        e.designed_height = 5;
                        p.elements.push_back(e);
                      },
                      "remark \"หนึ่งบรรทัด\" grew to"},
        PlantedLayout{"ACodeSplitAcrossLines",
                      [](ModelPage& p) {
                        PageElement e = RowText("code", QRectF(10, 30, 40, 10),
                                                QStringLiteral("P0018850885088"),
                                                Qt::AlignLeft | Qt::AlignTop);
                        e.word_wrap = true;
                        p.elements.push_back(e);
                      },
                      "splits a code or number at \"8\""},
        PlantedLayout{"ACaptionAgainstItsFigure",
                      [](ModelPage& p) {
                        p.elements.push_back(RowText("caption", QRectF(30, 50, 20, 5),
                                                     QStringLiteral("รวมเงิน"),
                                                     Qt::AlignRight | Qt::AlignVCenter));
                        p.elements.push_back(RowText("value", QRectF(50, 50, 40, 5),
                                                     "9,999,999,999.99",
                                                     Qt::AlignLeft | Qt::AlignVCenter));
                      },
                      "caption \"รวมเงิน\" is"},
        PlantedLayout{"ARuleUnderTheLowerVowels",
                      [](ModelPage& p) {
                        p.elements.push_back(
                            Rule("closingRule", LayOutText(p.elements[1]).ink.bottom() + 0.5));
                      },
                      "from the rule closingRule"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace toolkit::report
