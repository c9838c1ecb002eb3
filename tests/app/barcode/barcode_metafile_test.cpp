// Windows and enhanced metafiles, read back by readers that are not ours: libwmf's
// wmf2svg and libemf2svg's emf2svg-conv turn them into SVG, Qt rasterises that, and
// zxing-cpp and zbar decode the barcode from the picture.
#include <gtest/gtest.h>
#include <iconv.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "app/barcode/barcode_export.h"
#include "tests/app/barcode/barcode_reader.h"
#include "tests/app/barcode/metafile_reader.h"
#include "tests/app/barcode/paint_support.h"
#include "tests/app/barcode/zbar_reader.h"

namespace barcode {
namespace {

using testing::ReadBack;
using testing::ReadMetafile;

// "ราคา 25 บาท รวมภาษีมูลค่าเพิ่ม" (25 baht, VAT included), a caption as a Thai shop
// writes it, with vowels and tone marks above and below their letters. Captions fit
// their text to the bars' width, so it is long enough to leave the bars their room.
const char kThaiCaption[] =
    "\xe0\xb8\xa3\xe0\xb8\xb2\xe0\xb8\x84\xe0\xb8\xb2 25 "
    "\xe0\xb8\x9a\xe0\xb8\xb2\xe0\xb8\x97 "
    "\xe0\xb8\xa3\xe0\xb8\xa7\xe0\xb8\xa1\xe0\xb8\xa0\xe0\xb8\xb2\xe0\xb8\xa9\xe0\xb8\xb5"
    "\xe0\xb8\xa1\xe0\xb8\xb9\xe0\xb8\xa5\xe0\xb8\x84\xe0\xb9\x88\xe0\xb8\xb2"
    "\xe0\xb9\x80\xe0\xb8\x9e\xe0\xb8\xb4\xe0\xb9\x88\xe0\xb8\xa1";

// The first bytes of each kind: the placeable WMF key, the EMF header record's type.
bool IsWmf(const QByteArray& b) { return b.startsWith("\xd7\xcd\xc6\x9a"); }
bool IsEmf(const QByteArray& b) {
  return b.startsWith(QByteArray("\x01\0\0\0", 4)) && b.mid(40, 4) == " EMF";
}

QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Text in TIS-620 (Thai code page 874), by the C library's own converter.
QByteArray Tis620(const QByteArray& utf8) {
  iconv_t cd = iconv_open("TIS-620", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  QByteArray in = utf8, out(utf8.size(), '\0');
  char* from = in.data();
  char* to = out.data();
  size_t left = static_cast<size_t>(in.size()), room = static_cast<size_t>(out.size());
  const size_t done = iconv(cd, &from, &left, &to, &room);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1)) return {};
  out.truncate(out.size() - static_cast<qsizetype>(room));
  return out;
}

// The text of every text element of an SVG, joined in order, as bytes (libwmf writes
// each character of a text with advances as an element of its own).
QByteArray SvgTexts(const QByteArray& svg) {
  QByteArray out;
  for (qsizetype at = svg.indexOf("<text"); at >= 0; at = svg.indexOf("<text", at)) {
    const qsizetype start = svg.indexOf('>', at) + 1;
    const qsizetype end = svg.indexOf("</text>", start);
    if (start <= 0 || end < 0) break;
    out += svg.mid(start, end - start).replace("<![CDATA[", "").replace("]]>", "");
    at = end;
  }
  return out;
}

// Pixels clearly redder than grey: the error pattern, however a reader blends its
// hatch (libwmf draws a hatch on a transparent background half transparent).
int ReddishPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 200 && c.red() - std::max(c.green(), c.blue()) > 80) ++n;
    }
  return n;
}

class MetafileTest : public ::testing::Test {
 protected:
  QString Path(const QString& name) const { return dir_.filePath(name); }

  // Saves through SaveToFile and reads the file back.
  ReadBack SaveAndRead(TCustomEAN& ean, const QString& name) {
    if (!SaveToFile(ean, Path(name))) {
      ReadBack none;
      none.Error = "nothing written";
      return none;
    }
    return ReadMetafile(Path(name));
  }

  QTemporaryDir dir_;
};

struct MetafileCase {
  const char* name;
  TTypBarCode type;
  std::string text;
  std::string decoded;  // as zxing reads it
  std::string zbar;     // as zbar reads it; empty: zbar is not asked
  int angle = 0;
  bool caption = false;
  bool add_on = false;
};

