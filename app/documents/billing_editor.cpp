#include "app/documents/billing_editor.h"

#include <algorithm>

namespace app::documents {

using platform::text::Fixed4;

std::string BillingEditor::Load(const BillingSelection& selection) {
  std::vector<BillingKeyRow> keys = store_.Keys(selection);
  selection_ = selection;
  loaded_ = true;
  state_ = BillingState::Browsing;
  grand_total_ = Fixed4();
  std::string message;
  if (keys.size() == 1 && keys.front().p_bill.empty()) {
    message = SideInfo(side_).empty_message;
    keys.clear();
  }
  const bool cents = SideInfo(side_).one_row_per_document;
  for (const BillingKeyRow& row : keys)
    grand_total_ += cents ? Cents(row.sum_total) : Fixed4::FromDouble(row.sum_total);
  keys_ = std::move(keys);
  documents_.clear();
  key_total_ = Fixed4();
  key_row_ = -1;
  document_row_ = -1;
  if (!keys_.empty()) SelectKey(0);
  return message;
}

void BillingEditor::SelectKey(int row) {
  if (row < 0 || row >= static_cast<int>(keys_.size())) return;
  // The documents about to be read are another key's (or the key's as stored now): an
  // open edit would write the status chosen for the old ones onto them.
  state_ = BillingState::Browsing;
  key_row_ = row;
  // A read that fails leaves no documents, never the old key's under the new key's name
  // (the note and the receipt print what is held).
  documents_.clear();
  document_row_ = -1;
  key_total_ = Fixed4();
  ReadDocuments(selection_);
}

void BillingEditor::ReadDocuments(const BillingSelection& selection,
                                  const std::vector<std::string>* only) {
  documents_ = store_.Documents(selection, keys_[static_cast<size_t>(key_row_)].p_bill);
  if (only)
    std::erase_if(documents_, [only](const BillingDocument& d) {
      return std::find(only->begin(), only->end(), d.inv_no) == only->end();
    });
  document_row_ = documents_.empty() ? -1 : 0;
  key_total_ = Fixed4();
  for (const BillingDocument& d : documents_) key_total_ += Cents(d.sum_total);
}

void BillingEditor::SelectDocument(int row) {
  if (row >= 0 && row < static_cast<int>(documents_.size())) document_row_ = row;
}

int BillingEditor::SelectedStatus() const {
  return document_row_ >= 0 ? documents_[static_cast<size_t>(document_row_)].fg_ok : 0;
}

int BillingEditor::BeginEdit() {
  state_ = BillingState::EditingStatus;
  return SelectedStatus();
}

std::string BillingEditor::Save(int status) {
  if (state_ != BillingState::EditingStatus) return billing_msg::kSaveFailed;
  const std::vector<std::string> numbers = ListedNumbers(documents_);
  std::string refusal;
  try {
    refusal = store_.SetStatus(documents_, status);
  } catch (const std::exception&) {
    return billing_msg::kSaveFailed;
  }
  if (!refusal.empty()) return refusal;
  state_ = BillingState::Browsing;
  if (key_row_ < 0) return {};
  if (!SideInfo(side_).one_row_per_document) {
    ReadDocuments(selection_);
    return {};
  }
  // The key list is not loaded again, so its rows still stand for the documents just
  // written: those are read again in their new status, and no other document of the key
  // joins them before the next load. The rows take the status written, so the list's own
  // check before printing does not take this save for another till's.
  for (BillingKeyRow& row : keys_)
    if (std::find(numbers.begin(), numbers.end(), row.document.inv_no) != numbers.end())
      row.document.fg_ok = status;
  BillingSelection written = selection_;
  written.status = status;
  ReadDocuments(written, &numbers);
  return {};
}

void BillingEditor::Cancel() { state_ = BillingState::Browsing; }

std::string BillingEditor::PrintRefusal() {
  return ListedRefusal(BillingUse::Print, documents_, store_.Stored(ListedNumbers(documents_)));
}

std::string BillingEditor::ListPrintRefusal() {
  if (!SideInfo(side_).one_row_per_document)
    return ListedKeysRefusal(keys_, store_.Keys(selection_));
  std::vector<BillingDocument> listed;
  for (const BillingKeyRow& row : keys_) listed.push_back(row.document);
  return ListedRefusal(BillingUse::Print, listed, store_.Stored(ListedNumbers(listed)));
}

BillingPrintData BillingEditor::PrintData(bool with_party_address) {
  BillingPrintData data;
  data.side = side_;
  data.keys = keys_;
  data.documents = documents_;
  data.key_total = key_total_;
  data.grand_total = grand_total_;
  if (key_row_ >= 0) {
    data.p_bill = keys_[static_cast<size_t>(key_row_)].p_bill;
    data.party_name = keys_[static_cast<size_t>(key_row_)].cust_name;
  }
  if (document_row_ >= 0) data.party_no = documents_[static_cast<size_t>(document_row_)].cust_no;
  if (with_party_address && !data.party_no.empty()) {
    PartyRow party = store_.Party(data.party_no);
    data.party_address = party["CUST_ADD1"];
    for (const char* column : {"CUST_ADD2", "CUST_ADD4", "CUST_ZIP"})
      if (!party[column].empty()) {
        data.party_address += ' ';
        data.party_address += party[column];
      }
  }
  return data;
}

}  // namespace app::documents
