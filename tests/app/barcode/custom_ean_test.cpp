/*
 * Tests the barcode control without a window: a hook object counts repaints and editor calls, and
 * the change events count text and type changes. Setters are expected to store, notify and repaint
 * only when a value really changes, while Assign copies stored values and repaints once. Type,
 * text and options depend on each other: a type change replaces the text, and with automatic
 * sizing it also works out a minimum width, which can throw for PDF417. Tests that need a repaint
 * count compare it with an earlier reading.
 */
#include "app/barcode/custom_ean.h"

#include <gtest/gtest.h>

namespace barcode {
namespace {

// editor_page starts as "-" so that a page handed over by the control can be told from no call at
// all.
struct CountingHooks : BarcodePaintHooks {
  int repaints = 0;
  int editors = 0;
  std::string editor_page = "-";
  void Repaint() override { ++repaints; }
  void ShowEditor(TCustomEAN&, const std::string& page) override {
    ++editors;
    editor_page = page;
  }
};

// hooks is declared before ean because ean holds its address: members are built in this order and
// destroyed in reverse, so the hooks outlive the control. The events are attached in the
// constructor body, after ean is built, so setting up its defaults is not counted.
class CustomEanTest : public ::testing::Test {
 protected:
  CustomEanTest() {
    ean.OnChangeBarCode = [this](TCustomEAN&) { ++text_changes; };
    ean.OnChangeTypCode = [this](TCustomEAN&) { ++type_changes; };
  }
  CountingHooks hooks;
  TEan ean{&hooks};
  int text_changes = 0;
  int type_changes = 0;
};

TEST_F(CustomEanTest, ANewControlHasThePublishedDefaults) {
  EXPECT_EQ(ean.TypBarCode(), bcEan13);
  EXPECT_EQ(ean.BarCode(), "9771210107001");
  EXPECT_EQ(ean.Height, 80);
  // 8 label modules, 95 bar modules and 20 more.
  EXPECT_EQ(ean.Width, 123);
  EXPECT_EQ(ean.Angle(), 0);
  EXPECT_TRUE(ean.AutoSize());
  EXPECT_TRUE(ean.ShowLabels());
  EXPECT_TRUE(ean.StartStopLines());
  EXPECT_TRUE(ean.Ean13AddUp());
  EXPECT_TRUE(ean.FontAutoSize());
  EXPECT_TRUE(ean.AutoCheckDigit());
  EXPECT_FALSE(ean.Security());
  EXPECT_FALSE(ean.Transparent());
  EXPECT_FALSE(ean.DisableEditor);
  EXPECT_EQ(ean.BackgroundColor(), clWhite);
  EXPECT_EQ(ean.LinesColor(), clBlack);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(ean.Font, (TBarcodeFont{"Arial", 16}));
  EXPECT_EQ(ean.LastPaintError(), erOK);
  EXPECT_EQ(ean.PDF417().Mode(), psPDF417Alphanumeric);
  EXPECT_EQ(ean.PDF417().SecurityLevel(), psPDF417AutoEC);
  EXPECT_EQ(ean.PDF417().Rows(), 0);
  EXPECT_EQ(ean.PDF417().Cols(), 10);
  EXPECT_FALSE(ean.PDF417().Truncated());
  EXPECT_TRUE(ean.PDF417().PaintIfSmall());
  EXPECT_EQ(ean.HorzLinesCount(), 0);
  EXPECT_EQ(ean.TypeName(), "bcEan13");
}

// The type has to be set before the text. The second control does it the other way round and loses
// ABC to the example of the new type.
TEST_F(CustomEanTest, TypeFirstThenText) {
  ean.SetTypBarCode(bcCode128);
  ean.SetBarCode("ABC");
  EXPECT_EQ(ean.BarCode(), "ABC");
  EXPECT_EQ(type_changes, 1);
  EXPECT_EQ(text_changes, 2);  // the example text, then ABC

  TEan other;
  other.SetBarCode("ABC");
  other.SetTypBarCode(bcCode128);
  EXPECT_EQ(other.BarCode(), BarcodeInfo(bcCode128).Example);
}

TEST_F(CustomEanTest, SetBarCodeNormalisesAndIgnoresTheSameText) {
  ean.SetBarCode("977121010700");
  EXPECT_EQ(ean.BarCode(), "9771210107001");
  // The new text is compared as typed, before it is completed. Twelve digits differ from the
  // stored thirteen, so this counts as a change even though the result is the default text again.
  EXPECT_EQ(text_changes, 1);
  const int repaints = hooks.repaints;
  ean.SetBarCode("9771210107001");
  EXPECT_EQ(text_changes, 1);
  EXPECT_EQ(hooks.repaints, repaints);
}

// The angle is cut towards zero to a multiple of 90 and then reduced by whole turns, with its sign
// kept: 359 becomes 270 rather than 0, and -450 becomes -90, not 270.
TEST_F(CustomEanTest, AngleSnapsToQuarterTurns) {
  const struct {
    int set, stored;
  } cases[] = {{45, 0},    {135, 90},   {-90, -90}, {450, 90},
               {270, 270}, {-450, -90}, {359, 270}, {720, 0}};
  for (const auto& c : cases) {
    ean.SetAngle(c.set);
    EXPECT_EQ(ean.Angle(), c.stored) << c.set;
  }
  ean.SetAngle(90);
  const int repaints = hooks.repaints;
  ean.SetAngle(90);
  EXPECT_EQ(hooks.repaints, repaints);
}

TEST_F(CustomEanTest, PropertySettersRepaintOnlyOnChange) {
  const int before = hooks.repaints;
  ean.SetShowLabels(true);
  ean.SetLinesColor(clBlack);
  ean.PDF417().SetCols(10);
  EXPECT_EQ(hooks.repaints, before);
  int option_changes = 0;
  // This handler is the caller's own. The control must still hear of the change by another way,
  // since the repaint count below includes SetCols.
  ean.PDF417().OnChange = [&option_changes](TpsPDF417&) { ++option_changes; };
  ean.SetShowLabels(false);
  ean.PDF417().SetCols(12);
  EXPECT_EQ(hooks.repaints, before + 2);
  EXPECT_EQ(option_changes, 1);
}

struct IncrementCase {
  const char* name;
  TTypBarCode type;
  const char* text;
  int from, to;
  const char* next;
};

// The counter steps through the type's character set from right to left; after the last character
// it goes back to the first and carries. The range is counted from 1, and 0 to 0 means the whole
// text. When every place overflows, the text wraps and does not grow: "%%" becomes "00". For
// EAN-13 the data goes from 977121010700 to 977121010701, whose weighted sum of 72 gives check
// digit 8.
TEST_F(CustomEanTest, IncrementBarCodeCountsLikeAnOdometer) {
  const IncrementCase cases[] = {
      {"EAN-13 gets a fresh check digit", bcEan13, "9771210107001", 0, 0, "9771210107018"},
      {"EAN-8", bcEan8, "12345670", 0, 0, "12345687"},
      {"Code 39: A follows 9", bcCode39Standard, "AB9", 0, 0, "ABA"},
      {"Code 39: % carries", bcCode39Standard, "A%", 0, 0, "B0"},
      {"Code 39: all last", bcCode39Standard, "%%", 0, 0, "00"},
      {"a counter in the middle", bcCode39Standard, "A19Z", 2, 3, "A1AZ"},
      {"a counter past the end", bcCode39Standard, "A19", 2, 9, "A1A"},
      {"PDF417 has no character set", bcPDF417, "ABC", 0, 0, "ABC"},
  };
  for (const IncrementCase& c : cases) {
    TEan e;
    e.SetTypBarCode(c.type);
    e.SetBarCode(c.text);
    e.AutoIncFrom = c.from;
    e.AutoIncTo = c.to;
    e.IncrementBarCode();
    EXPECT_EQ(e.BarCode(), c.next) << c.name;
  }
}

// Each source value differs from the default, so a default found afterwards shows what Assign left
// out: the font, the automatic check digit and the PDF417 options. Code that needs those as well
// has to copy them itself.
TEST_F(CustomEanTest, AssignCopiesStoredValuesButNotFontChecksOrPdf417) {
  TEan source;
  source.SetTypBarCode(bcCode39Standard);
  source.SetBarCode("HELLO");
  source.SetAngle(90);
  source.SetShowLabels(false);
  source.AutoInc = true;
  source.AutoIncFrom = 2;
  source.FirstBarCode = "FIRST";
  source.Font = {"Tahoma", 9};
  source.SetAutoCheckDigit(false);
  source.PDF417().SetCols(4);
  source.SetHorzLinesCount(3);

  const int repaints = hooks.repaints;
  ean.Assign(source);
  EXPECT_EQ(ean.TypBarCode(), bcCode39Standard);
  EXPECT_EQ(ean.BarCode(), "HELLO");
  EXPECT_EQ(ean.Angle(), 90);
  EXPECT_FALSE(ean.ShowLabels());
  EXPECT_TRUE(ean.AutoInc);
  EXPECT_EQ(ean.AutoIncFrom, 2);
  EXPECT_EQ(ean.FirstBarCode, "FIRST");
  EXPECT_EQ(ean.HorzLinesCount(), 3);
  EXPECT_EQ(ean.Font, (TBarcodeFont{"Arial", 16}));
  EXPECT_TRUE(ean.AutoCheckDigit());
  EXPECT_EQ(ean.PDF417().Cols(), 10);
  EXPECT_EQ(text_changes, 0);  // no setters ran
  EXPECT_EQ(type_changes, 0);
  EXPECT_EQ(hooks.repaints, repaints + 1);
}

TEST_F(CustomEanTest, MinWidthBelongsToTheControlsOwnSymbology) {
  // Options no PDF417 symbol can have never trouble a linear code.
  ean.PDF417().SetCols(31);
  // 103 modules; the painter centres the symbol and an odd side loses a column.
  EXPECT_EQ(ean.MinWidth(), 8 + 95 + 1);
  ean.SetAutoSize(false);
  EXPECT_NO_THROW(ean.SetAutoSize(true));
  EXPECT_NO_THROW(ean.SetTypBarCode(bcCode128));
  // Now the 31 columns matter, because the type change works out the width of a PDF417 symbol.
  EXPECT_THROW(ean.SetTypBarCode(bcPDF417), EPdf417Error);

  TEan pdf;
  pdf.SetTypBarCode(bcPDF417);
  const int width = Pdf417Width(pdf.BarCode(), 10, 0, false, psPDF417Alphanumeric, psPDF417AutoEC);
  // An odd width is rounded up to the next even one.
  EXPECT_EQ(pdf.MinWidth(), width + width % 2);
  EXPECT_GE(pdf.Width, width);
  pdf.SetBarCode("caf\xc3\xa9");
  // SetBarCode accepted this text; the refusal comes only when the width is worked out. Automatic
  // sizing is on in a new control, so the setter does that work even when its value stays the
  // same.
  EXPECT_THROW(pdf.SetAutoSize(true), EPdf417Error);
}

// A type change puts a text the new symbology can draw into the control, and widening
// to the minimum width never fails for it.
TEST(CustomEanTypesTest, EveryTypeChangeGivesADrawableText) {
  for (TTypBarCode t : AllBarcodeTypes()) {
    TEan e;
    ASSERT_NO_THROW(e.SetTypBarCode(t)) << TypBarCodeName(t);
    EXPECT_GE(e.Width, e.MinWidth()) << TypBarCodeName(t);
    if (t == bcMSIPlessey) {
      EXPECT_FALSE(e.ValidateBarCode(e.BarCode()));  // its example is empty
      // PDF417 is left out of the branch below because its text does not pass the character check
      // that linear types use.
      EXPECT_EQ(e.LastPaintError(), erEmptyCode);
    } else if (t != bcPDF417) {
      EXPECT_FALSE(e.MakeModules(e.BarCode()).Modules.empty())
          << TypBarCodeName(t) << ": " << e.LastPaintErrorText();
    }
  }
}

// The control remembers the outcome of its latest check. ValidateBarCode and MakeModules both
// overwrite it, so a successful MakeModules clears the earlier error.
TEST_F(CustomEanTest, ValidationIsRecordedWithItsText) {
  ean.SetTypBarCode(bcCode39Standard);
  EXPECT_FALSE(ean.ValidateBarCode("aBC"));
  EXPECT_EQ(ean.LastPaintError(), erCharOutOfSet);
  EXPECT_EQ(ean.LastPaintErrorText(), "Unvailable char for this type of barcode.(1.char - a)");
  EXPECT_TRUE(ean.MakeModules("ABC").Modules.size() > 0);
  EXPECT_EQ(ean.LastPaintError(), erOK);
  EXPECT_EQ(ean.SetOfChars(), BarcodeInfo(bcCode39Standard).Charset);
}

// Labels add 8 modules to the 95 of an EAN-13 symbol, so hiding them changes the module list
// itself and not just the drawing.
TEST_F(CustomEanTest, ModulesFollowTheControlsOptions) {
  EXPECT_EQ(ean.MakeModules(ean.BarCode()).Modules.size(), 103u);
  ean.SetShowLabels(false);
  EXPECT_EQ(ean.MakeModules(ean.BarCode()).Modules.size(), 95u);
}

TEST_F(CustomEanTest, DoubleClickOpensTheEditorUnlessHandledOrDisabled) {
  ean.DblClick();
  EXPECT_EQ(hooks.editors, 1);
  EXPECT_EQ(hooks.editor_page, "");
  ean.DisableEditor = true;
  ean.DblClick();
  EXPECT_EQ(hooks.editors, 1);
  // The editor is allowed again, so only the OnDblClick handler can be what holds it back.
  ean.DisableEditor = false;
  int clicks = 0;
  ean.OnDblClick = [&clicks](TCustomEAN&) { ++clicks; };
  ean.DblClick();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(hooks.editors, 1);
}

}  // namespace
}  // namespace barcode