TEST_F(MetafileTest, PicturesReadBackAndDecodeInEveryTurn) {
  const MetafileCase cases[] = {
      {"EAN-13", bcEan13, "977121010700", "9771210107001", "9771210107001"},
      {"EAN-13 add-on", bcEan13, "4006381333931 52495", "4006381333931 52495", "400638133393152495",
       0, false, true},
      {"Code 128 with Thai captions", bcCode128, "Invoice 2569/0042", "Invoice 2569/0042",
       "Invoice 2569/0042", 90, true},
      {"ITF-14", bcITF, "0977121010700", "09771210107001", "09771210107001", 180},
      {"Code 39", bcCode39Standard, "SKU-0042", "SKU-0042", "SKU-0042", 270},
      {"PDF417", bcPDF417, "Korvane Quendara invoice 2569/0042",
       "Korvane Quendara invoice 2569/0042", ""},
  };
  // The extension decides in any case.
  for (const char* extension : {".wmf", ".EMF", ".Wmf", ".emf"}) {
    for (const MetafileCase& c : cases) {
      TEan ean;
      ean.SetTypBarCode(c.type);
      ean.SetBarCode(c.text);
      if (c.caption) {
        ean.Caption().SetText(kThaiCaption);
        ean.Caption().SetVisible(true);
        ean.CaptionBottom().SetText("Korvane Quendara trading shop, Bangkok branch 2");
        ean.CaptionBottom().SetVisible(true);
      }
      ean.SetAngle(c.angle);
      // Two pixels a module exactly (an uneven stretch is a reader's trouble, not the
      // file's), upright; turned pictures swap their sides.
      const int modules = c.type == bcPDF417
                              ? ean.MinWidth()
                              : static_cast<int>(ean.MakeModules(ean.BarCode()).Modules.size());
      QSize size(2 * modules, c.type == bcPDF417 ? 160 : 110);
      if (c.angle % 180) size.transpose();
      ean.Width = size.width();
      ean.Height = size.height();
      const QString file = QString::fromLatin1(c.name).remove(' ') + extension;
      const std::string where = std::string(c.name) + " in " + extension;
      const ReadBack back = SaveAndRead(ean, file);
      ASSERT_TRUE(back.Error.isEmpty()) << where << ": " << back.Error.toStdString();
      const QByteArray bytes = FileBytes(Path(file));
      EXPECT_TRUE(QString(extension).toUpper() == ".EMF" ? IsEmf(bytes) : IsWmf(bytes)) << where;
      EXPECT_EQ(ean.LastPaintError(), erOK) << where;
      // The size the file gives (an EMF's bounds are inclusive, which emf2svg reads as
      // one pixel less).
      EXPECT_LE(std::abs(back.Size.width() - size.width()), 1) << where;
      EXPECT_LE(std::abs(back.Size.height() - size.height()), 1) << where;
      // Bars come out black: a solid fill is not faded (libwmf fades fills drawn under
      // the transparent background mode).
      int darkest = 255;
      for (int y = 0; y < back.Image.height(); ++y)
        for (int x = 0; x < back.Image.width(); ++x)
          darkest = std::min(darkest, qGray(back.Image.pixel(x, y)));
      EXPECT_LT(darkest, 32) << where;
      testing::ReadOptions read;
      read.AddOn = c.add_on;
      read.Rotated = c.angle % 180 != 0;
      const auto grey = testing::ToGrey(back.Image);
      EXPECT_EQ(ReadBarcode(grey, read).Text, c.decoded) << where;
      if (!c.zbar.empty()) {
        const auto zb = testing::ZbarRead(grey);
        EXPECT_NE(std::find(zb.begin(), zb.end(), c.zbar), zb.end()) << where;
      }
      if (HasFailure()) {
        back.Image.save(Path(file + ".png"));
        dir_.setAutoRemove(false);
        FAIL() << "pictures kept in " << dir_.path().toStdString();
      }
    }
  }
}

