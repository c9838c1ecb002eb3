#pragma once
// The billing printouts: the billing note and the receipt of one billing key, and the
// list of keys of a selection (customers' or suppliers'). Each is made for the values a
// billing window hands over; the note and the receipt read the business record afresh
// every time they are generated (their heading and, for the receipt, its margins).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/printing/layout_texts.h"
#include "app/printing/print_document.h"
#include "toolkit/report/report.h"

namespace app::printing {

struct BillingSheet {
  struct Document {
    std::string inv_no;
    std::string inv_date;
    std::string due_date;
    double amount = 0;
  };
  struct Key {
    std::string p_bill;
    std::string name;
    double amount = 0;
  };
  std::string printed_key;  // the selected key as printed (0-51-08-2-C0012)
  std::string period;       // the list's heading: the selected key's month and year
  std::string party_name;
  std::string party_address;
  std::vector<Document> documents;  // of the selected key
  std::vector<Key> keys;            // the whole list
  double key_total = 0;
  double grand_total = 0;
};

enum class BillingLayout { BillingNote, Receipt, CustomerList, SupplierList };

// The heading of the note and the receipt, from the business record: the name and one
// blank; the first address line and each further address part that is not empty; the
// contact line (" Tel. ", " Fax. ", " Email : " each only with a value).
struct BusinessLines {
  std::string name;
  std::string address;
  std::string contact;
};
BusinessLines BillingBusinessLines(const Row& settings);

// The key total in words as printed: "<" words ">".
std::string BillingAmountWords(double amount, const AmountWords& words);

// The printout, not yet generated. read_settings reads the business record (prismsys).
std::unique_ptr<toolkit::report::Report> MakeBillingLayout(BillingLayout layout,
                                                            BillingSheet sheet,
                                                            AmountWords words,
                                                            std::function<Row()> read_settings);

}  // namespace app::printing
