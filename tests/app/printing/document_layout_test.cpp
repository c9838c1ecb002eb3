// The twelve document layouts from fixture documents: paper, blocks, lines and totals in
// the page model and in the PDF read back by poppler; the form style, document-set and
// logo combinations; the item extra lines; page breaks; the faults of the logo, the
// bottom margin and the layout's lifetime.
#include "app/printing/document_layout.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdlib>

#include "app/printing/layout_variants.h"
#include "toolkit/report/page_renderer.h"
#include "tests/app/printing/print_fixtures.h"
#include "tests/support/poppler_tools.h"

namespace app::printing {
namespace {

using namespace app::printing::testing;
using toolkit::report::PageElement;
using toolkit::report::PageModel;
using vel_testing::PdfPageSize;
using vel_testing::RunTool;
using vel_testing::ThaiBaseText;

// The kind a layout prints in these tests: the VAT kind of its own pair.
int VatKindOf(LayoutId id) {
  // A layout without a case of its own gets kind 2, the VAT sale. Adding a layout of another pair,
  // such as a new order form, means adding a case here, or its tests would request a sale on it.
  switch (id) {
    case LayoutId::PrnORD3: return 6;
    case LayoutId::PrnQUO3: return 8;
    case LayoutId::PrnINSTOCK8: return 4;
    default: return 2;
  }
}

// A kind of 0 means "take the layout's own VAT kind", so a test that needs a lump-sum print passes
// an odd kind explicitly, as Request(id, 1, 1) does.
PrintRequest Request(LayoutId id, int sub_kind = 1, int kind = 0) {
  PrintRequest r;
  // The requested number stays the same whatever number the fixture document holds. The number
  // texts checked below come from the header row: a document made as ABCD1000123 prints that
  // number under this request.
  r.doc_no = "SALE2000123";
  r.kind = kind ? kind : VatKindOf(id);
  r.sub_kind = sub_kind;
  return r;
}

// The document is taken by value and moved into the reader, so each layout has its own copy. A
// test that changes its document afterwards has to make a new layout to see the change.
std::unique_ptr<PrintedLayout> Layout(LayoutId id, PrintDocument doc, PrintRequest request,
                                      PrintEnvironment env = Environment()) {
  return MakeLayout(id, std::move(request), std::move(env),
                    std::make_unique<FixtureReader>(std::move(doc)));
}

// Texts of the elements with this name, page by page; "" where an element is absent.
QStringList Texts(const PageModel& model, const QString& name) {
  // The list gets one entry per matching element, in page order and then in element order. An
  // element that is not on a page adds no entry, while one printed without text adds "", so the
  // list's length counts the prints.
  QStringList out;
  for (const auto& page : model.pages)
    for (const PageElement& e : page.elements)
      if (e.name == name) out << e.text;
  return out;
}
// Presence is judged by name on any page, whatever the text is, so boxes and rules can be asked
// for in the same way as captions.
bool PrintedOnPage(const PageModel& model, const QString& name) { return !Texts(model, name).isEmpty(); }
// An absent element gives a null QString, which Qt compares equal to "". An expected "" therefore
// holds both for an element that did not print and for one that printed empty; PrintedOnPage tells
// the two apart.
QString FirstText(const PageModel& model, const QString& name) {
  const QStringList t = Texts(model, name);
  return t.isEmpty() ? QString() : t.front();
}
// The pointer leads into the model's own page, so the model must be a named variable that outlives
// it, not the temporary result of Build(). The result is nullptr when the page has no element of
// that name.
const PageElement* Element(const PageModel& model, int page, const QString& name) {
  for (const PageElement& e : model.pages.at(page).elements)
    if (e.name == name) return &e;
  return nullptr;
}

// The ids are made by casting 0 up to kLayoutCount - 1, so the enumerators must stay contiguous
// from zero. A new layout that is not a slip joins the tests that use this list without further
// change.
std::vector<LayoutId> DocumentLayouts() {
  std::vector<LayoutId> ids;
  for (int i = 0; i < kLayoutCount; ++i)
    if (!IsSlip(static_cast<LayoutId>(i))) ids.push_back(static_cast<LayoutId>(i));
  return ids;
}

// Saves the PDF where VEL_PRINT_OUT names a folder, to look at by eye.
void Keep(const QString& path, const QString& name) {
  // QFile::copy does not overwrite, so a PDF kept by an earlier run stays as it was; empty the
  // folder first to see new output. The copy's result is ignored and cannot fail a test.
  if (const char* out = std::getenv("VEL_PRINT_OUT"))
    QFile::copy(path, QString::fromLocal8Bit(out) + "/" + name + ".pdf");
}

struct LayoutCase {
  LayoutId id;
  int lines;
};
// GoogleTest finds this overload by the argument's type and prints the layout's name and line
// count in a failure, where it would otherwise show the struct's raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << LayoutName(c.id) << "_" << c.lines << "_lines";
}

class EveryLayout : public ::testing::TestWithParam<LayoutCase> {};

// One page model feeds both halves of the check. The PDF written from it is read back for paper,
// page count and visible text, and the model itself is asked by element name for what plain text
// cannot show, such as a total on each page.
TEST_P(EveryLayout, PaperBlocksLinesAndTotalsInThePdf) {
  const LayoutCase c = GetParam();
  const LayoutVariant& v = VariantOf(c.id);
  auto layout = Layout(c.id, Document("SALE2000123", c.lines), Request(c.id));
  const PageModel model = layout->Build();
  // The folder is deleted with this object at the end of the test, so Keep has to copy the PDF
  // before then.
  QTemporaryDir dir;
  const QString path = dir.filePath("doc.pdf");
  // Every later step reads this file or compares with it, so a failed write ends the test here.
  ASSERT_TRUE(toolkit::report::WritePdf(model, path));
  Keep(path, QString("%1_%2").arg(LayoutName(c.id)).arg(c.lines));
  // PDF points are 72 to the inch: 612 x 792 is 8.5 x 11 inches, and 396 is half that height, 5.5
  // inches. pdfinfo adds the name "(letter)" to the size it recognises.
  EXPECT_EQ(PdfPageSize(path), v.paper == LayoutPaper::Letter ? "612 x 792 pts (letter)"
                                                              : "612 x 396 pts");
  const QString info = RunTool("pdfinfo", {path});
  // If pdfinfo fails or prints no page count, the capture is empty and toInt gives 0, which the
  // comparison with the model's pages then reports.
  const int pages = QRegularExpression("Pages:\\s+(\\d+)").match(info).captured(1).toInt();
  EXPECT_EQ(pages, static_cast<int>(model.pages.size()));
  // The limit just separates the two sizes in use: 3 lines must fit on one page of either paper,
  // and 40 must break on both.
  if (c.lines > 20) {
    EXPECT_GT(pages, 1);
  } else {
    EXPECT_EQ(pages, 1);
  }

  // The "-" sends the text to standard output. The extracted text and each wanted text pass
  // through the same ThaiBaseText, so both sides are compared in one form.
  const QString text = ThaiBaseText(RunTool("pdftotext", {"-layout", path, "-"}));
  const auto has = [&](const QString& s) {
    EXPECT_TRUE(text.contains(ThaiBaseText(s))) << "missing " << s.toStdString();
  };
  has("ห้างหุ้นส่วนจำกัด น้ำปลาแท้การค้า");
  has("เลขประจำตัวผู้เสียภาษี 0105551234567");
  has("บริษัท ลูกค้าดี จำกัด");
  // The bilingual family prints the stored number; the others print it through the dashes, SALE, 2
  // and 000123.
  has(v.family == LayoutFamily::Bilingual ? "SALE2000123" : "SALE-2-000123");
  for (int i = 1; i <= c.lines; ++i) has(QString("น้ำปลาแท้ขวดที่ %1").arg(i));
  // 3 lines: 10 + 40 + 90 = 140.00, VAT 9.80; 40 lines: 216,300.00 and 15,141.00.
  const QString net = c.lines == 3 ? "140.00" : "216,300.00";
  // VAT is 7 percent on top of the net, since Request picked a VAT kind: 140.00 x 0.07 = 9.80,
  // giving 149.80, and 216,300.00 x 0.07 = 15,141.00, giving 231,441.00.
  const QString vat = c.lines == 3 ? "9.80" : "15,141.00";
  const QString grand = c.lines == 3 ? "149.80" : "231,441.00";
  has(net);
  has(vat);
  has(grand);
  if (v.amount_words) {
    // The words are made from the amount without thousands separators, unlike the printed figure.
    // Trimming drops blanks at the ends, which text extraction need not keep.
    const std::string words = app::shell::ThaiBahtText(c.lines == 3 ? "149.80" : "231441.00");
    has(QString::fromStdString(words).trimmed());
  }
  // The footer with the whole document's totals prints on every page.
  QStringList every_page;
  // The expected list has one grand total per page. A page without the footer makes the actual
  // list shorter, and a running subtotal on an early page makes an entry differ, so both fail.
  for (size_t i = 0; i < model.pages.size(); ++i) every_page << grand;
  EXPECT_EQ(Texts(model, "grandTotal"), every_page);
  // Lines print once each, in order.
  const QStringList quantities = Texts(model, "proQty");
  // The count is taken over all pages, so a line lost or printed twice at a page break changes it.
  ASSERT_EQ(quantities.size(), c.lines);
}

std::vector<LayoutCase> AllCases() {
  std::vector<LayoutCase> cases;
  // Each layout runs twice, once short enough for a single page and once long enough to break.
  for (LayoutId id : DocumentLayouts())
    for (int lines : {3, 40}) cases.push_back({id, lines});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Layouts, EveryLayout, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                           // The line count is part of the name because each layout occurs twice
                           // and GoogleTest requires unique names made of letters, digits and
                           // underscores.
                           return std::string(LayoutName(info.param.id)) + "_" +
                                  std::to_string(info.param.lines);
                         });