// Every bar of an enhanced metafile covers the very pixels it covers on a bitmap: a
// module one pixel out is a misread waiting to happen at the printer's resolution.
// (libwmf fits a drawing a pixel inside the picture, so a WMF's read-back is scaled
// by 0.99 and cannot be compared pixel for pixel.)
TEST_F(MetafileTest, AnEnhancedMetafilesBarsLieOnTheBitmapsPixels) {
  for (TTypBarCode type : {bcEan13, bcCode128, bcITF}) {
    TEan ean;
    ean.SetTypBarCode(type);
    ean.SetShowLabels(false);
    const int modules = static_cast<int>(ean.MakeModules(ean.BarCode()).Modules.size());
    ean.Width = 3 * modules + 7;  // an uneven stretch: some modules get a pixel more
    ean.Height = 60;
    const QImage bitmap = RenderBarcodeImage(ean);
    const ReadBack back = SaveAndRead(ean, "exact.emf");
    ASSERT_TRUE(back.Error.isEmpty()) << back.Error.toStdString();
    // emf2svg reads the inclusive bounds as one pixel less; the last column is the
    // background's either way.
    const int y = ean.Height / 2;
    std::string expected, read;
    for (int x = 0; x < std::min(bitmap.width(), back.Plain.width()); ++x) {
      expected += qGray(bitmap.pixel(x, y)) < 128 ? '1' : '0';
      read += qGray(back.Plain.pixel(x, y)) < 128 ? '1' : '0';
    }
    EXPECT_NE(expected.find('1'), std::string::npos);
    EXPECT_EQ(read, expected) << BarcodeInfo(type).Name;
  }
}

// Digits and captions are text records in the control's font, not outlines: the
// readers find the text itself.
TEST_F(MetafileTest, DigitsAndCaptionsAreTextTheReadersFind) {
  TEan ean;  // EAN-13 9771210107001
  ean.Caption().SetText(kThaiCaption);
  ean.Caption().SetVisible(true);
  ean.Width = 2 * ean.MinWidth() + 2;
  ean.Height = 130;
  for (const char* file : {"text.wmf", "text.emf"}) {
    const ReadBack back = SaveAndRead(ean, file);
    ASSERT_TRUE(back.Error.isEmpty()) << file << ": " << back.Error.toStdString();
    const QByteArray texts = SvgTexts(back.Svg);
    for (const char* digits : {"771210", "107001"})
      EXPECT_TRUE(texts.contains(digits)) << file << " " << digits;
    // "ราคา" and "ภาษี" (a vowel above): UTF-16 in an EMF, TIS-620 in a WMF, whose
    // 8-bit text libwmf copies into its SVG as it is.
    const bool emf = QByteArray(file).endsWith(".emf");
    for (const QByteArray& word :
         {QByteArray("\xe0\xb8\xa3\xe0\xb8\xb2\xe0\xb8\x84\xe0\xb8\xb2"),
          QByteArray("\xe0\xb8\xa0\xe0\xb8\xb2\xe0\xb8\xa9\xe0\xb8\xb5")}) {
      const QByteArray expected = emf ? word : Tis620(word);
      ASSERT_FALSE(expected.isEmpty());
      EXPECT_TRUE(texts.contains(expected)) << file;
    }
  }
}

// A text the symbology refuses leaves the red cross-hatch on a metafile, as on the
// screen and a bitmap, and no bars.
TEST_F(MetafileTest, ARefusedTextLeavesTheRedCrossHatch) {
  TEan ean;
  ean.SetBarCode("12AB");
  ean.Width = 200;
  ean.Height = 80;
  for (const char* file : {"refused.wmf", "refused.emf"}) {
    const ReadBack back = SaveAndRead(ean, file);
    ASSERT_TRUE(back.Error.isEmpty()) << file << ": " << back.Error.toStdString();
    EXPECT_NE(ean.LastPaintError(), erOK);
    // Most of the picture (200 x 80 at twice the size) is red.
    EXPECT_GT(ReddishPixels(back.Image), 200 * 80 * 4 / 2) << file;
    EXPECT_FALSE(ReadBarcode(testing::ToGrey(back.Image)).Found) << file;
  }
}

