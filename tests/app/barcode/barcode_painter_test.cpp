// Painted barcodes read back: every symbology a reader knows is painted through
// PaintBarCode at 2, 3 and 4 pixels per module, at the four angles, bare and with
// captions and digits, and decoded by zxing-cpp and zbar; symbologies no reader knows
// are read back bar by bar from the image against their module string.
#include "app/barcode/barcode_painter.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTransform>
#include <algorithm>

#include "tests/app/barcode/barcode_reader.h"
#include "tests/app/barcode/paint_support.h"
#include "tests/app/barcode/zbar_reader.h"

namespace barcode {
namespace {

using testing::Render;
using testing::ToGrey;

struct ReadCase {
  const char* name;
  TTypBarCode type;
  std::string text;   // as set on the control
  std::string zxing;  // what zxing-cpp reads
  std::string zbar;   // what zbar reads; empty: zbar does not know this form
  testing::ReadOptions read = {};
};

std::vector<ReadCase> ReadableCases() {
  const testing::ReadOptions add_on{true, false};
  const testing::ReadOptions full_ascii{false, true};
  return {
      {"EAN-8", bcEan8, "1234567", "12345670", "12345670"},
      {"EAN-8 add-on", bcEan8, "12345670 12", "12345670 12", "1234567012", add_on},
      {"EAN-13", bcEan13, "977121010700", "9771210107001", "9771210107001"},
      {"EAN-13 add-on 2", bcEan13, "9771210107001 12", "9771210107001 12", "977121010700112",
       add_on},
      {"EAN-13 add-on 5", bcEan13, "4006381333931 52495", "4006381333931 52495",
       "400638133393152495", add_on},
      {"JAN-8", bcJAN8, "12345678", "49345674", "49345674"},
      {"JAN-13", bcJAN13, "001234567890", "4912345678904", "4912345678904"},
      {"ISBN", bcISBN, "03-0640-615", "9780306406157", "9780306406157"},
      {"ISSN", bcISSN, "12-1010-700", "9771210107001", "9771210107001"},
      {"ISMN", bcISMN, "02-3067-118", "9790230671187", "9790230671187"},
      {"UPC-A", bcUPCA, "01234567890", "012345678905", "012345678905"},
      {"UPC-A add-on", bcUPCA, "012345678905 12345", "012345678905 12345", "01234567890512345",
       add_on},
      {"UPC-E0", bcUPCE0, "123456", "01234565", "01234565"},
      {"UPC-E1", bcUPCE1, "123456", "11234562", ""},
      {"Codabar", bcCodabar, "123456", "123456$", "A123456$A"},
      {"ABC Codabar", bcABCCodabar, "A1234B", "1234", "A1234B"},
      {"Code 39", bcCode39Standard, "PRICE-1.5 $/+%", "PRICE-1.5 $/+%", "PRICE-1.5 $/+%"},
      {"Code 39 full ASCII", bcCode39Full, "Shop: 25 baht", "Shop: 25 baht", "", full_ascii},
      {"PZN", bcPZN, "123456", "-1234562", "-1234562"},
      {"Code 93", bcCode93Standard, "PRICE-1.5 $/+%", "PRICE-1.5 $/+%", "PRICE-1.5 $/+%"},
      {"Code 93 full ASCII", bcCode93Full, "Shop: 25 baht", "Shop: 25 baht", "Shop: 25 baht"},
      {"Code 128", bcCode128, "Invoice 2569/0042", "Invoice 2569/0042", "Invoice 2569/0042"},
      {"Code 128 digits", bcCode128, "1234567890", "1234567890", "1234567890"},
      {"EAN 128", bcEan128, "EAN 128", "EAN 128", ""},
      {"Interleaved 2 of 5", bc25Interleaved, "123456", "123456", "123456"},
      {"ITF-14", bcITF, "0977121010700", "09771210107001", "09771210107001"},
      {"OPC", bcOPC, "123456789", "1234567897", "1234567897"},
      {"UPC shipping", bcUPCShipping, "0977121010700", "09771210107001", "09771210107001"},
  };
}

// The rectangle a symbol of `modules` modules takes at ppm pixels per module, upright
// width rounded up to even so the centred inner rectangle keeps every column.
QSize UprightSize(int modules, int ppm, bool decorated) {
  int w = modules * ppm;
  w += w % 2;
  return QSize(w, (decorated ? 90 : 50) * ppm);
}

TEST(PainterTest, EverySymbologyReadsBackAtEveryScaleAndAngle) {
  for (const ReadCase& c : ReadableCases()) {
    for (bool decorated : {false, true}) {
      TEan ean;
      ean.SetTypBarCode(c.type);
      ean.SetBarCode(c.text);
      ean.SetShowLabels(decorated);
      if (decorated) {
        // Captions fit their text to the bar width, so a shop's real captions are long.
        ean.Caption().SetText("Korvane Quendara trading shop, Bangkok branch 2");
        ean.Caption().SetAlignment(taCenter);
        ean.CaptionBottom().SetText("Price 25.00 baht including VAT, valid until end of year");
      }
      const int modules = static_cast<int>(ean.MakeModules(ean.BarCode()).Modules.size());
      ASSERT_GT(modules, 0) << c.name << ": " << ean.LastPaintErrorText();
      for (int ppm : {2, 3, 4}) {
        for (int angle : {0, 90, 180, 270}) {
          ean.SetAngle(angle);
          QSize s = UprightSize(modules, ppm, decorated);
          if (angle % 180) s.transpose();
          const int margin = 12 * ppm;
          const QImage image =
              Render(ean, s + QSize(2 * margin, 2 * margin), QRect(QPoint(margin, margin), s));
          const std::string where = std::string(c.name) + " at " + std::to_string(ppm) + " ppm, " +
                                    std::to_string(angle) + " degrees" +
                                    (decorated ? " with captions and digits" : "");
          EXPECT_EQ(ean.LastPaintError(), erOK) << where;
          testing::ReadOptions read = c.read;
          read.Rotated = angle % 180 != 0;
          const auto grey = ToGrey(image);
          const auto zx = ReadBarcode(grey, read);
          EXPECT_TRUE(zx.Found) << where;
          EXPECT_EQ(zx.Text, c.zxing) << where;
          if (!c.zbar.empty()) {
            const auto zb = testing::ZbarRead(grey);
            EXPECT_NE(std::find(zb.begin(), zb.end(), c.zbar), zb.end())
                << where << ": zbar read " << (zb.empty() ? "nothing" : zb[0]);
          }
          if (::testing::Test::HasFailure()) return;  // one failing case tells enough
        }
      }
    }
  }
}

TEST(PainterTest, QuarterTurnsTurnCounterClockwise) {
  TEan ean;
  ean.SetShowLabels(false);
  ean.SetStartStopLines(false);
  const QImage upright = Render(ean, QSize(220, 80), QRect(0, 0, 220, 80));
  for (int angle : {90, 180, 270}) {
    ean.SetAngle(angle);
    const QSize size = angle == 180 ? QSize(220, 80) : QSize(80, 220);
    const QImage turned = Render(ean, size, QRect(QPoint(0, 0), size));
    // Turning the picture back clockwise gives the upright picture, pixel for pixel.
    EXPECT_EQ(turned.transformed(QTransform().rotate(angle)), upright) << angle;
  }
}

struct WidthCase {
  const char* name;
  TTypBarCode type;
  std::string text;
};

// Reads dark and light columns along one row of the image.
std::string Row(const QImage& image, int y, int from, int count) {
  std::string row;
  for (int x = from; x < from + count; ++x) row += qGray(image.pixel(x, y)) < 128 ? '1' : '0';
  return row;
}

TEST(PainterTest, SymbologiesWithoutAReaderDrawTheirModuleString) {
  const WidthCase cases[] = {
      {"2 of 5 industrial", bc25Industrial, "1234567"},
      {"2 of 5 matrix", bc25Matrix, "1234567"},
      {"2 of 5 Datalogic", bc25Datalogic, "1234567"},
      {"2 of 5 IATA", bc25IATA, "1234567"},
      {"2 of 5 inverted", bc25Invert, "1234567"},
      {"2 of 5 COOP", bc25Coop, "1234567"},
      {"Code 11", bcCode11, "123-45"},
      {"MSI Plessey", bcMSIPlessey, "1234567"},
      {"POSTNET", bcPostNet, "555551237"},
  };
  for (const WidthCase& c : cases)
    for (int ppm : {2, 3}) {
      TEan ean;
      ean.SetTypBarCode(c.type);
      ean.SetBarCode(c.text);
      ean.SetShowLabels(false);
      ean.SetSecurity(true);
      const std::string modules = ean.MakeModules(ean.BarCode()).Modules;
      ASSERT_FALSE(modules.empty()) << c.name;
      const int width = static_cast<int>(modules.size()) * ppm;
      const int even = width + width % 2;  // the centred inner rectangle keeps every column
      const QImage image = Render(ean, QSize(even + 20, 100), QRect(10, 10, even, 80));
      std::string full, tall;
      for (char m : modules) {
        full += std::string(ppm, m == '1' || m == '2' || m == 'M' ? '1' : '0');
        tall += std::string(ppm, m == '1' || m == '2' ? '1' : '0');
      }
      // Near the bottom every bar shows; near the top the half bars of POSTNET do not.
      EXPECT_EQ(Row(image, 80, 10, width), full) << c.name << " at " << ppm;
      EXPECT_EQ(Row(image, 20, 10, width), tall) << c.name << " at " << ppm;
      EXPECT_EQ(ean.LastPaintError(), erOK) << c.name;
    }
}

struct Pdf417PaintCase {
  const char* name;
  std::string text;
  psPDF417Mode mode;
  int cols;
  psPDF417ErrorCorrection level;
  bool truncated;
};

TEST(PainterTest, Pdf417ReadsBackFullAndTruncated) {
  const Pdf417PaintCase cases[] = {
      {"auto level", "Korvane Quendara 2.0", psPDF417Alphanumeric, 4, psPDF417AutoEC, false},
      {"level 0", "Level zero", psPDF417Alphanumeric, 3, psPDF417Error0, false},
      {"level 3 truncated", "Truncated at level 3", psPDF417Alphanumeric, 5, psPDF417Error3, true},
      {"level 5 binary", "bytes \x01\x02\xfe", psPDF417Binary, 6, psPDF417Error5, false},
      {"level 2 numeric truncated", "1234567890123456789012345", psPDF417Numeric, 2, psPDF417Error2,
       true},
  };
  for (const Pdf417PaintCase& c : cases)
    for (int ppm : {2, 3}) {
      TEan ean;
      ean.SetTypBarCode(bcPDF417);
      ean.SetBarCode(c.text);
      ean.PDF417().SetMode(c.mode);
      ean.PDF417().SetCols(c.cols);
      ean.PDF417().SetSecurityLevel(c.level);
      ean.PDF417().SetTruncated(c.truncated);
      const TPdf417Symbol symbol = Pdf417Rows(c.text, c.cols, 0, c.truncated, c.mode, c.level);
      const int width = static_cast<int>(symbol.ModuleRows[0].size()) * ppm;
      const int height = symbol.Rows * 3 * ppm;
      const QImage image =
          Render(ean, QSize(width + 40, height + 40), QRect(20, 20, width, height));
      EXPECT_EQ(ean.LastPaintError(), erOK) << c.name;
      const auto d = ReadBarcode(ToGrey(image));
      EXPECT_TRUE(d.Found) << c.name << " at " << ppm;
      EXPECT_EQ(d.Text, c.text) << c.name << " at " << ppm;
    }
}

TEST(PainterTest, RefusedTextShowsTheErrorPattern) {
  TEan ean;
  ean.SetBarCode("12AB");  // letters on EAN-13
  const QImage image = Render(ean, QSize(240, 80), QRect(0, 0, 240, 80));
  EXPECT_NE(ean.LastPaintError(), erOK);
  EXPECT_GT(testing::RedPixels(image), 500);
}

TEST(PainterTest, TooSmallARectangleShowsTheErrorPattern) {
  TEan ean;  // EAN-13 with digits: 103 modules
  const int modules = static_cast<int>(ean.MakeModules(ean.BarCode()).Modules.size());
  for (bool security : {false, true}) {
    ean.SetSecurity(security);
    const QImage image = Render(ean, QSize(modules + 1, 80), QRect(0, 0, modules - 1, 80));
    EXPECT_EQ(ean.LastPaintError(), erSmallPaintBox);
    EXPECT_GT(testing::RedPixels(image), 100);
  }
}

TEST(PainterTest, Pdf417TooWideForASecureRectangleShowsNothing) {
  TEan ean;
  ean.SetTypBarCode(bcPDF417);
  ean.SetBarCode("ABC");
  ean.SetSecurity(true);
  const int width = ean.MinWidth();
  QImage image = Render(ean, QSize(width, 60), QRect(0, 0, width - 2, 60));
  EXPECT_EQ(ean.LastPaintError(), erOutOfSecurityBox);
  EXPECT_EQ(testing::InkPixels(image), 0);
  // Without PaintIfSmall the symbol gives way to the error text.
  ean.SetSecurity(false);
  ean.PDF417().SetPaintIfSmall(false);
  image = Render(ean, QSize(width, 60), QRect(0, 0, width - 2, 60));
  EXPECT_EQ(ean.LastPaintError(), erSmallPaintBox);
  EXPECT_GT(testing::InkPixels(image), 0);
  EXPECT_FALSE(ReadBarcode(ToGrey(image)).Found);
}

// A PDF417 character the mode cannot carry used to leave the paint as an exception.
TEST(PainterTest, ARefusedPdf417SymbolNeverLeavesThePaint) {
  TEan ean;
  ean.SetTypBarCode(bcPDF417);
  ean.SetBarCode("12a4");
  ean.PDF417().SetMode(psPDF417Numeric);
  QImage image;
  EXPECT_NO_THROW(image = Render(ean, QSize(300, 100), QRect(0, 0, 300, 100)));
  EXPECT_EQ(ean.LastPaintError(), erErrorInBarCode);
  EXPECT_EQ(ean.LastPaintErrorText(), "Bad char in PDF417, position 3, char : a");
  EXPECT_GT(testing::RedPixels(image), 500);

  // More codewords than a symbol holds.
  ean.PDF417().SetMode(psPDF417Binary);
  ean.SetBarCode(std::string(2000, 'x'));
  EXPECT_NO_THROW(image = Render(ean, QSize(300, 100), QRect(0, 0, 300, 100)));
  EXPECT_EQ(ean.LastPaintError(), erErrorInBarCode);
}

TEST(PainterTest, StretchSpreadsModulesEvenly) {
  TEan ean;
  const std::string modules(95, '1');
  TLabelMarkers markers{1, 48, 50, 95, 0, 0};
  const std::string pixels = ean.StretchModules(modules, 200, &markers);
  EXPECT_EQ(pixels.size(), 200u);
  EXPECT_EQ(markers.FirstGroupStart, 0);
  EXPECT_GE(markers.FirstGroupEnd, 2 * 47);
  EXPECT_LE(markers.FirstGroupEnd, 3 * 47);
  ean.SetSecurity(true);
  markers = {1, 48, 50, 95, 0, 0};
  EXPECT_EQ(ean.StretchModules(modules, 189, &markers).size(), 95u);
  EXPECT_EQ(markers.FirstGroupEnd, 48);
  EXPECT_EQ(ean.StretchModules(modules, 200, &markers).size(), 190u);
  EXPECT_EQ(markers.FirstGroupEnd, 96);
}

TEST(PainterTest, GuardBarsReachTheBottomAndDataBarsLeaveRoomForDigits) {
  TEan ean;  // EAN-13: 8 label modules, then the start guard
  const auto bottom_of = [](const QImage& image, int x) {
    int y = image.height() - 1;
    while (y > 0 && qGray(image.pixel(x, y)) >= 128) --y;
    return y;
  };
  ean.SetLabelMask(std::string(13, ' '));  // digits printed as blanks: only bars below
  const int modules = 103;
  QImage image = Render(ean, QSize(3 * modules + 1, 120), QRect(0, 0, 3 * modules + 1, 120));
  const int guard_x = 8 * 3 + 1;  // the first guard module
  int data_x = 12 * 3;            // the first dark column of the first data digit
  while (qGray(image.pixel(data_x, 40)) >= 128) ++data_x;
  EXPECT_EQ(bottom_of(image, guard_x), 119);
  EXPECT_LT(bottom_of(image, data_x), 119 - 10);  // data bars stop above the digits
  ean.SetShowLabels(false);
  image = Render(ean, QSize(3 * 95 + 1, 120), QRect(0, 0, 3 * 95 + 1, 120));
  for (int x = 0; x < 3 * 95; ++x) {
    if (qGray(image.pixel(x, 60)) < 128) {
      EXPECT_EQ(bottom_of(image, x), 119) << x;
    }
  }
}

TEST(PainterTest, OnPaintGetsTheGivenRectangleAndNothingForAnEmptyText) {
  TEan ean;
  TBarcodeRect seen;
  int calls = 0;
  ean.OnPaint = [&](TCustomEAN&, const TBarcodeRect& r, const std::string&) {
    seen = r;
    ++calls;
  };
  Render(ean, QSize(300, 100), QRect(5, 6, 250, 80));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen.Left, 5);
  EXPECT_EQ(seen.Bottom, 86);
  ean.SetTypBarCode(bcCode128);
  ean.SetBarCode("");
  const QImage image = Render(ean, QSize(300, 100), QRect(5, 6, 250, 80));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(testing::InkPixels(image), 0);
}

TEST(PainterTest, AutoCaptionShowsTheBookNumber) {
  TEan ean;
  ean.SetTypBarCode(bcISBN);
  ean.Caption().SetAutoCaption(true);
  ean.SetBarCode("03-0640-615");
  EXPECT_EQ(ean.Caption().Text(), "ISBN " + ean.BarCode().substr(0, 13));
  EXPECT_TRUE(ean.Caption().Visible());
  ean.SetTypBarCode(bcEan13);  // a type change turns the automatic caption off
  EXPECT_FALSE(ean.Caption().AutoCaption());
}

}  // namespace
}  // namespace barcode

