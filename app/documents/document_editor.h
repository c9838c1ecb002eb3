#pragma once
// DocumentEditor: the one model of a document being shown or entered that both document
// windows (the sales screen Tsale_button and the general entry window Tmobile) sit on. It
// holds the window's own mode, the header and line states, the screen's entry
// (DocumentEntry), the current header, party and line values, the document list and the
// totals; its handlers carry the checks, the messages and the writes, through a
// DocumentWindowStore. It knows no widget: the windows copy field texts in before a handler
// and show Entry(), the states and the lists afterwards.
//
// Invariants: the header state is Normal whenever lines may be entered; a line is only
// written for a saved header and only with a found product (or, in the general window, a
// typed item); every write is whole or rolled back by the store, and after any failure the
// editor is in a state from which the user can go on (save and cancel stay reachable).
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/documents/document_model.h"
#include "app/documents/document_window_store.h"
#include "app/documents/stock_rules.h"
#include "platform/dataset/chosen_row.h"

namespace app::documents {

// The date and number helpers of the program's Thai text rules, installed once by the
// program (they live beside the shell's other text helpers).
struct DocumentCalendar {
  std::function<std::string()> today;     // dd/mm/yyyy, Buddhist era
  std::function<std::string()> now_time;  // hh:mm:ss
  std::function<bool(const std::string&)> is_valid_date;
  std::function<std::string(const std::string& date, const std::string& term)> due_date;
  std::function<std::string(const std::string& start, const std::string& term)> warranty_end;
  // Days since 30/12/1899 of a valid date text.
  std::function<double(const std::string&)> date_value;
  std::function<std::string(double)> date_text;
};
void SetDocumentCalendar(DocumentCalendar calendar);
const DocumentCalendar& Calendar();

// What a print button hands to the printed layouts: the document as a value.
struct DocumentPrintRequest {
  int mode = 0;          // the window's document mode, 1..8
  std::string inv_no;    // the shown document
  int sub_kind = 0;      // 0 document set, 1 delivery note / tax invoice, 2 receipt
  int button = 9;        // 9, 10 or 7: the toolbar button pressed
  bool general_window = false;
  std::string layout;    // LINE5 of the settings as the window read it
  std::string output;    // VIEW1: "0" preview, "1" print at once
  Values delivery;       // the delivery panel as shown, by its send-table columns
  std::string request;   // the document's special request (REQ)
};
using DocumentPrintHandler = std::function<void(const DocumentPrintRequest&)>;
void SetDocumentPrintHandler(DocumentPrintHandler handler);
const DocumentPrintHandler& DocumentPrinter();

// The person at the screen, as the window offers it.
struct DocumentUi {
  std::function<void(const std::string&)> message;
  std::function<bool(const std::string&)> confirm;
  std::function<std::optional<std::string>(const std::string& caption, const std::string& prompt,
                                           const std::string& default_value)>
      input;
  // A failure a handler meets and tells in its own message: written to the log first.
  std::function<void(const std::exception_ptr&)> log_error;
};

enum class WindowKind { SaleScreen, General };
// Where a handler leaves the focus: the controls of the document windows by what they hold.
enum class Focus {
  None, Number, DueDate, PartyCode, Salesperson, CreditTerm, FindText, UseFoundParty,
  SearchText, SearchList, SearchBack, ProductCode, ProductList, Serial, Quantity, UnitPrice,
  Unit, ProductName, Lines, Sender, DeliveryDate, SaveRequirements, RecordDelivery, Requirements,
};
enum class EntryState { Normal, Add, Edit };
// The item panel's lamps: the stock lamp (Shape4) beside its caption, the VAT lamp (Shape5)
// beside the product's rate.
enum class StockLamp { White, Red, Blue, Green };
enum class Page { Document, Search, FindParty, Requirements };

// The mode's tables and texts.
std::string HeaderTableOf(int mode);
std::string LineTableOf(int mode);
bool CustomersOf(int mode);  // parties are customers (else suppliers)
std::string ModeTitle(int mode);
double StockPostingOf(int mode);
const std::vector<std::string>& CreditTermList();
// The field of a header, line or delivery column as the mode's window labels it (with the
// group it stands in where two fields share a label); "" for a column no field shows.
std::string FieldLabel(int mode, const std::string& column);

// The document messages.
namespace msg {
inline constexpr const char* kLock =
    "ยังไม่สามารถบันทึกได้ตอนนี้ USER อื่น กำลัง  LOCK  ข้อมูลอยู่ รอสักครู่.  แล้วลองใหม่อีกครั้ง ... ";
// The delivery record's and the requirements' saves say it without the closing dots.
inline constexpr const char* kPanelLock =
    "ยังไม่สามารถบันทึกได้ตอนนี้ USER อื่น กำลัง  LOCK  ข้อมูลอยู่ รอสักครู่.  แล้วลองใหม่อีกครั้ง";
inline constexpr const char* kBadDate = "ข้อมูล วันที่ ไม่ถูกต้อง ...";
// The due date the credit term gives lies past the last day a date may have (31/12/2699).
std::string DueDateBeyond();
inline constexpr const char* kBadTerm = "ข้อมูล กำหนดชำระเงิน ไม่ถูกต้อง ...";
inline constexpr const char* kBadSalesperson = "ข้อมูล พนักงาน ไม่ถูกต้อง ...";
inline constexpr const char* kTermNotListed = "กำหนดชำระ ไม่ถูกต้อง ไม่สามารถบันทึกได้";
inline constexpr const char* kNoParty = "ขาดรายละเอียดลูกค้า ไม่สามรถบันทึกได้ ";
inline constexpr const char* kNoNumber = "ไม่สามารถบันทึกข้อมูลได้...";
inline constexpr const char* kNumberLater =
    " ยังไม่สามารถกำหนดเลขที่ใบสำคัญตอนนี้ได้ ... รอสักครู่ และดำเนินการใหม่อีกครั้ง";
inline constexpr const char* kNotDigits = "ต้องเป็นตัวเลข จำนวน 6 หลัก ยกเลิกแล้วเริ่มต้นใหม่ นะ.";
inline constexpr const char* kNotSix = "ไม่ครบ 6 หลัก ยกเลิกแล้วเริ่มต้นใหม่ นะ.";
inline constexpr const char* kNotFound = "ไม่พบข้อมูล";
inline constexpr const char* kDeleteAsk =
    "การลบ จะลบใบสำคัญออกจากระบบ อาจทำให้เลขใบสำคัญกระโดดไม่ต่อเนื่องได้... ยืนยันการลบหรือไม่ ? ";
inline constexpr const char* kHasLines = "มีข้อมูลรายละเอียดอยู่ ต้องลบข้อมูลออกก่อน...";
inline constexpr const char* kDeleteAgain = "ยืนยันการลบใบสำคัญ .. ";
inline constexpr const char* kDeleteFailed = "ไม่สามารถลบข้อมูลได้ตอนนี้...";
inline constexpr const char* kNoPartyCode = "ไม่พบ รหัสลูกค้านี้..";
inline constexpr const char* kNoItem = "ยังไม่ได้กำหนดรายการสินค้า...";
inline constexpr const char* kBadNumber = "ตัวเลข...ไม่ถูกต้อง ";
inline constexpr const char* kItemNotFound = " ไม่พบรายการนี้ ..";
inline constexpr const char* kLineDeleteAsk = "ต้องการลบข้อมูลนี้ ?";
inline constexpr const char* kNoCustomer = "ไม่มีรายการลูกค้า...";
inline constexpr const char* kQuickSaleMissing =
    "ไม่พบรหัสนี้ หรือรหัสนี้ยังไม่ได้ถูกกำหนด ให้ใช้งาน ... \r"
    "ต้องไปกำหนดที่ อ้างอิง / กำหนดปุ่มขายด่วน ก่อน จึงจะใช้งานได้";
inline constexpr const char* kMeanPriceFailed =
    "Process Update ล้มเหลว แก้ไขแล้วทำรายการนี้อีกครั้ง...";
}  // namespace msg

// What the screen's entry fields hold, as typed or as the editor filled them. Numbers stay
// the texts typed: one that is no number is said so where it is used. The windows bind each
// member to its control.
struct DocumentEntry {
  // The header.
  std::string number, date, due_date, reference, header_discount, credit_term, salesperson;
  // The entry of the salesperson list chosen, while the salesperson text is still its name
  // (-1: the text as typed). Two salespeople may share a name.
  int salesperson_row = -1;
  // The party; the general window shows the fax in party_mobile.
  std::string party_code, party_name, party_address1, party_address2, party_province,
      party_postcode, party_phone, party_mobile;
  std::string customer_invoices = "0";  // how many sales the party has
  std::string party_remark, requirements;
  // The delivery: where to, and the record of it.
  std::string receiver, send_address1, send_address2, send_province, send_postcode, send_phone,
      send_mobile, landmark;
  std::string sender, delivery_date, delivery_reference, recipient, delivery_remark;
  // The line being entered.
  std::string product_code, product_name, serial, detail, stock, warranty, quantity, unit,
      unit_price, line_discount;
  std::string tax_rate = "0 %";  // the product's rate as shown
  // The search page's and the party finder's texts.
  std::string search_text, find_text;
};

// The totals the screen shows: the stored header's after a load or a write.
struct ScreenTotals {
  double total = 0, shown_discount = 0, vat = 0, grand = 0;
  // A lump-sum document's discount typed before lines that bear it: stored with the header
  // and taken at the first line save whose total bears it; shown as waiting, never as 0.
  double pending_discount = 0;
};

class DocumentEditor {
 public:
  DocumentEditor(WindowKind kind, std::unique_ptr<DocumentWindowStore> store, DocumentUi ui);
  ~DocumentEditor();