// How far the reader turned each text element of its SVG, in degrees clockwise from
// 0 to 359: emf2svg writes "rotate(r, x, y)", libwmf a matrix "matrix(a b c d e f)";
// an element without either is not turned.
std::vector<int> SvgTextTurns(const QByteArray& svg) {
  std::vector<int> turns;
  for (qsizetype at = svg.indexOf("<text"); at >= 0; at = svg.indexOf("<text", at + 1)) {
    const QString element = QString::fromLatin1(svg.mid(at, svg.indexOf('>', at) - at));
    double degrees = 0;
    const QRegularExpression rotate("rotate\\(\\s*([-0-9.]+)");
    const QRegularExpression matrix("matrix\\(\\s*([-0-9.]+)[ ,]+([-0-9.]+)");
    if (const auto r = rotate.match(element); r.hasMatch()) {
      degrees = r.captured(1).toDouble();
    } else if (const auto m = matrix.match(element); m.hasMatch()) {
      degrees = std::atan2(m.captured(2).toDouble(), m.captured(1).toDouble()) * 180 / std::numbers::pi;
    }
    turns.push_back((static_cast<int>(std::lround(degrees)) % 360 + 360) % 360);
  }
  return turns;
}

// The digits turn with the bars: every font of a turned picture has the control's
// angle as its escapement (counter-clockwise), and the readers draw the text turned so
// (clockwise in SVG's terms, so 90 degrees reads back as -90; a flipped sign as -270).
TEST_F(MetafileTest, TheDigitsTurnWithTheBars) {
  for (int angle : {0, 90, 180, 270, -90}) {
    TEan ean;  // EAN-13 with its digits
    ean.SetAngle(angle);
    QSize size(2 * ean.MinWidth(), 110);
    if (angle % 180) size.transpose();
    ean.Width = size.width();
    ean.Height = size.height();
    for (const char* extension : {".wmf", ".emf"}) {
      const QString file = QString("turned%1%2").arg(angle).arg(extension);
      SCOPED_TRACE(file.toStdString());
      const ReadBack back = SaveAndRead(ean, file);
      ASSERT_TRUE(back.Error.isEmpty()) << back.Error.toStdString();
      const testing::MetafileRecords records = testing::WalkMetafile(FileBytes(Path(file)));
      ASSERT_TRUE(records.Error.isEmpty()) << records.Error.toStdString();
      ASSERT_FALSE(records.Escapements.empty());
      for (int escapement : records.Escapements)
        EXPECT_EQ(escapement, (angle * 10 + 3600) % 3600);
      const std::vector<int> turns = SvgTextTurns(back.Svg);
      ASSERT_GE(turns.size(), 3u);  // the leading digit and the two groups
      for (int turn : turns) EXPECT_EQ(turn, (360 - angle) % 360);
    }
  }
}

// What the readers in use skip, the tests' own walk checks: an EMF header counts every
// record (itself included) and every byte; a WMF's placeable header carries the XOR of
// its ten words, and its META_HEADER the file's size and its longest record.
TEST_F(MetafileTest, HeadersCountWhatTheFileHolds) {
  struct Picture {
    const char* name;
    TTypBarCode type;
    std::string text;
    int angle;
    bool caption;
  };
  const Picture pictures[] = {
      {"EAN-13", bcEan13, "9771210107001", 0, false},
      {"Code 128 turned with a Thai caption", bcCode128, "Invoice 2569/0042", 90, true},
      {"PDF417", bcPDF417, "Korvane Quendara invoice 2569/0042", 0, false},
      {"refused", bcEan13, "12AB", 0, false},
  };
  for (const Picture& p : pictures) {
    TEan ean;
    ean.SetTypBarCode(p.type);
    ean.SetBarCode(p.text);
    ean.SetAngle(p.angle);
    if (p.caption) {
      ean.Caption().SetText(kThaiCaption);
      ean.Caption().SetVisible(true);
    }
    ean.Width = p.angle ? 130 : 300;
    ean.Height = p.angle ? 300 : 130;
    for (const char* extension : {".wmf", ".emf"}) {
      const QString file = QString::fromLatin1(p.name).remove(' ') + extension;
      SCOPED_TRACE(file.toStdString());
      ASSERT_TRUE(SaveToFile(ean, Path(file)));
      const QByteArray bytes = FileBytes(Path(file));
      const testing::MetafileRecords r = testing::WalkMetafile(bytes);
      ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
      EXPECT_GT(r.Records, 5);
      if (r.Emf) {
        EXPECT_EQ(r.HeaderRecords, r.Records);
        EXPECT_EQ(r.HeaderBytes, r.FileBytes);
      } else {
        EXPECT_EQ(r.StoredChecksum, r.ComputedChecksum);
        EXPECT_EQ(2 * r.HeaderFileWords, r.FileBytes - 22);
        EXPECT_EQ(r.HeaderLongestRecord, r.LongestRecord);
      }
    }
  }
}

}  // namespace
}  // namespace barcode
