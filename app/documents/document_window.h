#pragma once
// The document windows as views over one DocumentEditor: TDocumentWindow builds the
// controls under their component names, copies what the user typed into the editor before
// each handler, runs the handler inside the window's error boundary and shows the editor's
// fields, states and lists afterwards. What is enabled, shown and captioned is the editor's
// to say (its view predicates); the lists are views over DocumentRowsModel. Tsale_button (the sales screen, with delivery data,
// quick-sale buttons and the customer's earlier products) and Tmobile (the general entry
// window for purchases, purchase orders and quotations) differ only in what they show.
//
// Each window keeps its own mode, shown document, edit states and print values; two
// windows of one mode work side by side, each on a connection of its own.
#include <QList>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/document_editor.h"
#include "app/documents/document_rows_model.h"
#include "toolkit/forms/navigator.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QComboBox;
class QPushButton;
class QTableView;
class QGroupBox;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QFrame;

namespace toolkit::forms {
class RadioGroup;
class EnterFocusChain;
}  // namespace toolkit::forms

namespace app::documents {

// What the program hands a document window when it makes one.
struct DocumentWindowContext {
  std::string database_file;
  int max_connections = 0;
  int user_level = 5;
  // The session's account, which every write checks as stored (no account: none checked).
  DocumentSession session;
  std::string data_folder;  // ends with "/"
  // Opens the customer (true) or supplier register in pick mode for target; hand_back is
  // called with the chosen row only while target still exists.
  std::function<void(QWidget* target, bool customers, std::function<void(const Values&)> hand_back)>
      open_party_register;
};

class TDocumentWindow : public QWidget {
  Q_OBJECT

 public:
  // store: what the window reads and writes through; null opens the SQL store on
  // context.database_file.
  TDocumentWindow(WindowKind kind, int doc_mode, DocumentWindowContext context,
                  QWidget* parent = nullptr, std::unique_ptr<DocumentWindowStore> store = nullptr);
  ~TDocumentWindow() override;

  DocumentEditor& Editor() { return *editor_; }
  int Mode() const { return editor_->Mode(); }

  // The window's handlers, named after its controls and events; each runs inside the
  // window's error boundary.
  void FormActivate();
  void SpeedButton1Click();   // add
  void SpeedButton4Click();   // edit
  void SpeedButton3Click();   // delete
  void SpeedButton6Click();   // cancel
  void Button88Click();       // save
  void SpeedButton2Click();   // close
  void SpeedButton5Click();   // search
  void SpeedButton9Click();   // print: delivery note / purchase document
  void SpeedButton10Click();  // print: receipt
  void SpeedButton7Click();   // print: document set
  void DBEdit1Exit();
  void Edit2KeyPress();  // Enter in the party code
  void Button10Click();  // party register in pick mode / find page
  void ComboBox1Click();
  void Edit26KeyPress();
  void Button7Click();
  void Button3Click();
  void Edit15KeyPress();
  void Button6Click();
  void BitBtn1Click();  // add a line
  void BitBtn3Click();  // edit the current line
  void BitBtn2Click();  // delete the current line
  void MaskEdit1KeyPress();
  void DBGrid3KeyPress();
  void Edit5KeyPress();
  void Edit5Change();  // the quantity as typed: the price follows its level
  void Button2Click();   // confirm the line
  void Button1Click();   // end line entry
  void Button15Click();  // record delivery
  void Button8Click();
  void Button14Click();
  void Button13Click();
  void Button11Click();  // earlier products and requirements
  void Button16Click();
  void Button17Click();
  void Button18Click();
  void Button12Click();
  void ImageClick(int k);           // quick-sale button k (1..20)
  void Edit8KeyPress();             // Enter in a typed item's name
  void Edit8Enter();                // focus enters a typed item's name
  void MaskEdit1Enter();            // focus enters the product code
  void ComboBox3Click();            // salesperson chosen
  void DBGrid3CellClick(int row);   // pick in the product list
  void DBGrid4CellClick(int row);   // a row of the document search
  void DBGrid4KeyPress();           // Enter in the document search's list
  void DBGrid1CellClick(int row);   // a row of the party search
  void DBGrid1KeyPress();           // Enter in the party search's list
  void DBGrid2KeyPress();           // Enter in the lines: the next column
  void RadioGroup1Click(int mode);  // the item panel's search by code (0) or name (1)
  void RadioGroup2Click(int key);   // the party search's key
  void RadioGroup3Click(int key);   // the document search's key
  // Shows the document at a position of the mode's list.
  void Navigate(int index);
  // The navigator's first, prior, next and last.
  void StepThroughDocuments(toolkit::forms::Navigator::Button button);
  // Counts and reads the mode's documents again (another workstation may have saved).
  void ReloadDocuments();

