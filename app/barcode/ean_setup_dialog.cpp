/*
 * Edits one barcode control through a modal dialog with a preview below its tabs. Loading copies
 * the control's settings into the boxes and onto the preview; edits then reach at most the
 * preview, and the control changes only when Apply or OK copies the boxes to it. Preview and
 * control are written by the same routine, so both read the boxes alike. Until a control has been
 * loaded, applying does nothing. Printing works from the preview, while the HTML export prefers
 * the loaded control.
 */
#include "app/barcode/ean_setup_dialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

#include "app/barcode/barcode_painter.h"
#include "app/barcode/ean_widget.h"
#include "toolkit/forms/dialogs.h"

namespace barcode {

using toolkit::forms::MessageKind;
using toolkit::forms::Ui;

namespace {

// A mutable table that lives as long as the program: its last entry is the user colour, so a
// colour chosen there is shared by both colour lists and by later dialogs.
std::array<TEditorColor, 17>& ColorTable() {
  static std::array<TEditorColor, 17> table{{
      {QColor(0, 0, 0), "Black"},
      {QColor(128, 0, 0), "Maroon"},
      {QColor(0, 128, 0), "Green"},
      {QColor(128, 128, 0), "Olive"},
      {QColor(0, 0, 128), "Navy"},
      {QColor(128, 0, 128), "Purple"},
      {QColor(0, 128, 128), "Teal"},
      {QColor(128, 128, 128), "Gray"},
      {QColor(192, 192, 192), "Silver"},
      {QColor(255, 0, 0), "Red"},
      {QColor(0, 255, 0), "Lime"},
      {QColor(255, 255, 0), "Yellow"},
      {QColor(0, 0, 255), "Blue"},
      {QColor(255, 0, 255), "Fuchsia"},
      {QColor(0, 255, 255), "Aqua"},
      {QColor(255, 255, 255), "White"},
      {QColor(0, 0, 0), "User color"},
  }};
  return table;
}

// Index of the last table entry. It doubles as the "not found" result of EditorColorIndex, so it
// must move with the end of the table.
constexpr int kUserColor = 16;
constexpr int kPreviewWidth = 377;  // the preview is never narrower than its place
constexpr int kMaskLength = 50;

// A one-pixel outline covers one pixel more than the size given to drawRect, so 49 by 13 runs
// exactly along the edge of the 50 by 14 pixmap. The temporary painter ends with its statement,
// before the icon is made from the pixmap.
QIcon Swatch(const QColor& color) {
  QPixmap pixmap(50, 14);
  pixmap.fill(color);
  QPainter(&pixmap).drawRect(0, 0, 49, 13);
  return QIcon(pixmap);
}

// Like the helpers below, returns a raw pointer that the Qt parent owns. The object name is what
// findChild and the page lookup in ShowBarcodeEditor go by, so it is more than a label.
QCheckBox* Check(const char* name, const char* text, QWidget* parent) {
  auto* box = new QCheckBox(QString::fromUtf8(text), parent);
  box->setObjectName(name);
  return box;
}

QLineEdit* Edit(const char* name, const char* text, QWidget* parent) {
  auto* edit = new QLineEdit(QString::fromUtf8(text), parent);
  edit->setObjectName(name);
  return edit;
}

QComboBox* Combo(const char* name, const QStringList& items, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  combo->addItems(items);
  return combo;
}

QSpinBox* Spin(const char* name, int max, QWidget* parent) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  spin->setRange(0, max);
  return spin;
}

QPushButton* Button(const char* name, const char* text, QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setObjectName(name);
  return button;
}

QWidget* Page(QTabWidget* tabs, const char* name, const char* caption) {
  auto* page = new QWidget(tabs);
  page->setObjectName(name);
  tabs->addTab(page, QString::fromUtf8(caption));
  return page;
}

// Barcode texts are single bytes, a NUL included.
QString Latin1(const std::string& s) {
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// Blanks around the number are accepted; an empty, non-numeric or overflowing text gives the
// fallback. A negative number is returned as it is.
int IntOr(const QString& text, int fallback) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? v : fallback;
}

}  // namespace

const std::array<TEditorColor, 17>& EditorColors() { return ColorTable(); }

void SetEditorUserColor(const QColor& color) { ColorTable()[kUserColor].Color = color; }

// Compares against the fixed colours only. The user slot is left out of the search, so a colour
// found nowhere else maps to it even when the slot currently holds another colour.
int EditorColorIndex(TColor color) {
  for (int i = 0; i < kUserColor; ++i)
    if (FromQColor(ColorTable()[static_cast<size_t>(i)].Color) == color) return i;
  return kUserColor;
}

