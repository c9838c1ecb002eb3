/*
 * Shows the business columns of the settings row and writes them back after an edit. Data flows
 * from SettingsRow into row_, from there into the fields through DataSource4DataChange, and on
 * saving from the fields through a BusinessForm to SaveBusinessForm. row_ is also handed to the
 * save for comparison, so an edit begins by reading it again. state_ and SetEditing are changed
 * together, which keeps the buttons and the read-only fields in step with the state.
 */
#include "app/shell/ref_office_sql.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/schema/column_widths.h"
#include "app/shell/record_toolbar.h"
#include "app/shell/shared_state.h"
#include "app/shell/window_text.h"
#include "toolkit/forms/dialogs.h"
#include "toolkit/forms/enter_focus.h"
#include "toolkit/forms/error_boundary.h"

namespace app::shell {

using toolkit::forms::Guarded;
using toolkit::forms::MessageKind;
using toolkit::forms::Ui;

namespace {


// A field of the business record, as wide as its column of prismsys.
QLineEdit* Field(QWidget* parent, const char* name, const char* column) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  const int width = app::schema::ColumnWidth("prismsys", column);
  // A column without a positive width keeps Qt's default limit; a maximum length of 0 would let
  // nothing be typed.
  if (width > 0) e->setMaxLength(width);
  return e;
}

}  // namespace

TRef_Office_Sql::TRef_Office_Sql(QWidget* parent) : QWidget(parent) {
  setObjectName("Ref_Office_Sql");
  setWindowTitle(U(" ข้อมูลอ้างอิง สถานประกอบการ"));
  BuildUi();
  data_ = OpenShellData(Shared().gDatabaseFile);
  // Uses the path of the Refresh button, so the fields must already be built. It also reports a
  // database that did not open.
  SpeedButton11Click();
  SetEditing(false);
  LoadLogo();
}

TRef_Office_Sql::~TRef_Office_Sql() = default;

void TRef_Office_Sql::BuildUi() {
  auto* outer = new QVBoxLayout(this);
  toolbar_ = new RecordToolbar(U("&บันทึก"), U("เลิก"), this);
  outer->addWidget(toolbar_);
  auto* body = new QHBoxLayout;
  outer->addLayout(body);
  auto* form = new QFormLayout;
  body->addLayout(form, 1);
  logo_ = new QLabel(this);
  logo_->setObjectName("Image1");
  logo_->setFixedSize(160, 120);
  logo_->setFrameShape(QFrame::StyledPanel);
  logo_->setAlignment(Qt::AlignCenter);
  logo_->setScaledContents(false);
  body->addWidget(logo_, 0, Qt::AlignTop);

  name_ = Field(this, "DBEdit_Name", "OF_NAME");
  taxid_ = Field(this, "DBEdit_TaxId", "OF_TAXID");
  add1_ = Field(this, "DBEdit_Add1", "OF_ADD1");
  add2_ = Field(this, "DBEdit_Add2", "OF_ADD2");
  province_ = Field(this, "DBEdit_Province", "OF_ADD4");
  zip_ = Field(this, "DBEdit_Zip", "OF_ZIP");
  tel_ = Field(this, "DBEdit_Tel", "OF_TEL");
  fax_ = Field(this, "DBEdit_Fax", "OF_FAX");
  email_ = Field(this, "DBEdit_Email", "OF_EMAIL");
  of_no_ = Field(this, "DBEdit_OfNo", "OF_NO");
  // Wide enough for a whole address line.
  for (QLineEdit* e : {name_, add1_, add2_}) e->setMinimumWidth(420);
  for (QLineEdit* e : {province_, tel_, fax_, email_}) e->setMinimumWidth(240);
  taxid_->setMinimumWidth(160);
  // This field is never shown or typed in: it carries OF_NO from the loaded row back into the form
  // that is saved.
  of_no_->setEnabled(false);
  of_no_->hide();
  form->addRow(U("ชื่อสถานประกอบการ"), name_);
  form->addRow(U("เลขประจำตัวผู้เสียภาษี"), taxid_);
  form->addRow(U("ที่อยู่"), add1_);
  form->addRow(QString(), add2_);
  form->addRow(U("จังหวัด"), province_);
  form->addRow(U("รหัสไปรษณีย์"), zip_);
  form->addRow(U("โทร."), tel_);
  form->addRow(U("แฟกซ์"), fax_);
  form->addRow(U("E-Mail"), email_);

  new toolkit::forms::EnterFocusChain(
      this, {name_, taxid_, add1_, add2_, province_, zip_, tel_, fax_, email_});
  connect(toolbar_->edit(), &QToolButton::clicked, this, &TRef_Office_Sql::SpeedButton3Click);
  connect(toolbar_->refresh(), &QToolButton::clicked, this, &TRef_Office_Sql::SpeedButton11Click);
  connect(toolbar_->cancel(), &QToolButton::clicked, this, &TRef_Office_Sql::SpeedButton6Click);
  connect(toolbar_->save(), &QToolButton::clicked, this, &TRef_Office_Sql::SpeedButton8Click);
  connect(toolbar_->close(), &QToolButton::clicked, this, &QWidget::close);
}