  // The register's pick hand-back.
  void TakePickedParty(const Values& row);

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Build();
  QWidget* BuildDocumentPage();
  // Puts an item or delivery panel at its place on the page, moved up or left as far as
  // the page's size needs for all of it to show.
  static void PlacePanel(QWidget* panel, QPoint wanted);
  QWidget* BuildSearchPage();
  QWidget* BuildFindPage();
  QWidget* BuildRequirementsPage();
  QWidget* BuildLinePanel(QWidget* parent);
  QWidget* BuildDeliveryPanel(QWidget* parent);
  QWidget* BuildQuickSale();
  void SetUpEnterOrder();
  // Runs a handler: the typed texts into the editor, the handler inside the error
  // boundary, the editor's state back onto the screen.
  void Run(const std::function<void()>& handler);
  void Pull();
  void Refresh();
  void ApplyModeTexts();
  // Every entry field that feeds a column takes at most the column's width (the mode's
  // tables decide which columns).
  void ApplyFieldWidths();
  void Print(int button);
  int CurrentLine() const;

  WindowKind kind_;
  int requested_mode_;
  DocumentWindowContext context_;
  std::unique_ptr<DocumentEditor> editor_;
  bool first_activation_ = true;
  bool refreshing_ = false;

  // Entry fields, memos and labels the editor fills, each by the editor's field name, which
  // is also the control's object name (tests and screen renders find controls by it).
  struct BoundEdit {
    const char* name;
    QLineEdit* TDocumentWindow::*edit;
    std::string DocumentEntry::*entry;
  };
  struct BoundMemo {
    const char* name;
    QPlainTextEdit* TDocumentWindow::*memo;
    std::string DocumentEntry::*entry;
  };
  struct BoundLabel {
    const char* name;
    QLabel* TDocumentWindow::*label;
    std::string DocumentEntry::*entry;
  };
  static const std::vector<BoundEdit>& BoundEdits();
  static const std::vector<BoundMemo>& BoundMemos();
  static const std::vector<BoundLabel>& BoundLabels();
  // Creates an entry field (memo) into slot under its bound name.
  QLineEdit* AddEdit(QWidget* parent, QLineEdit*& slot);
  QPlainTextEdit* AddMemo(QWidget* parent, QPlainTextEdit*& slot);
  // The sales screen's delivery details (receiver, address, province, postcode, phones).
  QList<QLineEdit*> DeliveryEdits() const;