// The first column: product codes, a running number across pages, or a count.
TEST(DocumentLayouts, FirstColumnNumbersLinesAcrossPages) {
  for (LayoutId id : {LayoutId::PrnDO9, LayoutId::PrnDO4s, LayoutId::PrnDO1}) {
    const PageModel model = Layout(id, Document("SALE2000123", 40), Request(id))->Build();
    // Without a page break the numbering across pages would go untested, so the test stops here if
    // the 40 lines fit on one. A number that restarted on page two would give 1, 2, ... again and
    // differ from the expected 1 to 40.
    ASSERT_GT(model.pages.size(), 1u) << LayoutName(id);
    QStringList expected;
    for (int i = 1; i <= 40; ++i) expected << QString::number(i);
    EXPECT_EQ(Texts(model, "lineNo"), expected) << LayoutName(id);
    EXPECT_FALSE(PrintedOnPage(model, "proNo"));
  }
  const PageModel model = Layout(LayoutId::PrnDO2, Document("SALE2000123", 3),
                                 Request(LayoutId::PrnDO2))->Build();
  EXPECT_EQ(Texts(model, "proNo"), (QStringList{"P1001", "P1002", "P1003"}));
}

TEST(DocumentLayouts, DocumentNumberAndAddressTexts) {
  // The dashes go after the fourth and the fifth character: ABCD, 1, 000123. A short number just
  // has a shorter tail, and an empty one leaves the two dashes.
  EXPECT_EQ(DashedDocumentNumber("ABCD1000123"), "ABCD-1-000123");
  EXPECT_EQ(DashedDocumentNumber("ABCD100"), "ABCD-1-00");
  EXPECT_EQ(DashedDocumentNumber(""), "--");

  PrintDocument doc = Document("ABCD1000123", 1);
  // An empty telephone and an address line of blanks exercise the joining of parts: the value
  // drops out, and so does the "Tel." caption, while the separating blank stays. That is why the
  // expected contact and second party line start with a blank.
  doc.settings.Set("OF_TEL", T(""));
  doc.party.Set("CUST_ADD2", T("  "));
  auto frame = Layout(LayoutId::PrnDO8, doc, Request(LayoutId::PrnDO8));
  PageModel model = frame->Build();
  EXPECT_EQ(FirstText(model, "companyAddress"),
            "99/9 ถนนสุขุมวิท แขวงคลองเตย กรุงเทพมหานคร 10110 ");
  EXPECT_EQ(FirstText(model, "companyContact"), " Fax. 02-123-4568 Email : shop@example.co.th");
  EXPECT_EQ(FirstText(model, "partyLine1"), "12 ถนนพระราม 4");
  EXPECT_EQ(FirstText(model, "partyLine2"), " กรุงเทพฯ 10500 Tel. 081-111-2222 Fax. 02-555-0000");

  // The delivery layouts add the mobile number and their delivery block.
  doc.send.Set("SEND_ADD4", T("A"));
  // The new SEND_ADD4 reaches the print because this layout is made anew from the changed
  // document; the first layout still holds its earlier copy.
  model = Layout(LayoutId::PrnDO8TWIN, doc, Request(LayoutId::PrnDO8TWIN))->Build();
  EXPECT_EQ(FirstText(model, "partyLine2"),
            " กรุงเทพฯ 10500 Tel. 081-111-2222 089-999-0000 Fax. 02-555-0000");
  EXPECT_EQ(FirstText(model, "sendLine1"), "88 ซอยร่มไทร");
  EXPECT_EQ(FirstText(model, "sendLine2"), " A 11000 Tel. 02-777-8888");
  EXPECT_EQ(FirstText(model, "landmark"), "ตรงข้ามร้านก๋วยเตี๋ยวเรือ");
  EXPECT_EQ(FirstText(model, "remarks"), "ส่งก่อนเที่ยง");
  // This layout's "remarks" from the delivery record and the frame's "remark" sentence are two
  // different elements, one letter apart in name.
  EXPECT_FALSE(PrintedOnPage(model, "remark"));

  // The half-Letter contact line starts without a blank.
  doc.settings.Set("OF_TEL", T("02-123-4567"));
  model = Layout(LayoutId::PrnDO4s, doc, Request(LayoutId::PrnDO4s))->Build();
  EXPECT_EQ(FirstText(model, "companyContact"),
            "Tel. 02-123-4567 Fax. 02-123-4568 Email : shop@example.co.th");
  // The half-Letter set puts the address on one line, and the blank CUST_ADD2 leaves no extra gap
  // in it.
  EXPECT_EQ(FirstText(model, "partyLine1"), "12 ถนนพระราม 4 กรุงเทพฯ 10500");
  EXPECT_EQ(FirstText(model, "description"), "น้ำปลาแท้ขวดที่ 1 ");

  // TPrnDO4ss: party and delivery in memos from the register and the send row.
  doc.send = MakeRow({{"SEND_NAME", T("คุณสมหญิง")}, {"SEND_MAP", T("หน้าวัด")}});
  // The replaced send row has just a name and a map text, so nothing but blanks stands between
  // them in the delivery memo. The party memo does not depend on that row and stays complete.
  model = Layout(LayoutId::PrnDO4ss, doc, Request(LayoutId::PrnDO4ss))->Build();
  EXPECT_EQ(FirstText(model, "partyMemo"),
            "บริษัท ลูกค้าดี จำกัด    12 ถนนพระราม 4 กรุงเทพฯ 10500 โทร. 081-111-2222 "
            "มือถือ 089-999-0000");
  EXPECT_EQ(FirstText(model, "deliveryMemo"), "คุณสมหญิง     *** หน้าวัด");
  EXPECT_EQ(FirstText(model, "capParty"), "ผู้สั่ง");

  // The bilingual layouts print the number as stored and a one-line address.
  model = Layout(LayoutId::PrnDO2, doc, Request(LayoutId::PrnDO2))->Build();
  EXPECT_EQ(FirstText(model, "docNo"), "ABCD1000123");  // the header's, as stored
  EXPECT_EQ(FirstText(model, "partyLine1"), "12 ถนนพระราม 4 กรุงเทพฯ 10500 Tel. 081-111-2222");
}

