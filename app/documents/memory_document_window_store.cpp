/*
 * Answers the document store interface from tables held in memory, where a row is a map of texts
 * and a lookup is a linear scan that hands back copies. The writes share one order: the failure
 * switch, then whether the document is still the one shown, then the account's rights, and only
 * then the tables. Since every refusal comes before the first change, a refused write leaves the
 * tables as they were, without needing a rollback. Saving a new header also marks it as started,
 * which later decides who may change its lines.
 */
#include "app/documents/memory_document_window_store.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "app/documents/document_editor.h"
#include "app/documents/document_number.h"
#include "app/documents/document_service.h"

namespace app::documents {

namespace {

// The first row whose column holds value, or an empty row.
Values FindRow(const std::vector<Values>& rows, const char* column, const std::string& value) {
  // Stored order decides between duplicates. A row without the column reads as "", so searching
  // for an empty value can return such a row instead of none.
  for (const Values& row : rows)
    if (ValueOf(row, column) == value) return row;
  return {};
}

// Works on its own copy, so the stored order is kept. The comparison is of text, not numbers: "10"
// comes before "9". Rows with equal values keep their stored order.
std::vector<Values> SortedBy(std::vector<Values> rows, const char* column) {
  std::stable_sort(rows.begin(), rows.end(), [column](const Values& a, const Values& b) {
    return ValueOf(a, column) < ValueOf(b, column);
  });
  return rows;
}

}  // namespace

void MemoryDocumentWindowStore::MaybeFail() const {
  // With fail_only_stock_read set, the calls that go through here succeed and just the two stock
  // reads, which test fail_with themselves, throw. Callers run this first, so a simulated failure
  // changes nothing.
  if (fail_with && !fail_only_stock_read) throw std::runtime_error(*fail_with);
}

std::vector<Values>& MemoryDocumentWindowStore::PartyTable(bool customer_table) {
  return customer_table ? customers : suppliers;
}

Values MemoryDocumentWindowStore::Settings() {
  MaybeFail();
  return settings;
}

std::vector<double> MemoryDocumentWindowStore::PriceBreaks() {
  MaybeFail();
  return price_breaks;
}

std::vector<Values> MemoryDocumentWindowStore::Parties(bool customer_table) {
  MaybeFail();
  return SortedBy(PartyTable(customer_table), "CUST_NAME");
}

Values MemoryDocumentWindowStore::PartyByCode(bool customer_table, const std::string& code) {
  MaybeFail();
  return FindRow(PartyTable(customer_table), "CUST_NO", code);
}

Values MemoryDocumentWindowStore::PartyByName(bool customer_table, const std::string& name) {
  MaybeFail();
  // Sorting by code first makes the lowest code win when several parties share a name.
  return FindRow(SortedBy(PartyTable(customer_table), "CUST_NO"), "CUST_NAME", name);
}

std::vector<Values> MemoryDocumentWindowStore::Salespeople() {
  MaybeFail();
  return salespeople;
}

std::vector<Values> MemoryDocumentWindowStore::DocumentList(int mode, const std::string& head) {
  MaybeFail();
  std::vector<Values> list;
  // An empty head matches every number, so the whole table is listed. A number shorter than head
  // is left out.
  for (const Values& h : headers[HeaderTableOf(mode)])
    if (ValueOf(h, "INV_NO").compare(0, head.size(), head) == 0) list.push_back(h);
  return SortedBy(list, "INV_NO");
}

Values MemoryDocumentWindowStore::Header(int mode, const std::string& inv_no) {
  MaybeFail();
  // Without this test an empty number would find a header whose INV_NO is blank or absent.
  if (inv_no.empty()) return {};
  return FindRow(headers[HeaderTableOf(mode)], "INV_NO", inv_no);
}

Values MemoryDocumentWindowStore::DeliveryRow(const std::string& inv_no) {
  MaybeFail();
  return FindRow(send, "INV_NO", inv_no);
}

std::vector<Values> MemoryDocumentWindowStore::Lines(int mode, const std::string& inv_no) {
  MaybeFail();
  std::vector<Values> of_document;
  for (const Values& l : lines[LineTableOf(mode)])
    if (ValueOf(l, "INV_NO") == inv_no) of_document.push_back(l);
  return of_document;
}

std::string MemoryDocumentWindowStore::Refusal(DocumentWrite write,
                                               const std::string& inv_no) const {
  // The account is looked up at each write, so a level or password changed in accounts takes
  // effect at once. An unknown account is passed on as nullopt, which WriteRefusal treats as
  // deleted unless the session has no account at all.
  auto it = accounts.find(Session().account);
  return WriteRefusal(it == accounts.end() ? std::nullopt : std::optional(it->second), write,
                      inv_no);
}

Elsewhere MemoryDocumentWindowStore::Became(int mode, const std::string& inv_no,
                                            const Values& shown) {
  // With nothing read there is nothing to compare, so the write goes on by number alone. Otherwise
  // a number no longer in the table reaches WhatBecameOf as an empty row, meaning no stored
  // header.
  if (shown.empty()) return Elsewhere::None;
  return WhatBecameOf(shown, FindRow(headers[HeaderTableOf(mode)], "INV_NO", inv_no));
}

DocumentWindowStore::Written MemoryDocumentWindowStore::RefusedFor(Elsewhere what,
                                                                   const std::string& inv_no) {
  // The told flag stays false because nothing has been shown yet; the text in refusal is for the
  // editor to display.
  Written w{false, false, inv_no, what};
  w.refusal = what == Elsewhere::DocumentGone ? DocumentDeletedElsewhereMessage(inv_no)
                                              : std::string(kDocumentChangedElsewhere);
  return w;
}

DocumentWindowStore::Written MemoryDocumentWindowStore::SaveHeader(int mode, const Values& header,
                                                                   const Values* delivery,
                                                                   bool is_new, const Values& shown,
                                                                   const Values&) {
  MaybeFail();
  // A new header has no stored counterpart, so the comparison is skipped. For an existing one it
  // comes before the rights check, so a document that is gone or changed is reported as such and
  // on_withdrawn is not run for it.
  if (const Elsewhere what =
          is_new ? Elsewhere::None : Became(mode, ValueOf(header, "INV_NO"), shown);
      what != Elsewhere::None)
    return RefusedFor(what, ValueOf(header, "INV_NO"));
  const std::string refusal = Refusal(is_new ? DocumentWrite::AddHeader
                                             : DocumentWrite::ChangeHeader,
                                      ValueOf(header, "INV_NO"));
  if (!refusal.empty()) return {false, false, {}, Elsewhere::None, refusal};
  std::vector<Values>& table = headers[HeaderTableOf(mode)];
  // The copy is what gets stored, since a new document's number has yet to be put into it.
  Values row = header;
  if (is_new) {
    // The next number of the mode's series: its head and six digits.
    std::string head =
        SeriesHead(mode, mode <= 4 ? ValueOf(settings, "PREFIX" + std::to_string(mode)) : "");
    // The new number is the count of stored numbers with this head, plus one: with 12 of them the
    // digits become "000013". Numbers of other series in the same table do not count.
    int count = 0;
    for (const Values& h : table)
      if (ValueOf(h, "INV_NO").compare(0, head.size(), head) == 0) ++count;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06d", count + 1);
    row["INV_NO"] = head + digits;
    table.push_back(row);
    // From here on a level 4 or 5 session may add and change lines of this document, until the
    // window leaves it.
    Started(row["INV_NO"]);
  } else {
    // The stored row is replaced whole, not merged, so the header passed in must carry every
    // column that is to survive.
    auto it = std::find_if(table.begin(), table.end(), [&](const Values& h) {
      return ValueOf(h, "INV_NO") == ValueOf(header, "INV_NO");
    });
    // Reached when shown was empty, as the earlier comparison did not then look for the document.
    // The answer carries no refusal text.
    if (it == table.end()) return {false, false, {}};
    *it = row;
  }
  // A null delivery leaves any send row untouched.
  if (delivery) {
    Values d = *delivery;
    // The number comes from row, not from the caller's delivery, because a new document received
    // its number only above.
    d["INV_NO"] = row["INV_NO"];
    auto it = std::find_if(send.begin(), send.end(),
                           [&](const Values& s) { return ValueOf(s, "INV_NO") == d["INV_NO"]; });
    // Unlike the header, an existing send row is merged: columns that the delivery does not name
    // keep their values.
    if (it == send.end())
      send.push_back(d);
    else
      for (const auto& [column, value] : d) (*it)[column] = value;
  }
  return {true, false, row["INV_NO"]};
}

DocumentWindowStore::Written MemoryDocumentWindowStore::DeleteHeader(int mode,
                                                                     const std::string& inv_no,
                                                                     const Values& shown) {
  MaybeFail();
  if (const Elsewhere what = Became(mode, inv_no, shown); what != Elsewhere::None)
    return RefusedFor(what, inv_no);
  const std::string refusal = Refusal(DocumentWrite::ChangeHeader, inv_no);
  if (!refusal.empty()) return {false, false, inv_no, Elsewhere::None, refusal};
  std::vector<Values>& table = headers[HeaderTableOf(mode)];
  // The header and its send row go together, so no delivery details stay behind under a number
  // that may be used again. Lines are not touched here. A number that matches nothing still
  // answers ok when shown was empty.
  std::erase_if(table, [&](const Values& h) { return ValueOf(h, "INV_NO") == inv_no; });
  std::erase_if(send, [&](const Values& s) { return ValueOf(s, "INV_NO") == inv_no; });
  return {true, false, inv_no};
}

Values MemoryDocumentWindowStore::ProductByCode(const std::string& code) {
  MaybeFail();
  return FindRow(products, "PRO_NO", code);
}

Values MemoryDocumentWindowStore::ProductByNamePrefix(const std::string& prefix) {
  MaybeFail();
  // Going through the products in name order makes the result the first name that fits, whatever
  // the stored order. An empty prefix gives the first product by name.
  for (const Values& p : SortedBy(products, "PRO_NAME"))
    if (ValueOf(p, "PRO_NAME").compare(0, prefix.size(), prefix) == 0) return p;
  return {};
}

Values MemoryDocumentWindowStore::ProductByName(const std::string& name) {
  MaybeFail();
  return FindRow(products, "PRO_NAME", name);
}

std::vector<Values> MemoryDocumentWindowStore::ProductList(bool by_name) {
  MaybeFail();
  std::vector<Values> list;
  // The rows are built anew with two columns, so callers cannot come to rely on other product
  // columns in this list.
  for (const Values& p : products)
    list.push_back({{"PRO_NO", ValueOf(p, "PRO_NO")}, {"PRO_NAME", ValueOf(p, "PRO_NAME")}});
  return SortedBy(list, by_name ? "PRO_NAME" : "PRO_NO");
}

DocumentWindowStore::Posted MemoryDocumentWindowStore::PostedStock(const std::string& pro_no) {
  // Tests fail_with directly instead of calling MaybeFail, so this read fails even when
  // fail_only_stock_read spares the others.
  if (fail_with) throw std::runtime_error(*fail_with);
  auto it = posted.find(pro_no);
  return it == posted.end() ? Posted{} : it->second;
}

std::optional<double> MemoryDocumentWindowStore::OpeningStock(const std::string& pro_no) {
  if (fail_with) throw std::runtime_error(*fail_with);
  const Values product = FindRow(products, "PRO_NO", pro_no);
  // An unknown product gives an empty row, so it ends here just like a blank total. A stored "0"
  // passes and returns 0, which keeps "no opening stock recorded" apart from "none in stock".
  if (ValueOf(product, "PRO_TOTAL").empty()) return std::nullopt;
  return NumberOf(product, "PRO_TOTAL");
}

DocumentWindowStore::Written MemoryDocumentWindowStore::SaveLine(int mode, const Values& line,
                                                                 const std::string& inv_no,
                                                                 const Values& shown,
                                                                 const Values&) {
  MaybeFail();
  if (const Elsewhere what = Became(mode, inv_no, shown); what != Elsewhere::None)
    return RefusedFor(what, inv_no);
  const std::string refusal = Refusal(DocumentWrite::ChangeLines, inv_no);
  if (!refusal.empty()) return {false, false, inv_no, Elsewhere::None, refusal};
  std::vector<Values>& table = lines[LineTableOf(mode)];
  Values row = line;
  // The inv_no argument overrides any number in the line, so the line is stored under the same
  // document that the checks above were made for.
  row["INV_NO"] = inv_no;
  if (ValueOf(line, "AUTO").empty()) {
    // The counter only moves forward, so the AUTO of a deleted line is not handed out again by it.
    row["AUTO"] = std::to_string(next_auto_++);
    table.push_back(row);
  } else {
    // AUTO alone identifies the line. The row found is replaced whole, including its INV_NO.
    auto it = std::find_if(table.begin(), table.end(), [&](const Values& l) {
      return ValueOf(l, "AUTO") == ValueOf(line, "AUTO");
    });
    if (it == table.end()) return {false, false, inv_no};
    *it = row;
  }
  Written w{true, false, inv_no};
  // Hands back the AUTO just assigned, so that the next save of the same line updates it; with a
  // blank AUTO it would be inserted a second time.
  w.stored["AUTO"] = ValueOf(row, "AUTO");
  return w;
}

DocumentWindowStore::Written MemoryDocumentWindowStore::DeleteLine(int mode, const Values& line,
                                                                   const std::string& inv_no,
                                                                   const Values& shown) {
  MaybeFail();
  if (const Elsewhere what = Became(mode, inv_no, shown); what != Elsewhere::None)
    return RefusedFor(what, inv_no);
  const std::string refusal = Refusal(DocumentWrite::ChangeLines, inv_no);
  if (!refusal.empty()) return {false, false, inv_no, Elsewhere::None, refusal};
  // A line that is already gone erases nothing and the answer is still ok.
  std::erase_if(lines[LineTableOf(mode)],
                [&](const Values& l) { return ValueOf(l, "AUTO") == ValueOf(line, "AUTO"); });
  return {true, false, inv_no};
}

DocumentWindowStore::Written MemoryDocumentWindowStore::RecordDelivery(
    const std::string& inv_no, const std::string& fg_send, const std::string& remark,
    const Values& details, double, const Values& shown, const Values&) {
  MaybeFail();
  // The document is checked as one of mode 1, and the writes below go to the "invoice" table.
  if (const Elsewhere what = Became(1, inv_no, shown); what != Elsewhere::None)
    return RefusedFor(what, inv_no);
  if (std::string refusal = Refusal(DocumentWrite::Annotate, inv_no); !refusal.empty())
    return {false, false, inv_no, Elsewhere::None, refusal};
  for (Values& h : headers["invoice"])
    if (ValueOf(h, "INV_NO") == inv_no) {
      h["FG_SEND"] = fg_send;
      h["SEND"] = remark;
    }
  auto it = std::find_if(send.begin(), send.end(),
                         [&](const Values& s) { return ValueOf(s, "INV_NO") == inv_no; });
  // The insertion may move the rows, so the iterator is taken from its result. The new row starts
  // with just its number, and the details are then merged in as for an existing one.
  if (it == send.end()) it = send.insert(send.end(), Values{{"INV_NO", inv_no}});
  for (const auto& [column, value] : details) (*it)[column] = value;
  return {true, false, inv_no};
}

DocumentWindowStore::Written MemoryDocumentWindowStore::SaveRequirements(const std::string& inv_no,
                                                                         const std::string& req,
                                                                         const Values& shown) {
  MaybeFail();
  if (const Elsewhere what = Became(1, inv_no, shown); what != Elsewhere::None)
    return RefusedFor(what, inv_no);
  if (std::string refusal = Refusal(DocumentWrite::Annotate, inv_no); !refusal.empty())
    return {false, false, inv_no, Elsewhere::None, refusal};
  for (Values& h : headers["invoice"])
    if (ValueOf(h, "INV_NO") == inv_no) h["REQ"] = req;
  Written w{true, false, inv_no};
  // Returns the text exactly as kept here, for the screen to show and to compare with at its next
  // write.
  w.stored["REQ"] = req;
  return w;
}

int MemoryDocumentWindowStore::CustomerInvoiceCount(const std::string& cust_no) {
  MaybeFail();
  return static_cast<int>(std::count_if(headers["invoice"].begin(), headers["invoice"].end(),
                                        [&](const Values& h) {
                                          return ValueOf(h, "CUST_NO") == cust_no;
                                        }));
}

std::vector<std::string> MemoryDocumentWindowStore::EarlierProducts(const std::string& cust_no) {
  MaybeFail();
  std::vector<std::string> names;
  for (const Values& l : lines["invoice1"]) {
    // A line names no customer itself, so its header is looked up. A line without a header yields
    // a blank CUST_NO and is left out for any real customer.
    const Values h = FindRow(headers["invoice"], "INV_NO", ValueOf(l, "INV_NO"));
    const std::string name = ValueOf(l, "PRO_NAME");
    // Names keep the order of their first appearance: lines for A, B and A again give A, B.
    if (ValueOf(h, "CUST_NO") == cust_no &&
        std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
  }
  return names;
}

std::vector<Values> MemoryDocumentWindowStore::QuickSaleRows() {
  MaybeFail();
  return SortedBy(quick_sale, "DE_NO");
}

Values MemoryDocumentWindowStore::QuickSaleRow(const std::string& de_no) {
  MaybeFail();
  return FindRow(quick_sale, "DE_NO", de_no);
}

}  // namespace app::documents