  // First activation: the window's mode from the menu's mode and the VAT setting, the
  // settings, lists and the last document of the mode.
  void FirstActivation(int doc_mode, int user_level);

  WindowKind Kind() const { return kind_; }
  int Mode() const { return mode_; }
  EntryState HeaderState() const { return header_state_; }
  EntryState LineState() const { return line_state_; }
  int ScreenState() const { return screen_state_; }
  Page CurrentPage() const { return page_; }
  bool LinePanelOpen() const { return line_state_ != EntryState::Normal; }
  bool DeliveryPanelOpen() const { return delivery_editing_; }
  bool MayChange() const { return user_level_ <= 3; }  // edit and delete shown
  const Values& Settings() const { return settings_; }

  // The entry fields; the view writes what the user typed before a handler.
  DocumentEntry& Entry() { return entry_; }
  const DocumentEntry& Entry() const { return entry_; }
  // The control the last handler gave the focus to (None: none), once.
  Focus TakeFocus();

  // Header tool bar.
  void Add();
  void Edit();
  void Cancel();
  bool Save();
  void Delete();
  void DateExit();
  // What a print button hands to printing: the document shown, with its special request
  // and delivery place as stored (read now).
  DocumentPrintRequest PrintRequest(int button);

  // Party, credit term, salesperson.
  void PartyCodeEnter();
  void FindPartyEnter();       // Enter in the find text
  void FindPartyKey(int key);  // 0 code, 1 name
  void FindPartyRow(int row);
  // Enter in the party list: the row it stands on into the find text, as a click puts it,
  // and the focus to use-this, which takes the party of that text.
  void FindPartyListEnter(int row);
  bool UseFoundParty();
  void CancelFindParty();
  int FindPartyKeyIndex() const { return find_key_; }
  int FindPartyCurrent() const { return find_current_; }
  const std::vector<Values>& PartyList() const { return parties_; }
  // The register's pick hand-back: the chosen party row.
  void TakePickedParty(const Values& party);
  void CreditChosen();
  const std::vector<std::string>& SalespersonNames() const { return salesperson_names_; }
  // The number of a listed salesperson; nullopt for a name not in the list.
  std::optional<std::string> SalespersonNoByName(const std::string& name) const;
  // The number of the salesperson the header names: the list's entry chosen, by its number;
  // a name typed, the first of it (SalespersonNoByName).
  std::optional<std::string> ChosenSalespersonNo() const;
  int CountCustomerInvoices(const std::string& code);
  const Values& Party() const { return party_; }
  const Values& Header() const { return header_; }