// Which items print by LINE1, sub-kind and LINE4, told as the page model has them.
struct StyleCase {
  // Used as the test's name as well, so it must be unique and hold just letters, digits and
  // underscores.
  const char* name;
  LayoutId id;
  // In the cases below "1" prints captions, boxes and signature lines for blank paper, and "0"
  // leaves them out for preprinted paper while the data still prints.
  const char* line1;
  int kind;
  // 1 is the delivery or ordinary form and 2 the receipt. 0 is the document set, which drops the
  // title and most captions even when LINE1 is "1".
  int sub_kind;
  // "0" prints without a logo; the logo test below covers other values.
  const char* line4;
  // Names that must be present, whatever their text; a name belongs here when its presence matters
  // and its wording does not.
  std::vector<const char*> printed;
  std::vector<const char*> not_printed;
  // Compared through FirstText, so a "" here accepts a missing element too. Where absence itself
  // matters, the name goes into not_printed.
  std::vector<std::pair<const char*, const char*>> texts;
};
void PrintTo(const StyleCase& c, std::ostream* os) { *os << c.name; }

class FormStyle : public ::testing::TestWithParam<StyleCase> {};

TEST_P(FormStyle, ItemsPrintedAndTheirTexts) {
  const StyleCase& c = GetParam();
  // Two lines of 10.00 and 40.00 make a net of 50.00, which is where the 3.50 VAT in the cases
  // comes from (7 percent).
  PrintDocument doc = Document("SALE2000123", 2);
  doc.settings.Set("LINE1", T(c.line1));
  doc.settings.Set("LINE4", T(c.line4));
  const PageModel model = Layout(c.id, doc, Request(c.id, c.sub_kind, c.kind))->Build();
  // These are EXPECTs so that one run lists each wrong item of a case, not just the first.
  for (const char* n : c.printed) EXPECT_TRUE(PrintedOnPage(model, n)) << n;
  for (const char* n : c.not_printed) EXPECT_FALSE(PrintedOnPage(model, n)) << n;
  for (const auto& [n, text] : c.texts) EXPECT_EQ(FirstText(model, n), QString::fromUtf8(text)) << n;
}