// The order matters: the pages come first because the initial values go into their controls, the
// preview must exist before its text and character set are shown, and the change handlers are
// connected last.
TEANSetupFmt::TEANSetupFmt(QWidget* parent) : QDialog(parent) {
  setObjectName("EANSetupFmt");
  setWindowTitle("Barcode library - version 4.5");
  // CustomizeWindowHint drops the default title bar buttons and only the title is put back, so the
  // dialog is left by its own buttons or Escape.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // Qt reports a cancelled colour dialog as an invalid colour; it becomes nullopt here, on which
  // ChooseUserColor keeps the old colour.
  ChooseColor = [this](const QColor& start) -> std::optional<QColor> {
    const QColor c = QColorDialog::getColor(start, this);
    if (!c.isValid()) return std::nullopt;
    return c;
  };
  // getFont returns a usable font even after Cancel, so the flag is the only sign that the user
  // chose one.
  ChooseFont = [this](const QFont& start) -> std::optional<QFont> {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, start, this);
    if (!ok) return std::nullopt;
    return f;
  };

  auto* layout = new QVBoxLayout(this);
  ZAL = new QTabWidget(this);
  ZAL->setObjectName("ZAL");
  layout->addWidget(ZAL);
  BuildPages();

  auto* buttons = new QHBoxLayout;
  auto* ok = Button("BtnOk", "OK", this);
  auto* cancel = Button("BtnCancel", "Cancel", this);
  auto* help = Button("BtnHelp", "Help", this);
  auto* apply = Button("BtnApply", "Apply", this);
  ok->setDefault(true);
  buttons->addStretch();
  for (QPushButton* b : {ok, cancel, help, apply}) buttons->addWidget(b);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { BtnOkClick(); });
  connect(cancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
  connect(apply, &QPushButton::clicked, this, [this] { BtnApplyClick(); });

  // The preview sits in a scrolling place: a wide symbol keeps its width.
  auto* place = new QScrollArea(this);
  place->setObjectName("PreviewArea");
  place->setMinimumHeight(110);
  place->setWidgetResizable(false);
  // Created without a parent because setWidget below hands it to the scroll area, which then owns
  // and deletes it.
  EAN = new TEanWidget;
  EAN->setObjectName("EAN");
  EAN->Height = 80;
  EAN->SetSecurity(true);
  EAN->Font = {"Arial", 16};
  EAN->Width = kPreviewWidth;
  EAN->resize(EAN->Width, EAN->Height);
  place->setWidget(EAN);
  layout->addWidget(place);

  // FormCreate.
  ZAL->setCurrentIndex(0);
  CBTyp->clear();
  for (const std::string& name : TCustomEAN::ListTypes(true))
    CBTyp->addItem(QString::fromStdString(name));
  // ListTypes yields the types in value order, so a list index and a TTypBarCode value are the
  // same number. Sorting or filtering this list would break the casts in CBTypChange and
  // ApplyToControl.
  CBTyp->setCurrentIndex(bcEan13);
  EAN->SetTypBarCode(bcEan13);
  EANMEMO->setPlainText(Latin1(EAN->BarCode()));
  for (QComboBox* list : {BGColor, LinesColor})
    for (const TEditorColor& c : ColorTable()) list->addItem(Swatch(c.Color), c.Name);
  // Entry 15 is White and entry 1 Maroon; LoadFromControl replaces both with the control's
  // colours.
  BGColor->setCurrentIndex(15);
  LinesColor->setCurrentIndex(1);
  ZNAKY->setText(Latin1(EAN->SetOfCharsDisplay()));
  {
    // A short-lived printer object, used only to learn the default page size for the label count.
    // The one that prints is created by Printer() on first use.
    QPrinter printer;
    page_mm_ = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
  }
  UpdatePrintLayout();

  // Wiring after the first values, so creation runs no handler twice.
  connect(EANMEMO, &QPlainTextEdit::textChanged, this, [this] { BarCodeChange(); });
  // activated and clicked fire for user actions only, so code may set these lists and boxes
  // freely. textChanged also fires when code sets the text, which is why loading has to block the
  // text fields and nothing else.
  connect(CBTyp, &QComboBox::activated, this, [this] { CBTypChange(); });
  for (QCheckBox* box :
       {Transparent, FontAutoSize, StartStopLines, ShowLabels, SecurityZoom, AddUp})
    connect(box, &QCheckBox::clicked, this, [this] { TransparentClick(); });
  connect(BGColor, &QComboBox::activated, this, [this] { BGColorChange(); });
  connect(LinesColor, &QComboBox::activated, this, [this] { LinesColorChange(); });
  for (QCheckBox* box : {CA_Visible, BCA_Visible})
    connect(box, &QCheckBox::clicked, this, [this] { CA_VisibleClick(); });
  for (QCheckBox* box : {CA_AutoCaption, BCA_AutoCaption})
    connect(box, &QCheckBox::clicked, this, [this] { CA_AutoCaptionClick(); });
  for (QCheckBox* box : {CA_AutoSize, BCA_AutoSize})
    connect(box, &QCheckBox::clicked, this, [this] { TransparentClick(); });
  for (QComboBox* list : {CA_Alignment, BCA_Alignment})
    connect(list, &QComboBox::activated, this, [this] { TransparentClick(); });
  for (QLineEdit* edit : {CA_TEXT, BCA_TEXT})
    connect(edit, &QLineEdit::textChanged, this, [this] { TransparentClick(); });
  for (QCheckBox* box : mask_)
    connect(box, &QCheckBox::clicked, this, [this] { TransparentClick(); });
  connect(PDF_ErrorLevel, &QComboBox::activated, this, [this] { PDF_ErrorLevelChange(); });
  connect(PDF_MODE, &QComboBox::activated, this, [this] { PDF_MODEChange(); });
  connect(PDF_COLS, &QLineEdit::textChanged, this, [this] { PDF_COLSChange(); });
  connect(PDF_ROWS, &QLineEdit::textChanged, this, [this] { PDF_ROWSChange(); });
  connect(PDF_TRUNCATED, &QCheckBox::clicked, this, [this] { PDF_TRUNCATEDClick(); });
  // Each of these edits recomputes the layout and overwrites E_COUNT. E_COUNT itself is not
  // connected, so a count typed by hand lasts until the next change of a size or margin.
  for (QLineEdit* edit : {E_WIDTH, E_HEIGHT, E_LEFT, E_TOP, E_RIGHT, E_BOTTOM, E_SPACEX, E_SPACEY})
    connect(edit, &QLineEdit::textChanged, this, [this] { E_WIDTHChange(); });
}