  // Document list and search.
  int DocumentCount() const { return list_count_; }
  int DocumentIndex() const { return list_index_; }
  // The document at a position of the list as last counted: the navigator's moves.
  void GoToDocument(int index);
  void ReloadDocumentList();
  void OpenSearch();
  void SearchKey(int key);
  void SearchEnter();
  // A row of the search list chosen (clicked): its position and the row as the list shows
  // it, which back opens.
  void SearchRow(int row, const Values& shown);
  // The search list's current row moved (the arrow keys): back opens it; the search text
  // stays as typed.
  void SearchMovedTo(int row, const Values& shown);
  // Enter in the search list (sales screen): the row as a click chooses it, and the focus
  // to back. The general window's list takes no Enter.
  void SearchListEnter(int row, const Values& shown);
  // The document page, on the search list's chosen row found by its number.
  void SearchBack();
  int SearchKeyIndex() const { return search_key_; }
  int SearchCurrent() const { return search_current_; }
  // The number of the row chosen, as it was read: back opens it (empty: none).
  std::string SearchChosenNumber() const { return ValueOf(search_chosen_, "INV_NO"); }
  // The search list: in number order, narrowed by the text of the last Enter for the date,
  // name, telephone and status keys; read from the store a page at a time. SearchPage
  // answers the list's view and never throws (a page that cannot be read is empty).
  int SearchCount() const { return search_count_; }
  std::vector<Values> SearchPage(int first, int count);
  const std::string& SearchFilter() const { return search_text_; }
  const std::string& ShownNumber() const { return shown_no_; }