// The cases vary LINE1, the kind and the sub-kind over the frame, half-Letter and bilingual
// layouts. Even kinds are the VAT ones and show a rate or VAT amount where the form has them; the
// lump-sum kinds 1 and 7 expect vatTotal empty or absent. The case with LINE4 "1" asks just for
// the company name, as the logo's effect on positions has its own test.
INSTANTIATE_TEST_SUITE_P(
    Combinations, FormStyle,
    ::testing::Values(
        StyleCase{"frame_vat_delivery_blank", LayoutId::PrnDO8, "1", 2, 1, "0",
                  {"partyBox", "capCustName", "colFirst", "capNet", "sigLine1", "percent",
                   "taxRate", "remark", "title", "titleEn"},
                  {"sig3", "sigLine3", "payCaption", "logo"},
                  {{"title", "ใบส่งสินค้า/ใบกำกับภาษี"}, {"titleEn", "TAX INVOICE"},
                   {"capVat", "ภาษี [VAT]"}, {"taxRate", "7"},
                   {"remark", "** ได้รับสินค้าตามรายการข้างบนนี้แล้ว"}}},
        StyleCase{"frame_vat_delivery_preprinted", LayoutId::PrnDO8, "0", 2, 1, "0",
                  {"title", "companyName", "taxId", "taxRate", "remark", "sig1", "sig2", "sig4",
                   "custName", "grandTotal", "words"},
                  {"partyBox", "captionBox", "capCustName", "colFirst", "capNet", "capGrand",
                   "sigLine1", "sigLine2", "percent", "footerRule", "grandBox"},
                  {}},
        StyleCase{"frame_receipt_lump_sum", LayoutId::PrnDO8, "1", 1, 2, "0",
                  {"payCaption", "payBank", "sig3", "sigLine3"},
                  {"taxRate", "percent"},
                  {{"title", "ใบเสร็จรับเงิน"}, {"titleEn", "RECEIPT"}, {"vatTotal", ""}}},
        StyleCase{"frame_vat_document_set", LayoutId::PrnDO8, "1", 2, 0, "0",
                  {"companyName", "taxId", "taxRate", "grandTotal", "words"},
                  {"title", "titleEn", "partyBox", "capNet", "remark", "sig1", "sigLine1",
                   "payCaption", "percent"},
                  {}},
        StyleCase{"frame_lump_sum_document_set", LayoutId::PrnDO8, "1", 1, 0, "0",
                  {"remark", "sig1", "sig3", "sig4", "payCaption", "taxRate"},
                  {"title", "partyBox", "capNet", "sigLine1", "percent"},
                  {{"remark", "** ได้รับสินค้าตามรายการข้างบนนี้ถูกต้องแล้ว"}}},
        StyleCase{"frame_logo_moves_name", LayoutId::PrnDO8, "1", 2, 1, "1",
                  {"companyName"}, {}, {}},
        StyleCase{"twin_preprinted_keeps_delivery_data", LayoutId::PrnDO8TWIN, "0", 2, 1, "0",
                  {"sendName", "sendLine1", "landmark", "remarks"},
                  {"capDelivery", "capReceiver", "capLandmark", "deliveryRule"},
                  {}},
        StyleCase{"purchase_order_vat", LayoutId::PrnORD3, "1", 6, 1, "0",
                  {"sig1", "sig4", "sigLine1", "sigLine4", "capVat"},
                  {"sigLine2", "sigLine3", "capDue", "dueDate", "payCaption"},
                  {{"title", "ใบสั่งซื้อ"}, {"titleEn", ""}, {"sig1", "ผู้สั่งซื้อ"},
                   {"sig2", ""}, {"capCustName", "ชื่อผู้ขาย"},
                   {"remark", "*** จัดส่งสินค้าตามรายการข้างบนนี้"}}},
        StyleCase{"quotation_lump_sum", LayoutId::PrnQUO3, "1", 7, 1, "0", {"sig1"},
                  {"capDue"},
                  {{"title", "ใบเสนอราคา"}, {"sig1", "ผู้เสนอราคา"}, {"vatTotal", ""},
                   {"remark", ""},
                   {"capCustName", "ชื่อลูกค้า"}}},
        StyleCase{"stock_in_vat", LayoutId::PrnINSTOCK8, "1", 4, 1, "0", {"capDue", "dueDate"},
                  {}, {{"title", "ใบนำเข้าสินค้า"}, {"capSale", "พนักงาน"}, {"vatTotal", "3.50"}}},
        StyleCase{"half_vat_delivery_blank", LayoutId::PrnDO4s, "1", 2, 1, "0",
                  {"capVat", "percent", "taxRate", "sigLine1", "sigLine2", "colFirst", "capNet"},
                  {"capDiscount", "logo"},
                  {{"title", "ใบส่งสินค้า/ใบกำกับภาษี"}, {"sig1", "ผู้ส่งของ"},
                   {"sig2", "ผู้รับของ"}, {"discountTotal", ""}, {"vatTotal", "3.50"}}},
        StyleCase{"half_vat_delivery_preprinted", LayoutId::PrnDO4s, "0", 2, 1, "0",
                  {"title", "companyName", "taxId", "taxRate", "vatTotal", "sig1", "sig2"},
                  {"capVat", "percent", "colFirst", "capDocNo", "capDate", "capNet", "capGrand",
                   "headRule", "sigLine1"},
                  {}},
        StyleCase{"half_receipt_lump_sum", LayoutId::PrnDO4s, "1", 1, 2, "0", {},
                  {"capVat", "taxRate", "percent"},
                  {{"title", "ใบเสร็จรับเงิน"}, {"sig1", "ผู้รับเงิน"}, {"vatTotal", ""}}},
        StyleCase{"half_document_set", LayoutId::PrnDO9s, "1", 2, 0, "0",
                  {"taxRate", "vatTotal", "netTotal", "grandTotal", "companyName"},
                  {"title", "capVat", "capNet", "sig1", "sigLine1", "colFirst"},
                  {}},
        StyleCase{"half_purchase_kind_3", LayoutId::PrnDO4s, "1", 3, 1, "0", {},
                  {"taxRate"}, {{"title", "ใบสั่งซื้อ"}, {"capParty", "ผู้ขาย"}, {"sig1", "ผู้รับเงิน"}}},
        StyleCase{"bilingual_receipt_vat_blank", LayoutId::PrnDO2, "1", 2, 2, "0",
                  {"payCaption", "sigLineSender", "sigLineCollector", "sigLineReceiver",
                   "capRate", "taxRate", "receiptStatement"},
                  {},
                  {{"title", "ใบเสร็จรับเงิน/ใบกำกับภาษี"}, {"titleEn", "RECEIPT/TAX INVOICE"},
                   {"capVat", "ภาษี  [ VAT ]"}, {"sigCollectorEn", "COLLECTION"},
                   {"capRateEn", "TAX RATE"}, {"discountTotal", "0.00"}}},
        StyleCase{"bilingual_temp_delivery", LayoutId::PrnDO1, "1", 1, 1, "0",
                  {"sigSender", "sigReceiver"},
                  {"sigCollector", "sigLineCollector", "payCaption", "taxRate", "vatTotal"},
                  {{"title", "ใบส่งของชั่วคราว"}, {"titleEn", "TEMP DELIVERY ORDER"},
                   {"capRate", ""}, {"colFirst", "ที่"}}},
        StyleCase{"bilingual_preprinted", LayoutId::PrnDO2, "0", 2, 1, "0",
                  {"title", "titleEn", "sigSender", "sigReceiver", "receiptStatement", "words"},
                  {"partyBox", "termsBox", "captionBox", "capDocNo", "capDate", "capCustName",
                   "colFirstEn", "capNet", "capGrand", "sigLineSender", "sigLineReceiver"},
                  {}},
        StyleCase{"bilingual_document_set", LayoutId::PrnDO2, "1", 2, 0, "0",
                  {"words", "grandTotal", "companyName"},
                  {"payCaption", "receiptStatement", "sigSender", "sigReceiver", "partyBox",
                   "capDocNo"},
                  {{"title", ""}}}),
    [](const ::testing::TestParamInfo<StyleCase>& info) { return std::string(info.param.name); });

