#pragma once
// The billing window's logic, for either side: the selection and its key list with the
// grand total, the selected key (the window's own bookmark) with its documents and key
// total, and the status change of a whole key. Every value lives in the editor, and each
// window owns its editor, so two billing windows side by side keep their own selection,
// key and totals.
//
// Totals are fixed-point amounts with four decimals. On the customer side each listed
// amount is first brought to two decimals (halves away from zero, as the picture
// "########0.00" writes it), and so is each document of the key; the supplier side adds
// the keys' sums as they are.
#include <optional>
#include <string>
#include <vector>

#include "app/documents/billing_store.h"
#include "platform/text/fixed_point.h"

namespace app::documents {

namespace billing_msg {
inline constexpr const char* kSaveFailed = "ขณะนี้ ไม่สามารถบันทึกข้อมูลได้ ";
}  // namespace billing_msg

enum class BillingState { Browsing, EditingStatus };

// What the printouts of the selected key and of the whole list print, as values.
struct BillingPrintData {
  BillingSide side = BillingSide::Customer;
  std::string p_bill;        // the selected row's key
  std::string party_no;      // the selected document's party
  std::string party_name;    // the selected row's name
  std::string party_address; // address1, then address2, address4, zip when not empty
  std::vector<BillingKeyRow> keys;
  std::vector<BillingDocument> documents;
  platform::text::Fixed4 key_total;
  platform::text::Fixed4 grand_total;
};

class BillingEditor {
 public:
  BillingEditor(BillingSide side, BillingStore& store) : side_(side), store_(store) {}

  BillingSide side() const { return side_; }

  // Loads the key list of the selection and selects its first row. A single row without a
  // key gives the side's "nothing found" message (returned) and empty lists. Store errors
  // pass through and leave the previous lists as they were.
  std::string Load(const BillingSelection& selection);
  bool Loaded() const { return loaded_; }
  const BillingSelection& Selection() const { return selection_; }

  const std::vector<BillingKeyRow>& Keys() const { return keys_; }
  // The selected row of the key list (-1 when the list is empty) and its documents.
  int KeyRow() const { return key_row_; }
  // Selects a row of the key list and reads its documents. A status edit belongs to the
  // key it was started on: selecting a row ends it as Cancel does, nothing written.
  void SelectKey(int row);
  const std::vector<BillingDocument>& Documents() const { return documents_; }
  int DocumentRow() const { return document_row_; }
  void SelectDocument(int row);

  platform::text::Fixed4 GrandTotal() const { return grand_total_; }
  platform::text::Fixed4 KeyTotal() const { return key_total_; }

  BillingState State() const { return state_; }
  bool CanEdit() const { return state_ == BillingState::Browsing && !documents_.empty(); }
  // The printouts of the key need a row in the key list.
  bool CanPrint() const { return !keys_.empty(); }

  // The stored status of the selected document (0 without one), for the status choice.
  int SelectedStatus() const;
  // Starts the status change; SelectedStatus(), for the choice.
  int BeginEdit();
  // Writes status on every document of the selected key in one transaction. Returns ""
  // when written; otherwise the message to show and nothing changed: billing_msg::kSaveFailed
  // without an open edit (none was begun, or a row change ended it), kRightsWithdrawn when
  // the session's account as stored no longer grants billing, ListedRefusal's when a
  // document is no longer stored as listed (the key is to be processed again),
  // billing_msg::kSaveFailed for any other failure (a lock held elsewhere, the disk); the
  // editor then stays in the edit, so the user can save again or cancel. On success the
  // documents are read again.
  std::string Save(int status);
  void Cancel();

  // Whether the selected key's documents are still stored as listed, read just before a
  // paper of them (the billing note, the receipt) is made: "" when they are, else the
  // refusal (ListedRefusal), and no paper is made.
  std::string PrintRefusal();
  // The same for the list of keys, read just before it is printed: on the customer side
  // each row's document as ListedRefusal compares it (a status this editor wrote since
  // counts as listed); on the supplier side each key's sum against the selection read
  // again (ListedKeysRefusal). "" when the list prints only what is stored.
  std::string ListPrintRefusal();
  // The printouts' values; the address is read from the party register of the selected
  // document (customer side only).
  BillingPrintData PrintData(bool with_party_address);

 private:
  // The selected key's documents of selection; only: keep just these numbers.
  void ReadDocuments(const BillingSelection& selection,
                     const std::vector<std::string>* only = nullptr);

  BillingSide side_;
  BillingStore& store_;
  BillingSelection selection_;
  bool loaded_ = false;
  std::vector<BillingKeyRow> keys_;
  int key_row_ = -1;
  std::vector<BillingDocument> documents_;
  int document_row_ = -1;
  platform::text::Fixed4 grand_total_;
  platform::text::Fixed4 key_total_;
  BillingState state_ = BillingState::Browsing;
};

}  // namespace app::documents
