// The page model of reports: where bands land, what items print, page and column
// breaks, groups with their sums, and the page settings' limits.
#include "toolkit/report/report.h"

#include <gtest/gtest.h>

#include "toolkit/report/page_renderer.h"

#include "tests/support/qt_test_print.h"

#include <map>
#include <memory>

namespace toolkit::report {
namespace {

// Dump ends its lines with a newline, so without SkipEmptyParts the list would end in an empty
// string.
QStringList Lines(const QString& text) { return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

// A 100 x 80 mm page with 10 mm margins: 54 mm between the page header's top and the
// page footer, so a few bands fill it.
std::unique_ptr<Report> SalesReport(ReportDataSource* data) {
  // The report holds a plain pointer to the data, which the tests keep as a local variable;
  // declare the rows before the report and keep them until the last Build.
  auto r = std::make_unique<Report>();
  r->page().SetCustomSize(100, 80);
  r->page().SetMargins(10, 10, 10, 10);
  r->SetDataSource(data);
  // Item rectangles are relative to their band, and the margins are added on the page: pageNo at x
  // 60 is dumped at 70.
  auto& header = r->AddBand(BandKind::PageHeader, "header", 8);
  header.Add<LabelItem>("title", QRectF(0, 0, 40, 6), "Sales");
  header.Add<SystemDataItem>("pageNo", QRectF(60, 0, 20, 6), SystemDataItem::Kind::PageNumber,
                             "p.");
  // The group is keyed on the inv field: a new value closes the open group with its footer and
  // prints the next header.
  auto& group = r->AddGroup("inv", "groupHeader", 6, "groupFooter", 6);
  group.header->Add<FieldItem>("groupInv", QRectF(0, 0, 30, 6), "inv");
  group.footer->Add<FieldItem>("footInv", QRectF(0, 0, 30, 6), "inv");
  group.footer->Add<ExpressionItem>("groupSum", QRectF(50, 0, 30, 6), ExpressionItem::Kind::Sum,
                                    "amount", "#,##0.00");
  auto& detail = r->AddBand(BandKind::Detail, "detail", 10);
  detail.Add<SystemDataItem>("lineNo", QRectF(0, 0, 8, 6), SystemDataItem::Kind::DetailNumber);
  detail.Add<FieldItem>("name", QRectF(10, 0, 30, 6), "name");
  detail.Add<FieldItem>("amount", QRectF(50, 0, 30, 6), "amount", "#,##0.00");
  auto& footer = r->AddBand(BandKind::PageFooter, "footer", 6);
  footer.Add<SystemDataItem>("footPage", QRectF(60, 0, 20, 6), SystemDataItem::Kind::PageNumber);
  auto& summary = r->AddBand(BandKind::Summary, "summary", 6);
  // Sums start again after they print unless this is switched off. The summary figures are meant
  // to run over the whole report, unlike groupSum, which needs the default to restart for the next
  // invoice.
  summary.Add<ExpressionItem>("total", QRectF(50, 0, 30, 6), ExpressionItem::Kind::Sum, "amount",
                              "#,##0.00")
      .reset_after_print = false;
  summary.Add<ExpressionItem>("count", QRectF(0, 0, 10, 6), ExpressionItem::Kind::Count)
      .reset_after_print = false;
  summary.Add<ShapeItem>("rule", QRectF(0, 0, 80, 0), ShapeItem::Kind::HorizontalLine,
                         PenStyle::Dotted);
  return r;
}

// Rows of one invoice stand together, since a group ends as soon as its key changes. Two, three
// and one lines give sums of 1,010.50, 10.00 and 1,234.50, and 2,255.00 in total; tests below rely
// on these figures and on the row order.
RowsDataSource SalesRows() {
  return RowsDataSource({"inv", "name", "amount"},
                        {{"A", "pen", 10.5},
                         {"A", "ink", 1000.0},
                         {"B", "cup", 2.25},
                         {"B", "pot", 3.0},
                         {"B", "pan", 4.75},
                         {"C", "rug", 1234.5}});
}

// On page 1 the page header takes 10 to 18, group A's header, two lines and footer run to 50, and
// B's header ends at 56. The page footer starts at 64 (80 less the 10 margin and its own 6). A
// group header is not repeated when its group goes on to the next page, so page 2 opens with B's
// first line at 18.
TEST(ReportLayout, GroupsSumsAndPageBreaks) {
  RowsDataSource rows = SalesRows();
  auto report = SalesReport(&rows);
  const PageModel model = report->Build();
  // Page 1: group B's first line does not fit under its header (56 + 10 > 64) and moves
  // on; page 2: the same for group C's line. Group sums restart after each footer, the
  // summary's do not; the footers show their own group's number.
  const QString expected =
      "page 1\n"
      "  text title 10.0,10.0 40.0x6.0 \"Sales\"\n"
      "  text pageNo 70.0,10.0 20.0x6.0 \"p.1\"\n"
      "  text groupInv 10.0,18.0 30.0x6.0 \"A\"\n"
      "  text lineNo 10.0,24.0 8.0x6.0 \"1\"\n"
      "  text name 20.0,24.0 30.0x6.0 \"pen\"\n"
      "  text amount 60.0,24.0 30.0x6.0 \"10.50\"\n"
      "  text lineNo 10.0,34.0 8.0x6.0 \"2\"\n"
      "  text name 20.0,34.0 30.0x6.0 \"ink\"\n"
      "  text amount 60.0,34.0 30.0x6.0 \"1,000.00\"\n"
      "  text footInv 10.0,44.0 30.0x6.0 \"A\"\n"
      "  text groupSum 60.0,44.0 30.0x6.0 \"1,010.50\"\n"
      "  text groupInv 10.0,50.0 30.0x6.0 \"B\"\n"
      "  text footPage 70.0,64.0 20.0x6.0 \"1\"\n"
      "page 2\n"
      "  text title 10.0,10.0 40.0x6.0 \"Sales\"\n"
      "  text pageNo 70.0,10.0 20.0x6.0 \"p.2\"\n"
      "  text lineNo 10.0,18.0 8.0x6.0 \"3\"\n"
      "  text name 20.0,18.0 30.0x6.0 \"cup\"\n"
      "  text amount 60.0,18.0 30.0x6.0 \"2.25\"\n"
      "  text lineNo 10.0,28.0 8.0x6.0 \"4\"\n"
      "  text name 20.0,28.0 30.0x6.0 \"pot\"\n"
      "  text amount 60.0,28.0 30.0x6.0 \"3.00\"\n"
      "  text lineNo 10.0,38.0 8.0x6.0 \"5\"\n"
      "  text name 20.0,38.0 30.0x6.0 \"pan\"\n"
      "  text amount 60.0,38.0 30.0x6.0 \"4.75\"\n"
      "  text footInv 10.0,48.0 30.0x6.0 \"B\"\n"
      "  text groupSum 60.0,48.0 30.0x6.0 \"10.00\"\n"
      "  text groupInv 10.0,54.0 30.0x6.0 \"C\"\n"
      "  text footPage 70.0,64.0 20.0x6.0 \"2\"\n"
      "page 3\n"
      "  text title 10.0,10.0 40.0x6.0 \"Sales\"\n"
      "  text pageNo 70.0,10.0 20.0x6.0 \"p.3\"\n"
      "  text lineNo 10.0,18.0 8.0x6.0 \"6\"\n"
      "  text name 20.0,18.0 30.0x6.0 \"rug\"\n"
      "  text amount 60.0,18.0 30.0x6.0 \"1,234.50\"\n"
      "  text footInv 10.0,28.0 30.0x6.0 \"C\"\n"
      "  text groupSum 60.0,28.0 30.0x6.0 \"1,234.50\"\n"
      "  text total 60.0,34.0 30.0x6.0 \"2,255.00\"\n"
      "  text count 10.0,34.0 10.0x6.0 \"6\"\n"
      "  line rule 10.0,34.0-90.0,34.0 dotted\n"
      "  text footPage 70.0,64.0 20.0x6.0 \"3\"\n";
  // The full dump is compared, so a change to any position, text or element order shows up here;
  // work out the new coordinates by hand before changing the expected text.
  EXPECT_EQ(model.Dump().toStdString(), expected.toStdString());
  EXPECT_EQ(model.paper, QSizeF(100, 80));

  // Generating again gives the same pages (a print from the preview regenerates).
  EXPECT_EQ(report->Build().Dump().toStdString(), expected.toStdString());
}

// Switching the detail band off removes its printing and its height, but the records still reach
// the sums. Each group shrinks to a 6 mm header and a 6 mm footer: A's footer is at 24, C's ends
// at 54, and the summary follows there on the same page.
TEST(ReportLayout, SumsHearEveryRecordWhenTheDetailBandIsOff) {
  RowsDataSource rows = SalesRows();
  auto report = SalesReport(&rows);
  report->Band(BandKind::Detail)->enabled = false;
  const QStringList lines = Lines(report->Build().Dump());
  EXPECT_TRUE(lines.contains("  text groupSum 60.0,24.0 30.0x6.0 \"1,010.50\"")) << lines.join("\n").toStdString();
  EXPECT_TRUE(lines.contains("  text total 60.0,54.0 30.0x6.0 \"2,255.00\""));
  // Dump includes item names, so this finds a detail element even if its text were empty.
  EXPECT_FALSE(report->Build().Dump().contains("name"));
}

TEST(ReportLayout, NestedGroupsCloseInnermostFirst) {
  RowsDataSource rows({"year", "month", "v"}, {{"2568", "01", 1.0},
                                               {"2568", "01", 2.0},
                                               {"2568", "02", 4.0},
                                               {"2569", "02", 8.0}});
  Report report;
  // The page is 500 mm tall to keep all the bands on page 1, the only one read below.
  report.page().SetCustomSize(100, 500);
  report.SetDataSource(&rows);
  // The order of the AddGroup calls sets the nesting: the first is the outermost. Adding month
  // before year would turn the expected order of footers round.
  auto& year = report.AddGroup("year", "yearHead", 5, "yearFoot", 5);
  auto& month = report.AddGroup("month", "monthHead", 5, "monthFoot", 5);
  // Capital names mark header fields and small ones the footer sums, so the joined string shows
  // which band printed what.
  year.header->Add<FieldItem>("Y", QRectF(0, 0, 10, 5), "year");
  year.footer->Add<ExpressionItem>("y", QRectF(0, 0, 10, 5), ExpressionItem::Kind::Sum, "v", "0");
  month.header->Add<FieldItem>("M", QRectF(0, 0, 10, 5), "month");
  month.footer->Add<ExpressionItem>("m", QRectF(0, 0, 10, 5), ExpressionItem::Kind::Sum, "v", "0");
  report.AddBand(BandKind::Detail, "d", 5).Add<FieldItem>("v", QRectF(0, 0, 10, 5), "v", "0");
  QStringList printed;
  // The model is kept in a variable because the loop below refers to elements inside it; looping
  // over a temporary's elements would leave the reference dangling.
  const PageModel model = report.Build();
  for (const PageElement& e : model.pages.at(0).elements)
    printed << e.name + "=" + e.text;
  // A year change closes the month too, even when the month's key stays the same.
  EXPECT_EQ(printed.join(' ').toStdString(),
            "Y=2568 M=01 v=1 v=2 m=3 M=02 v=4 m=4 y=7 Y=2569 M=02 v=8 m=8 y=8");
}

TEST(ReportLayout, BandHandlersDecideHeightAndPrinting) {
  RowsDataSource rows = SalesRows();
  auto report = SalesReport(&rows);
  // The handler needs the report to read the current row, and a plain pointer is enough since the
  // report outlives its own band's handler.
  Report* r = report.get();
  // Height 0 prints nothing; a refused band prints nothing; the handler reads the row.
  report->Band(BandKind::Detail)->before_print = [r](ReportBand& band, bool& print) {
    const QString name = r->Value("name").toString();
    // Both height and print are set for each row, so the outcome does not hang on what the row
    // before left in the band. pot, coming after a zero height and a refused row, shows that
    // printing resumes.
    band.height = name == "ink" ? 0 : 10;
    print = name != "cup";
  };
  const QString dump = report->Build().Dump();
  EXPECT_TRUE(dump.contains("\"pen\""));
  EXPECT_FALSE(dump.contains("\"ink\""));
  EXPECT_FALSE(dump.contains("\"cup\""));
  EXPECT_TRUE(dump.contains("\"pot\""));
}

// With no data source set there are no records to walk, yet the detail band prints a single time,
// which suits forms made of fixed labels. This differs from a source with zero rows, tested next.
TEST(ReportLayout, WithoutDataTheDetailPrintsOnce) {
  Report report;
  report.page().SetPaper(Paper::A4);
  auto& detail = report.AddBand(BandKind::Detail, "detail", 20);
  detail.Add<LabelItem>("only", QRectF(0, 0, 30, 5), "label");
  // A disabled item leaves no element in the model at all, as the exact dump below shows.
  detail.Add<LabelItem>("hidden", QRectF(0, 5, 30, 5), "hidden").enabled = false;
  const PageModel model = report.Build();
  ASSERT_EQ(model.pages.size(), 1u);
  // The label sits at 0,0 in its band and lands at 10,10, which is the margin this report has
  // without any SetMargins call.
  EXPECT_EQ(model.Dump(), "page 1\n  text only 10.0,10.0 30.0x5.0 \"label\"\n");
  EXPECT_EQ(model.paper, QSizeF(210, 297));
}

// A source without rows opens no group, so the summary moves up to 18, right under the page
// header, and its sum prints as 0.00. With print_if_empty off the model has no pages, so callers
// must not assume that a first page exists.
TEST(ReportLayout, EmptyDataPrintsTheFrameOnlyWhenAsked) {
  RowsDataSource none({"inv"}, {});
  auto report = SalesReport(&none);
  const PageModel with_frame = report->Build();
  ASSERT_EQ(with_frame.pages.size(), 1u);
  EXPECT_TRUE(with_frame.Dump().contains("text total 60.0,18.0 30.0x6.0 \"0.00\""));
  EXPECT_FALSE(with_frame.Dump().contains("groupInv"));
  report->print_if_empty = false;
  EXPECT_TRUE(report->Build().pages.empty());
}

TEST(ReportLayout, FirstPageHeaderAndLastPageFooterOptions) {
  RowsDataSource rows = SalesRows();
  auto report = SalesReport(&rows);
  report->first_page_header = false;
  report->last_page_footer = false;
  const PageModel model = report->Build();
  // This must be an ASSERT: the helper below indexes pages 0 to 2 without a check. Three pages
  // also keep the first and the last distinct from each other.
  ASSERT_EQ(model.pages.size(), 3u);
  auto has = [&](int page, const QString& name) {
    for (const PageElement& e : model.pages[page].elements)
      if (e.name == name) return true;
    return false;
  };
  // Each option touches one page only: the header returns on page 2, and the footer is still there
  // on page 1.
  EXPECT_FALSE(has(0, "title"));
  EXPECT_TRUE(has(1, "title"));
  EXPECT_TRUE(has(0, "footPage"));
  EXPECT_FALSE(has(2, "footPage"));
}

TEST(ReportLayout, TitleOnTheFirstPageAndColumnHeaderOnEveryPage) {
  std::vector<QVariantList> data;
  for (int i = 1; i <= 12; ++i) data.push_back({i});
  RowsDataSource rows({"n"}, data);
  Report report;
  report.page().SetCustomSize(60, 100);
  report.page().SetMargins(0, 0, 0, 0);
  report.SetDataSource(&rows);
  report.AddBand(BandKind::Title, "title", 20).Add<LabelItem>("t", QRectF(0, 0, 60, 20), "T");
  report.AddBand(BandKind::ColumnHeader, "cols", 10).Add<LabelItem>("c", QRectF(0, 0, 60, 10), "#");
  report.AddBand(BandKind::Detail, "detail", 10).Add<FieldItem>("n", QRectF(0, 0, 60, 10), "n");
  const PageModel model = report.Build();
  // Page 1: title 0-20, header 20-30, rows 1-7 at 30..100; page 2: header, rows 8-12.
  ASSERT_EQ(model.pages.size(), 2u);
  // section returns what follows the text "page 2", starting with a newline; Lines drops that
  // empty piece, so first() is the column header itself.
  const QStringList second = Lines(model.Dump().section("page 2", 1));
  EXPECT_EQ(second.first(), "  text c 0.0,0.0 60.0x10.0 \"#\"");
  EXPECT_EQ(second.at(1), "  text n 0.0,10.0 60.0x10.0 \"8\"");
  // The quotes keep the search to a printed text of exactly T, so a capital T elsewhere cannot
  // match.
  EXPECT_FALSE(model.Dump().section("page 2", 1).contains("\"T\""));
}

// The margins leave 100 x 90 mm. Two columns without a gap are 50 mm wide each, so the second
// starts at 55 and its field at 57; three 30 mm labels fill a column. L4 therefore goes to the top
// of the second column, and L7, after six labels, opens page 2.
TEST(ReportLayout, LabelColumnsFillDownThenAcross) {
  std::vector<QVariantList> data;
  for (int i = 1; i <= 7; ++i) data.push_back({QStringLiteral("L%1").arg(i)});
  RowsDataSource rows({"name"}, data);
  Report report;
  report.page().SetCustomSize(110, 100);
  report.page().SetMargins(5, 5, 5, 5);
  report.page().SetColumns(2, 0);
  report.SetDataSource(&rows);
  report.AddBand(BandKind::Detail, "label", 30)
      .Add<FieldItem>("name", QRectF(2, 2, 40, 6), "name");
  const QString expected =
      "page 1\n"
      "  text name 7.0,7.0 40.0x6.0 \"L1\"\n"
      "  text name 7.0,37.0 40.0x6.0 \"L2\"\n"
      "  text name 7.0,67.0 40.0x6.0 \"L3\"\n"
      "  text name 57.0,7.0 40.0x6.0 \"L4\"\n"
      "  text name 57.0,37.0 40.0x6.0 \"L5\"\n"
      "  text name 57.0,67.0 40.0x6.0 \"L6\"\n"
      "page 2\n"
      "  text name 7.0,7.0 40.0x6.0 \"L7\"\n";
  EXPECT_EQ(report.Build().Dump().toStdString(), expected.toStdString());
}

TEST(ReportLayout, WrappedMemoGrowsItsBand) {
  Report report;
  report.page().SetCustomSize(100, 200);
  report.page().SetMargins(0, 0, 0, 0);
  auto& title = report.AddBand(BandKind::Title, "title", 10);
  auto& memo = title.Add<MemoItem>("memo", QRectF(0, 2, 30, 5));
  memo.font.points = 12;
  // Stretching lets the memo grow beyond its designed 5 mm, and the band has to grow with it or
  // the detail band would be drawn over the text.
  memo.auto_stretch = true;
  memo.lines = {QString("word ").repeated(40).trimmed()};
  report.AddBand(BandKind::Detail, "detail", 5).Add<LabelItem>("after", QRectF(0, 0, 10, 5), "x");
  const PageModel model = report.Build();
  ASSERT_EQ(model.pages.size(), 1u);
  const PageElement& m = model.pages[0].elements[0];
  const PageElement& after = model.pages[0].elements[1];
  // Only a lower bound is tested, because the exact height depends on the font metrics of the
  // machine. The next check is exact since it measures from the memo's real bottom edge.
  EXPECT_GT(m.rect.height(), 20);  // many lines of 12 pt text in 30 mm
  // The band keeps the 3 mm it was designed with under the memo.
  EXPECT_NEAR(after.rect.top(), m.rect.bottom() + 3, 0.01);
}

// A 100 x 80 mm page with 10 mm margins, a 14 mm page header ("head") and a 16 mm page
// footer ("foot"): 30 mm of room between them.
void ThirtyMillimetreRoom(Report& report, ReportDataSource* data) {
  // The header fills 10 to 24 and the footer starts at 80 - 10 - 16 = 54, so a band higher than 30
  // mm cannot fit on any page, however empty.
  report.page().SetCustomSize(100, 80);
  report.page().SetMargins(10, 10, 10, 10);
  report.SetDataSource(data);
  report.AddBand(BandKind::PageHeader, "header", 14).Add<LabelItem>("head", QRectF(0, 0, 40, 6), "H");
  report.AddBand(BandKind::PageFooter, "footer", 16).Add<LabelItem>("foot", QRectF(0, 0, 40, 6), "F");
}

// Every element of such a page but the header's and footer's lies between the two.
void ExpectBetweenHeaderAndFooter(const PageModel& model) {
  for (const ModelPage& page : model.pages)
    for (const PageElement& e : page.elements) {
      // The frame's own labels are told apart by name, so a test using this helper must not call
      // another item "head" or "foot".
      if (e.name == "head" || e.name == "foot") continue;
      // The small allowance absorbs floating-point error from adding up band heights and offsets.
      EXPECT_LE(e.rect.bottom(), 80 - 10 - 16 + 1e-6) << e.name.toStdString() << "\n"
                                                      << model.Dump().toStdString();
      EXPECT_GE(e.rect.top(), 10 + 14 - 1e-6) << e.name.toStdString();
    }
}

// A band too tall for any page's room (a page header that leaves 30 mm, an item of 50):
// it is cut between its items into parts that each fit above the footer, every item
// printed once, and each part after the first carries the band's mark.
TEST(ReportLayout, BandTallerThanThePageRoomPrintsInParts) {
  // Two records show that cutting the first band leaves nothing behind that disturbs the second.
  RowsDataSource rows({"n"}, {{1.0}, {2.0}});
  Report report;
  ThirtyMillimetreRoom(report, &rows);
  auto& detail = report.AddBand(BandKind::Detail, "detail", 50);
  detail.Add<FieldItem>("code", QRectF(0, 0, 15, 6), "n");
  // The lines start every 10 mm and are 8 mm high. Three of them end at 28 and fit in the 30 mm
  // room; the fourth would end at 38, so the cut falls before it and two lines go on to the next
  // page.
  for (int i = 0; i < 5; ++i)
    detail.Add<LabelItem>(QStringLiteral("line%1").arg(i), QRectF(20, 10.0 * i, 40, 8),
                          QStringLiteral("L%1").arg(i));
  // This line runs the whole 50 mm and so crosses the cut. The bounds helper checks it like any
  // other element, so it has to be shortened on each page.
  detail.Add<ShapeItem>("frame", QRectF(18, 0, 0, 50), ShapeItem::Kind::VerticalLine);
  // The mark is given as text, rectangle and font, and uses the place of the code field, which is
  // not printed again in the later part. It appears in the model as an element named "continued".
  detail.continued = {QStringLiteral("(cont.)"), QRectF(0, 0, 15, 6), ReportFont()};
  const PageModel model = report.Build();
  ExpectBetweenHeaderAndFooter(model);
  std::map<QString, int> printed;
  int marks = 0;
  for (const ModelPage& page : model.pages)
    for (const PageElement& e : page.elements) {
      if (e.name == "head" || e.name == "foot") continue;
      // Marks are counted apart, and only texts go into the map, since the frame line may appear
      // once for each part. A text that never printed reads as 0 from the map and fails the checks
      // below.
      if (e.name == "continued") ++marks;
      else if (e.kind == PageElement::Kind::Text) ++printed[e.text];
    }
  // Two records of five lines, three lines a page: four pages, two parts each.
  EXPECT_EQ(model.pages.size(), 4u) << model.Dump().toStdString();
  // Each label belongs to both records, so two printings mean once per record; a count of 3 would
  // mean that an item was repeated on both sides of a cut.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(printed[QStringLiteral("L%1").arg(i)], 2);
  EXPECT_EQ(printed["1"], 1);
  EXPECT_EQ(printed["2"], 1);
  EXPECT_EQ(marks, 2);
}

// A growing text taller than a whole page's room (30 mm left between header and footer)
// is cut between its lines: every part fits above the footer at full size, the parts read
// as the whole text in order, and each part after the first carries the band's mark.
TEST(ReportLayout, ATextTallerThanThePageRoomIsCutBetweenItsLines) {
  // The words are numbered so that a lost, doubled or swapped line at a cut changes the joined
  // text.
  QStringList words;
  for (int i = 0; i < 160; ++i) words << QStringLiteral("word%1").arg(i);
  const QString long_text = words.join(QLatin1Char(' '));
  // The short record comes first to show that an uncut band gets no mark.
  RowsDataSource rows({"n", "t"}, {{1.0, QStringLiteral("short")}, {2.0, long_text}});
  Report report;
  ThirtyMillimetreRoom(report, &rows);
  auto& detail = report.AddBand(BandKind::Detail, "detail", 7);
  detail.Add<FieldItem>("code", QRectF(0, 0, 15, 6), "n");
  auto& text = detail.Add<FieldItem>("text", QRectF(20, 0, 50, 6), "t");
  text.word_wrap = true;
  text.auto_stretch = true;
  detail.Add<ShapeItem>("frame", QRectF(18, 0, 0, 7), ShapeItem::Kind::VerticalLine);
  detail.continued = {QStringLiteral("(cont.)"), QRectF(0, 0, 15, 6), ReportFont()};
  const PageModel model = report.Build();
  ExpectBetweenHeaderAndFooter(model);
  QString printed;
  int pieces = 0, marks = 0;
  for (const ModelPage& page : model.pages)
    for (const PageElement& e : page.elements) {
      if (e.name == "head" || e.name == "foot") continue;
      if (e.name == "continued") ++marks;
      if (e.name != "text" || e.text == "short") continue;
      ++pieces;
      printed += e.text;
      // FitText measures the piece as it would be drawn. A scale below 1 would mean that the text
      // was shrunk to fit its box instead of being cut.
      const TextFit fit = FitText(e);
      EXPECT_EQ(fit.scale, 1) << e.text.toStdString();
      EXPECT_TRUE(fit.inside) << e.text.toStdString();
    }
  // The blank between two words may vanish where the text is cut, so spaces are left out of the
  // comparison.
  const auto plain = [](QString s) { return s.remove(QLatin1Char(' ')); };
  EXPECT_EQ(plain(printed), plain(long_text));
  // How many lines fit depends on the font, so the test asks for at least three pieces: a first, a
  // middle that fills its page, and a last.
  EXPECT_GE(pieces, 3) << model.Dump().toStdString();
  EXPECT_EQ(marks, pieces - 1);
  // The short record on the first page; the long one starts a page and fills each after.
  EXPECT_EQ(static_cast<int>(model.pages.size()), pieces + 1) << model.Dump().toStdString();
}

TEST(ReportLayout, RollPaperIsAsLongAsItsContent) {
  std::vector<QVariantList> data;
  for (int i = 0; i < 60; ++i) data.push_back({i});
  RowsDataSource rows({"n"}, data);
  Report report;
  report.page().SetRollWidth(58);
  // The arguments are top, bottom, left, right, so the roll has 2 mm above the content and 3 mm
  // below.
  report.page().SetMargins(2, 3, 1, 0);
  report.SetDataSource(&rows);
  report.AddBand(BandKind::Detail, "detail", 4.2).Add<FieldItem>("n", QRectF(0, 0, 50, 4), "n");
  report.AddBand(BandKind::PageFooter, "footer", 10).Add<LabelItem>("end", QRectF(0, 0, 50, 5), "end");
  const PageModel model = report.Build();
  ASSERT_EQ(model.pages.size(), 1u);
  EXPECT_DOUBLE_EQ(model.paper.width(), 58);
  // The paper's height is the result of the layout: 2 + 252 for sixty rows + 10 for the footer + 3
  // = 267 mm. The rows never break to a second page.
  EXPECT_NEAR(model.paper.height(), 2 + 60 * 4.2 + 10 + 3, 1e-9);
  // On a roll the page footer follows the last row at 254 mm, as there is no fixed sheet edge to
  // place it against.
  EXPECT_NEAR(model.pages[0].elements.back().rect.top(), 2 + 60 * 4.2, 1e-9);
}

TEST(PageSetup, NegativeMarginsAreClampedToZero) {
  PageSetup page;
  const double prn_top = 20;  // a user offset larger than the fixed sum it is taken from
  // 12.5 - 20 gives -7.5 for the bottom and the left is -3; both become 0, while the positive
  // values are kept as given.
  page.SetMargins(prn_top, 12.5 - prn_top, -3, 5.08);
  EXPECT_EQ(page.top(), 20);
  EXPECT_EQ(page.bottom(), 0);
  EXPECT_EQ(page.left(), 0);
  EXPECT_EQ(page.right(), 5.08);

  // The page footer then sits on the paper's last millimetres, not below the sheet.
  Report report;
  report.page().SetPaper(Paper::Letter);
  // The single setter has to clamp as well. With the -17.5 left in place the footer would end at
  // 296.9 mm on a sheet of 279.4.
  report.page().SetBottom(12.5 - 30);
  report.AddBand(BandKind::PageFooter, "footer", 10).Add<LabelItem>("f", QRectF(0, 0, 10, 10), "f");
  const PageModel model = report.Build();
  EXPECT_NEAR(model.pages[0].elements[0].rect.bottom(), 279.4, 1e-9);
}

TEST(PageSetup, PapersAndOrientation) {
  PageSetup page;
  const struct {
    Paper paper;
    QSizeF size;
  } cases[] = {{Paper::Letter, {215.9, 279.4}},
               {Paper::HalfLetter, {215.9, 139.7}},
               {Paper::A4, {210, 297}}};
  for (const auto& c : cases) {
    page.SetPaper(c.paper);
    // One PageSetup serves the whole loop and each turn ends in landscape, so portrait has to be
    // set again before the size is compared.
    page.SetOrientation(Orientation::Portrait);
    EXPECT_EQ(page.PaperSize(), c.size);
    page.SetOrientation(Orientation::Landscape);
    EXPECT_EQ(page.PaperSize(), c.size.transposed());
  }
  page.SetOrientation(Orientation::Portrait);
  page.SetCustomSize(160, 220);
  EXPECT_EQ(page.PaperSize(), QSizeF(160, 220));
  page.SetMargins(0, 0, 10, 10);
  // Three columns have two gaps of 5 mm between them. The width is what the 10 mm side margins and
  // those gaps leave: 130 / 3, about 43.3 mm.
  page.SetColumns(3, 5);
  EXPECT_DOUBLE_EQ(page.ColumnWidth(), (160 - 20 - 10) / 3.0);
}

TEST(ReportItems, FindsItemsAndBandsByName) {
  RowsDataSource rows = SalesRows();
  auto report = SalesReport(&rows);
  ASSERT_NE(report->Find<ExpressionItem>("groupSum"), nullptr);
  // The lookup checks the type as well as the name: groupSum exists but is no LabelItem, so the
  // result is null rather than a wrongly cast pointer. Unknown names give null too.
  EXPECT_EQ(report->Find<LabelItem>("groupSum"), nullptr);
  ASSERT_NE(report->FindBand("groupFooter"), nullptr);
  EXPECT_EQ(report->FindBand("groupFooter")->kind(), BandKind::GroupFooter);
  EXPECT_EQ(report->FindItem("nothing"), nullptr);
}

TEST(ReportItems, SystemDataUsesTheReportsClock) {
  Report report;
  // A fixed clock makes the printed date and time repeatable. The year is shown as 2026 + 543 =
  // 2569.
  report.SetClock([] { return QDateTime(QDate(2026, 3, 4), QTime(9, 8, 7)); });
  auto& band = report.AddBand(BandKind::Detail, "d", 10);
  band.Add<SystemDataItem>("date", QRectF(0, 0, 10, 5), SystemDataItem::Kind::Date);
  band.Add<SystemDataItem>("time", QRectF(0, 0, 10, 5), SystemDataItem::Kind::Time, "at ");
  const QString dump = report.Build().Dump();
  EXPECT_TRUE(dump.contains("\"04/03/2569\""));  // the Buddhist era, as every date
  EXPECT_TRUE(dump.contains("\"at 09:08:07\""));
}

// The exception leaves Build as it was thrown, and no model is returned. Callers such as
// ShowPreview depend on this to show the error's text.
TEST(ReportItems, BeforePrintFailureStopsTheBuild) {
  Report report;
  report.AddBand(BandKind::Detail, "d", 10);
  report.before_print = [](Report&) { throw std::runtime_error("logo.bmp missing"); };
  EXPECT_THROW(report.Build(), std::runtime_error);
}

}  // namespace
}  // namespace toolkit::report