  // Lines.
  const std::vector<Values>& Lines() const { return lines_; }
  const ScreenTotals& Totals() const { return totals_; }
  void BeginLine();
  void EditLine(int row);
  void ProductSearchMode(int mode);  // 0 code, 1 name
  int ProductSearchModeIndex() const { return product_by_name_ ? 1 : 0; }
  void CodeEnter();
  // A pick in the product list: on the sales screen a click leaves the focus in the list,
  // Enter moves it on to the serial number.
  enum class ListPick { Enter, Click };
  void PickProduct(int row, ListPick by = ListPick::Enter);
  void QuantityEnter();
  // The quantity field as typed, before Enter: the price field follows the quantity's
  // price level at once, so the price shown when the line is confirmed is the one stored.
  // A text that is no number yet changes nothing and says nothing.
  void QuantityTyped();
  bool ConfirmLine();
  // Enter in a typed item's name (no product shown): no warranty, no stock, one at a price
  // of 1 to start from.
  void TypedItemNameEntered();
  // Focus entering a typed item's name (no product shown): the stock, warranty and price
  // are emptied, so a typed item is never stored at a price nobody typed.
  void ItemNameFocused();
  // Focus entering the code field: the stock and warranty fields are shown and the product
  // list takes picks; in modes 1 to 5 the panel is made ready for a lookup (quantity 1, the
  // stock flag, lamp and caption, the name of the product held); a typed item being
  // entered stays as it is, as this is where it is given its code.
  void CodeFieldEntered();
  void EndLine();
  bool DeleteLine(int row);
  // The key (AUTO) of the line the last line save wrote, once: the lines grid goes to it.
  std::string TakeSavedLine() { return std::exchange(saved_line_, std::string()); }
  const std::vector<Values>& ProductList() const { return products_; }
  int ProductCurrent() const { return product_current_; }
  // Count the reads of the product list, and its reads and locates on a product together:
  // a view shows the list again whenever either moved on, the list as it now stands and its
  // current row, and otherwise leaves it where the person left it. A list read again in
  // another order keeps its length, so its length tells nothing.
  unsigned ProductListReads() const { return product_list_reads_; }
  unsigned ProductListMoves() const { return product_list_moves_; }
  bool ProductFound() const { return !product_.empty(); }
  const std::string& StockFlag() const { return stock_flag_; }
  const std::string& StockText() const { return stock_text_; }
  StockLamp StockLampColor() const { return stock_lamp_; }
  // Red for a product taxed above 0 %, white otherwise; it tells the rate Label52 shows, so
  // a typed item leaves both as they were.
  StockLamp VatLampColor() const { return vat_lamp_; }
  // The general window greys the name field (silver) unless a typed item is named in it.
  bool ItemNameSilver() const { return kind_ == WindowKind::General && !typed_item_; }
  std::string PriceForQuantity(const std::string& quantity) const;