namespace barcode {
namespace {

// The captions and the line settings are objects of their own, yet a change in one must repaint
// the control that owns them. The four changes below give exactly four repaints.
TEST_F(CustomEanTest, CaptionAndLineSettersRepaintOnlyOnChange) {
  int before = hooks.repaints;
  ean.Caption().SetVisible(true);  // already so
  ean.CaptionBottom().SetAlignment(taLeftJustify);
  ean.HorzLines().SetWidth(1);
  EXPECT_EQ(hooks.repaints, before);
  ean.Caption().SetText("Shop");
  ean.CaptionBottom().SetFont({"Garuda", 12});
  ean.HorzLines().SetColor(0x0000FF);
  ean.SetHorzLinesCount(2);
  EXPECT_EQ(hooks.repaints, before + 4);
  EXPECT_EQ(ean.HorzLines().LinesCount(), 2);

  // Unlike the control's own font, the caption fonts are copied by Assign.
  TEan copy;
  copy.Assign(ean);
  EXPECT_EQ(copy.Caption().Text(), "Shop");
  EXPECT_EQ(copy.CaptionBottom().Font(), (TBarcodeFont{"Garuda", 12}));
  EXPECT_EQ(copy.HorzLines().Color(), 0x0000FFu);
}

TEST_F(CustomEanTest, AutoCaptionFollowsTheBookNumberAndShowsOnlyText) {
  ean.SetTypBarCode(bcISSN);
  ean.Caption().SetAutoCaption(true);
  // Thirteen characters are the length of a hyphenated number such as 12-1010-700-9, so an add-on
  // after it stays out of the caption.
  EXPECT_EQ(ean.Caption().Text(), "ISSN " + ean.BarCode().substr(0, 13));
  ean.SetBarCode("12-1010-700");
  EXPECT_EQ(ean.Caption().Text(), "ISSN " + ean.BarCode().substr(0, 13));
  EXPECT_TRUE(ean.Caption().Visible());
  // Another type keeps the text; an empty text hides the caption.
  ean.SetTypBarCode(bcCode39Standard);
  // Leaving the book number types switches the automatic caption off.
  EXPECT_FALSE(ean.Caption().AutoCaption());
  ean.Caption().SetText("");
  ean.Caption().SetAutoCaption(true);
  EXPECT_FALSE(ean.Caption().Visible());
}

// Positions count from 1. In "_ _" the blank hides the label at 2; places 4 and 5 lie past the
// mask and are kept, so a short mask hides nothing beyond its end.
TEST_F(CustomEanTest, LabelMaskKeepsUnderscoresAndPositionsPastItsEnd) {
  ean.SetLabelMask("_ _");
  const bool keeps[] = {true, false, true, true, true};
  for (int p = 1; p <= 5; ++p) EXPECT_EQ(ean.LabelMaskKeeps(p), keeps[p - 1]) << p;
}

}  // namespace
}  // namespace barcode
