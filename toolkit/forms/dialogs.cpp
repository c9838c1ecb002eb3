#include "toolkit/forms/dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <utility>

namespace toolkit::forms {
namespace {

QtUiServices& QtServices() {
  static QtUiServices services;
  return services;
}

UiServices* installed = nullptr;

QWidget* DialogParent() { return QApplication::activeWindow(); }

QString CaptionOr(const QString& caption) {
  return caption.isEmpty() ? QApplication::applicationName() : caption;
}

// Debian ships no Thai translation of Qt's own dialogs, so the program names their
// buttons itself.
void ThaiButtons(QInputDialog& dialog) {
  dialog.setOkButtonText(QString::fromUtf8("ตกลง"));
  dialog.setCancelButtonText(QString::fromUtf8("ยกเลิก"));
}

// An input box keeps the size of its layout, as a message box does. Qt lets the box grow
// wider, and a window manager draws a resize handle (a grey strip with grips, like a cut
// table header) under any box it may resize. Call after the box's texts are set.
void KeepToLayoutSize(QInputDialog& dialog) {
  (void)dialog.sizeHint();  // an input dialog makes its layout when first asked its size
  if (QLayout* layout = dialog.layout()) layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The file dialog's list headings (Qt's own are English where it has no Thai).
class ThaiFileHeadings : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    static const char* const kHeadings[] = {"ชื่อ", "ขนาด", "ชนิด", "วันที่แก้ไข"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
      return QString::fromUtf8(kHeadings[section]);
    return QIdentityProxyModel::headerData(section, orientation, role);
  }
};

// The tool buttons of Qt's file dialog, by their object names, and what they do in Thai.
void ThaiFileDialogButtons(QFileDialog& dialog) {
  const std::pair<const char*, const char*> tips[] = {{"backButton", "ย้อนกลับ"},
                                                      {"forwardButton", "ไปข้างหน้า"},
                                                      {"toParentButton", "ขึ้นไปหนึ่งระดับ"},
                                                      {"newFolderButton", "สร้างโฟลเดอร์ใหม่"},
                                                      {"listModeButton", "แสดงเป็นรายการ"},
                                                      {"detailModeButton", "แสดงรายละเอียด"}};
  for (const auto& [name, tip] : tips)
    if (auto* b = dialog.findChild<QToolButton*>(name)) b->setToolTip(QString::fromUtf8(tip));
}

QString RunFileDialog(const QString& caption, const QString& dir, const QString& filter,
                      QFileDialog::AcceptMode accept, QFileDialog::FileMode mode) {
  QFileDialog dialog(DialogParent(), caption, dir, filter);
  // Qt's own dialog, whose texts can be set, in place of the desktop's.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(accept);
  dialog.setFileMode(mode);
  // The dialog would ask about the name as typed, in Qt's words (English without Qt's Thai),
  // before any extension is added; SaveFileNameWithExtension asks about the name written.
  if (accept == QFileDialog::AcceptSave) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (mode == QFileDialog::Directory) dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setLabelText(QFileDialog::LookIn, QString::fromUtf8("ค้นหาใน:"));
  dialog.setLabelText(QFileDialog::FileName, QString::fromUtf8("ชื่อแฟ้ม:"));
  dialog.setLabelText(QFileDialog::FileType, QString::fromUtf8("ชนิดแฟ้ม:"));
  dialog.setLabelText(QFileDialog::Accept,
                      QString::fromUtf8(accept == QFileDialog::AcceptSave ? "บันทึก"
                                        : mode == QFileDialog::Directory  ? "เลือก"
                                                                          : "เปิด"));
  dialog.setLabelText(QFileDialog::Reject, QString::fromUtf8("ยกเลิก"));
  ThaiFileDialog(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

}  // namespace

void ThaiFileDialog(QFileDialog& dialog) {
  dialog.setProxyModel(new ThaiFileHeadings(&dialog));
  ThaiFileDialogButtons(dialog);
}

void WidenForTitle(QDialog& dialog) {
  // The title bar shows the title beside the window's icon and buttons; a box narrower
  // than that elides it ("Korva...a 2.0").
  const int width =
      QFontMetrics(QApplication::font()).horizontalAdvance(dialog.windowTitle()) + kTitleBarRoom;
  if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
    // A message box sets its own size from its layout; a spacer there widens it.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
      grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                    grid->rowCount(), 0, 1, grid->columnCount());
    return;
  }
  // An input dialog sets its minimum size from its layout when shown; its prompt's label,
  // made when the prompt is set, carries the width into that layout.
  const int margins = 2 * dialog.style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
  if (auto* label = dialog.findChild<QLabel*>())
    label->setMinimumWidth(std::max(label->minimumWidth(), width - margins));
  dialog.setMinimumWidth(std::max(dialog.minimumWidth(), width));
}