  // Quick-sale buttons (sales screen).
  void QuickSaleClick(int k);
  const std::vector<Values>& QuickSaleRows() const { return quick_sale_; }

  // Delivery (sales screen).
  void OpenDelivery();
  bool SaveDelivery();
  void CancelDelivery();
  void DeliveryToday();
  int DeliveryStatus() const { return delivery_status_; }
  void SetDeliveryStatus(int status) { delivery_status_ = status; }
  std::string ShownDeliveryStatus() const { return ValueOf(header_, "FG_SEND"); }

  // Earlier products and requirements (sales screen).
  bool OpenRequirements();
  void CopyRemark();
  void CancelRequirements();
  bool SaveRequirements();
  void BackFromRequirements();
  bool RequirementsWritable() const { return requirements_writable_; }
  const std::vector<std::string>& EarlierProducts() const { return earlier_; }

  // What the window shows in the editor's state and mode: which controls take input, which
  // are shown and how they are captioned (texts in UTF-8). The window applies these and
  // decides nothing of its own, so every rule is tested without a window.
  //
  // No header is being entered (screen state other than 1): the tool bar's add, close and
  // search act, and the documents can be stepped through.
  bool Browsing() const { return screen_state_ != 1; }
  bool HasDocument() const { return list_count_ > 0; }
  bool MayEditDocument() const { return Browsing() && HasDocument(); }  // edit, delete
  bool MaySaveOrCancel() const { return screen_state_ == 1; }            // also the party pick
  bool MayPrintDocument() const { return Browsing() && HasDocument(); }
  bool MayPrintReceipt() const { return MayPrintDocument() && IsSaleMode(mode_); }
  bool MayPrintDocumentSet() const {
    return MayPrintDocument() && IsSaleMode(mode_) && IsVatMode(mode_);
  }
  bool ShowsReceiptButtons() const { return IsSaleMode(mode_); }  // receipt and document set
  bool MayNavigate() const { return Browsing() && !LinePanelOpen(); }
  bool AtFirstDocument() const { return list_index_ <= 0; }
  bool AtLastDocument() const { return list_index_ >= list_count_ - 1; }
  // The tool bar waits while the item or delivery panel is open. It belongs to the document
  // page, hidden while the delivery panel is open, and to the requirements page once its
  // text is saved.
  bool ToolbarEnabled() const { return !LinePanelOpen() && !DeliveryPanelOpen(); }
  bool ToolbarShown() const {
    return (page_ == Page::Document && !DeliveryPanelOpen()) ||
           (page_ == Page::Requirements && !requirements_writable_);
  }
  // The header's typed fields (date, reference, discount, party code, credit term,
  // salesperson and the delivery details) take input only while a header is entered.
  bool HeaderWritable() const { return header_state_ != EntryState::Normal; }
  bool MayRecordDelivery() const {
    return !HeaderWritable() && HasDocument() && !DeliveryPanelOpen();
  }
  bool ShowsRequirementsButton() const { return !HeaderWritable(); }
  // Add, edit and delete a line: shown while no header is entered, on a document whose
  // lines this level may change (MayChangeLinesOf: counter staff only on the document they
  // started in this window).
  bool ShowsLineButtons() const { return !HeaderWritable() && MayChangeShownLines(); }
  bool MayChangeShownLines() const;
  bool MayChangeLine() const { return !lines_.empty(); }       // edit, delete a line
  // A found product brings its own name and unit; a typed item's are typed.
  bool ItemTextWritable() const { return !ProductFound(); }
  // The item panel's fields as the steps of opening it, showing a product and entering the
  // code field leave them: the serial and second-description fields (DBEdit17, DBEdit18),
  // the stock and warranty fields (Edit1, DBEdit19), each with its label, and whether the
  // product list (DBGrid3) takes picks.
  bool ShowsSerialFields() const { return serial_fields_shown_; }
  bool ShowsStockField() const { return stock_field_shown_; }
  bool ShowsWarrantyField() const { return warranty_field_shown_; }
  bool ProductListEnabled() const { return product_list_enabled_; }
  bool ShowsHeaderDiscount() const { return !IsVatMode(mode_); }
  bool ShowsDiscountTotal() const { return !IsVatMode(mode_) || !MovesStock(mode_); }
  bool ShowsVat() const { return IsVatMode(mode_); }
  std::string PartyCodeCaption() const;
  std::string PartyNameCaption() const;
  std::string ReferenceCaption() const;
  std::string SalespersonCaption() const;
  std::string QuantityCaption() const;
  std::string PriceCaption() const;
  std::string DocumentButtonCaption() const;  // the first print button
  std::string ReceiptButtonCaption() const;
  std::string DocumentSetButtonCaption() const;
  std::string SearchCaption() const;           // the search page's key
  std::string ProductSearchCaption() const;    // the item panel's code or name
  std::string SearchStatusText() const;        // the search page's status bar
  // The mode's title and the shop's name and address.
  std::string WindowTitle() const;