  // The header: number, date, due date, reference and discount; the party's code, name,
  // address and phones; the delivery details (sales screen only, else null).
  QLineEdit *number_edit_ = nullptr, *date_edit_ = nullptr, *due_date_edit_ = nullptr,
            *reference_edit_ = nullptr, *discount_edit_ = nullptr;
  QLineEdit *party_code_edit_ = nullptr, *party_name_edit_ = nullptr,
            *party_address1_edit_ = nullptr, *party_address2_edit_ = nullptr,
            *party_province_edit_ = nullptr, *party_postcode_edit_ = nullptr,
            *party_phone_edit_ = nullptr, *party_mobile_edit_ = nullptr;
  QLineEdit *receiver_edit_ = nullptr, *send_address1_edit_ = nullptr,
            *send_address2_edit_ = nullptr, *send_province_edit_ = nullptr,
            *send_postcode_edit_ = nullptr, *send_phone_edit_ = nullptr,
            *send_mobile_edit_ = nullptr;
  // The item panel.
  QLineEdit *product_code_edit_ = nullptr, *product_name_edit_ = nullptr, *serial_edit_ = nullptr,
            *detail_edit_ = nullptr, *stock_edit_ = nullptr, *warranty_edit_ = nullptr,
            *quantity_edit_ = nullptr, *unit_edit_ = nullptr, *price_edit_ = nullptr,
            *line_discount_edit_ = nullptr;
  // The delivery panel (sales screen), the search and find texts.
  QLineEdit *sender_edit_ = nullptr, *delivery_date_edit_ = nullptr,
            *delivery_reference_edit_ = nullptr, *recipient_edit_ = nullptr;
  QLineEdit *search_edit_ = nullptr, *find_edit_ = nullptr;
  QPlainTextEdit *landmark_memo_ = nullptr, *party_remark_memo_ = nullptr,
                 *delivery_remark_memo_ = nullptr, *requirements_memo_ = nullptr;
  QComboBox *credit_ = nullptr, *salesperson_ = nullptr;
  QWidget* toolbar_ = nullptr;
  QFrame* state_shape_ = nullptr;
  QFrame* line_shape_ = nullptr;
  QFrame *stock_lamp_ = nullptr, *vat_lamp_ = nullptr;
  QPushButton *add_button_ = nullptr, *edit_button_ = nullptr, *delete_button_ = nullptr,
              *cancel_button_ = nullptr, *save_button_ = nullptr, *search_button_ = nullptr,
              *print_document_button_ = nullptr, *print_receipt_button_ = nullptr,
              *print_set_button_ = nullptr, *close_button_ = nullptr;
  QPushButton *pick_party_button_ = nullptr, *requirements_button_ = nullptr,
              *record_delivery_button_ = nullptr;
  QPushButton *add_line_button_ = nullptr, *edit_line_button_ = nullptr,
              *delete_line_button_ = nullptr, *confirm_line_button_ = nullptr,
              *end_line_button_ = nullptr;
  QPushButton *save_delivery_button_ = nullptr, *use_found_party_button_ = nullptr,
              *search_back_button_ = nullptr, *copy_remark_button_ = nullptr,
              *cancel_requirements_button_ = nullptr, *save_requirements_button_ = nullptr,
              *requirements_back_button_ = nullptr;
  // Captions the mode or a choice sets, and the figures and counters shown.
  QLabel *party_code_label_ = nullptr, *party_name_label_ = nullptr, *reference_label_ = nullptr,
         *salesperson_label_ = nullptr, *discount_label_ = nullptr, *quantity_label_ = nullptr,
         *price_label_ = nullptr, *product_search_label_ = nullptr, *stock_label_ = nullptr,
         *tax_rate_label_ = nullptr, *counter_label_ = nullptr, *search_label_ = nullptr;
  // The item panel's field captions its steps show and hide with their fields.
  QLabel *serial_caption_ = nullptr, *detail_caption_ = nullptr, *stock_caption_ = nullptr,
         *warranty_caption_ = nullptr;
  QLabel *total_label_ = nullptr, *discount_total_label_ = nullptr,
         *discount_total_caption_ = nullptr, *vat_label_ = nullptr, *vat_caption_ = nullptr,
         *baht_label_ = nullptr, *net_label_ = nullptr;
  toolkit::forms::Navigator* navigator_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QWidget *document_page_ = nullptr, *search_page_ = nullptr, *find_page_ = nullptr,
          *requirements_page_ = nullptr;
  // The lists, each a view over its model; the lines and the earlier products are shown
  // from the window's own copies (the lines with their figures as the grid writes them).
  QTableView *lines_grid_ = nullptr, *products_grid_ = nullptr, *search_grid_ = nullptr,
             *parties_grid_ = nullptr, *earlier_grid_ = nullptr;
  DocumentRowsModel *lines_model_ = nullptr, *products_model_ = nullptr, *search_model_ = nullptr,
                    *parties_model_ = nullptr, *earlier_model_ = nullptr;
  // The editor's product list reads and moves the products grid last showed.
  unsigned product_list_reads_ = 0, product_list_moves_ = 0;
  std::vector<Values> shown_lines_;
  std::string lines_of_;  // the number of the document whose lines shown_lines_ holds
  std::vector<Values> earlier_rows_;
  QGroupBox *line_panel_ = nullptr, *delivery_panel_ = nullptr;
  toolkit::forms::RadioGroup *product_search_ = nullptr, *search_key_ = nullptr,
                              *find_key_ = nullptr, *delivery_status_ = nullptr;
  QLabel* status_bar_ = nullptr;
  QFrame* lamps_[4] = {};
  QTabWidget* quick_sale_ = nullptr;
  QToolButton* images_[20] = {};
  toolkit::forms::EnterFocusChain* enter_ = nullptr;
};

class Tsale_button : public TDocumentWindow {
  Q_OBJECT
 public:
  Tsale_button(int doc_mode, DocumentWindowContext context, QWidget* parent = nullptr,
               std::unique_ptr<DocumentWindowStore> store = nullptr)
      : TDocumentWindow(WindowKind::SaleScreen, doc_mode, std::move(context), parent,
                        std::move(store)) {}
};

class Tmobile : public TDocumentWindow {
  Q_OBJECT
 public:
  Tmobile(int doc_mode, DocumentWindowContext context, QWidget* parent = nullptr,
          std::unique_ptr<DocumentWindowStore> store = nullptr)
      : TDocumentWindow(WindowKind::General, doc_mode, std::move(context), parent,
                        std::move(store)) {}
};

}  // namespace app::documents