TEST(DocumentLayouts, LogoPositionsTheCompanyName) {
  QTemporaryDir dir;
  // The logo is drawn here, so the test needs no image file from outside.
  QImage logo(30, 30, QImage::Format_RGB32);
  logo.fill(Qt::black);
  ASSERT_TRUE(logo.save(dir.filePath("logo.bmp")));
  // The folder ends with a slash because the file name is appended to it directly, as the path in
  // the missing-logo message shows.
  const std::string folder = dir.path().toStdString() + "/";
  // "x" shows that any value other than "0" is taken as logo on, not just "1".
  for (const char* line4 : {"0", "1", "x"}) {
    PrintDocument doc = Document("SALE2000123", 1);
    doc.settings.Set("LINE4", T(line4));
    const PageModel frame =
        Layout(LayoutId::PrnDO8, doc, Request(LayoutId::PrnDO8), Environment(folder))->Build();
    const bool logo_on = std::string(line4) != "0";
    EXPECT_EQ(PrintedOnPage(frame, "logo"), logo_on) << line4;
    const double left = Element(frame, 0, "companyName")->rect.left();
    // Positions are given in pixels at 96 to the inch and the model holds millimetres: 84 x 25.4 /
    // 96 = 22.23 mm with the logo, 10 x 25.4 / 96 = 2.65 mm without.
    EXPECT_NEAR(left, (logo_on ? 84 : 10) * 25.4 / 96, 0.01) << line4;
    // The address lines stay; the half-Letter set moves them with the name.
    EXPECT_NEAR(Element(frame, 0, "companyAddress")->rect.left(), 2.65, 0.01);
    const PageModel half =
        Layout(LayoutId::PrnDO4s, doc, Request(LayoutId::PrnDO4s), Environment(folder))->Build();
    // Here the address itself shifts, from 11 pixels (2.91 mm) to 63 (16.67 mm).
    EXPECT_NEAR(Element(half, 0, "companyAddress")->rect.left(), (logo_on ? 63 : 11) * 25.4 / 96,
                0.01);
  }
}

