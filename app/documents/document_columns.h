#pragma once
// The stored columns of a document's header and line rows, each written down once: the
// column's name as the tables have it, the member of DocumentHeader or DocumentLine that
// holds it, and when a save writes it. The service's statements and the rows it reads
// back, the window store's rows of texts and the editor's fresh line all go through these
// two tables, so a column is added in one place.
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/documents/document_model.h"

namespace app::documents {

// When a save writes a column.
enum class ColumnWrite {
  Always,
  SalesOnly,        // invoice alone has it
  SalesInsertOnly,  // invoice alone, set when the document is made (FG_SEND)
  Never,            // read only: the key (AUTO) or another handler's (SEND)
};

template <typename Row>
struct DocumentColumn {
  const char* name;  // upper case, as the schema names it
  std::variant<std::string Row::*, double Row::*, int Row::*, int64_t Row::*> member;
  ColumnWrite write = ColumnWrite::Always;

  // Whether a save of a header table (sales: invoice) writes it.
  bool WrittenBy(bool sales, bool insert) const {
    switch (write) {
      case ColumnWrite::Always: return true;
      case ColumnWrite::SalesOnly: return sales;
      case ColumnWrite::SalesInsertOnly: return sales && insert;
      case ColumnWrite::Never: return false;
    }
    return false;
  }
  // A money, quantity or flag column (a number that starts at 0), rather than a text or
  // the row's key.
  bool IsNumber() const {
    return std::holds_alternative<double Row::*>(member) ||
           std::holds_alternative<int Row::*>(member);
  }
};

// A row read from a source column by column: text(name) for a text, number(name) for a
// number (an empty optional leaves the member as the row starts it), integer(name) for a
// flag or the key.
template <typename Row, typename Text, typename Number, typename Integer>
Row ReadColumns(const std::vector<DocumentColumn<Row>>& columns, Text text, Number number,
                Integer integer) {
  Row row;
  for (const DocumentColumn<Row>& c : columns)
    std::visit(
        [&](auto member) {
          using Member = std::remove_cvref_t<decltype(row.*member)>;
          if constexpr (std::is_same_v<Member, std::string>) {
            row.*member = text(c.name);
          } else if constexpr (std::is_same_v<Member, double>) {
            if (const std::optional<double> v = number(c.name)) row.*member = *v;
          } else {
            row.*member = static_cast<Member>(integer(c.name));
          }
        },
        c.member);
  return row;
}

// invoice's 40 columns; the other header tables lack the SalesOnly ones.
const std::vector<DocumentColumn<DocumentHeader>>& HeaderColumnTable();

// Whether stored is the very document shown was read from, when both bear one number. The
// number alone cannot tell: deleting the last document of a series gives its number to the
// next one (the next number is the last stored plus one). The mark is what a new document
// of the number never shares with the deleted one: INV_TIME, the time of the first save,
// which every later save keeps, together with the document date INV_DATE and the party's
// code CUST_NO. A header save of the same document that changes the date or the party at
// another till changes the mark too: a write from an older screen is then refused
// (WhatBecameOf tells it as changed), and the window shows what is stored.
bool SameDocument(const DocumentHeader& shown, const DocumentHeader& stored);
// What became of the document shown was read from, by the header stored under its number
// now (none: nullopt). None while it is that very document (SameDocument). DocumentChanged
// when it still bears the time of that document's first save (INV_TIME, which every later
// save keeps) but another date or party: saved at another till since, not deleted.
// DocumentGone when nothing is stored under the number, or a document first saved at
// another time of day bears it.
Elsewhere WhatBecameOf(const DocumentHeader& shown, const std::optional<DocumentHeader>& stored);
// Whether stored differs from shown in a column that only a header save writes: every
// column but the totals (every line save rewrites them), the flags billing owns (FG_OK,
// FG_BILL) and the delivery handler's (FG_SEND, SEND).
bool HeaderChangedSince(const DocumentHeader& shown, const DocumentHeader& stored);
// The 22 columns every line table has, AUTO first.
const std::vector<DocumentColumn<DocumentLine>>& LineColumnTable();
// The columns of send a header save writes (the delivery place), as DeliveryRow holds them.
const std::vector<DocumentColumn<DeliveryRow>>& DeliveryColumnTable();
// Whether stored differs from shown in a column a line save writes (every column but the
// key AUTO: product, name, serial, detail, quantity, unit, price, discount, warranty, tax,
// the amounts and flags that follow from them): the line was saved at another till since
// the panel opened on it or the screen showed it.
bool LineChangedSince(const DocumentLine& shown, const DocumentLine& stored);

}  // namespace app::documents
