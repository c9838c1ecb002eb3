/*
 * Fills two datasets for the customer register, the candidate values and the chosen customers,
 * either by SQL or from a vector in memory. The SQL store runs its two statements in separate
 * queries on one database, so the list and the selection can be open together. The memory store
 * sorts pointers to its customers by the column of the choice, then builds the list or the
 * filtered selection from that order.
 */
#include "app/reports/customer_register_store.h"

#include <algorithm>

#include "app/reports/memory_cells.h"
#include "engine/components/query/query.h"
#include "engine/core/base/data_types.h"

namespace app::reports {

namespace pd = platform::dataset;

SqlCustomerRegisterStore::SqlCustomerRegisterStore(const ReportContext& context)
    : sql_(context), selection_(sql_.Database().NewQuery()) {
  selection_->Name = "Query2";
}

SqlCustomerRegisterStore::~SqlCustomerRegisterStore() {
  try {
    selection_->Close();
  } catch (...) {
    // Nothing was changed through a read-only query; a failed close loses nothing, and a
    // destructor must not throw.
  }
}

pd::TDataSet& SqlCustomerRegisterStore::Selection() { return *selection_; }

void SqlCustomerRegisterStore::Close() {
  selection_->Close();
  sql_.Close();
}

void SqlCustomerRegisterStore::OpenList(int choice) {
  OpenStatement(sql_.Query(), CustomerListSql(choice));
}

void SqlCustomerRegisterStore::OpenSelection(int choice, const std::string& edit1,
                                             const std::string& edit2) {
  OpenStatement(*selection_, CustomerSelectionSql(choice, edit1, edit2));
}

namespace {

using Customer = MemoryCustomerRegisterStore::Customer;

// Built once, on the first call. OpenSelection fills its rows by position, so a column added or
// moved here needs the same change there.
const std::vector<pd::RowsDataSet::Column>& SelectionColumns() {
  static const std::vector<pd::RowsDataSet::Column> columns = {
      {"CUST_NO", pd::ftString, 5},    {"CUST_NAME", pd::ftString, 100},
      {"CUST_ADD1", pd::ftString, 80}, {"CUST_ADD2", pd::ftString, 80},
      {"CUST_ADD4", pd::ftString, 80}, {"CUST_ADD5", pd::ftString, 1},
      {"CUST_ZIP", pd::ftString, 5},   {"CUST_GROUP", pd::ftString, 1},
      {"SEND_NAME", pd::ftString, 100}, {"SEND_ADD1", pd::ftString, 80},
      {"SEND_ADD2", pd::ftString, 80}, {"SEND_ADD4", pd::ftString, 80},
      {"SEND_ZIP", pd::ftString, 5}};
  return columns;
}

// The column of a choice, as the list and the selection order and filter by it.
const std::string& ChoiceColumn(const Customer& c, int choice) {
  switch (choice) {
    case 1: return c.cust_name;
    case 2: return c.add4;
    case 3: return c.add5;
    case 4: return c.group;
    default: return c.cust_no;
  }
}

// A number outside 0 to 4, such as -1 or 5, becomes 0, which also keeps the index into kNames in
// bounds.
int ValidChoice(int choice) { return choice >= 0 && choice <= 4 ? choice : 0; }

// NULL (an empty text here) sorts before every value, as the engine orders it.
std::vector<const Customer*> Ordered(const std::vector<Customer>& customers, int choice) {
  std::vector<const Customer*> ordered;
  for (const Customer& c : customers) ordered.push_back(&c);
  // Stable, so customers with equal values, for instance the same grade, keep their order in the
  // vector.
  std::stable_sort(ordered.begin(), ordered.end(), [choice](const Customer* a, const Customer* b) {
    return ChoiceColumn(*a, choice) < ChoiceColumn(*b, choice);
  });
  return ordered;
}

}  // namespace

MemoryCustomerRegisterStore::MemoryCustomerRegisterStore()
    : list_({{"Cust_No", pd::ftString, 5}, {"Cust_Name", pd::ftString, 100}}),
      selection_(SelectionColumns()) {}

void MemoryCustomerRegisterStore::Close() {
  selection_.Close();
  list_.Close();
}

void MemoryCustomerRegisterStore::OpenList(int choice) {
  // Raised before list_ is touched, so the rows of the previous open stay.
  if (!fail_with.empty()) throw MemoryStoreError(fail_with);
  choice = ValidChoice(choice);
  std::vector<pd::RowsDataSet::Column> columns;
  std::vector<pd::RowsDataSet::Row> rows;
  const std::vector<const Customer*> ordered = Ordered(customers, choice);
  if (choice <= 1) {
    columns = {{"Cust_No", pd::ftString, 5}, {"Cust_Name", pd::ftString, 100}};
    for (const Customer* c : ordered) rows.push_back({TextOrNull(c->cust_no), TextOrNull(c->cust_name)});
  } else {
    // The two empty names hold the places of choices 0 and 1, handled above, so the choice itself
    // is the index.
    static const char* const kNames[] = {"", "", "Cust_Add4", "Cust_Add5", "Cust_Group"};
    columns = {{kNames[choice], pd::ftString, choice == 2 ? 80 : 1}};
    // Sorting has put equal values side by side, so comparing with the one before is enough to
    // drop repeats: grades B, A, empty, A sort to empty, A, A, B and give the rows NULL, A, B.
    for (size_t i = 0; i < ordered.size(); ++i)
      if (i == 0 || ChoiceColumn(*ordered[i], choice) != ChoiceColumn(*ordered[i - 1], choice))
        rows.push_back({TextOrNull(ChoiceColumn(*ordered[i], choice))});
  }
  list_.Close();
  list_.SetRows(std::move(columns), std::move(rows));
  list_.Open();
}

void MemoryCustomerRegisterStore::OpenSelection(int choice, const std::string& edit1,
                                                const std::string& edit2) {
  if (!fail_with.empty()) throw MemoryStoreError(fail_with);
  choice = ValidChoice(choice);
  const bool prefix = choice == 1 || choice == 2;
  // Only edit2 counts for a prefix: "So" becomes "So%", and an empty edit2 becomes "%", which
  // matches every customer with a value in the column.
  const std::string pattern = edit2 + "%";
  // The ends may come in either order: edit1 "C0200" and edit2 "C0100" give low "C0100" and high
  // "C0200". Both lines make the same test, so the two references cannot name the same parameter.
  const std::string& low = edit2 < edit1 ? edit2 : edit1;
  const std::string& high = edit2 < edit1 ? edit1 : edit2;
  // An empty text is bound as NULL, and a range with a NULL end holds nothing.
  const bool no_range = low.empty() || high.empty();
  std::vector<pd::RowsDataSet::Row> rows;
  for (const Customer* c : Ordered(customers, choice)) {
    const std::string& value = ChoiceColumn(*c, choice);
    if (value.empty()) continue;  // NULL matches neither a pattern nor a range
    // Both ends belong to the range: a value equal to low or high is kept.
    if (prefix ? !vel::MatchLike(value, pattern, false) : (no_range || value < low || value > high))
      continue;
    rows.push_back({TextOrNull(c->cust_no), TextOrNull(c->cust_name), TextOrNull(c->add1),
                    TextOrNull(c->add2), TextOrNull(c->add4), TextOrNull(c->add5),
                    TextOrNull(c->zip), TextOrNull(c->group), TextOrNull(c->send_name),
                    TextOrNull(c->send_add1), TextOrNull(c->send_add2), TextOrNull(c->send_add4),
                    TextOrNull(c->send_zip)});
  }
  selection_.Close();
  selection_.SetRows(std::move(rows));
  selection_.Open();
}

}  // namespace app::reports