// A missing logo.bmp stopped every printout, even with LINE4 "0"; now the file is read
// only when the logo prints, and a missing one leaves it out with a warning.
TEST(DocumentLayouts, MissingLogoNeverStopsThePrintout) {
  for (const char* line4 : {"0", "1"}) {
    // The list is new for each LINE4 value, and the three layouts below share it, so it must
    // outlive them and its size counts their warnings together.
    std::vector<std::string> warnings;
    PrintDocument doc = Document("SALE2000123", 2);
    doc.settings.Set("LINE4", T(line4));
    // One layout each from the frame, half-Letter and bilingual sets.
    for (LayoutId id : {LayoutId::PrnDO8, LayoutId::PrnDO4s, LayoutId::PrnDO2}) {
      auto layout = Layout(id, doc, Request(id), Environment("/nonexistent/", &warnings));
      const PageModel model = layout->Build();
      ASSERT_EQ(model.pages.size(), 1u);
      EXPECT_FALSE(PrintedOnPage(model, "logo"));
      // The rest of the form must still be there: 50.00 net and 3.50 VAT make 53.50.
      EXPECT_EQ(FirstText(model, "grandTotal"), "53.50");
    }
    if (std::string(line4) == "0") {
      EXPECT_TRUE(warnings.empty());
    } else {
      // One warning per printed layout. The size is asserted first because the next line reads the
      // first entry.
      ASSERT_EQ(warnings.size(), 3u);
      EXPECT_EQ(warnings[0], MissingLogoMessage("/nonexistent/logo.bmp"));
    }
  }
}