namespace barcode {
namespace {

// The first and last dark rows of column x, or -1 when the column is light.
std::pair<int, int> DarkSpan(const QImage& image, int x) {
  int first = -1, last = -1;
  for (int y = 0; y < image.height(); ++y)
    if (qGray(image.pixel(x, y)) < 128) {
      if (first < 0) first = y;
      last = y;
    }
  return {first, last};
}

TEST(PainterTest, UpcAGuardsStopHalfADigitAboveTheBottom) {
  TEan ean;
  ean.SetTypBarCode(bcUPCA);
  ean.SetBarCode("01234567890");
  ean.SetLabelMask(std::string(12, ' '));  // no digit ink below the bars
  const int modules = static_cast<int>(ean.MakeModules(ean.BarCode()).Modules.size());
  const QImage image = Render(ean, QSize(3 * modules, 120), QRect(0, 0, 3 * modules, 120));
  const int guard = 8 * 3 + 1;     // after the room for the first digit
  int data = (8 + 3 + 7 + 7) * 3;  // inside digit 3
  while (qGray(image.pixel(data, 30)) >= 128) ++data;
  const int guard_bottom = DarkSpan(image, guard).second;
  const int data_bottom = DarkSpan(image, data).second;
  EXPECT_LT(guard_bottom, 119);
  EXPECT_GT(guard_bottom, data_bottom);
  // Half the digit height: as far from the bottom as from the data bars.
  EXPECT_NEAR(119 - guard_bottom, guard_bottom - data_bottom, 1);
}

TEST(PainterTest, AddOnBarsStartBelowTheTopWithTheirDigitsAbove) {
  TEan ean;
  ean.SetBarCode("9771210107001 12");
  const std::string modules = ean.MakeModules(ean.BarCode()).Modules;
  const int add_on = static_cast<int>(modules.find('X'));
  const QImage image = Render(ean, QSize(3 * static_cast<int>(modules.size()), 120),
                              QRect(0, 0, 3 * static_cast<int>(modules.size()), 120));
  EXPECT_EQ(DarkSpan(image, 8 * 3 + 1).first, 0);  // the main start guard
  // The add-on's first bar, below the digits printed above it.
  int bar = 3 * add_on;
  while (bar < image.width() - 1 && qGray(image.pixel(bar, 60)) >= 128) ++bar;
  ASSERT_LT(bar, image.width() - 1);
  int top = 60;
  while (top > 0 && qGray(image.pixel(bar, top - 1)) < 128) --top;
  EXPECT_GT(top, 10);
  EXPECT_GT(testing::InkPixels(image.copy(3 * add_on, 0, image.width() - 3 * add_on, 10)), 0);

  ean.SetEan13AddUp(false);
  const QImage flat = Render(ean, image.size(), image.rect());
  EXPECT_EQ(DarkSpan(flat, bar).first, 0);  // digits below, bars from the top
}

TEST(PainterTest, AutoSizedCaptionTakesNinetyPerCentOfTheBars) {
  TEan ean;
  ean.Caption().SetText(
      "Korvane Quendara trading, 42 Sukhumvit Road, Khlong Toei, Bangkok 10110, Thailand");
  ean.SetShowLabels(false);
  const int width = 3 * 95;
  const QImage image = Render(ean, QSize(width, 160), QRect(0, 0, width, 160));
  // The bars are the rows that look like the bottom row.
  const auto row = [&](int y) { return Row(image, y, 0, width); };
  int bars_top = 159;
  while (bars_top > 0 && row(bars_top - 1) == row(159)) --bars_top;
  ASSERT_GT(bars_top, 2);
  int left = width, right = -1;
  for (int y = 0; y < bars_top - 1; ++y)
    for (int x = 0; x < width; ++x)
      if (qGray(image.pixel(x, y)) < 160) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  ASSERT_GE(right, 0);
  EXPECT_LE(right - left + 1, width * 9 / 10 + 2);
  EXPECT_GE(right - left + 1, width * 7 / 10);
}

struct BandCase {
  const char* name;
  TTypBarCode type;
  std::string text;
  QSize size;
  std::string zxing;
};

// Auto-sized digits fit the first group's width; over a short text they would grow
// taller than the bars (Code 128 "ab12" at the label dialog's 262 x 85 kept a strip of
// bars at the top). A band cut from the middle of the picture is bars, and reads.
TEST(PainterTest, AutoSizedDigitsLeaveTheBarsTheMiddleOfThePicture) {
  const BandCase cases[] = {
      {"Code 128 short at the label dialog's size", bcCode128, "ab12", {262, 85}, "ab12"},
      {"Code 128 long", bcCode128, "INV-2569/0042 paid in cash", {1000, 85}, ""},
      {"Code 128 short and flat", bcCode128, "7", {200, 40}, ""},
      {"Code 39 short", bcCode39Standard, "A1", {262, 85}, ""},
      {"Code 39 long", bcCode39Standard, "SKU-0042-BANGKOK", {600, 120}, ""},
      {"Code 93 short", bcCode93Standard, "AB", {262, 85}, ""},
      // zxing-cpp reads Interleaved 2 of 5 from six digits on.
      {"Interleaved 2 of 5 short", bc25Interleaved, "123456", {262, 85}, ""},
      {"Codabar short", bcCodabar, "1", {262, 85}, "1+"},
      {"EAN-8", bcEan8, "1234567", {262, 85}, "12345670"},
      {"EAN-13", bcEan13, "977121010700", {240, 80}, "9771210107001"},
      {"UPC-A", bcUPCA, "01234567890", {262, 85}, "012345678905"},
  };
  for (const BandCase& c : cases) {
    SCOPED_TRACE(c.name);
    TEan ean;
    ean.SetTypBarCode(c.type);
    ean.SetBarCode(c.text);
    ASSERT_TRUE(ean.FontAutoSize());
    const QImage image = Render(ean, c.size, QRect(QPoint(0, 0), c.size));
    ASSERT_EQ(ean.LastPaintError(), erOK);
    const int h = c.size.height();
    const testing::Decoded read = testing::ReadBarcode(ToGrey(testing::Band(image, h * 2 / 5, h / 5)));
    EXPECT_EQ(read.Text, c.zxing.empty() ? c.text : c.zxing);
    if (HasFailure()) {
      image.save(QString("/tmp/band-%1.png").arg(c.name).replace(' ', '-'));
      return;
    }
  }
}

// Within the bound the digits keep the size that fits the first group: a taller
// picture of the same symbol has digits of the same height, and a short text in a tall
// picture keeps digits taller than the flat picture's bound.
TEST(PainterTest, AutoSizedDigitsWithinTheBoundKeepTheirFittedSize) {
  // The digits' height: the bar area's height (an odd picture height loses a row) less
  // the shortest bar's (digits printed as blanks, so nothing lies under a bar).
  const auto digits_height = [](TEan& ean, QSize size) {
    ean.SetLabelMask(std::string(ean.BarCode().size() + 10, ' '));
    const QImage image = Render(ean, size, QRect(QPoint(0, 0), size));
    int shortest = size.height();
    for (int x = 0; x < size.width(); ++x) {
      if (qGray(image.pixel(x, 0)) >= 128) continue;
      int y = 0;
      while (y < size.height() && qGray(image.pixel(x, y)) < 128) ++y;
      shortest = std::min(shortest, y);
    }
    return UprightExtent(size.height()) - shortest;
  };
  TEan ean13;
  const int t = digits_height(ean13, {240, 80});
  EXPECT_GT(t, 8);
  EXPECT_LE(t, 80 / 3);
  EXPECT_EQ(digits_height(ean13, {240, 300}), t);

  TEan code128;
  code128.SetTypBarCode(bcCode128);
  code128.SetBarCode("ab12");
  const int flat = digits_height(code128, {262, 85});
  EXPECT_LE(flat, 85 / 3);
  EXPECT_GE(flat, 85 / 3 - 4);  // shrunk no further than the bound asks
  EXPECT_GT(digits_height(code128, {262, 400}), 85 / 3 + 10);
}

// A control at its minimum width paints its symbol, never the error pattern: a new
// control, every type change and AutoSize turned on after a narrowing, with Security
// off and on, upright and upside down, and turned by a quarter with that height.
TEST(PainterTest, EveryTypePaintsAtItsMinWidth) {
  for (TTypBarCode t : AllBarcodeTypes()) {
    if (t == bcMSIPlessey) continue;  // no example text
    for (bool security : {false, true}) {
      SCOPED_TRACE(TypBarCodeName(t) + (security ? " with Security" : ""));
      TEan ean;
      ean.SetSecurity(security);
      ean.SetTypBarCode(t);
      ean.Width = 10;
      ean.SetAutoSize(false);
      ean.SetAutoSize(true);
      ASSERT_EQ(ean.Width, ean.MinWidth());
      for (int angle : {0, 180, 90}) {
        ean.SetAngle(angle);
        const QSize size = angle == 90 ? QSize(ean.Height, ean.Width) : QSize(ean.Width, ean.Height);
        const QImage image = Render(ean, size, QRect(QPoint(0, 0), size));
        EXPECT_EQ(ean.LastPaintError(), erOK) << angle << ": " << ean.LastPaintErrorText();
        EXPECT_EQ(testing::RedPixels(image), 0) << angle;
        EXPECT_GT(testing::InkPixels(image), 0) << angle;
      }
    }
  }
}


// Whether the control paints its own symbol true to its modules in a rectangle `width`
// wide: the painter reports no error and shows no error pattern, and a row through the
// bars gives every module from the first bar to the last the same number of columns.
// (PDF417's spare column widens its start bar by design: its own verdict alone.)
::testing::AssertionResult PaintsTrue(TEan& ean, int width) {
  const QImage image =
      Render(ean, QSize(width + 20, ean.Height + 20), QRect(10, 10, width, ean.Height));
  if (ean.LastPaintError() != erOK)
    return ::testing::AssertionFailure() << "error " << ean.LastPaintErrorText();
  if (testing::RedPixels(image) > 0) return ::testing::AssertionFailure() << "error pattern";
  if (ean.TypBarCode() == bcPDF417) return ::testing::AssertionSuccess();
  std::string modules;
  for (char c : ean.MakeModules(ean.BarCode()).Modules)
    modules += c == '1' || c == '2' || c == 'M' ? '1' : '0';
  // Above the digits; POSTNET's half bars fill the lower half.
  const std::string row = Row(image, 10 + ean.Height * 3 / 5, 10, width);
  const auto core = [](const std::string& s) {
    const auto first = s.find('1'), last = s.rfind('1');
    return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
  };
  const std::string symbol = core(modules), drawn = core(row);
  if (symbol.empty() || drawn.size() % symbol.size() != 0)
    return ::testing::AssertionFailure() << "bars unevenly drawn: " << drawn;
  std::string even;
  for (char c : symbol) even.append(drawn.size() / symbol.size(), c);
  if (drawn != even) return ::testing::AssertionFailure() << "bars unevenly drawn: " << drawn;
  return ::testing::AssertionSuccess();
}

// MinWidth is the narrowest width that paints: every type paints true to its modules at
// MinWidth and not one column narrower, with Security off and on. A MinWidth too wide
// (the even-stretch rule applied where Security already makes every module a whole
// multiple) sizes every new control and the label list wider than it needs.
TEST(PainterTest, OneColumnLessThanMinWidthDoesNotPaint) {
  int types = 0;
  for (TTypBarCode t : AllBarcodeTypes()) {
    if (t == bcMSIPlessey) continue;  // no example text
    ++types;
    for (bool security : {false, true}) {
      SCOPED_TRACE(TypBarCodeName(t) + (security ? " with Security" : ""));
      TEan ean;
      ean.SetTypBarCode(t);
      ean.SetSecurity(security);
      const int least = ean.MinWidth();
      ASSERT_GT(least, 1);
      EXPECT_TRUE(PaintsTrue(ean, least)) << least;
      EXPECT_FALSE(PaintsTrue(ean, least - 1)) << least - 1;
    }
  }
  EXPECT_GE(types, 30);
}

}  // namespace
}  // namespace barcode