UiServices& Ui() { return installed ? *installed : QtServices(); }

UiServices* SetUi(UiServices* services) {
  UiServices* previous = installed ? installed : &QtServices();
  installed = services;
  return previous;
}

QString SaveFileNameAddingExtension(const QString& caption, const QString& filter,
                                    const QString& default_extension) {
  QString name = Ui().SaveFileName(caption, QString(), filter);
  if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty()) name += "." + default_extension;
  return name;
}

QString SaveFileNameWithExtension(const QString& caption, const QString& filter,
                                  const QString& default_extension) {
  const QString name = SaveFileNameAddingExtension(caption, filter, default_extension);
  // Asked after the extension is added: "stock" typed would replace stock.pdf.
  if (!name.isEmpty() && !ConfirmReplacing({name})) return {};
  return name;
}

bool ConfirmReplacing(const QStringList& files) {
  QStringList there;
  for (const QString& file : files)
    if (QFileInfo::exists(file)) there << file;
  if (there.isEmpty()) return true;
  const QString first = QFileInfo(there.front()).fileName();
  const QString text =
      there.size() == 1
          ? QString::fromUtf8("มีแฟ้ม %1 อยู่แล้ว\nต้องการบันทึกทับแฟ้มเดิมหรือไม่?").arg(first)
          : QString::fromUtf8("มีแฟ้มชื่อเดียวกันอยู่แล้ว %1 แฟ้ม แฟ้มแรกคือ %2\n"
                              "ต้องการบันทึกทับแฟ้มเดิมทั้ง %1 แฟ้มหรือไม่?")
                .arg(there.size())
                .arg(first);
  return Ui().Confirm(text, {}, DefaultAnswer::No);
}

void QtUiServices::Message(const QString& text, MessageKind kind, const QString& caption) {
  const QMessageBox::Icon icon = kind == MessageKind::Information ? QMessageBox::Information
                                 : kind == MessageKind::Warning   ? QMessageBox::Warning
                                                                  : QMessageBox::Critical;
  QMessageBox box(icon, CaptionOr(caption), text, QMessageBox::NoButton, DialogParent());
  box.addButton(QString::fromUtf8("ตกลง"), QMessageBox::AcceptRole);
  WidenForTitle(box);
  box.exec();
}

bool QtUiServices::Confirm(const QString& text, const QString& caption,
                           DefaultAnswer default_answer) {
  QMessageBox box(QMessageBox::Question, CaptionOr(caption), text, QMessageBox::NoButton,
                  DialogParent());
  QPushButton* yes = box.addButton(QString::fromUtf8("ใช่"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QString::fromUtf8("ไม่ใช่"), QMessageBox::NoRole);
  box.setDefaultButton(default_answer == DefaultAnswer::No ? no : yes);
  WidenForTitle(box);
  box.exec();
  return box.clickedButton() == yes;
}

std::optional<QString> QtUiServices::Input(const QString& caption, const QString& prompt,
                                           const QString& default_value) {
  QInputDialog dialog(DialogParent());
  ThaiButtons(dialog);
  dialog.setWindowTitle(CaptionOr(caption));
  dialog.setLabelText(prompt);
  dialog.setTextValue(default_value);
  WidenForTitle(dialog);
  KeepToLayoutSize(dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue();
}

std::optional<QString> QtUiServices::Password(const QString& caption, const QString& prompt) {
  QInputDialog dialog(DialogParent());
  ThaiButtons(dialog);
  dialog.setWindowTitle(CaptionOr(caption));
  dialog.setLabelText(prompt);
  dialog.setTextEchoMode(QLineEdit::Password);
  WidenForTitle(dialog);
  KeepToLayoutSize(dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue();
}

QString QtUiServices::OpenFileName(const QString& caption, const QString& dir,
                                   const QString& filter) {
  return RunFileDialog(caption, dir, filter, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
}

QString QtUiServices::SaveFileName(const QString& caption, const QString& dir,
                                   const QString& filter) {
  return RunFileDialog(caption, dir, filter, QFileDialog::AcceptSave, QFileDialog::AnyFile);
}

QString QtUiServices::FolderName(const QString& caption, const QString& dir) {
  return RunFileDialog(caption, dir, {}, QFileDialog::AcceptOpen, QFileDialog::Directory);
}

bool QtUiServices::ChoosePrinter(QPrinter& printer) {
  QPrintDialog dialog(&printer, DialogParent());
  return dialog.exec() == QDialog::Accepted;
}

bool QtUiServices::OpenPage(const QString& absolute_path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(absolute_path));
}

}  // namespace toolkit::forms
