// The billing printouts of a key and of a list, built into a page model and read back
// from a PDF by poppler.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/documents/billing_editor.h"
#include "app/printing/billing_printouts.h"
#include "app/program/program_services.h"
#include "app/shell/thai_text.h"
#include "toolkit/report/page_renderer.h"
#include "tests/support/poppler_tools.h"

namespace app::printing {
namespace {

using vel_testing::RunTool;
using vel_testing::ThaiBaseText;

QString U(const char* s) { return QString::fromUtf8(s); }

// A business record whose padding is deliberate: spaces around the name, one after the first
// address line, and a second address line of blanks only. The three contact values vary by test.
Row Business(const char* tel, const char* fax, const char* email) {
  Row r;
  using platform::dataset::Value;
  r.Set("OF_NAME", Value::Text("  ร้านสมใจพาณิชย์ "));
  r.Set("OF_ADD1", Value::Text("99/1 ถนนพหลโยธิน "));
  r.Set("OF_ADD2", Value::Text("   "));
  r.Set("OF_ADD4", Value::Text("กรุงเทพฯ"));
  r.Set("OF_ZIP", Value::Text("10400"));
  r.Set("OF_TEL", Value::Text(tel));
  r.Set("OF_FAX", Value::Text(fax));
  r.Set("OF_EMAIL", Value::Text(email));
  return r;
}

// Checks how the heading is put together from padded and blank fields. The name loses its leading
// spaces but keeps the trailing one, and the blank address line leaves no double space in the
// address.
TEST(BillingPrintouts, HeadingLinesOfTheBusinessRecord) {
  struct Case {
    const char* name;
    const char* tel;
    const char* fax;
    const char* email;
    const char* contact;
  };
  // Each contact part that is present brings its own leading space and caption, so the expected
  // text starts with a space unless all three are empty. A fax of spaces counts as absent, and "
  // 02-111-3333 " is printed trimmed.
  const Case cases[] = {
      {"all", "02-111-2222", " 02-111-3333 ", "shop@example.com",
       " Tel. 02-111-2222 Fax. 02-111-3333 Email : shop@example.com"},
      {"without_fax", "02-111-2222", "", "shop@example.com",
       " Tel. 02-111-2222 Email : shop@example.com"},
      {"blank_fax", "02-111-2222", "   ", "", " Tel. 02-111-2222"},
      {"fax_without_telephone", "", "02-111-3333", "", " Fax. 02-111-3333"},
      {"none", "", "", "", ""},
  };
  for (const Case& c : cases) {
    const BusinessLines lines = BillingBusinessLines(Business(c.tel, c.fax, c.email));
    EXPECT_EQ(lines.contact, c.contact) << c.name;
    EXPECT_EQ(lines.name, "ร้านสมใจพาณิชย์ ") << c.name;
    EXPECT_EQ(lines.address, "99/1 ถนนพหลโยธิน กรุงเทพฯ 10400") << c.name;
  }
}

// A key of three documents totalling 2,750.25, as the customer window hands it over.
documents::BillingPrintData KeyOf2750() {
  documents::BillingPrintData d;
  d.p_bill = "051082C0012";
  d.party_name = "ร้านรุ่งเรืองการค้า";
  d.party_address = "12 ถนนสุขุมวิท กรุงเทพฯ 10110";
  // The amounts 1,000.10, 1,250.10 and 500.05 add up to 2,750.25.
  d.documents = {{"ABCD2000041", "01/07/2551", "10/08/2551", "C0012", 1000.10, 0, "09:00:00"},
                 {"ABCD2000042", "01/07/2551", "15/08/2551", "C0012", 1250.10, 0, "09:05:00"},
                 {"ABCD2000043", "01/07/2551", "25/08/2551", "C0012", 500.05, 0, "09:10:00"}};
  // One entry per document, all under the same key, as the list printouts show a row for each.
  d.keys = {{"051082C0012", "C0012", "ร้านรุ่งเรืองการค้า", 1000.10, {}},
            {"051082C0012", "C0012", "ร้านรุ่งเรืองการค้า", 1250.10, {}},
            {"051082C0012", "C0012", "ร้านรุ่งเรืองการค้า", 500.05, {}}};
  // The totals are set by hand rather than summed from the rows, so a changed amount above needs
  // both of them changed too.
  d.key_total = documents::Cents(2750.25);
  d.grand_total = documents::Cents(2750.25);
  return d;
}

// Renders the report to a PDF and returns the text pdftotext extracts from it, passed through
// ThaiBaseText. Expected strings must go through ThaiBaseText as well before they are compared.
QString PdfText(toolkit::report::Report& report, const QString& name) {
  // Static, so one directory serves all calls and is removed when the process ends; names should
  // therefore differ between printouts.
  static QTemporaryDir dir;
  const QString path = dir.filePath(name + ".pdf");
  EXPECT_TRUE(toolkit::report::WritePdf(report.Build(), path));
  // With VEL_PRINT_OUT set to an existing directory, the PDFs are kept there for looking at.
  // QFile::copy does not overwrite, so a file left from an earlier run stays as it was.
  if (const char* out = std::getenv("VEL_PRINT_OUT")) QFile::copy(path, QString(out) + "/" + name + ".pdf");
  return ThaiBaseText(RunTool("pdftotext", {"-layout", path, "-"}));
}

TEST(BillingPrintouts, NoteAndReceiptOfAKeyReadBackWithTheAmountInWords) {
  struct Case {
    BillingLayout layout;
    const char* name;
    const char* title;
    const char* first;  // the first and last documents as printed
    const char* last;
    const char* other_form;  // the number as the other printout prints it
    const char* party_caption;
  };
  // The note prints a number split by dashes after its fourth and fifth characters, the receipt
  // prints it whole. Neither form contains the other, so finding other_form would show that the
  // wrong one was used.
  const Case cases[] = {
      {BillingLayout::BillingNote, "note", "ใบวางบิล", "ABCD-2-000041", "ABCD-2-000043",
       "ABCD2000041", "บริษัท/ห้าง/ร้าน"},
      {BillingLayout::Receipt, "receipt", "ใบเสร็จรับเงิน", "ABCD2000041", "ABCD2000043",
       "ABCD-2-000041", "ได้รับเงินจาก"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The amount in words and the business record reach the layout through callbacks; here the fax
    // and e-mail are empty.
    auto report = MakeBillingLayout(
        c.layout, app::program::BillingSheetOf(KeyOf2750()),
        [](std::string_view amount) { return shell::ThaiBahtText(amount); },
        [] { return Business("02-111-2222", "", ""); });
    const QString text = PdfText(*report, c.name);
    // The key 051082C0012 is expected split as 0-51-08-2-C0012. The total is looked for both in
    // figures and in Thai words.
    for (const char* expected :
         {c.title, "2,750.25", "<สองพันเจ็ดร้อยห้าสิบบาทยี่สิบห้าสตางค์>", "0-51-08-2-C0012",
          c.first, c.last, "25/08/2551", "1,250.10", "ร้านรุ่งเรืองการค้า", c.party_caption,
          "ร้านสมใจพาณิชย์", "99/1ถนนพหลโยธินกรุงเทพฯ10400", "Tel.02-111-2222"})
      EXPECT_TRUE(text.contains(ThaiBaseText(U(expected)))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("Fax.")) << "no fax in the business record";
    EXPECT_FALSE(text.contains(c.other_form));
  }
}

TEST(BillingPrintouts, TheReceiptTakesItsMarginsFromTheSettings) {
  // Builds the receipt with the given margins and returns the top left corner of the first element
  // on page one that holds the business name. No PDF is needed, as the page model already has the
  // positions.
  auto top_left_of_name = [](double top, double left) {
    Row settings = Business("", "", "");
    settings.Set("PRN_TOP", platform::dataset::Value::Float(top));
    settings.Set("PRN_LEFT", platform::dataset::Value::Float(left));
    auto report = MakeBillingLayout(BillingLayout::Receipt, app::program::BillingSheetOf(KeyOf2750()),
                                    {}, [settings] { return settings; });
    const toolkit::report::PageModel model = report->Build();
    for (const auto& e : model.pages.at(0).elements)
      if (e.text.contains(U("ร้านสมใจพาณิชย์"))) return e.rect.topLeft();
    // If the name is missing in both runs, both give this point and the differences are 0, so the
    // checks below fail.
    return QPointF(-1, -1);
  };
  const QPointF near = top_left_of_name(5, 8), far = top_left_of_name(25, 20);
  // Only differences are compared, which leaves out any fixed offset of the name within the
  // layout: 25 - 5 = 20 down and 20 - 8 = 12 across.
  EXPECT_NEAR(far.y() - near.y(), 20, 0.01);
  EXPECT_NEAR(far.x() - near.x(), 12, 0.01);
}

TEST(BillingPrintouts, TheListIsHeadedByTheMonthOfTheSelectedKey) {
  for (BillingLayout layout : {BillingLayout::CustomerList, BillingLayout::SupplierList}) {
    const bool suppliers = layout == BillingLayout::SupplierList;
    // Both callbacks are left empty, so the lists must build without the amount in words or the
    // business record.
    auto report = MakeBillingLayout(layout, app::program::BillingSheetOf(KeyOf2750()), {}, {});
    const QString text = PdfText(*report, suppliers ? "supplier_list" : "customer_list");
    // The month in the heading matches the key 051082C0012, where 51 and 08 stand for August 2551.
    // Title and party caption differ between the two lists; the amounts and total are the same.
    for (const char* expected :
         {suppliers ? "รายงานรับ วางบิล" : "รายงานการ วางบิล", "เดือน สิงหาคม พ.ศ. 2551",
          suppliers ? "ชื่อผู้ขาย" : "ชื่อลูกค้า", "1,000.10", "500.05", "รวมเป็นเงิน", "2,750.25",
          "หน้า 1"})
      EXPECT_TRUE(text.contains(ThaiBaseText(U(expected)))) << expected << "\n" << text.toStdString();
  }
}

}  // namespace
}  // namespace app::printing
