#include "app/documents/document_editor.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <utility>

#include "app/documents/document_columns.h"
#include "app/documents/document_model.h"
#include "app/documents/document_number.h"
#include "app/documents/document_service.h"
#include "app/documents/document_totals.h"
#include "app/documents/stock_rules.h"
#include "engine/components/engine_error.h"
#include "platform/text/thai_date.h"

namespace app::documents {

namespace {

DocumentCalendar& CalendarSlot() {
  static DocumentCalendar calendar;
  return calendar;
}

DocumentPrintHandler& PrinterSlot() {
  static DocumentPrintHandler handler;
  return handler;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A whole text as a number; nullopt for a blank text or one with anything after it.
std::optional<double> ParseNumber(const std::string& text) {
  std::string t = Trim(text);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string ShortestText(const std::string& text) {
  auto v = ParseNumber(text);
  return v ? FigureText(*v) : text;
}

std::string ConversionError(const std::string& text) {
  return "'" + text + "' is not a valid floating point value";
}

// A fresh line record: every column set (numbers to 0, texts and the key empty), so
// nothing of the previous line carries over.
Values FreshLine() {
  Values line;
  for (const DocumentColumn<DocumentLine>& c : LineColumnTable()) {
    std::string& value = line[c.name];
    if (c.IsNumber()) value = std::string(1, '0');
    else value.clear();
  }
  return line;
}

using EntryText = std::string DocumentEntry::*;

// The party's register columns as the party fields show them.
constexpr std::pair<EntryText, const char*> kPartyFields[] = {
    {&DocumentEntry::party_code, "CUST_NO"},          {&DocumentEntry::party_name, "CUST_NAME"},
    {&DocumentEntry::party_address1, "CUST_ADD1"},    {&DocumentEntry::party_address2, "CUST_ADD2"},
    {&DocumentEntry::party_province, "CUST_ADD4"},    {&DocumentEntry::party_postcode, "CUST_ZIP"},
    {&DocumentEntry::party_phone, "CUST_TEL"},        {&DocumentEntry::party_mobile, "CUST_MOBILE"}};
// Where a sale goes, by its send-table (and the party's register) columns.
constexpr std::pair<EntryText, const char*> kDeliveryFields[] = {
    {&DocumentEntry::receiver, "SEND_NAME"},        {&DocumentEntry::send_address1, "SEND_ADD1"},
    {&DocumentEntry::send_address2, "SEND_ADD2"},   {&DocumentEntry::send_province, "SEND_ADD4"},
    {&DocumentEntry::send_postcode, "SEND_ZIP"},    {&DocumentEntry::send_phone, "SEND_TEL"},
    {&DocumentEntry::send_mobile, "SEND_MOBILE"},   {&DocumentEntry::landmark, "SEND_MAP"}};

}  // namespace

std::string ValueOf(const Values& values, const std::string& column) {
  auto it = values.find(column);
  return it == values.end() ? std::string() : it->second;
}

double NumberOf(const Values& values, const std::string& column) {
  return ParseNumber(ValueOf(values, column)).value_or(0);
}

std::string msg::DueDateBeyond() {
  namespace txt = platform::text;
  return "ข้อมูล วันครบชำระ เลยวันที่ " + txt::ThaiDateText(txt::kLastThaiYear, 12, 31) +
         " ไม่สามารถบันทึกได้ ...";
}

void SetDocumentCalendar(DocumentCalendar calendar) { CalendarSlot() = std::move(calendar); }
const DocumentCalendar& Calendar() { return CalendarSlot(); }
void SetDocumentPrintHandler(DocumentPrintHandler handler) { PrinterSlot() = std::move(handler); }
const DocumentPrintHandler& DocumentPrinter() { return PrinterSlot(); }

std::string HeaderTableOf(int mode) { return ModeInfo(std::clamp(mode, 1, 8)).header_table; }
std::string LineTableOf(int mode) { return ModeInfo(std::clamp(mode, 1, 8)).line_table; }
bool CustomersOf(int mode) {
  return std::string(ModeInfo(std::clamp(mode, 1, 8)).party_table) == "customer";
}
double StockPostingOf(int mode) { return ModeInfo(std::clamp(mode, 1, 8)).stk_post; }
std::string ModeTitle(int mode) { return ModeInfo(std::clamp(mode, 1, 8)).title; }
const std::vector<std::string>& CreditTermList() {
  static const std::vector<std::string> terms(kCreditTerms.begin(), kCreditTerms.end());
  return terms;
}

DocumentEditor::DocumentEditor(WindowKind kind, std::unique_ptr<DocumentWindowStore> store,
                               DocumentUi ui)
    : kind_(kind), store_(std::move(store)), ui_(std::move(ui)) {
  line_ = FreshLine();
}

DocumentEditor::~DocumentEditor() = default;

void DocumentEditor::Message(const std::string& text) const {
  if (ui_.message) ui_.message(text);
}

void DocumentEditor::LogFailure() const {
  if (ui_.log_error) ui_.log_error(std::current_exception());
}

Focus DocumentEditor::TakeFocus() { return std::exchange(focus_, Focus::None); }

std::string DocumentEditor::Head() const {
  return SeriesHead(
      mode_, HasPrefixSetting(mode_) ? ValueOf(settings_, "PREFIX" + std::to_string(mode_)) : "");
}

void DocumentEditor::FirstActivation(int doc_mode, int user_level) {
  user_level_ = user_level;
  // The store checks every write for the same level (and the account as stored).
  DocumentSession session = store_->Session();
  session.level = user_level;
  store_->SetSession(std::move(session));
  settings_ = store_->Settings();
  mode_ = std::clamp(doc_mode, 1, 8);
  // The sales screen's purchase order stays a lump-sum document whatever the setting.
  if (!IsPurchaseOrderMode(mode_) || kind_ == WindowKind::General)
    mode_ = ModeForVatSetting(mode_, ValueOf(settings_, "HAVE_VAT"));
  breaks_ = store_->PriceBreaks();
  parties_ = store_->Parties(CustomersOf(mode_));
  salespeople_ = store_->Salespeople();
  salesperson_names_.clear();
  for (const Values& s : salespeople_) salesperson_names_.push_back(ValueOf(s, "SALE_NAME"));
  if (kind_ == WindowKind::SaleScreen) quick_sale_ = store_->QuickSaleRows();
  TakeProductList(store_->ProductList(false));
  header_state_ = EntryState::Normal;
  entry_.credit_term = "    ";
  if (!salesperson_names_.empty()) {
    entry_.salesperson = salesperson_names_.front();
    entry_.salesperson_row = 0;
  }
  SetScreenState(4);
  ReloadDocumentList();
  focus_ = Focus::Number;
}

void DocumentEditor::SetScreenState(int state) { screen_state_ = state; }

// ---- document list and loading ----

void DocumentEditor::RecountDocumentList() {
  list_count_ = store_->DocumentCount(mode_, Head());
  list_.clear();
  page_first_ = 0;
}

Values DocumentEditor::ListRow(int index) {
  // A page around the row, so stepping either way reads the store once a page.
  constexpr int kPage = 64;
  if (index < page_first_ || index >= page_first_ + static_cast<int>(list_.size())) {
    page_first_ = std::max(0, index - kPage / 2);
    list_ = store_->DocumentPage(mode_, Head(), page_first_, kPage);
  }
  int at = index - page_first_;
  return at >= 0 && at < static_cast<int>(list_.size()) ? list_[at] : Values();
}

int DocumentEditor::ListedAt(const std::string& inv_no) {
  return inv_no.empty() ? -1 : store_->DocumentPosition(mode_, Head(), inv_no);
}

bool DocumentEditor::ShowDocumentNumbered(std::string inv_no, int otherwise, Values read_as) {
  // Another till's insert or delete before the document moves it in the list: its old
  // position, or a page of the list read before, would show another document.
  RecountDocumentList();
  const int at = ListedAt(inv_no);
  // The document is read by the number found, not by reading the list at that position
  // again: a delete before it in between would put the next document there.
  const Values row = at >= 0 ? store_->Header(mode_, inv_no) : Values();
  if (row.empty() || (!read_as.empty() && WhatBecameOf(read_as, row) == Elsewhere::DocumentGone)) {
    if (otherwise == kStayOnShown) return false;
    // Counted again: a delete since the count would leave the position past the list's end.
    RecountDocumentList();
    GoToDocument(otherwise);
    return false;
  }
  list_index_ = at;
  if (header_state_ == EntryState::Normal) LoadDocument(row);
  return true;
}

void DocumentEditor::ReloadDocumentList() {
  RecountDocumentList();
  GoToDocument(list_count_ - 1);
}

void DocumentEditor::GoToDocument(int index) {
  if (list_count_ <= 0) {
    list_index_ = -1;
  } else {
    list_index_ = std::clamp(index, 0, list_count_ - 1);
  }
  if (header_state_ == EntryState::Normal) LoadShown();
}

void DocumentEditor::LoadShown() {
  const std::string inv_no = list_index_ >= 0 ? ValueOf(ListRow(list_index_), "INV_NO") : "";
  LoadDocument(inv_no.empty() ? Values() : store_->Header(mode_, inv_no));
}

void DocumentEditor::LoadDocument(const Values& row) {
  const std::string inv_no = ValueOf(row, "INV_NO");
  if (!ShowsTheSameDocument(row)) ClosePanels();
  header_ = row;
  loaded_ = row;
  // The document keeps the party as it was when written: its name, card, birth date and
  // telephone come from the header; only the addresses are the register's present ones.
  party_ = store_->PartyByCode(CustomersOf(mode_), ValueOf(row, "CUST_NO"));
  remark_party_ = party_;
  TakeHeaderParty(row);
  Values send = kind_ == WindowKind::SaleScreen && !inv_no.empty() ? store_->DeliveryRow(inv_no)
                                                                   : Values();
  loaded_send_ = send;
  ShowDelivery(send);
  ShowSendRow(send);
  // A delivery panel still open here (the same document, shown again after a refusal) now
  // shows the record as stored, which is what its next save compares with: the person can
  // save from what the screen shows, and a record another till saves after this read is
  // still refused.
  if (delivery_editing_) delivery_opened_ = DeliveryRecordOf(row, send);
  LoadDocumentLines();
  ShowStoredTotals(row);
  shown_no_ = inv_no;
  if (shown_no_ != store_->StartedDocument()) store_->LeaveStartedDocument();
}

bool DocumentEditor::ShowsTheSameDocument(const Values& row) const {
  // The number on the screen (a new document's placeholder while one is added) and the
  // mark of the document it was read as: another number, or another document under it
  // (deleted and given again, its date or party changed elsewhere) is another document.
  return !row.empty() && ValueOf(header_, "INV_NO") == ValueOf(row, "INV_NO") &&
         WhatBecameOf(loaded_, row) == Elsewhere::None;
}

void DocumentEditor::ClosePanels() {
  // A page or panel belongs to the document it was opened on: left open over another one,
  // its save would write there what was typed for the first (another customer's sale), and
  // the earlier products and the register remark it shows are the first one's customer's.
  // What was typed in them goes with them; the load shows the new document's own values.
  delivery_editing_ = false;
  requirements_writable_ = false;
  if (page_ == Page::Requirements) page_ = Page::Document;
  earlier_.clear();
  entry_.party_remark.clear();
}

void DocumentEditor::TakeHeaderParty(const Values& row) {
  party_["CUST_NO"] = ValueOf(row, "CUST_NO");
  party_["CUST_NAME"] = ValueOf(row, "CUST_NAME");
  party_["CUST_CARD"] = ValueOf(row, "CUST_CARD");
  party_["CUST_BIRTH"] = ValueOf(row, "CUST_BIRTH");
  if (HeaderTableOf(mode_) == "invoice") party_["CUST_TEL"] = ValueOf(row, "CUST_TEL");
}

bool DocumentEditor::ShowStoredHeader() {
  const Values stored = store_->Header(mode_, shown_no_);
  if (!loaded_.empty() && WhatBecameOf(loaded_, stored) == Elsewhere::DocumentGone) {
    LeaveDeletedDocument();
    return false;
  }
  // The whole header as stored, on the screen and as what the next write compares with:
  // a line save may have taken another till's discount, and what the screen shows is what
  // the person edits from. An open delivery panel or requirements page is left as the
  // person left it, and so is what its save compares with: the requirements the page opened
  // on (the delivery record keeps its own, delivery_opened_). Only text typed there is kept:
  // a page left as it opened (or cancelled, which puts its text back) holds nothing of its
  // own and shows the requirements as stored now.
  const std::string opened_req = ValueOf(loaded_, "REQ");
  const bool typed_req = requirements_writable_ && entry_.requirements != opened_req;
  header_ = loaded_ = stored;
  TakeHeaderParty(stored);
  ShowHeaderFields(OpenPanels::Keep);
  if (typed_req)
    header_["REQ"] = loaded_["REQ"] = opened_req;
  else
    entry_.requirements = ValueOf(stored, "REQ");
  ReloadLines();
  ShowStoredTotals(stored);
  return true;
}

void DocumentEditor::ShowSendRow(const Values& send) {
  entry_.sender = ValueOf(send, "SEND_PER_NO");
  const double send_date = NumberOf(send, "SEND_DATE");
  const DocumentCalendar& cal = Calendar();
  entry_.delivery_date =
      send_date != 0 && cal.date_text ? cal.date_text(send_date) : std::string("  /  /    ");
  entry_.delivery_reference = ValueOf(send, "SEND_REF");
  entry_.recipient = ValueOf(send, "RECV_NAME");
}

void DocumentEditor::ShowDelivery(const Values& row) {
  for (const auto& [field, column] : kDeliveryFields) entry_.*field = ValueOf(row, column);
}

void DocumentEditor::ShowPartyFields() {
  for (const auto& [field, column] : kPartyFields) entry_.*field = ValueOf(party_, column);
  // The general window shows the fax in the last party field.
  if (kind_ == WindowKind::General) entry_.party_mobile = ValueOf(party_, "CUST_FAX");
}

void DocumentEditor::LoadDocumentLines() {
  ShowHeaderFields();
  ReloadLines();
  if (kind_ == WindowKind::SaleScreen) CountCustomerInvoices(ValueOf(party_, "CUST_NO"));
}

void DocumentEditor::ShowHeaderFields(OpenPanels open_panels) {
  ShowPartyFields();
  entry_.number = ValueOf(header_, "INV_NO");
  entry_.date = ValueOf(header_, "INV_DATE");
  entry_.due_date = ValueOf(header_, "DUE_DATE");
  entry_.reference = ValueOf(header_, "REF_ORDER");
  entry_.credit_term = ValueOf(header_, "CUST_CRE");
  entry_.salesperson = ValueOf(header_, "SALE_NAME");
  // The stored number is the entry chosen, while the stored name is still that entry's.
  entry_.salesperson_row = -1;
  for (size_t i = 0; i < salespeople_.size(); ++i)
    if (ValueOf(salespeople_[i], "SALE_NO") == ValueOf(header_, "SALE_NO") &&
        HeldSalesperson(static_cast<int>(i)))
      entry_.salesperson_row = static_cast<int>(i);
  bool entering = header_state_ != EntryState::Normal;
  entry_.header_discount = ShortestText(ValueOf(header_, entering ? "CUST_DISC" : "DISCOUNT"));
  // What an open panel shows is the person's until that panel's own save or cancel: every
  // field of it, the delivery status as much as the remark.
  const bool keep = open_panels == OpenPanels::Keep;
  if (!(keep && delivery_editing_)) ShowDeliveryRecord(header_);
  if (!(keep && requirements_writable_)) entry_.requirements = ValueOf(header_, "REQ");
}

void DocumentEditor::ShowDeliveryRecord(const Values& header) {
  entry_.delivery_remark = ValueOf(header, "SEND");
  const std::string fg = ValueOf(header, "FG_SEND");
  if (fg.size() == 1 && fg[0] >= '0' && fg[0] <= '3') delivery_status_ = fg[0] - '0';
}

void DocumentEditor::ReloadLines() {
  std::string no = ValueOf(header_, "INV_NO");
  lines_ = no.empty() || header_state_ == EntryState::Add ? std::vector<Values>()
                                                          : store_->Lines(mode_, no);
}

int DocumentEditor::CountCustomerInvoices(const std::string& code) {
  int n = store_->CustomerInvoiceCount(code);
  entry_.customer_invoices = std::to_string(n);
  return n;
}

// ---- header tool bar ----

void DocumentEditor::ClearHeaderFields() {
  for (EntryText f : {&DocumentEntry::number, &DocumentEntry::date, &DocumentEntry::reference,
                      &DocumentEntry::due_date, &DocumentEntry::header_discount,
                      &DocumentEntry::credit_term})
    (entry_.*f).clear();
  for (const auto& [field, column] : kPartyFields) (entry_.*field).clear();
  entry_.customer_invoices = "";
  if (kind_ == WindowKind::SaleScreen) {
    ShowDelivery({});
    for (EntryText f : {&DocumentEntry::delivery_remark, &DocumentEntry::party_remark,
                        &DocumentEntry::requirements})
      (entry_.*f).clear();
  }
}

void DocumentEditor::Add() {
  store_->LeaveStartedDocument();
  header_state_ = EntryState::Add;
  entry_.salesperson = "";
  entry_.salesperson_row = -1;
  SetScreenState(1);
  ClearHeaderFields();
  // A new document names its own party: the one shown before must not slip into it.
  party_.clear();
  header_["CUST_NO"] = header_["CUST_NAME"] = header_["CUST_CARD"] = header_["CUST_BIRTH"] = "";
  header_["CUST_TEL"] = header_["CUST_CRE"] = header_["REF_ORDER"] = header_["SALE_NO"] = "";
  header_["SALE_NAME"] = header_["DUE_DATE"] = header_["SEND"] = "";
  header_["FG_SEND"] = "0";
  lines_.clear();
  static std::mt19937 random(static_cast<unsigned>(
      std::chrono::system_clock::now().time_since_epoch().count()));
  std::string placeholder =
      "TEMP" + std::to_string(std::uniform_int_distribution<int>(0, 999998)(random));
  const DocumentCalendar& cal = Calendar();
  header_["INV_DATE"] = cal.today ? cal.today() : "";
  header_["CUST_DISC"] = "0";
  header_["TAX_RATE"] = FigureText(NewDocumentTaxRate(mode_));
  header_["INV_NO"] = placeholder;
  header_["INV_TYPE"] = std::to_string(mode_);
  header_["FG_OK"] = "0";
  header_["REQ"] = "";
  entry_.number = placeholder;
  entry_.date = header_["INV_DATE"];
  totals_ = ScreenTotals();
  page_ = Page::Document;
  focus_ = Focus::PartyCode;
}

void DocumentEditor::Edit() {
  if (list_index_ < 0 || !MayChange()) return;
  SetScreenState(1);
  header_state_ = EntryState::Edit;
  // The header is edited where its fields are: the tool bar also shows over the
  // requirements page once its text is saved.
  page_ = Page::Document;
  entry_.header_discount = ShortestText(ValueOf(header_, "CUST_DISC"));
  focus_ = Focus::Salesperson;
}

void DocumentEditor::Cancel() {
  header_state_ = EntryState::Normal;
  page_ = Page::Document;
  SetScreenState(4);
  // The list's last, of the list as it stands now: another till may have added to it or
  // deleted from it since it was counted, and a stale count shows an empty document or
  // stands at a position the list no longer has.
  ReloadDocumentList();
  focus_ = Focus::PartyCode;
}

void DocumentEditor::DateExit() {
  if (header_state_ == EntryState::Normal) return;
  header_["INV_DATE"] = entry_.date;
  UpdateDueDate();
}

void DocumentEditor::UpdateDueDate() {
  const DocumentCalendar& cal = Calendar();
  std::string date = ValueOf(header_, "INV_DATE");
  std::string due = cal.due_date && cal.is_valid_date && cal.is_valid_date(date)
                        ? cal.due_date(date, Trim(entry_.credit_term))
                        : date;
  header_["DUE_DATE"] = due;
  entry_.due_date = due;
}

double DocumentEditor::HeaderDiscountFromField(bool* ok) const {
  std::string text = entry_.header_discount;
  auto v = ParseNumber(text);
  // The discount entry is hidden in VAT documents; an empty one there counts as none.
  if (!v && IsVatMode(mode_) && Trim(text).empty()) v = 0.0;
  if (!v) {
    Message(ConversionError(text));
    *ok = false;
    return 0;
  }
  *ok = true;
  return *v;
}

std::optional<std::string> DocumentEditor::SalespersonNoByName(const std::string& name) const {
  for (const Values& s : salespeople_)
    if (Lower(ValueOf(s, "SALE_NAME")) == Lower(name)) return ValueOf(s, "SALE_NO");
  return std::nullopt;
}

std::optional<int> DocumentEditor::HeldSalesperson(int row) const {
  if (row < 0 || row >= static_cast<int>(salesperson_names_.size())) return std::nullopt;
  return platform::dataset::HeldChoice<int>(row, salesperson_names_[row], entry_.salesperson);
}

std::optional<std::string> DocumentEditor::ChosenSalespersonNo() const {
  if (const std::optional<int> row = HeldSalesperson(entry_.salesperson_row))
    return ValueOf(salespeople_[*row], "SALE_NO");
  return SalespersonNoByName(entry_.salesperson);
}

void DocumentEditor::ShowStoredTotals(const Values& header) {
  // Browsing, the discount field shows the discount the header has taken: a line save
  // may just have taken a standing one.
  if (header_state_ == EntryState::Normal)
    entry_.header_discount = ShortestText(ValueOf(header, "DISCOUNT"));
  totals_.total = NumberOf(header, "TOTAL");
  totals_.shown_discount = NumberOf(header, "DISCOUNT");
  totals_.vat = NumberOf(header, "TAX");
  totals_.grand = NumberOf(header, "SUM_TOTAL");
  totals_.pending_discount = !IsVatMode(mode_) && NumberOf(header, "DISCOUNT") == 0
                                 ? std::max(0.0, NumberOf(header, "CUST_DISC"))
                                 : 0;
}

bool DocumentEditor::Tell(const DocumentWindowStore::Written& w, const char* otherwise) const {
  if (!w.ok && !w.told) Message(w.refusal.empty() ? std::string(otherwise) : w.refusal);
  return w.ok;
}

bool DocumentEditor::Save() {
  if (header_state_ == EntryState::Normal) return false;
  const DocumentCalendar& cal = Calendar();
  std::string date = Trim(entry_.date);
  if (!cal.is_valid_date || !cal.is_valid_date(date)) {
    Message(msg::kBadDate);
    return false;
  }
  std::string term = Trim(entry_.credit_term);
  if (term.empty()) {
    Message(msg::kBadTerm);
    return false;
  }
  std::string sale_name = entry_.salesperson;
  // Only a salesperson of the list may be named: any other text has no number.
  std::optional<std::string> sale_no = ChosenSalespersonNo();
  if (Trim(sale_name).empty() || !sale_no) {
    Message(msg::kBadSalesperson);
    return false;
  }
  page_ = Page::Document;
  bool term_ok = std::find(CreditTermList().begin(), CreditTermList().end(), term) !=
                 CreditTermList().end();
  if (!term_ok) {
    Message(msg::kTermNotListed);
    focus_ = Focus::CreditTerm;
  }
  bool party_ok = !Trim(ValueOf(party_, "CUST_NO")).empty();
  if (!party_ok) Message(msg::kNoParty);
  if (!term_ok || !party_ok) return false;
  bool ok = false;
  double discount = HeaderDiscountFromField(&ok);
  if (!ok) return false;
  // The due date is a day a date may be, or nothing is written: a term that carries it past
  // the last year is refused here, never cut to another day or to a longer text.
  const std::string due = cal.due_date ? cal.due_date(date, term) : date;
  if (!cal.is_valid_date(due)) {
    Message(msg::DueDateBeyond());
    focus_ = Focus::CreditTerm;
    return false;
  }

  bool is_new = header_state_ == EntryState::Add;
  Values h = header_;
  if (is_new) h["INV_TIME"] = cal.now_time ? cal.now_time() : "";
  h["CUST_NO"] = ValueOf(party_, "CUST_NO");
  h["CUST_NAME"] = ValueOf(party_, "CUST_NAME");
  h["CUST_CARD"] = ValueOf(party_, "CUST_CARD");
  h["CUST_BIRTH"] = ValueOf(party_, "CUST_BIRTH");
  h["CUST_TEL"] = ValueOf(party_, "CUST_TEL");
  h["SALE_NO"] = *sale_no;
  h["SALE_NAME"] = sale_name;
  h["REF_ORDER"] = entry_.reference;
  // A collected or billed document keeps its flags; only a change to or from cash, which
  // settles or unsettles the document itself, resets them.
  bool cash = term == "สด";
  bool was_cash = Trim(ValueOf(loaded_, "CUST_CRE")) == "สด";
  if (is_new || cash != was_cash) {
    h["FG_OK"] = cash ? "1" : "0";
    h["FG_BILL"] = "0";
  }
  h["CUST_DISC"] = FigureText(discount);
  h["CUST_CRE"] = term;
  h["INV_DATE"] = date;
  h["INV_TYPE"] = ValueOf(h, "INV_TYPE").empty() ? std::to_string(mode_) : h["INV_TYPE"];
  h["DUE_DATE"] = due;
  entry_.due_date = due;
  if (kind_ == WindowKind::SaleScreen) h["REQ"] = entry_.requirements;
  if (is_new) h["FG_SEND"] = "0";
  header_ = h;

  Values delivery;
  const Values* send = nullptr;
  if (kind_ == WindowKind::SaleScreen) {
    delivery["INV_NO"] = h["INV_NO"];
    for (const auto& [field, column] : kDeliveryFields) delivery[column] = entry_.*field;
    delivery["SEND_FAX"] = "";
    send = &delivery;
  }
  SetScreenState(5);
  DocumentWindowStore::Written w;
  try {
    w = store_->SaveHeader(mode_, h, send, is_new, loaded_, loaded_send_);
  } catch (const std::exception&) {
    LogFailure();
    w = {};
  }
  if (!Tell(w, msg::kLock)) {
    if (AfterRefusedElsewhere(w.elsewhere)) return false;
    // Nothing was written; the window goes back to entry so that the user can try again.
    SetScreenState(1);
    return false;
  }
  h["INV_NO"] = w.inv_no;
  // Saved: from here on a second press must not write the document again, whatever the
  // refresh below meets.
  header_state_ = EntryState::Normal;
  SetScreenState(4);
  focus_ = Focus::Number;
  try {
    // Only the saved document's row is read again (and the count), not the whole list.
    if (!ShowDocumentNumbered(h["INV_NO"], kLastDocument)) Message(msg::kNotFound);
  } catch (const std::exception& e) {
    // The saved document stays saved; what the refresh met is said as the program's one
    // boundary says it (damage as damage, never an engine sentence or a folder).
    Message(vel::ErrorMessageOf(e));
  }
  return true;
}

void DocumentEditor::Delete() {
  if (header_state_ != EntryState::Normal || list_index_ < 0 || !MayChange()) return;
  if (!ui_.confirm || !ui_.confirm(msg::kDeleteAsk)) return;
  if (!lines_.empty()) {
    Message(msg::kHasLines);
  } else if (ui_.confirm(msg::kDeleteAgain)) {
    DocumentWindowStore::Written w;
    try {
      w = store_->DeleteHeader(mode_, shown_no_, loaded_);
    } catch (const std::exception&) {
      LogFailure();
      w = {};
    }
    Tell(w, msg::kDeleteFailed);
    if (AfterRefusedElsewhere(w.elsewhere)) return;
    ReloadDocumentList();
  }
  SetScreenState(4);
}

DocumentPrintRequest DocumentEditor::PrintRequest(int button) {
  DocumentPrintRequest r;
  r.mode = mode_;
  r.inv_no = shown_no_;
  r.button = button;
  r.sub_kind = button == 9 ? 1 : button == 10 ? 2 : 0;
  r.general_window = kind_ == WindowKind::General;
  r.layout = ValueOf(settings_, "LINE5");
  r.output = ValueOf(settings_, "VIEW1");
  // The paper prints the special request and the delivery place stored for the document,
  // as the layouts read its header and lines: never a text a page or panel of this window
  // holds, nor a copy read before another till's save.
  if (!shown_no_.empty()) {
    r.request = ValueOf(store_->Header(mode_, shown_no_), "REQ");
    if (kind_ == WindowKind::SaleScreen) {
      const Values send = store_->DeliveryRow(shown_no_);
      for (const auto& [field, column] : kDeliveryFields)
        r.delivery[column] = ValueOf(send, column);
    }
  }
  return r;
}

// ---- party ----

void DocumentEditor::CopyParty(const Values& row, bool odd_discount) {
  party_ = row;
  remark_party_ = row;
  double disc = odd_discount ? NumberOf(row, "CUST_DISC") : 0;
  party_["PARTY_DISC"] = FigureText(disc);
}

void DocumentEditor::PartyCodeEnter() {
  if (header_state_ == EntryState::Normal) return;
  std::string code = entry_.party_code;
  if (Trim(code).empty()) {
    page_ = Page::FindParty;
    find_key_ = 1;
    entry_.find_text = "";
    find_chosen_.Forget();
    focus_ = Focus::FindText;
    return;
  }
  if (code == "+") return;
  Values row = store_->PartyByCode(CustomersOf(mode_), code);
  focus_ = Focus::Salesperson;
  if (row.empty()) {
    party_.clear();
    Message(msg::kNoPartyCode);
    entry_.party_code = "";
    focus_ = Focus::PartyCode;
    return;
  }
  CopyParty(row, !IsVatMode(mode_));
  TakePartyTerms(row);
}

void DocumentEditor::TakePartyTerms(const Values& row) {
  std::string term = ValueOf(row, "CUST_CRE");
  header_["CUST_CRE"] = term;
  header_["CUST_DISC"] = party_["PARTY_DISC"];
  entry_.credit_term = term;
  UpdateDueDate();
  // A new document takes no reference from the party; an edited one keeps the reference
  // it has.
  if (header_state_ == EntryState::Add) entry_.reference = "";
  ShowPartyFields();
  if (kind_ == WindowKind::SaleScreen) {
    ShowDelivery(row);
    CountCustomerInvoices(ValueOf(row, "CUST_NO"));
  }
  entry_.header_discount = party_["PARTY_DISC"];
}

void DocumentEditor::FindPartyKey(int key) {
  find_key_ = key == 0 ? 0 : 1;
  entry_.find_text = "";
  find_chosen_.Forget();
  focus_ = Focus::FindText;
}

std::string DocumentEditor::FindTextOf(const Values& party) const {
  return ValueOf(party, find_key_ == 0 ? "CUST_NO" : "CUST_NAME");
}

const Values* DocumentEditor::ChosenParty() const {
  const std::optional<int> row = find_chosen_.HeldBy(entry_.find_text);
  if (!row || *row < 0 || *row >= static_cast<int>(parties_.size())) return nullptr;
  return &parties_[*row];
}

void DocumentEditor::FindPartyEnter() {
  std::string text = entry_.find_text;
  for (size_t i = 0; i < parties_.size(); ++i) {
    bool hit = find_key_ == 0 ? Lower(ValueOf(parties_[i], "CUST_NO")) == Lower(text)
                              : ValueOf(parties_[i], "CUST_NAME").rfind(text, 0) == 0;
    if (hit) {
      find_current_ = static_cast<int>(i);
      break;
    }
  }
  FindPartyRow(find_current_);
  focus_ = Focus::UseFoundParty;
}

void DocumentEditor::FindPartyRow(int row) {
  if (row < 0 || row >= static_cast<int>(parties_.size())) return;
  find_current_ = row;
  entry_.find_text = FindTextOf(parties_[row]);
  find_chosen_.Choose(row, entry_.find_text);
}

bool DocumentEditor::UseFoundParty() {
  std::string text = entry_.find_text;
  const bool customers = CustomersOf(mode_);
  // The row chosen in the list is taken by its code: two parties may share a name, and the
  // one highlighted is the one meant. Text typed over the choice is looked up as typed (a
  // name: the first party of it). Read before the page changes: a failed read leaves the
  // find page as it was.
  const Values* chosen = ChosenParty();
  Values row = chosen           ? store_->PartyByCode(customers, ValueOf(*chosen, "CUST_NO"))
               : find_key_ == 0 ? store_->PartyByCode(customers, text)
                                : store_->PartyByName(customers, text);
  page_ = Page::Document;
  if (row.empty()) {
    Message(msg::kNoPartyCode);
    if (kind_ == WindowKind::SaleScreen) entry_.party_code = "";
    focus_ = Focus::PartyCode;
    return false;
  }
  // The register discount in every mode but the VAT sale and the VAT purchase, by code as
  // by name: the key the party was found by never changes what the document gets.
  CopyParty(row, !(IsVatMode(mode_) && MovesStock(mode_)));
  entry_.party_code = ValueOf(row, "CUST_NO");
  TakePartyTerms(row);
  focus_ = Focus::Salesperson;
  return true;
}

void DocumentEditor::FindPartyListEnter(int row) {
  FindPartyRow(row);
  focus_ = Focus::UseFoundParty;
}

void DocumentEditor::CancelFindParty() {
  page_ = Page::Document;
  focus_ = Focus::PartyCode;
}

void DocumentEditor::TakePickedParty(const Values& row) {
  // The register lives on its own and hands its choice back whenever the person leaves it:
  // only a header being added or edited takes a party, never the document shown.
  if (header_state_ == EntryState::Normal) return;
  CopyParty(row, false);
  ShowPartyFields();
  if (kind_ == WindowKind::SaleScreen)
    ShowDelivery(row);
  entry_.credit_term = ValueOf(row, "CUST_CRE");
  header_["CUST_CRE"] = ValueOf(row, "CUST_CRE");
  entry_.header_discount = "0";
  UpdateDueDate();
  if (kind_ == WindowKind::SaleScreen) CountCustomerInvoices(ValueOf(row, "CUST_NO"));
  focus_ = Focus::Salesperson;
}

void DocumentEditor::CreditChosen() {
  if (header_state_ != EntryState::Normal) {
    std::string name = entry_.salesperson;
    header_["SALE_NAME"] = name;
    header_["SALE_NO"] = ChosenSalespersonNo().value_or("");
    UpdateDueDate();
  }
  focus_ = Focus::DueDate;
}

// ---- search page ----

void DocumentEditor::OpenSearch() {
  // The list is read before the page changes: a failed read leaves the window on its page.
  // The key chosen when the page was last open builds it again.
  ReadSearchList(search_key_);
  search_key_changed_ = false;
  page_ = Page::Search;
}

void DocumentEditor::SearchKey(int key) {
  ReadSearchList(key);
  search_key_changed_ = true;
}

void DocumentEditor::ReadSearchList(int key) {
  const int keys = kind_ == WindowKind::SaleScreen && IsSaleMode(mode_) ? 5 : 3;
  const int k = std::clamp(key, 0, keys - 1);
  // Only the count and the first row are read here (before anything changes): the rows
  // come a page at a time as the list shows them, in the series' own order.
  const int count = store_->SearchCount(mode_, Head(), k, "");
  Values first = count > 0 ? SearchRowNow(k, "", 0) : Values();
  search_key_ = k;
  search_text_.clear();
  search_count_ = count;
  search_current_ = first.empty() ? -1 : 0;
  search_chosen_ = std::move(first);
  entry_.search_text = "";
  focus_ = Focus::SearchText;
}

Values DocumentEditor::SearchRowNow(int key, const std::string& text, int index) {
  std::vector<Values> rows = store_->SearchPage(mode_, Head(), key, text, index, 1);
  return rows.empty() ? Values() : std::move(rows.front());
}

std::vector<Values> DocumentEditor::SearchPage(int first, int count) {
  try {
    return store_->SearchPage(mode_, Head(), search_key_, search_text_, first, count);
  } catch (const std::exception&) {
    // The list's view reads outside any handler: a page that cannot be read now is shown
    // empty, and the next handler that reads says why.
    return {};
  }
}

void DocumentEditor::SearchEnter() {
  const std::string text = entry_.search_text;
  const std::string column = SearchColumn(search_key_);
  // The row found is read at once, at the position the store gave with it: a page read
  // before another till's insert or delete would hold another document there.
  if (search_key_ == 0) {
    // The first number that begins with the text; none leaves the list where it was.
    const int at = store_->SearchNumber(mode_, Head(), text);
    Values found = at >= 0 ? SearchRowNow(search_key_, search_text_, at) : Values();
    if (!found.empty()) {
      search_current_ = at;
      search_chosen_ = std::move(found);
    }
  } else {
    // The date, name, telephone or status narrows the list to the documents it matches;
    // a text that matches none leaves the list as it was.
    const int count = store_->SearchCount(mode_, Head(), search_key_, text);
    if (count > 0 || text.empty()) {
      Values first = count > 0 ? SearchRowNow(search_key_, text, 0) : Values();
      search_text_ = text;
      search_count_ = count;
      search_current_ = first.empty() ? -1 : 0;
      search_chosen_ = std::move(first);
    }
  }
  if (!search_chosen_.empty()) entry_.search_text = ValueOf(search_chosen_, column);
  focus_ = kind_ == WindowKind::SaleScreen ? Focus::SearchList : Focus::SearchBack;
}

void DocumentEditor::SearchMovedTo(int row, const Values& shown) {
  if (row < 0 || row >= search_count_ || shown.empty()) return;
  search_current_ = row;
  search_chosen_ = shown;
}

void DocumentEditor::SearchRow(int row, const Values& shown) {
  if (row < 0 || row >= search_count_ || shown.empty()) return;
  SearchMovedTo(row, shown);
  entry_.search_text = ValueOf(shown, SearchColumn(search_key_));
}

void DocumentEditor::SearchListEnter(int row, const Values& shown) {
  if (kind_ != WindowKind::SaleScreen) return;
  SearchRow(row, shown);
  focus_ = Focus::SearchBack;
}

void DocumentEditor::SearchBack() {
  const std::string inv_no = SearchChosenNumber();
  page_ = Page::Document;
  // The page going held the focus: it goes to the document's lines (the sales screen's to
  // its party code, below), not on to whatever follows in the window, which may be a button
  // the next Enter would press.
  focus_ = Focus::Lines;
  if (inv_no.empty()) {
    if (kind_ == WindowKind::SaleScreen) focus_ = Focus::PartyCode;
    return;
  }
  // The document chosen, found and read by its number; deleted at another till since it was
  // listed (or between finding and reading it), it is said so and the window stays on the
  // document it showed, found again by its number.
  if (!ShowDocumentNumbered(inv_no, kStayOnShown)) {
    Message(msg::kNotFound);
    ShowDocumentNumbered(shown_no_, kLastDocument);
  }
  if (kind_ == WindowKind::SaleScreen) focus_ = Focus::PartyCode;
}

// ---- lines ----

void DocumentEditor::TakeProductList(std::vector<Values> products) {
  products_ = std::move(products);
  product_current_ = ProductFound() ? ListedProductAt(ValueOf(product_, "PRO_NO")) : -1;
  ++product_list_reads_;
  ++product_list_moves_;
}

void DocumentEditor::LocateProduct(int row) {
  product_current_ = row;
  ++product_list_moves_;
}

std::vector<Values> DocumentEditor::ReadProducts(bool by_name) {
  // The general window keeps the list it opened at its first activation.
  return kind_ == WindowKind::SaleScreen ? store_->ProductList(by_name) : products_;
}

int DocumentEditor::ListedProductAt(const std::string& pro_no) const {
  int folded = -1;
  for (size_t i = 0; i < products_.size(); ++i) {
    const std::string& listed = ValueOf(products_[i], "PRO_NO");
    if (listed == pro_no) return static_cast<int>(i);
    if (folded < 0 && Lower(listed) == Lower(pro_no)) folded = static_cast<int>(i);
  }
  return folded;
}

void DocumentEditor::OpenLinePanel() {
  entry_.unit_price = "0";
  entry_.stock = "";  // no stock to show before a product is chosen
  entry_.line_discount = "0";
  product_by_name_ = false;
  stock_flag_ = "1";
  SetStockIndicator(StockLamp::White, "");
  typed_item_ = false;
  product_.clear();
  shown_stock_ = 0;
  old_quantity_ = 0;
  priced_level_.reset();
  // Sales and quotations carry a serial number and a second description; a purchase into
  // stock shows them only once a product is shown; a purchase order leaves them as the
  // line before left them.
  if (mode_ == 3 || mode_ == 4)
    serial_fields_shown_ = false;
  else if (mode_ != 5 && mode_ != 6)
    serial_fields_shown_ = true;
}

bool DocumentEditor::MayChangeShownLines() const {
  return MayChangeLinesOf(user_level_, shown_no_, store_->StartedDocument());
}

void DocumentEditor::BeginLine() {
  if (header_state_ != EntryState::Normal || shown_no_.empty() || !MayChangeShownLines()) return;
  // The product list is read before the panel opens: a failed read leaves the line panel
  // closed rather than open over the old list.
  std::vector<Values> products = ReadProducts(false);
  line_state_ = EntryState::Add;
  line_ = FreshLine();
  line_["INV_NO"] = shown_no_;
  line_["PRO_QTY"] = "1";
  line_["EARN"] = "1";
  OpenLinePanel();
  for (EntryText f : {&DocumentEntry::quantity, &DocumentEntry::product_code,
                      &DocumentEntry::serial, &DocumentEntry::detail, &DocumentEntry::product_name,
                      &DocumentEntry::unit, &DocumentEntry::warranty})
    (entry_.*f).clear();
  TakeProductList(std::move(products));
  product_chosen_.Forget();
  focus_ = Focus::ProductCode;
}

void DocumentEditor::EditLine(int row) {
  if (header_state_ != EntryState::Normal || row < 0 || row >= static_cast<int>(lines_.size()) ||
      !MayChangeShownLines())
    return;
  // The reads come before the panel opens: a failed one leaves the lines as they were. The
  // line opens with the search by code, and so the list in code order.
  std::vector<Values> products = ReadProducts(false);
  // A typed item (STK_POST 0) stays one when it is edited, even when its code is also a
  // product's: it never moved stock and must not start to.
  const bool typed_item =
      kind_ == WindowKind::General && Trim(ValueOf(lines_[row], "STK_POST")) != "" &&
      NumberOf(lines_[row], "STK_POST") == 0;
  Values product =
      typed_item ? Values() : store_->ProductByCode(ValueOf(lines_[row], "PRO_NO"));
  const StockBalance posted = ReadPostedStock(product);
  line_state_ = EntryState::Edit;
  product_chosen_.Forget();
  line_ = FreshLine();
  for (const auto& [column, value] : lines_[row]) line_[column] = value;
  OpenLinePanel();
  TakeProductList(std::move(products));
  entry_.product_name = ValueOf(line_, "PRO_NAME");
  entry_.quantity = ShortestText(ValueOf(line_, "PRO_QTY"));
  entry_.line_discount = ShortestText(ValueOf(line_, "DISCOUNT"));
  entry_.product_code = ValueOf(line_, "PRO_NO");
  entry_.serial = ValueOf(line_, "ATTRIB");
  entry_.detail = ValueOf(line_, "ATTRIB2");
  entry_.warranty = ValueOf(line_, "WARN_DATE");
  entry_.unit = ValueOf(line_, "PRO_UNIT");
  LocateProduct(ListedProductAt(ValueOf(line_, "PRO_NO")));
  old_quantity_ = NumberOf(line_, "PRO_QTY");
  product_ = std::move(product);
  if (!product_.empty()) ShowProductForEntry(posted);
  // The line is shown as it was stored: its own price and quantity, not the product's
  // price of today or the quantity 1 of a new line.
  entry_.unit_price = ShortestText(ValueOf(line_, "UNIT_PRICE"));
  entry_.quantity = ShortestText(ValueOf(line_, "PRO_QTY"));
  priced_level_ = LevelOf(NumberOf(line_, "PRO_QTY"));
  entry_.product_name = ValueOf(line_, "PRO_NAME");
  if (product_.empty()) {
    // A product gone from the register: the line is kept as a typed item.
    stock_flag_ = "0";
    typed_item_ = true;
    entry_.unit = ValueOf(line_, "PRO_UNIT");
  }
  // A product shown leaves the focus where showing it does, as for a new line.
  focus_ = product_.empty() ? Focus::Quantity : Focus::Serial;
}

void DocumentEditor::ProductSearchMode(int mode) {
  // Read before the mode changes: a failed read leaves the mode and its list as they were.
  const bool by_name = mode == 1;
  std::vector<Values> products = ReadProducts(by_name);
  if (kind_ == WindowKind::SaleScreen && by_name)
    std::stable_sort(products.begin(), products.end(), [](const Values& a, const Values& b) {
      return ValueOf(a, "PRO_NAME") < ValueOf(b, "PRO_NAME");
    });
  product_by_name_ = by_name;
  product_chosen_.Forget();
  TakeProductList(std::move(products));
  focus_ = Focus::ProductCode;
}

StockBalance DocumentEditor::ReadPostedStock(const Values& product) {
  if (product.empty()) return {};
  try {
    return store_->PostedStock(ValueOf(product, "PRO_NO"));
  } catch (...) {
    // The product asked for has no figure to show, and the panel must not go on showing
    // the product shown before (its name, price and stock) as if it were that one. The
    // error goes on to the window, which says why.
    DropShownProduct();
    throw;
  }
}

void DocumentEditor::DropShownProduct() {
  product_.clear();
  balance_ = {};
  shown_stock_ = 0;
  // Not "0": with no product taken, that would make the general window's confirmation
  // save the code as a typed item. A line now needs a product looked up again.
  stock_flag_ = "1";
  SetStockIndicator(StockLamp::White, "");
  vat_lamp_ = StockLamp::White;
  typed_item_ = false;
  for (EntryText f : {&DocumentEntry::stock, &DocumentEntry::product_name, &DocumentEntry::unit,
                      &DocumentEntry::unit_price, &DocumentEntry::tax_rate,
                      &DocumentEntry::warranty})
    (entry_.*f).clear();
  // The list highlights a product only while the panel shows it.
  LocateProduct(-1);
}

void DocumentEditor::SetStockIndicator(StockLamp lamp, std::string text) {
  stock_lamp_ = lamp;
  stock_text_ = std::move(text);
}

void DocumentEditor::ShowProductForEntry(const StockBalance& posted) {
  serial_fields_shown_ = true;
  stock_flag_ = "0";
  typed_item_ = false;
  shown_stock_ = 0;
  // The stored quantity is given back only to the product it was taken from.
  old_quantity_ = LineStateOfEntry() == LineState::Edit ? NumberOf(line_, "PRO_QTY") : 0;
  if (product_.empty()) {
    // No product: no stock and no warranty to show, and no pick in the list until the code
    // field is entered again.
    product_list_enabled_ = false;
    stock_field_shown_ = false;
    warranty_field_shown_ = false;
    if (!Trim(entry_.product_code).empty()) {
      Message(msg::kItemNotFound);
      return;
    }
    // A typed item, not a product of the register. It has no serial number or second
    // description: the fields are hidden, and emptied, so that nothing typed for a product
    // before is stored with it unseen.
    serial_fields_shown_ = false;
    entry_.serial.clear();
    entry_.detail.clear();
    LocateProduct(-1);
    entry_.product_name = "";
    entry_.unit = "";
    entry_.stock = "0";
    entry_.quantity = "1";
    entry_.unit_price = "0";
    entry_.line_discount = "0";
    typed_item_ = true;
    SetStockIndicator(StockLamp::Red, " ไม่ปรับ Stock สินค้า");
    focus_ = Focus::ProductName;
    return;
  }
  std::string cut = ValueOf(product_, "CUT_STOCK");
  stock_flag_ = kind_ == WindowKind::General ? "1" : cut;
  balance_ = posted;
  product_list_enabled_ = true;
  stock_field_shown_ = true;
  // An empty PRO_TOTAL is a NULL column.
  shown_stock_ = ShownStock(Window(), mode_, LineStateOfEntry(), cut,
                            ParseNumber(ValueOf(product_, "PRO_TOTAL")), balance_, old_quantity_);
  if (kind_ == WindowKind::SaleScreen && cut != "1") {
    entry_.stock = "-";
    SetStockIndicator(StockLamp::Blue, " ไม่ปรับ Stock สินค้า");
  } else {
    entry_.stock = FigureText(shown_stock_);
    if (cut == "0")
      SetStockIndicator(StockLamp::White, "ไม่ปรับ Stock สินค้า");
    else if (kind_ == WindowKind::SaleScreen)
      SetStockIndicator(StockLamp::Red, " ปรับ Stock สินค้า");
    else
      SetStockIndicator(StockLamp::Blue, "ปรับ Stock สินค้า");
  }
  entry_.product_name = ValueOf(product_, "PRO_NAME");
  entry_.tax_rate = ShortestText(ValueOf(product_, "TAX_RATE")) + " %";
  vat_lamp_ = NumberOf(product_, "TAX_RATE") > 0 ? StockLamp::Red : StockLamp::White;
  entry_.unit = ValueOf(product_, "PRO_UNIT");
  entry_.unit_price =
      ShortestText(ValueOf(product_, IsCustomerMode(mode_) ? "PRO_SPRICE" : "PRO_BPRICE"));
  if (!MovesStock(mode_)) entry_.quantity = "1";
  priced_level_ = LevelOf(ParseNumber(entry_.quantity).value_or(0));
  entry_.warranty = ValueOf(product_, "WARN_TERM");
  focus_ = Focus::Serial;
}

void DocumentEditor::CodeEnter() {
  if (line_state_ == EntryState::Normal) return;
  std::string text = entry_.product_code;
  if (Trim(text).empty()) {
    if (kind_ == WindowKind::General) {
      product_.clear();
      ShowProductForEntry({});
    }
    return;
  }
  // The product picked in the list, while the field reads as the pick left it; text typed
  // is looked up as the search mode says, and the pick is over.
  const std::optional<std::string> picked = product_chosen_.HeldBy(text);
  if (!picked) product_chosen_.Forget();
  Values row = picked            ? store_->ProductByCode(*picked)
               : product_by_name_ ? store_->ProductByNamePrefix(text)
                                  : store_->ProductByCode(text);
  if (row.empty()) {
    // Nothing is said, but the product looked up before no longer stands behind the code
    // typed: a confirmation would store it under a code that names nothing. A typed item
    // (no product) keeps its entry: this is where it gets its code.
    if (!product_.empty()) DropShownProduct();
    return;
  }
  const StockBalance posted = ReadPostedStock(row);
  product_ = row;
  if (kind_ == WindowKind::SaleScreen)
    entry_.product_code = ValueOf(row, product_by_name_ ? "PRO_NAME" : "PRO_NO");
  if (const int at = ListedProductAt(ValueOf(row, "PRO_NO")); at >= 0) LocateProduct(at);
  entry_.quantity = "1";
  ShowProductForEntry(posted);
  if (kind_ == WindowKind::SaleScreen) focus_ = product_by_name_ ? Focus::ProductList : Focus::Serial;
}

void DocumentEditor::PickProduct(int row, ListPick by) {
  if (line_state_ == EntryState::Normal || row < 0 || row >= static_cast<int>(products_.size()))
    return;
  // The sales screen moves the focus by how the row was picked, found or not; the general
  // window leaves it where showing the product puts it.
  if (kind_ == WindowKind::SaleScreen)
    focus_ = by == ListPick::Click ? Focus::ProductList : Focus::Serial;
  Values product = store_->ProductByCode(ValueOf(products_[row], "PRO_NO"));
  LocateProduct(row);
  if (product.empty()) return;
  if (kind_ == WindowKind::SaleScreen)
    entry_.product_code = ValueOf(product, product_by_name_ ? "PRO_NAME" : "PRO_NO");
  else if (Trim(entry_.product_code).empty())
    entry_.product_code = ValueOf(product, "PRO_NO");
  // Chosen before its stock is read: a product whose stock cannot be read now is dropped
  // from the panel, and Enter in the code field then tries this one again, never the one
  // picked before it under the same name.
  product_chosen_.Choose(ValueOf(product, "PRO_NO"), entry_.product_code);
  const StockBalance posted = ReadPostedStock(product);
  product_ = product;
  entry_.quantity = "1";
  const Focus picked = focus_;
  ShowProductForEntry(posted);
  if (kind_ == WindowKind::SaleScreen) focus_ = picked;
}

std::string DocumentEditor::PriceForQuantity(const std::string& quantity) const {
  auto q = ParseNumber(quantity);
  if (!q) return "";
  const int level = LevelOf(*q);
  if (level < 0) return "";
  static const char* const columns[] = {"PRO_SPRICE", "PRO_SP2", "PRO_SP3", "PRO_SP4", "PRO_SP5"};
  // A level whose price was left at 0 or blank has no price of its own: it sells at the
  // highest lower level that has one, at worst the first selling price (whose own text is
  // kept, so a blank one stays blank rather than turning into 0).
  int priced = level;
  while (priced > 0) {
    const std::optional<double> price = ParseNumber(ValueOf(product_, columns[priced]));
    if (price && *price != 0) break;
    --priced;
  }
  return ShortestText(ValueOf(product_, columns[priced]));
}

int DocumentEditor::LevelOf(double quantity) const {
  if (breaks_.size() < 5) return -1;
  // The core picks the level: the levels go in as their numbers.
  PriceBreaks breaks{};
  LevelPrices levels{};
  for (size_t i = 0; i < breaks.size(); ++i) {
    breaks[i] = breaks_[i];
    levels[i] = static_cast<double>(i);
  }
  std::optional<double> level = app::documents::PriceForQuantity(quantity, breaks, levels);
  return level ? static_cast<int>(*level) : -1;
}

bool DocumentEditor::ApplyPriceLevel() {
  if (!IsSaleMode(mode_) || Trim(entry_.product_code).empty() || product_.empty()) return true;
  const std::optional<double> q = ParseNumber(entry_.quantity);
  if (!q) {
    Message(ConversionError(entry_.quantity));
    return false;
  }
  if (priced_level_ != LevelOf(*q)) {
    entry_.unit_price = PriceForQuantity(entry_.quantity);
    priced_level_ = LevelOf(*q);
  }
  return true;
}

void DocumentEditor::QuantityEnter() {
  // Enter prices the quantity again even within the level last priced.
  priced_level_.reset();
  if (!ApplyPriceLevel()) return;
  focus_ = stock_flag_ == "1" ? Focus::UnitPrice : Focus::Unit;
}

void DocumentEditor::QuantityTyped() {
  if (ParseNumber(entry_.quantity)) ApplyPriceLevel();
}

bool DocumentEditor::ProductChanged() const {
  if (line_state_ != EntryState::Edit) return false;
  const std::string code =
      product_.empty() ? Trim(entry_.product_code) : ValueOf(product_, "PRO_NO");
  // A stored line that moved stock and is now a typed item changes too.
  const bool typed_now = product_.empty() && typed_item_;
  const bool typed_before = NumberOf(line_, "STK_POST") == 0;
  return code != ValueOf(line_, "PRO_NO") || typed_now != typed_before;
}

bool DocumentEditor::ConfirmLine() {
  if (line_state_ == EntryState::Normal) return false;
  const bool typed_item = kind_ == WindowKind::General && product_.empty() && typed_item_;
  // A line is a product that was found (or the general window's typed item); a code that
  // was typed but never looked up names nothing.
  if (Trim(entry_.product_code).empty() || (product_.empty() && !typed_item)) {
    Message(msg::kNoItem);
    focus_ = Focus::ProductCode;
    return false;
  }
  auto q = ParseNumber(entry_.quantity);
  if (!q) {
    Message(ConversionError(entry_.quantity));
    return false;
  }
  // Whatever confirms the line (Enter, a click, a shortcut), the price stored is the
  // level price of the quantity stored.
  if (!ApplyPriceLevel()) return false;
  const bool changed = ProductChanged();
  // A product not counted in stock carries "0"; every other flag is checked.
  const std::string too_many =
      QuantityRefusal(product_.empty() ? Trim(entry_.product_code) : ValueOf(product_, "PRO_NO"),
                      mode_, LineStateOfEntry(), stock_flag_ == "0" ? "0" : "1", *q,
                      shown_stock_, changed ? 0 : old_quantity_);
  if (!too_many.empty()) {
    Message(too_many);
    return false;
  }
  if (changed && NumberOf(line_, "STK_POST") != 0) {
    // The stored line goes from its product as a delete of it would.
    const std::string refusal = StockInDeleteRefusalOf(line_);
    if (!refusal.empty()) {
      Message(refusal);
      return false;
    }
  }
  std::vector<std::string> checks = {entry_.quantity};
  // The stock field stays empty while no product is shown (a typed item): nothing to check.
  if (kind_ == WindowKind::General && !entry_.stock.empty()) checks.push_back(entry_.stock);
  checks.push_back(entry_.line_discount);
  checks.push_back(entry_.unit_price);
  for (const std::string& c : checks)
    if (!ParseNumber(c)) {
      Message(msg::kBadNumber);
      return false;
    }
  // The discount field must still read as a number; the save itself takes the header's
  // discount as stored, never this screen's copy of it.
  bool ok = false;
  HeaderDiscountFromField(&ok);
  if (!ok) return false;

  // The line record, every column set from this entry or the stored line.
  Values line = line_;
  bool product_path = !product_.empty();
  const DocumentCalendar& cal = Calendar();
  std::string today = cal.today ? cal.today() : "";
  std::string term = product_path ? ValueOf(product_, "WARN_TERM") : entry_.warranty;
  line["PRO_NO"] = product_path ? ValueOf(product_, "PRO_NO") : Trim(entry_.product_code);
  line["PRO_NAME"] = product_path ? ValueOf(product_, "PRO_NAME") : entry_.product_name;
  line["PRO_UNIT"] = product_path ? ValueOf(product_, "PRO_UNIT") : entry_.unit;
  line["WARN_DATE"] = cal.warranty_end ? cal.warranty_end(today, Trim(term)) : today;
  line["UNIT_PRICE"] = ShortestText(entry_.unit_price);
  line["DISCOUNT"] = ShortestText(entry_.line_discount);
  line["TAX_RATE"] = product_path ? FigureText(NumberOf(product_, "TAX_RATE"))
                                  : (kind_ == WindowKind::General ? "7" : "0");
  line["CUT_STOCK"] = ValueOf(product_, "CUT_STOCK");
  // Every line of a mode carries the mode's posting; a typed item moves no stock.
  line["STK_POST"] = product_path ? FigureText(StockPostingOf(mode_)) : "0";
  line["V_STATUS"] = ValueOf(settings_, "TYPE_VAT");
  line["PRO_QTY"] = FigureText(*q);
  // The amounts the store keeps, by the one rule every save uses.
  const LineAmounts amounts =
      ComputeLineAmounts(mode_, ValueOf(settings_, "TYPE_VAT"), *q, NumberOf(line, "UNIT_PRICE"),
                         NumberOf(line, "DISCOUNT"), NumberOf(line, "TAX_RATE"));
  line["PRICE"] = FigureText(amounts.price);
  line["TAX"] = FigureText(amounts.tax);
  line["TOTAL"] = FigureText(amounts.total);
  line["ATTRIB"] = entry_.serial;
  line["ATTRIB2"] = entry_.detail;
  if (line_state_ == EntryState::Add) line["AUTO"] = "";

  DocumentWindowStore::Written w;
  try {
    // An edit compares the stored line with the line as the panel opened on it.
    w = store_->SaveLine(mode_, line, ValueOf(line, "INV_NO"), loaded_,
                         line_state_ == EntryState::Edit ? line_ : Values());
  } catch (const std::exception&) {
    LogFailure();
    w = {};
  }
  bool saved = Tell(w, msg::kLock);
  if (saved) saved_line_ = ValueOf(w.stored, "AUTO");
  if (AfterRefusedElsewhere(w.elsewhere)) return false;
  if (!ShowStoredHeader()) return false;  // gone since: the window shows the list
  if (line_state_ == EntryState::Add) {
    if (saved) BeginLine();
  } else if (saved || w.elsewhere == Elsewhere::LineGone || w.elsewhere == Elsewhere::LineChanged) {
    // A line deleted or saved elsewhere has nothing left to edit as opened: the panel
    // closes over the lines as they now are, and the person opens the line again.
    CloseLinePanel();
  }
  return saved;
}

void DocumentEditor::LeaveDeletedDocument() {
  // Another workstation deleted the shown document: the window shows the list as it now
  // stands rather than a document that is no more. A page or panel open on it closes with
  // it, as whenever another document is shown (LoadShown).
  header_state_ = EntryState::Normal;
  line_state_ = EntryState::Normal;
  SetScreenState(4);
  focus_ = Focus::Number;
  const int keep = list_index_;
  RecountDocumentList();
  GoToDocument(std::min(keep, list_count_ - 1));
}

void DocumentEditor::ShowStoredAgain() {
  header_state_ = EntryState::Normal;
  line_state_ = EntryState::Normal;
  SetScreenState(4);
  focus_ = Focus::Number;
  // The same document (its number). Gone meanwhile, or another one under its number, the
  // refusal's "shown as stored, edit again" would stand over another document: it is said
  // to be deleted elsewhere, and the list's next is shown, as for one deleted.
  const std::string inv_no = shown_no_;
  if (!ShowDocumentNumbered(inv_no, list_index_, loaded_))
    Message(DocumentDeletedElsewhereMessage(inv_no));
}

bool DocumentEditor::AfterRefusedElsewhere(Elsewhere what) {
  switch (what) {
    case Elsewhere::DocumentGone:
      LeaveDeletedDocument();
      return true;
    case Elsewhere::DocumentChanged:
      ShowStoredAgain();
      return true;
    case Elsewhere::None:
    case Elsewhere::LineGone:
    case Elsewhere::LineChanged:
      break;
  }
  return false;
}

bool DocumentEditor::RefusedAtOpen(const Values& stored) {
  const Elsewhere what = WhatBecameOf(loaded_, stored);
  if (what == Elsewhere::None) return false;
  Message(what == Elsewhere::DocumentGone ? DocumentDeletedElsewhereMessage(shown_no_)
                                          : std::string(kDocumentChangedElsewhere));
  AfterRefusedElsewhere(what);
  return true;
}

void DocumentEditor::CloseLinePanel() {
  line_state_ = EntryState::Normal;
  focus_ = Focus::Lines;
}

void DocumentEditor::EndLine() { CloseLinePanel(); }

std::string DocumentEditor::StockInDeleteRefusalOf(const Values& line) {
  const std::string cut_stock = ValueOf(line, "CUT_STOCK");
  if (!GuardsStockInDelete(Window(), mode_, cut_stock)) return {};
  const std::string pro_no = ValueOf(line, "PRO_NO");
  return StockInDeleteRefusal(Window(), mode_, cut_stock, pro_no, NumberOf(line, "PRO_QTY"),
                              store_->OpeningStock(pro_no), store_->PostedStock(pro_no));
}

bool DocumentEditor::DeleteLine(int row) {
  if (header_state_ != EntryState::Normal || line_state_ != EntryState::Normal || row < 0 ||
      row >= static_cast<int>(lines_.size()) || !MayChangeShownLines())
    return false;
  if (!ui_.confirm || !ui_.confirm(msg::kLineDeleteAsk)) return false;
  const Values line = lines_[row];
  if (const std::string refusal = StockInDeleteRefusalOf(line); !refusal.empty()) {
    Message(refusal);
    return false;
  }
  bool ok = false;
  HeaderDiscountFromField(&ok);
  if (!ok) return false;
  DocumentWindowStore::Written w;
  try {
    w = store_->DeleteLine(mode_, line, shown_no_, loaded_);
  } catch (const std::exception&) {
    LogFailure();
    w = {};
  }
  // A line that stays says why rather than leaving the user guessing.
  bool deleted = Tell(w, msg::kLock);
  if (AfterRefusedElsewhere(w.elsewhere)) return false;
  ShowStoredHeader();
  return deleted;
}

// ---- quick-sale buttons ----

void DocumentEditor::QuickSaleClick(int k) {
  char key[8];
  std::snprintf(key, sizeof key, "%03d", std::clamp(k, 0, 999));
  Values row = store_->QuickSaleRow(key);
  // The button's code is looked up as text put in the code field: no pick stands behind it.
  product_chosen_.Forget();
  entry_.product_code = ValueOf(row, "DE_PRO_NO");
  std::string code = entry_.product_code;
  Values product = Trim(code).empty()           ? Values()
                   : product_by_name_            ? store_->ProductByNamePrefix(code)
                                                 : store_->ProductByCode(code);
  if (product.empty()) {
    Message(msg::kQuickSaleMissing);
    entry_.product_code = "";
    focus_ = Focus::ProductCode;
    return;
  }
  const StockBalance posted = ReadPostedStock(product);
  product_ = product;
  if (const int at = ListedProductAt(ValueOf(product, "PRO_NO")); at >= 0) LocateProduct(at);
  entry_.quantity = "1";
  ShowProductForEntry(posted);
}

// ---- delivery ----

void DocumentEditor::OpenDelivery() {
  if (header_state_ != EntryState::Normal || shown_no_.empty()) return;
  // The entry opens on the record as stored now, not as the document was shown: another
  // till may have recorded the delivery since, and a save compares with what it opened on.
  const Values stored = store_->Header(mode_, shown_no_);
  if (RefusedAtOpen(stored)) return;
  const Values send = store_->DeliveryRow(shown_no_);
  delivery_opened_ = DeliveryRecordOf(stored, send);
  header_["FG_SEND"] = loaded_["FG_SEND"] = ValueOf(stored, "FG_SEND");
  header_["SEND"] = loaded_["SEND"] = ValueOf(stored, "SEND");
  ShowDeliveryRecord(stored);
  ShowSendRow(send);
  delivery_editing_ = true;
  focus_ = Focus::Sender;
}

void DocumentEditor::DeliveryToday() {
  const DocumentCalendar& cal = Calendar();
  entry_.delivery_date = cal.today ? cal.today() : "";
}

bool DocumentEditor::SaveDelivery() {
  if (!delivery_editing_) return false;
  const DocumentCalendar& cal = Calendar();
  std::string date = entry_.delivery_date;
  std::string bare = date;
  bare.erase(std::remove_if(bare.begin(), bare.end(),
                            [](char c) { return c == '/' || c == ' ' || c == '_'; }),
             bare.end());
  double when = 0;
  if (!bare.empty()) {
    // A date that is no date is refused, not stored as the zero date.
    if (!cal.is_valid_date || !cal.is_valid_date(Trim(date))) {
      Message(msg::kBadDate);
      focus_ = Focus::DeliveryDate;
      return false;
    }
    when = cal.date_value ? cal.date_value(Trim(date)) : 0;
  }
  Values details = {{"SEND_PER_NO", entry_.sender},
                    {"SEND_REF", entry_.delivery_reference},
                    {"RECV_NAME", entry_.recipient},
                    {"SEND_REM", entry_.delivery_remark}};
  std::string fg = std::to_string(delivery_status_);
  try {
    const DocumentWindowStore::Written w = store_->RecordDelivery(
        shown_no_, fg, entry_.delivery_remark, details, when, loaded_, delivery_opened_);
    if (!w.ok) {
      Message(w.refusal);
      AfterRefusedElsewhere(w.elsewhere);
      return false;
    }
  } catch (const std::exception&) {
    LogFailure();
    Message(msg::kPanelLock);
    return false;
  }
  delivery_editing_ = false;
  focus_ = Focus::RecordDelivery;  // the panel closing held the focus
  // The sale the record was saved on, wherever the list now has it; deleted at another till
  // since the record was written, it is said not found (as after a header save) and the
  // list's next is shown.
  if (!ShowDocumentNumbered(shown_no_, list_index_, loaded_)) Message(msg::kNotFound);
  return true;
}

void DocumentEditor::CancelDelivery() {
  delivery_editing_ = false;
  focus_ = Focus::RecordDelivery;  // the panel closing held the focus
}

// ---- requirements ----

bool DocumentEditor::OpenRequirements() {
  std::string code = ValueOf(loaded_, "CUST_NO");
  if (Trim(code).empty()) {
    Message(msg::kNoCustomer);
    return false;
  }
  // Read before the page changes: a failed read leaves the window on the document page.
  earlier_ = store_->EarlierProducts(code);
  if (header_state_ == EntryState::Normal) {
    // The page opens on the requirements as stored now; a save compares with them.
    const Values stored = store_->Header(mode_, shown_no_);
    if (RefusedAtOpen(stored)) return false;
    header_["REQ"] = loaded_["REQ"] = entry_.requirements = ValueOf(stored, "REQ");
  }
  page_ = Page::Requirements;
  entry_.party_remark = ValueOf(remark_party_, "CUST_REM");
  requirements_writable_ = true;
  focus_ = Focus::SaveRequirements;
  return true;
}

void DocumentEditor::CopyRemark() {
  if (RequirementsOpen()) entry_.requirements = Trim(entry_.party_remark);
}

void DocumentEditor::CancelRequirements() { entry_.requirements = ValueOf(header_, "REQ"); }

bool DocumentEditor::SaveRequirements() {
  // Closed with the document it was opened on, the page has nothing left to save.
  if (!RequirementsOpen()) return false;
  std::string req = entry_.requirements;
  try {
    if (header_state_ != EntryState::Add) {
      const DocumentWindowStore::Written w =
          store_->SaveRequirements(ValueOf(header_, "INV_NO"), req, loaded_);
      if (!w.ok) {
        Message(w.refusal);
        AfterRefusedElsewhere(w.elsewhere);
        return false;
      }
      // Shown, and compared with by the next write, as stored (the engine keeps no
      // trailing blanks): the window's own save is never taken for another till's.
      req = ValueOf(w.stored, "REQ");
      entry_.requirements = req;
    }
  } catch (const std::exception&) {
    // Not stored: the header keeps the stored text, which a cancel shows again.
    LogFailure();
    Message(msg::kPanelLock);
    return false;
  }
  header_["REQ"] = req;
  if (header_state_ != EntryState::Add) loaded_["REQ"] = req;
  requirements_writable_ = false;
  return true;
}

void DocumentEditor::BackFromRequirements() {
  page_ = Page::Document;
  focus_ = Focus::Requirements;  // the page going held the focus
}

void DocumentEditor::ItemNameFocused() {
  if (line_state_ == EntryState::Normal || ProductFound()) return;
  for (EntryText f : {&DocumentEntry::stock, &DocumentEntry::warranty, &DocumentEntry::unit_price})
    (entry_.*f).clear();
}

void DocumentEditor::CodeFieldEntered() {
  if (line_state_ == EntryState::Normal) return;
  // A product is looked up from here: its stock and warranty will be shown, and the list
  // takes picks again.
  stock_field_shown_ = true;
  warranty_field_shown_ = true;
  product_list_enabled_ = true;
  if (typed_item_ || mode_ > 5) return;
  if (mode_ == 5)
    SetStockIndicator(StockLamp::Green, " ยังไม่ปรับ Stock สินค้า");
  else
    SetStockIndicator(StockLamp::Blue, " ปรับ Stock สินค้า");
  stock_flag_ = mode_ == 5 ? "0" : "1";
  entry_.product_name = ValueOf(product_, "PRO_NAME");
  entry_.quantity = "1";
}

void DocumentEditor::TypedItemNameEntered() {
  // A product's own name field takes no Enter: its price and stock stay the product's.
  if (line_state_ == EntryState::Normal || ProductFound()) return;
  entry_.warranty = "";
  entry_.stock = "0";
  entry_.quantity = "1";
  entry_.unit_price = "1";
}

// ---- what the window shows ----

namespace {

std::string PartyCodeCaptionOf(int mode) {
  if (!CustomersOf(mode)) return "รหัสผู้ขาย";
  return IsSaleMode(mode) ? "รหัสลูกค้า" : "รหัสผู้ซื้อ";
}

std::string PartyNameCaptionOf(int mode) {
  if (!CustomersOf(mode)) return "ชื่อผู้ขาย";
  return IsSaleMode(mode) ? "ชื่อลูกค้า" : "ชื่อผู้ซื้อ";
}

std::string ReferenceCaptionOf(int mode) {
  return IsSaleMode(mode) ? "อ้างถึงใบสั่งซื้อ" : "อ้างถึง";
}

std::string SalespersonCaptionOf(int mode) { return IsSaleMode(mode) ? "พนักงานขาย" : "พนักงาน"; }

}  // namespace

std::string DocumentEditor::PartyCodeCaption() const { return PartyCodeCaptionOf(mode_); }
std::string DocumentEditor::PartyNameCaption() const { return PartyNameCaptionOf(mode_); }
std::string DocumentEditor::ReferenceCaption() const { return ReferenceCaptionOf(mode_); }
std::string DocumentEditor::SalespersonCaption() const { return SalespersonCaptionOf(mode_); }

std::string FieldLabel(int mode, const std::string& column) {
  if (column == "CUST_NO") return PartyCodeCaptionOf(mode);
  if (column == "CUST_NAME") return PartyNameCaptionOf(mode);
  if (column == "REF_ORDER") return ReferenceCaptionOf(mode);
  if (column == "SALE_NAME" || column == "SALE_NO") return SalespersonCaptionOf(mode);
  static const std::map<std::string, std::string> labels = {
      {"INV_DATE", "วันที่"},
      {"CUST_CRE", "การชำระเงิน"},
      {"CUST_TEL", "โทร."},
      {"SEND", "หมายเหตุ"},
      {"REQ", "ความต้องการเพิ่ม"},
      {"PRO_NO", "รหัสสินค้า"},
      {"PRO_NAME", "ชื่อสินค้า/บริการ"},
      {"ATTRIB", "หมายเลข / SN"},
      {"ATTRIB2", "รายละเอียด 2"},
      {"PRO_UNIT", "หน่วยนับ"},
      {"WARN_DATE", "การรับประกัน"},
      {"SEND_NAME", "ชื่อผู้รับสินค้า"},
      {"SEND_ADD1", "ที่อยู่ (ผู้รับสินค้า)"},
      {"SEND_ADD2", "ที่อยู่ (ผู้รับสินค้า)"},
      {"SEND_ADD4", "จังหวัด (ผู้รับสินค้า)"},
      {"SEND_ZIP", "รหัสไปรษณีย์ (ผู้รับสินค้า)"},
      {"SEND_TEL", "โทร. (ผู้รับสินค้า)"},
      {"SEND_MOBILE", "มือถือ (ผู้รับสินค้า)"},
      {"SEND_MAP", "จุดสังเกต"},
      {"SEND_PER_NO", "ชื่อผู้ส่ง"},
      {"SEND_REF", "เลขที่อ้างอิง"},
      {"RECV_NAME", "ชือผู้รับ"},
      {"SEND_REM", "หมายเหตุ"},
  };
  auto it = labels.find(column);
  return it == labels.end() ? std::string() : it->second;
}

std::string DocumentEditor::QuantityCaption() const {
  return IsCustomerMode(mode_) ? "จำนวนขาย" : "จำนวนซื้อ";
}

std::string DocumentEditor::PriceCaption() const {
  return IsCustomerMode(mode_) ? "ราคาขาย" : "ราคาซื้อ";
}

std::string DocumentEditor::DocumentButtonCaption() const {
  if (kind_ == WindowKind::General && IsStockInMode(mode_)) return "ใบนำเข้าสินค้า";
  if (IsSaleMode(mode_)) return IsVatMode(mode_) ? "ใบส่งสินค้า/กำกับ" : "ใบส่งของ";
  return IsQuotationMode(mode_) ? "ใบเสนอราคา" : "ใบสั่งซื้อ";
}

std::string DocumentEditor::ReceiptButtonCaption() const {
  if (!IsSaleMode(mode_)) return "------";
  return IsVatMode(mode_) ? "ใบเสร็จ/กำกับ" : "ใบเสร็จ";
}

std::string DocumentEditor::DocumentSetButtonCaption() const {
  return IsSaleMode(mode_) && IsVatMode(mode_) ? "เอกสารชุด" : "------";
}

std::string DocumentEditor::SearchCaption() const {
  // The sales screen names the date it searches a sale's once the key is changed to it; the
  // search button names it a document's date.
  if (search_key_ == 1 && search_key_changed_ && kind_ == WindowKind::SaleScreen)
    return "ค้นหาวันที่ขาย";
  static const char* const texts[] = {"ค้นหาเลขใบสำคัญ", "ค้นหาวันที่ใบสำคัญ", "ค้นหาชื่อลูกค้า",
                                      "ค้นหาเบอร์โทรศัพท์", "ค้นหาสถานะการส่ง"};
  return texts[std::clamp(search_key_, 0, 4)];
}

std::string DocumentEditor::ProductSearchCaption() const {
  return product_by_name_ ? "ชื่อสินค้า " : "รหัสสินค้า ";
}

std::string DocumentEditor::SearchStatusText() const {
  if (kind_ != WindowKind::SaleScreen) return "";
  return " สถานะการส่ง    0 = อยู่ระหว่างดำเนินการ    1 = ส่งสินค้าแล้ว    2 = "
         "สินค้าถึงมือผู้รับแล้ว    3 = สินค้าถูกส่งกลับคืน   ";
}

std::string DocumentEditor::WindowTitle() const {
  auto trim = [](std::string t) {
    while (!t.empty() && t.back() == ' ') t.pop_back();
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    return t;
  };
  return ModeTitle(mode_) + " " + trim(ValueOf(settings_, "OF_NAME")) + " " +
         trim(ValueOf(settings_, "OF_ADD1")) + " " + trim(ValueOf(settings_, "OF_ADD2"));
}

}  // namespace app::documents