 private:
  // The stock rules' names for the window and the line being entered.
  DocumentWindow Window() const {
    return kind_ == WindowKind::General ? DocumentWindow::General : DocumentWindow::SalesScreen;
  }
  // An edit that puts another product (or a typed item) on the line is, for the stock, a
  // new line of that product plus the delete of the stored one.
  bool ProductChanged() const;
  app::documents::LineState LineStateOfEntry() const {
    return line_state_ == EntryState::Edit && !ProductChanged() ? app::documents::LineState::Edit
                                                                : app::documents::LineState::Add;
  }
  // The price of the level the quantity now in the quantity field reaches, when the price
  // field was last set for another level (sale modes, a product shown).
  bool ApplyPriceLevel();
  // The price level a quantity reaches: 0 to 4, or -1 below the first break.
  int LevelOf(double quantity) const;
  void Message(const std::string& text) const;
  // The exception being handled, to the log (before the handler's own message).
  void LogFailure() const;
  void SetScreenState(int state);
  // The list's current document into the screen. Another document than the one shown
  // (ShowsTheSameDocument) closes the requirements page and the delivery panel first.
  void LoadShown();
  // The same for a header as read (empty: none).
  void LoadDocument(const Values& row);
  bool ShowsTheSameDocument(const Values& row) const;
  void ClosePanels();
  // The requirements page is open, or text typed on it waits for its save.
  bool RequirementsOpen() const { return page_ == Page::Requirements || requirements_writable_; }
  void LoadDocumentLines();
  // The header's columns into the entry fields (the party's, the number, dates, reference,
  // term, salesperson, discount, delivery status, remark and requirements). Keep: the same
  // document shown again, and the fields of an open delivery panel or requirements page
  // stay as typed.
  enum class OpenPanels { Reset, Keep };
  void ShowHeaderFields(OpenPanels open_panels = OpenPanels::Reset);
  // The header's delivery status and remark into the delivery panel.
  void ShowDeliveryRecord(const Values& header);
  // The send row's sender, date, reference and recipient into the delivery panel.
  void ShowSendRow(const Values& send);
  // The party columns a document keeps in its header (name, card, birth, telephone) over
  // the register's row.
  void TakeHeaderParty(const Values& row);
  // After a line save or delete of the shown document (written or not): the header as
  // stored now on the screen and as what the next write compares with, and the lines.
  // False when the document is gone meanwhile (the window shows the list as it stands).
  bool ShowStoredHeader();
  void ShowPartyFields();
  // The delivery columns of a send row (or a party's register row) into the delivery fields.
  void ShowDelivery(const Values& row);
  void CopyParty(const Values& row, bool odd_discount);
  // The chosen party's credit term, discount and (on the sales screen) delivery details
  // into the header and its fields.
  void TakePartyTerms(const Values& row);
  void UpdateDueDate();
  // What the find text shows of a listed party under the key chosen: its code or its name.
  std::string FindTextOf(const Values& party) const;
  // The salesperson list's entry at row, while the salesperson text is still its name.
  std::optional<int> HeldSalesperson(int row) const;
  // The listed party the find text still names as it was chosen (a click, the arrows, Enter
  // in the find text), or null once the person typed over it.
  const Values* ChosenParty() const;
  void ClearHeaderFields();
  void ShowStoredTotals(const Values& header);
  bool Tell(const DocumentWindowStore::Written& w, const char* otherwise) const;
  std::string Head() const;
  // The listed document at a position, its page read from the store when not held.
  Values ListRow(int index);
  // The list again from the store (its count; pages are read as they are shown).
  void RecountDocumentList();
  // The search list of a key, its first row chosen (read before anything changes).
  void ReadSearchList(int key);
  // The row at a position of the search list of a key and filter text, read now.
  Values SearchRowNow(int key, const std::string& text, int index);
  // The position of the document numbered inv_no in the list as stored now (-1: none).
  int ListedAt(const std::string& inv_no);
  // The list read afresh (counted again, no page kept from before) and the document
  // numbered inv_no shown, found and read by its number, never by the position it had. Not
  // stored (or no number given), or read_as given and another document under the number
  // (WhatBecameOf: DocumentGone): the document at position otherwise of the list as it now
  // stands (kLastDocument: the list's last; kStayOnShown: the document shown stays). Whether
  // inv_no was shown; the caller says why not. Both are copies: callers pass shown_no_ and loaded_, which showing a document
  // changes.
  bool ShowDocumentNumbered(std::string inv_no, int otherwise, Values read_as = {});
  static constexpr int kLastDocument = std::numeric_limits<int>::max();
  static constexpr int kStayOnShown = -2;
  // The posted stock of a product about to be shown (none for no product), read before
  // anything of it is shown; a failed read drops the product shown before and goes on.
  StockBalance ReadPostedStock(const Values& product);
  // Why the stored line may not leave its product (deleted, or moved to another one): the
  // general window's stock-in guard on the stock on hand as read now; empty when it may.
  std::string StockInDeleteRefusalOf(const Values& line);
  void DropShownProduct();
  void SetStockIndicator(StockLamp lamp, std::string text);
  // Shows product_ for entry with its posted stock, or prepares a typed item.
  void ShowProductForEntry(const StockBalance& posted);
  // The panel made ready for a new line or a line opened, its fields shown by the mode.
  void OpenLinePanel();
  void ReloadLines();
  // The product list as read anew (in the order of the search mode): the row of the product
  // shown current when it is listed, none otherwise.
  void TakeProductList(std::vector<Values> products);
  // The list located on a row of it (the product found or picked).
  void LocateProduct(int row);
  // The row of the product list that shows the product coded pro_no: the row of exactly
  // that code (two codes may differ only in letter case), else the first whose code equals
  // it ignoring case; -1 when none does.
  int ListedProductAt(const std::string& pro_no) const;
  // The product list for entry, by code or name (the general window's own list).
  std::vector<Values> ReadProducts(bool by_name);
  double HeaderDiscountFromField(bool* ok) const;
  void CloseLinePanel();
  void LeaveDeletedDocument();
  // After a write refused because another till saved over what the screen read: the
  // window shows the document as stored (or the list, when it is gone).
  void ShowStoredAgain();
  // What a refusal for another till's change asks of the window: the document gone (the
  // list as it stands) or saved over elsewhere (the document as stored). False when it
  // asks nothing of the document (none, or a line's: the caller shows the lines again).
  bool AfterRefusedElsewhere(Elsewhere what);
  // Whether the document shown is no longer stored as the screen read it (stored: its
  // header now), as a delivery entry or the requirements page opens: said, and the window
  // shows what is stored.
  bool RefusedAtOpen(const Values& stored);