// Defined here because destroying printer_ needs the complete QPrinter type.
TEANSetupFmt::~TEANSetupFmt() = default;

// Runs once, from the constructor, before the preview exists. The type and colour lists are left
// empty for the constructor to fill, and only push buttons are connected here, since their
// handlers cannot run before the dialog is shown.
void TEANSetupFmt::BuildPages() {
  // Text and type.
  QWidget* main = Page(ZAL, "SH_MAIN", "Text && bar code type");
  auto* f = new QFormLayout(main);
  CBTyp = Combo("CBTyp", {}, main);
  CBTyp->setMaxVisibleItems(20);
  EANMEMO = new QPlainTextEdit(main);
  EANMEMO->setObjectName("EANMEMO");
  EANMEMO->setMaximumHeight(60);
  // Stays hidden until LoadFromControl has put a control's text into it.
  EANMEMO->setVisible(false);
  // A doubled ampersand shows as one; a single one would mark a shortcut letter, as in "&Print".
  AddUp = Check("AddUp", "EAN && ISBN Add Up", main);
  ZNAKY = new QLabel(main);
  ZNAKY->setObjectName("ZNAKY");
  ZNAKY->setWordWrap(true);
  // Character sets can hold "<" and "&", which automatic format detection could take for markup.
  ZNAKY->setTextFormat(Qt::PlainText);
  f->addRow("Bar code type", CBTyp);
  f->addRow("Bar code number/text", EANMEMO);
  f->addRow(AddUp);
  f->addRow("Set of availables char", ZNAKY);

  // Colours and font.
  QWidget* colors = Page(ZAL, "TabSheet2", "Colors && Fonts");
  f = new QFormLayout(colors);
  BGColor = Combo("BGColor", {}, colors);
  LinesColor = Combo("LinesColor", {}, colors);
  Transparent = Check("Transparent", "Transparent", colors);
  FontAutoSize = Check("FontAutoSize", "Font auto size", colors);
  EAN_Font = new QLabel("Bar code  font sample", colors);
  EAN_Font->setObjectName("EAN_Font");
  auto* font_button = Button("BitBtn2", "Change font", colors);
  connect(font_button, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  f->addRow("Background color", BGColor);
  f->addRow("Lines color", LinesColor);
  f->addRow(Transparent);
  f->addRow(FontAutoSize);
  f->addRow("Bar code font", EAN_Font);
  f->addRow(font_button);

  // Captions.
  QWidget* captions = Page(ZAL, "TabSheet4", "Caption");
  auto* g = new QGridLayout(captions);
  CA_Visible = Check("CA_Visible", "Upper caption visible", captions);
  BCA_Visible = Check("BCA_Visible", "Bottom caption visible", captions);
  // Builds one caption group. The reference parameters are the dialog's members, so each call
  // fills one set of them, and the prefix forms the object names: "BCA" gives "BCA_Alignment".
  const auto group = [&](const char* prefix, const char* group_name, const char* font_name,
                         const char* button_name, QGroupBox*& box, QComboBox*& alignment,
                         QCheckBox*& auto_caption, QCheckBox*& auto_size, QLineEdit*& text,
                         QLabel*& sample) {
    box = new QGroupBox("Caption", captions);
    box->setObjectName(group_name);
    auto* gf = new QFormLayout(box);
    const QString p = prefix;
    // The list index is cast to TBarcodeAlignment and back, so these entries must stay in the
    // order of that enum. The temporary byte array behind constData lives until the call has
    // returned.
    alignment = Combo((p + "_Alignment").toLatin1().constData(), {"Left", "Right", "Center"}, box);
    auto_caption = Check((p + "_AutoCaption").toLatin1().constData(), "AutoCaption", box);
    auto_size = Check((p + "_AutoSize").toLatin1().constData(), "AutoSize", box);
    text = Edit((p + "_TEXT").toLatin1().constData(), "", box);
    sample = new QLabel("Sample caption font", box);
    sample->setObjectName(font_name);
    auto* button = Button(button_name, "Change font", box);
    // The handler captures this copy of the pointer, since the reference parameter itself ends
    // with the call.
    QLabel* target = sample;
    connect(button, &QPushButton::clicked, this, [this, target] { FONT_UPClick(target); });
    gf->addRow("Alignment", alignment);
    gf->addRow(auto_caption);
    gf->addRow(auto_size);
    gf->addRow("Text", text);
    gf->addRow(sample, button);
  };
  group("CA", "GR_Caption", "CA_Font", "FONT_UP", GR_Caption, CA_Alignment, CA_AutoCaption,
        CA_AutoSize, CA_TEXT, CA_Font);
  group("BCA", "BGR_CAPTION", "BCA_FONT", "FONT_DOWN", BGR_CAPTION, BCA_Alignment, BCA_AutoCaption,
        BCA_AutoSize, BCA_TEXT, BCA_FONT);
  g->addWidget(CA_Visible, 0, 0);
  g->addWidget(BCA_Visible, 0, 1);
  g->addWidget(GR_Caption, 1, 0);
  g->addWidget(BGR_CAPTION, 1, 1);

  // The digit mask.
  QWidget* mask = Page(ZAL, "TabSheet1", "Mask");
  g = new QGridLayout(mask);
  g->addWidget(new QLabel("Please, check all digits ...", mask), 0, 0, 1, 5);
  for (int n = 1; n <= 30; ++n) {
    const QString name = (n <= 2 ? "C" : "c") + QString::number(n);
    auto* box = new QCheckBox(QString::number(n) + ". Digit", mask);
    box->setObjectName(name);
    mask_[static_cast<size_t>(n - 1)] = box;
    // Fills downwards, six boxes to a column below the heading: box 8 lands in row 2, column 1,
    // and the 30 boxes take five columns.
    g->addWidget(box, 1 + (n - 1) % 6, (n - 1) / 6);
  }

  // Lines, digits, zoom, angle and size.
  QWidget* misc = Page(ZAL, "TabSheet3", "Misc.");
  f = new QFormLayout(misc);
  StartStopLines = Check("StartStopLines", "Show start/stop lines", misc);
  ShowLabels = Check("ShowLabels", "Show labels", misc);
  SecurityZoom = Check("SecurityZoom", "Security zoom", misc);
  // The angle and the two sizes are connected to no handler. They are read only by ApplyToControl,
  // so the preview does not follow them.
  UD_Angle = Spin("UD_Angle", 360, misc);
  UD_Width = Spin("UD_Width", 30000, misc);
  UD_Height = Spin("UD_Height", 10000, misc);
  f->addRow(StartStopLines);
  f->addRow(ShowLabels);
  f->addRow(SecurityZoom);
  f->addRow("Angle in degrees", UD_Angle);
  f->addRow("Width", UD_Width);
  f->addRow("Height", UD_Height);

  QWidget* functions = Page(ZAL, "TabSheet5", "Functions");
  auto* v = new QVBoxLayout(functions);
  auto* html = Button("BitBtn3", "Export to HTML", functions);
  connect(html, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
  v->addWidget(html);
  v->addStretch();

  QWidget* pdf = Page(ZAL, "SH_PDF417", "PDF417");
  f = new QFormLayout(pdf);
  // The index is used as the enum value in both directions: entry 0 is automatic and level n is
  // entry n + 1, so level 2 is entry 3. The mode list below depends on its order in the same way.
  QStringList levels{"Auto error level"};
  for (int i = 0; i <= 8; ++i) levels << "Error level " + QString::number(i);
  PDF_ErrorLevel = Combo("PDF_ErrorLevel", levels, pdf);
  PDF_MODE =
      Combo("PDF_MODE", {"Alphanumeric", "Binary", "BinaryHex", "Numeric", "Automatic"}, pdf);
  PDF_COLS = Edit("PDF_COLS", "10", pdf);
  PDF_ROWS = Edit("PDF_ROWS", "0", pdf);
  PDF_TRUNCATED = Check("PDF_TRUNCATED", "Truncated", pdf);
  f->addRow("Error level", PDF_ErrorLevel);
  f->addRow("Mode", PDF_MODE);
  f->addRow("Cols", PDF_COLS);
  f->addRow("Rows", PDF_ROWS);
  f->addRow(PDF_TRUNCATED);

  QWidget* print = Page(ZAL, "SHEET_PRINT", "Print");
  g = new QGridLayout(print);
  E_WIDTH = Edit("E_WIDTH", "40", print);
  E_HEIGHT = Edit("E_HEIGHT", "20", print);
  E_COUNT = Edit("E_COUNT", "1", print);
  E_NEXT = Check("E_NEXT", "Use next method", print);
  auto* margins = new QGroupBox("Margins", print);
  auto* mf = new QFormLayout(margins);
  // Each tuple carries the address of a member pointer, so the loop creates the edit and stores it
  // in the dialog in one step. All six start at 10 mm.
  for (const auto& [edit, name, label] :
       {std::tuple{&E_LEFT, "E_LEFT", "Left"}, std::tuple{&E_TOP, "E_TOP", "Top"},
        std::tuple{&E_RIGHT, "E_RIGHT", "Right"}, std::tuple{&E_BOTTOM, "E_BOTTOM", "Bottom"},
        std::tuple{&E_SPACEX, "E_SPACEX", "Space horizontal"},
        std::tuple{&E_SPACEY, "E_SPACEY", "Space vertical"}}) {
    *edit = Edit(name, "10", margins);
    mf->addRow(label, *edit);
  }
  LBL_FORMAT = new QLabel(print);
  LBL_FORMAT->setObjectName("LBL_FORMAT");
  auto* print_button = Button("BitBtn1", "&Print", print);
  connect(print_button, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  auto* sizes = new QFormLayout;
  sizes->addRow(new QLabel("Units in milimeters", print));
  sizes->addRow("Width", E_WIDTH);
  sizes->addRow("Height", E_HEIGHT);
  sizes->addRow("Count", E_COUNT);
  sizes->addRow(E_NEXT);
  g->addLayout(sizes, 0, 0);
  g->addWidget(margins, 0, 1, 2, 1);
  g->addWidget(LBL_FORMAT, 1, 0);
  g->addWidget(print_button, 2, 0);
}

// Created on first use and then kept, so the printer dialog and the print run work on the same
// object and a later run starts from the earlier choice.
QPrinter& TEANSetupFmt::Printer() {
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *printer_;
}

// Replaces the page size read at construction and counts the labels again. With an empty size the
// label and the count keep their last values.
void TEANSetupFmt::SetPageSizeMm(const QSizeF& size) {
  page_mm_ = size;
  UpdatePrintLayout();
}

// The counterpart of ApplyCaption for one of the two groups. Setting the text fires textChanged,
// so the caller must have blocked CA_TEXT and BCA_TEXT, or the preview would be written from
// half-loaded boxes.
void TEANSetupFmt::LoadCaption(const TBarcodeCaption& c, bool upper) {
  (upper ? CA_Visible : BCA_Visible)->setChecked(c.Visible());
  (upper ? GR_Caption : BGR_CAPTION)->setVisible(c.Visible());
  (upper ? CA_AutoSize : BCA_AutoSize)->setChecked(c.AutoSize());
  (upper ? CA_AutoCaption : BCA_AutoCaption)->setChecked(c.AutoCaption());
  QLineEdit* text = upper ? CA_TEXT : BCA_TEXT;
  // Captions are converted as UTF-8, unlike the barcode text, which passes through Latin-1 byte by
  // byte.
  text->setText(QString::fromStdString(c.Text()));
  text->setEnabled(!c.AutoCaption());
  (upper ? CA_Alignment : BCA_Alignment)->setCurrentIndex(c.Alignment());
  (upper ? CA_Font : BCA_FONT)->setFont(ToQFont(c.Font()));
}

void TEANSetupFmt::LoadFromControl(TCustomEAN& c) {
  // Only the address is kept and nothing is owned: the control must outlive every later Apply, OK
  // or export.
  edited_ = &c;
  // Without these blockers, filling the text fields would run their handlers and write to the
  // preview while other boxes still hold old values. They last until the function returns.
  const QSignalBlocker block_memo(EANMEMO);
  const QSignalBlocker block_cols(PDF_COLS);
  const QSignalBlocker block_rows(PDF_ROWS);
  const QSignalBlocker block_ca(CA_TEXT);
  const QSignalBlocker block_bca(BCA_TEXT);
  CBTyp->setCurrentIndex(c.TypBarCode());
  EANMEMO->setPlainText(Latin1(c.BarCode()));
  EANMEMO->setVisible(true);
  AddUp->setChecked(c.Ean13AddUp());
  // A colour outside the table loads as "User color" holding that colour, so that
  // "Apply" keeps it instead of writing whatever the user colour was.
  if (EditorColorIndex(c.LinesColor()) == kUserColor) SetEditorUserColor(ToQColor(c.LinesColor()));
  if (EditorColorIndex(c.BackgroundColor()) == kUserColor)
    SetEditorUserColor(ToQColor(c.BackgroundColor()));
  BGColor->setCurrentIndex(EditorColorIndex(c.BackgroundColor()));
  LinesColor->setCurrentIndex(EditorColorIndex(c.LinesColor()));
  Transparent->setChecked(c.Transparent());
  FontAutoSize->setChecked(c.FontAutoSize());
  EAN_Font->setFont(ToQFont(c.Font));
  StartStopLines->setChecked(c.StartStopLines());
  ShowLabels->setChecked(c.ShowLabels());
  SecurityZoom->setChecked(c.Security());
  // A stored -90 is the same turn as 270, which the box can hold.
  UD_Angle->setValue((c.Angle() + 360) % 360);
  // The bounds repeat the ranges given to the spin boxes in BuildPages; change them together.
  UD_Width->setValue(std::clamp(c.Width, 0, 30000));
  UD_Height->setValue(std::clamp(c.Height, 0, 10000));
  // Positions past the end of the mask count as kept, so a control with an empty mask loads with
  // all 30 boxes checked.
  for (int n = 1; n <= 30; ++n) mask_[static_cast<size_t>(n - 1)]->setChecked(c.LabelMaskKeeps(n));
  AddUp->setVisible(c.TypBarCode() == bcEan13);
  LoadCaption(c.Caption(), true);
  LoadCaption(c.CaptionBottom(), false);
  const TpsPDF417& pdf = c.PDF417();
  PDF_ErrorLevel->setCurrentIndex(pdf.SecurityLevel());
  PDF_MODE->setCurrentIndex(pdf.Mode());
  PDF_COLS->setText(QString::number(pdf.Cols()));
  PDF_ROWS->setText(QString::number(pdf.Rows()));
  PDF_TRUNCATED->setChecked(pdf.Truncated());
  ZNAKY->setText(Latin1(c.SetOfCharsDisplay()));
  // The preview shows the control as it is, its font and PDF417 options included, so
  // that "&Print" prints what the dialog shows.
  EAN->Assign(c);
  EAN->Font = c.Font;
  // No box shows this setting and Assign leaves it out, so this line alone brings it to the
  // preview. WriteSettingsTo does not touch it, so applying leaves the control's own value;
  // PaintIfSmall below is in the same position.
  EAN->SetAutoCheckDigit(c.AutoCheckDigit());
  TpsPDF417& preview = EAN->PDF417();
  preview.SetMode(pdf.Mode());
  preview.SetSecurityLevel(pdf.SecurityLevel());
  preview.SetCols(pdf.Cols());
  preview.SetRows(pdf.Rows());
  preview.SetTruncated(pdf.Truncated());
  preview.SetPaintIfSmall(pdf.PaintIfSmall());
  // A direct call, so the signal blockers do not stop it. It writes the loaded boxes to the
  // preview and then fits the preview's width.
  TransparentClick();
}

void TEANSetupFmt::ApplyCaption(TBarcodeCaption& c, bool upper) const {
  c.SetVisible((upper ? CA_Visible : BCA_Visible)->isChecked());
  c.SetAutoCaption((upper ? CA_AutoCaption : BCA_AutoCaption)->isChecked());
  c.SetAutoSize((upper ? CA_AutoSize : BCA_AutoSize)->isChecked());
  c.SetFont(FromQFont((upper ? CA_Font : BCA_FONT)->font()));
  c.SetText((upper ? CA_TEXT : BCA_TEXT)->text().toStdString());
  c.SetAlignment(
      static_cast<TBarcodeAlignment>((upper ? CA_Alignment : BCA_Alignment)->currentIndex()));
}

// Covers what preview and control have in common. Type, text, size and angle are left out because
// the preview takes type and text from their own handlers and has a width of its own. The PDF417
// options come last, so when one of them throws, the settings before it are already in place.
void TEANSetupFmt::WriteSettingsTo(TCustomEAN& c) const {
  const auto color = [](const QComboBox* list) {
    // A list without a selection reports -1, which would become a huge index after the cast; it
    // counts as entry 0 instead.
    return FromQColor(ColorTable()[static_cast<size_t>(std::max(0, list->currentIndex()))].Color);
  };
  c.SetEan13AddUp(AddUp->isChecked());
  c.SetBackgroundColor(color(BGColor));
  c.SetLinesColor(color(LinesColor));
  c.SetTransparent(Transparent->isChecked());
  const TBarcodeFont font = FromQFont(EAN_Font->font());
  // Font is a plain field without a setter, so the comparison and the repaint that a setter would
  // do are done here.
  if (!(c.Font == font)) {
    c.Font = font;
    c.Repaint();
  }
  c.SetFontAutoSize(FontAutoSize->isChecked());
  c.SetStartStopLines(StartStopLines->isChecked());
  c.SetShowLabels(ShowLabels->isChecked());
  c.SetSecurity(SecurityZoom->isChecked());
  // Positions past the 30 boxes always keep their digit.
  std::string mask;
  // An underscore keeps the digit and a blank does not: with only box 3 cleared the mask is two
  // underscores, a blank and 47 underscores. The test for 30 comes first so that mask_ is never
  // read past its last box.
  for (int n = 1; n <= kMaskLength; ++n)
    mask += n <= 30 && !mask_[static_cast<size_t>(n - 1)]->isChecked() ? ' ' : '_';
  c.SetLabelMask(mask);
  ApplyCaption(c.Caption(), true);
  ApplyCaption(c.CaptionBottom(), false);
  TpsPDF417& p = c.PDF417();
  p.SetSecurityLevel(static_cast<psPDF417ErrorCorrection>(PDF_ErrorLevel->currentIndex()));
  p.SetMode(static_cast<psPDF417Mode>(PDF_MODE->currentIndex()));
  // While a number is being typed the box may be empty or unreadable; it then counts as 5 columns,
  // and the rows below as 0.
  p.SetCols(IntOr(PDF_COLS->text(), 5));
  p.SetRows(IntOr(PDF_ROWS->text(), 0));
  p.SetTruncated(PDF_TRUNCATED->isChecked());
}

void TEANSetupFmt::ApplyToControl() {
  if (!edited_) return;
  TCustomEAN& c = *edited_;
  // The type has to come before the text, because a change of type replaces the text with that
  // type's example.
  c.SetTypBarCode(static_cast<TTypBarCode>(CBTyp->currentIndex()));
  c.SetBarCode(EANMEMO->toPlainText().toLatin1().toStdString());
  WriteSettingsTo(c);
  // Set after the type, whose change may already have widened the control: the values in the boxes
  // have the last word. SetAngle cuts the angle down to a quarter turn, so 135 becomes 90 and 360
  // becomes 0.
  c.Width = UD_Width->value();
  c.Height = UD_Height->value();
  c.SetAngle(UD_Angle->value());
  c.Repaint();  // a widget around the control follows the new size
}

void TEANSetupFmt::RefreshPreview() {
  try {
    WriteSettingsTo(*EAN);
    FitPreview();
  } catch (const std::exception&) {
    // A PDF417 option the text cannot meet: the preview shows the error itself.
  }
}

// Makes the preview as wide as its symbol needs but never under 377: a minimum of 190 gives 377,
// one of 500 gives 500. A refused text has a minimum of 0 and also gets 377.
void TEANSetupFmt::FitPreview() {
  try {
    EAN->Width = std::max(kPreviewWidth, EAN->MinWidth());
  } catch (const std::exception&) {
    // MinWidth can throw for PDF417 options the text cannot meet. The current width then stays,
    // raised to 377 if it was less.
    EAN->Width = std::max(EAN->Width, kPreviewWidth);
  }
  // Width is a plain field, so the widget follows the new size only through this call.
  EAN->Repaint();
}

// Sends the typed text to the preview only. The preview stores it normalised, but the box keeps
// what was typed.
void TEANSetupFmt::BarCodeChange() {
  EAN->SetBarCode(EANMEMO->toPlainText().toLatin1().toStdString());
  FitPreview();
}

void TEANSetupFmt::CBTypChange() {
  const auto type = static_cast<TTypBarCode>(CBTyp->currentIndex());
  try {
    EAN->SetTypBarCode(type);
  } catch (const std::exception&) {
    // The type is set; only widening to a PDF417 width the options refuse failed.
  }
  {
    // SetTypBarCode has put the new type's example into the preview, and the box must show it.
    // Unblocked, setPlainText would run BarCodeChange and send the same text back to the preview.
    const QSignalBlocker block(EANMEMO);
    EANMEMO->setPlainText(Latin1(EAN->BarCode()));
  }
  AddUp->setVisible(type == bcEan13);
  ZNAKY->setText(Latin1(EAN->SetOfCharsDisplay()));
  FitPreview();
}

// Serves most of the boxes: whichever one changed, all settings are written again, and setters
// that compare values ignore those that stayed the same.
void TEANSetupFmt::TransparentClick() { RefreshPreview(); }

// The colour dialog opens only for the "User color" entry, starting from the colour held there.
// Cancelling keeps that colour, and the preview is refreshed either way because the list entry
// itself may have changed.
void TEANSetupFmt::ChooseUserColor(QComboBox* list) {
  if (list->currentIndex() == kUserColor) {
    if (const auto c = ChooseColor(ColorTable()[kUserColor].Color)) SetEditorUserColor(*c);
  }
  RefreshPreview();
}

void TEANSetupFmt::BGColorChange() { ChooseUserColor(BGColor); }
void TEANSetupFmt::LinesColorChange() { ChooseUserColor(LinesColor); }

void TEANSetupFmt::BitBtn2Click() { FONT_UPClick(EAN_Font); }

// The sample label is where the chosen font is stored: WriteSettingsTo and ApplyCaption read it
// back from the label. Cancelling leaves label and preview as they were.
void TEANSetupFmt::FONT_UPClick(QLabel* sample) {
  if (const auto font = ChooseFont(sample->font())) {
    sample->setFont(*font);
    RefreshPreview();
  }
}

// One handler serves both visibility boxes, so it sets both groups. Hiding a group keeps its
// contents, and they are still written when settings are applied.
void TEANSetupFmt::CA_VisibleClick() {
  GR_Caption->setVisible(CA_Visible->isChecked());
  BGR_CAPTION->setVisible(BCA_Visible->isChecked());
  RefreshPreview();
}

void TEANSetupFmt::CA_AutoCaptionClick() {
  CA_TEXT->setEnabled(!CA_AutoCaption->isChecked());
  BCA_TEXT->setEnabled(!BCA_AutoCaption->isChecked());
  RefreshPreview();
}

void TEANSetupFmt::PDF_ErrorLevelChange() { RefreshPreview(); }
void TEANSetupFmt::PDF_MODEChange() { RefreshPreview(); }
void TEANSetupFmt::PDF_COLSChange() { RefreshPreview(); }
void TEANSetupFmt::PDF_ROWSChange() { RefreshPreview(); }
void TEANSetupFmt::PDF_TRUNCATEDClick() { RefreshPreview(); }
void TEANSetupFmt::E_WIDTHChange() { UpdatePrintLayout(); }

std::optional<TSeriesLayout> TEANSetupFmt::ReadLayout(QString* bad) const {
  TSeriesLayout l;
  const std::pair<QLineEdit*, double*> boxes[] = {
      {E_WIDTH, &l.Width}, {E_HEIGHT, &l.Height}, {E_LEFT, &l.Left},     {E_TOP, &l.Top},
      {E_RIGHT, &l.Right}, {E_BOTTOM, &l.Bottom}, {E_SPACEX, &l.SpaceX}, {E_SPACEY, &l.SpaceY}};
  for (const auto& [box, value] : boxes) {
    bool ok = false;
    *value = box->text().trimmed().toDouble(&ok);
    if (!ok) {
      if (bad) *bad = box->text();
      return std::nullopt;
    }
  }
  return l;
}

void TEANSetupFmt::UpdatePrintLayout() {
  const std::optional<TSeriesLayout> read = ReadLayout(nullptr);
  if (!read || page_mm_.isEmpty()) return;  // keep the last result
  const TSeriesLayout& l = *read;
  if (const QString error = SeriesLayoutError(l); !error.isEmpty()) {
    LBL_FORMAT->setText(error);
    return;
  }
  // Counting is bounded: a label a thousandth of the page wide is no layout either.
  constexpr int kMostPerLine = 10000;
  int cols = 0, rows = 0;
  // Counts labels until one would reach the far margin. On a 210 by 297 mm page with the initial
  // values, labels end at 50, 100 and 150; the next would end at exactly 200, which the strict
  // comparison leaves out. That gives 3 columns, 9 rows and a count of 27.
  for (double x = l.Left; page_mm_.width() - l.Right > x + l.Width && cols <= kMostPerLine;
       x += l.Width + l.SpaceX)
    ++cols;
  for (double y = l.Top; page_mm_.height() - l.Bottom > y + l.Height && rows <= kMostPerLine;
       y += l.Height + l.SpaceY)
    ++rows;
  if (cols > kMostPerLine || rows > kMostPerLine) {
    LBL_FORMAT->setText("Labels too small for a page.");
    return;
  }
  LBL_FORMAT->setText(QString::asprintf("Cols : %d,  Rows:%d", cols, rows));
  E_COUNT->setText(QString::number(cols * rows));
}

// The checks run from cheap to interactive: unreadable numbers, then an impossible layout, then
// the choice of printer, where cancelling ends quietly. An unreadable count prints one label.
void TEANSetupFmt::BitBtn1Click() {
  QString bad;
  const std::optional<TSeriesLayout> read = ReadLayout(&bad);
  if (!read) {
    Ui().Message(QString("'%1' is not a valid floating point value").arg(bad), MessageKind::Error);
    return;
  }
  const TSeriesLayout& layout = *read;
  const int count = IntOr(E_COUNT->text(), 1);
  if (!SeriesLayoutError(layout).isEmpty()) {
    Ui().Message(SeriesLayoutError(layout), MessageKind::Error);
    return;
  }
  if (!Ui().ChoosePrinter(Printer())) return;
  // Prints from the preview, so changes that have not been applied to the control are on the
  // labels too.
  if (!PrintSeries(*EAN, Printer(), E_NEXT->isChecked(), count, layout))
    Ui().Message("The labels could not be printed.", MessageKind::Error);
}

void TEANSetupFmt::BitBtn3Click() {
  // Both calls below need the same value, or the question about replacing files could cover other
  // names than the ones written.
  constexpr int kPictureFormat = 3;
  // The list writes some fifty pictures beside the page: one question covers the page and
  // every picture of a name there already, before any is written.
  const QString name =
      toolkit::forms::SaveFileNameAddingExtension({}, "HTML file (*.htm *.html)", "html");
  if (name.isEmpty()) return;
  if (!toolkit::forms::ConfirmReplacing(TypeListHtmlFiles(name, kPictureFormat))) return;
  // Uses the loaded control as it stands, without changes still waiting for Apply; the preview
  // stands in when no control is loaded.
  if (!SaveTypeListHtml(edited_ ? *edited_ : *EAN, name, kPictureFormat))
    Ui().Message("The list could not be written to " + name, MessageKind::Error);
}

// Stays open after success and failure alike. Steps done before an exception are not taken back.
void TEANSetupFmt::BtnApplyClick() {
  try {
    ApplyToControl();
  } catch (const std::exception& e) {
    Ui().Message(QString::fromStdString(e.what()), MessageKind::Error);
  }
}

void TEANSetupFmt::BtnOkClick() {
  try {
    ApplyToControl();
  } catch (const std::exception& e) {
    Ui().Message(QString::fromStdString(e.what()), MessageKind::Error);
    // Returning before accept keeps the dialog open, so the option that was refused can be
    // corrected.
    return;
  }
  accept();
}

// Only closes the dialog: settings already written by Apply stay in the control.
void TEANSetupFmt::BtnCancelClick() { reject(); }

// Blocks until the dialog is closed, so the control has to live at least that long. The page is
// matched by the tab's object name, such as "SH_PDF417", ignoring case; an empty or unknown name
// leaves the first page open.
void ShowBarcodeEditor(TCustomEAN& control, const std::string& page, QWidget* parent) {
  auto dialog = std::make_unique<TEANSetupFmt>(parent);
  if (!page.empty()) {
    // The lookup depends on the object name the constructor gives the tab widget; tabs is used
    // without a null test.
    auto* tabs = dialog->findChild<QTabWidget*>("ZAL");
    for (int i = 0; i < tabs->count(); ++i)
      if (tabs->widget(i)->objectName().compare(QString::fromStdString(page),
                                                Qt::CaseInsensitive) == 0) {
        tabs->setCurrentIndex(i);
        break;
      }
  }
  dialog->LoadFromControl(control);
  dialog->exec();
}

}  // namespace barcode