// PRN_TOP moves the printed area down; the bottom margin is the base less PRN_TOP and
// stops at 0 (it went negative past the base, reaching beyond the paper).
TEST(DocumentLayouts, MarginsFromTheSettings) {
  // The base is 12.5 for the Letter frame and 22 for the half-Letter set: 12.5 - 5 = 7.5 and 22 -
  // 5 = 17. Tops of 20, 30 and 50 exceed their base and give 0. The left margin passes through
  // unchanged.
  const struct {
    LayoutId id;
    double top, left, bottom;
  } cases[] = {{LayoutId::PrnDO8, 5, 3, 7.5},  {LayoutId::PrnDO8, 0, 0, 12.5},
               {LayoutId::PrnDO8, 20, 0, 0},   {LayoutId::PrnDO4s, 5, 0, 17},
               {LayoutId::PrnDO4s, 30, 0, 0},  {LayoutId::PrnQUO3, 50, 1, 0}};
  for (const auto& c : cases) {
    // Forty lines fill pages to the bottom, so the check on the paper's edge below meets the
    // lowest places a line can take.
    PrintDocument doc = Document("SALE2000123", 40);
    doc.settings.Set("PRN_TOP", F(c.top));
    doc.settings.Set("PRN_LEFT", F(c.left));
    auto layout = Layout(c.id, doc, Request(c.id));
    const PageModel model = layout->Build();
    EXPECT_EQ(layout->page().top(), c.top);
    EXPECT_EQ(layout->page().left(), c.left);
    EXPECT_EQ(layout->page().bottom(), c.bottom) << LayoutName(c.id) << " " << c.top;
    // The layout holds the bottom margin in its texts as well as in its page, and the two must
    // agree.
    EXPECT_EQ(layout->texts().bottom, c.bottom);
    // Nothing lies past the paper's lower edge.
    for (const auto& page : model.pages)
      for (const PageElement& e : page.elements)
        EXPECT_LE(e.rect.bottom(), model.paper.height() + 1e-6) << e.name.toStdString();
  }
}