  WindowKind kind_;
  std::unique_ptr<DocumentWindowStore> store_;
  DocumentUi ui_;
  int mode_ = 1;
  int user_level_ = 5;
  EntryState header_state_ = EntryState::Normal;
  EntryState line_state_ = EntryState::Normal;
  int screen_state_ = 4;
  Page page_ = Page::Document;
  Values settings_;
  std::vector<double> breaks_;
  DocumentEntry entry_;
  Focus focus_ = Focus::None;

  Values header_;    // the current header's columns
  // The stored header last loaded: what every write of the shown document was read from
  // (its mark, and the header a header save may write over).
  Values loaded_;
  // The sale's send row read with it: the delivery place a header save may write over.
  Values loaded_send_;
  Values party_;     // the current party's register columns
  std::string shown_no_;
  // The mode's document list, read a page at a time: list_count_ documents, of which list_
  // holds the rows from position page_first_ on.
  int list_count_ = 0;
  int page_first_ = 0;
  std::vector<Values> list_;
  int list_index_ = -1;
  std::vector<Values> parties_;
  int find_key_ = 1, find_current_ = -1;
  // The party list's row whose code or name was put in the find text (not typed), by its
  // place in parties_.
  platform::dataset::ChosenRow<int> find_chosen_;
  std::vector<Values> salespeople_;
  std::vector<std::string> salesperson_names_;
  int search_key_ = 0, search_current_ = -1;
  bool search_key_changed_ = false;  // the key changed on the page since it opened
  std::string search_text_;  // the filter of keys 1-4 ("" the whole list)
  int search_count_ = 0;
  // The search list's row chosen (typed, clicked, or the first as the list opens) as it
  // was read: back opens the document of its number.
  Values search_chosen_;