void TRef_Office_Sql::LoadLogo() {
  QString file = QString::fromStdString(Shared().gDataFolder) + "logo.bmp";
  // No logo yet is the usual state of a new shop: the box stays empty.
  if (!QFileInfo::exists(file)) return;
  QImageReader reader(file);
  QImage image = reader.read();
  if (image.isNull()) {
    Ui().Message(U("เปิดแฟ้มโลโก้ไม่ได้: ") + file + " (" + reader.errorString() + ")",
                 MessageKind::Error);
    return;
  }
  // Scaled here because the label does not scale its contents. The ratio is kept: a 320 x 120
  // picture becomes 160 x 60 and sits centred in the 160 x 120 box. The label's size is fixed, so
  // it can be used before the window is laid out.
  logo_->setPixmap(QPixmap::fromImage(image).scaled(logo_->size(), Qt::KeepAspectRatio,
                                                    Qt::SmoothTransformation));
}

// Fills the fields from row_ alone, without going to the database, and replaces whatever was typed
// in them.
void TRef_Office_Sql::DataSource4DataChange() {
  BusinessForm f = LoadBusinessForm(row_);
  auto put = [](QLineEdit* e, const std::string& s) { e->setText(QString::fromStdString(s)); };
  put(name_, f.name);
  put(of_no_, f.of_no);
  put(taxid_, f.taxid);
  put(add1_, f.add1);
  put(add2_, f.add2);
  put(province_, f.province);
  put(zip_, f.zip);
  put(tel_, f.tel);
  put(fax_, f.fax);
  put(email_, f.email);
}

void TRef_Office_Sql::SetEditing(bool editing) {
  toolbar_->SetEditing(editing);
  // Read-only rather than disabled, so the texts can still be selected and copied while browsing.
  // of_no_ is not in the list because it stays disabled in both states.
  for (QLineEdit* e : {name_, taxid_, add1_, add2_, province_, zip_, tel_, fax_, email_})
    e->setReadOnly(!editing);
}

void TRef_Office_Sql::SpeedButton3Click() {
  // The row as it is stored now is what the save compares with.
  SpeedButton11Click();
  state_ = EditState::Editing;
  // The number the row had when the edit began; the save passes it on beside the new values.
  old_of_no_ = row_["OF_NO"];
  SetEditing(true);
}

void TRef_Office_Sql::SpeedButton11Click() {
  if (!data_) {
    Ui().Message(U("ยังเปิดฐานข้อมูลไม่ได้"), MessageKind::Error);
    return;
  }
  // When the read throws, Guarded returns false and the fields keep what they showed before.
  if (Guarded([this] { row_ = data_->SettingsRow(); })) DataSource4DataChange();
}

// Writes and reloads nothing, so the fields can differ from row_ until the row is read again.
void TRef_Office_Sql::SpeedButton6Click() {
  state_ = EditState::Browsing;
  SetEditing(false);
}

void TRef_Office_Sql::SpeedButton8Click() {
  if (!data_) return;
  // A name of blanks alone counts as empty. The trimming is only for this test: the form gets the
  // text as typed.
  if (name_->text().trimmed().isEmpty()) {
    Ui().Message(U(kNoBusinessNameMessage));
    taxid_->setFocus();
    return;
  }
  if (state_ == EditState::Editing) {
    // Mirrors DataSource4DataChange field by field; a column added to the form needs a line in
    // both.
    BusinessForm f;
    f.name = name_->text().toStdString();
    f.of_no = of_no_->text().toStdString();
    f.taxid = taxid_->text().toStdString();
    f.add1 = add1_->text().toStdString();
    f.add2 = add2_->text().toStdString();
    f.province = province_->text().toStdString();
    f.zip = zip_->text().toStdString();
    f.tel = tel_->text().toStdString();
    f.fax = fax_->text().toStdString();
    f.email = email_->text().toStdString();
    std::string message;
    bool saved = false;
    // A failed write keeps the window in editing with what was typed.
    if (!Guarded([&] { saved = SaveBusinessForm(*data_, old_of_no_, f, &message, row_); }))
      return;
    // A refused save returns false with a message, unlike a failed one, which throws and has
    // already left through Guarded.
    if (!saved) {
      Ui().Message(QString::fromStdString(message));
      // Other refusals keep the window in editing so the typed text can be corrected. Only the
      // changed-elsewhere case goes on, and the reload below then replaces the typed text.
      if (message != kChangedElsewhereMessage) return;
      // Another workstation saved the record meanwhile: its values are shown instead.
    }
    // Reached after a successful save as well, so the fields and row_ show what is now stored.
    SpeedButton11Click();
  }
  state_ = EditState::Browsing;
  SetEditing(false);
}

}  // namespace app::shell