// The detail band of the frame grows for ATTRIB and ATTRIB2 as stored.
TEST(DocumentLayouts, ItemExtraLines) {
  // The fourth line has no extra text. It is there so that the third line's height can be
  // measured, as the distance between neighbouring tops.
  PrintDocument doc = Document("SALE2000123", 4);
  doc.lines[0].Set("ATTRIB", T("S/N 123"));
  doc.lines[1].Set("ATTRIB2", T("รับประกัน 1 ปี"));
  doc.lines[2].Set("ATTRIB", T(" "));
  const PageModel model = Layout(LayoutId::PrnDO8, doc, Request(LayoutId::PrnDO8))->Build();
  std::vector<double> tops;
  for (const PageElement& e : model.pages[0].elements)
    if (e.name == "proQty") tops.push_back(e.rect.top());
  ASSERT_EQ(tops.size(), 4u);
  const double mm = 25.4 / 96;
  EXPECT_NEAR(tops[1] - tops[0], 51 * mm, 1e-6);  // ATTRIB only
  // The second extra line adds 69 - 51 = 18 pixels. ATTRIB2 keeps its place below ATTRIB even when
  // ATTRIB is empty, so this band has the full height of both.
  EXPECT_NEAR(tops[2] - tops[1], 69 * mm, 1e-6);  // ATTRIB2, with an empty first line
  EXPECT_NEAR(tops[3] - tops[2], 51 * mm, 1e-6);  // blanks count as text
  // Three entries for four lines: the second is the empty ATTRIB printed above an ATTRIB2, and the
  // fourth line, having neither, prints no such element.
  EXPECT_EQ(Texts(model, "attrib"), (QStringList{"S/N 123", "", " "}));
  EXPECT_EQ(Texts(model, "attrib2"), (QStringList{"รับประกัน 1 ปี"}));
}

// Printing again (as from the preview) reads afresh and prints the same.
TEST(DocumentLayouts, GeneratingAgainGivesTheSamePages) {
  // The same object is built twice on purpose: a line number, total or page left over from the
  // first run would show up as a difference in the dump.
  auto layout = Layout(LayoutId::PrnDO8TWIN, Document("SALE2000123", 5), Request(LayoutId::PrnDO8TWIN));
  const QString first = layout->Build().Dump();
  EXPECT_EQ(layout->Build().Dump(), first);
}

TEST(DocumentLayouts, EmptyDocumentPrintsOnePageOfZeros) {
  PrintDocument doc = Document("", 0);
  // The header and party are rows without any fields, not rows of blank values, so each lookup the
  // layouts make has to cope with a missing field.
  doc.header = Row();
  doc.party = Row();
  for (LayoutId id : DocumentLayouts()) {
    // Kind 1 is used for every layout, the order and quotation forms included, so an unusual
    // pairing must also print.
    const PageModel model = Layout(id, doc, Request(id, 1, 1))->Build();
    ASSERT_EQ(model.pages.size(), 1u) << LayoutName(id);
    EXPECT_EQ(FirstText(model, "grandTotal"), "0.00") << LayoutName(id);
    if (VariantOf(id).amount_words) {
      // Zero is written out in words, inside the angle brackets, and is not left blank.
      EXPECT_EQ(FirstText(model, "words"), "<ศูนย์บาทถ้วน>");
    }
  }
}

}  // namespace
}  // namespace app::printing