  std::vector<Values> lines_;
  ScreenTotals totals_;
  Values line_;      // the current line record
  std::string saved_line_;  // the key of the line the last line save wrote, until taken
  Values product_;   // the product found for the line
  std::vector<Values> products_;
  int product_current_ = -1;
  unsigned product_list_reads_ = 0, product_list_moves_ = 0;
  // The item panel's fields shown and the product list enabled, as the panel's steps leave
  // them (all of them as the window opens).
  bool serial_fields_shown_ = true;
  bool stock_field_shown_ = true;
  bool warranty_field_shown_ = true;
  bool product_list_enabled_ = true;
  // The product list's row picked (a click, or Enter in the list), by its code, with the
  // text the pick left in the code field: Enter there takes that product while the field
  // still reads so, never the first product the text names (two products may share a name).
  platform::dataset::ChosenRow<std::string> product_chosen_;
  bool product_by_name_ = false;
  std::string stock_flag_ = "1";
  std::string stock_text_;
  StockLamp stock_lamp_ = StockLamp::White;
  StockLamp vat_lamp_ = StockLamp::White;
  // A typed item (no product of the register) is being entered: the general window's Enter
  // on an empty code, or a line of one opened. Only such a line is saved by its typed code.
  bool typed_item_ = false;
  double shown_stock_ = 0, old_quantity_ = 0;
  // The price level the price field was last set for (a product shown, a line opened,
  // Enter in the quantity). A price typed after it stands while the quantity stays in that
  // level; a quantity moved into another level is priced again, whatever confirms the line.
  std::optional<int> priced_level_;
  // Posted quantities of the product being entered.
  StockBalance balance_;

  std::vector<Values> quick_sale_;
  bool delivery_editing_ = false;
  Values delivery_opened_;  // the stored delivery record the entry opened on
  int delivery_status_ = 0;
  bool requirements_writable_ = false;
  std::vector<std::string> earlier_;
  Values remark_party_;  // the party row the window read last (its CUST_REM)
};

}  // namespace app::documents
