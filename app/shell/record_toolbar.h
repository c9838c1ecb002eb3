#pragma once
// The toolbar of the windows that edit the one settings row: edit, Refresh, cancel, save
// and close, with the button states of browsing and of editing.
#include <QString>
#include <QToolBar>

class QToolButton;

namespace app::shell {

class RecordToolbar : public QToolBar {
  Q_OBJECT

 public:
  // Captions of save and close differ between the windows.
  RecordToolbar(const QString& save_caption, const QString& close_caption,
                QWidget* parent = nullptr);

  QToolButton* edit() const { return edit_; }
  QToolButton* refresh() const { return refresh_; }
  QToolButton* cancel() const { return cancel_; }
  QToolButton* save() const { return save_; }
  QToolButton* close() const { return close_; }

  // Browsing: edit, Refresh and close; editing: Refresh, cancel and save.
  void SetEditing(bool editing);

 private:
  QToolButton* edit_;
  QToolButton* refresh_;
  QToolButton* cancel_;
  QToolButton* save_;
  QToolButton* close_;
};

}  // namespace app::shell
