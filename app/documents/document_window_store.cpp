/*
 * Builds the paging, position and search answers of a store on one virtual call, DocumentList,
 * which they read afresh and then cut, scan or filter. A store that supplies just that list
 * therefore gets matching counts, pages and positions, and may override them with cheaper reads.
 * The rest turns rows of texts into headers and delivery records that can be compared, and judges
 * whether a write is allowed from the stored account, the session and the document started in this
 * window.
 */
#include "app/documents/document_window_store.h"

#include <algorithm>
#include <cctype>

#include "app/documents/document_columns.h"

namespace app::documents {

namespace {

// The rows first .. first+count-1 of a list.
std::vector<Values> Slice(const std::vector<Values>& all, int first, int count) {
  // Positions past the end give an empty page, and a short last page is cut: of 10 rows, first 8
  // and count 5 give rows 8 and 9. Taking the minimum against the rows left avoids adding first
  // and count, which could overflow.
  if (first < 0 || count <= 0 || first >= static_cast<int>(all.size())) return {};
  auto begin = all.begin() + first;
  return {begin, begin + std::min<ptrdiff_t>(count, all.end() - begin)};
}

}  // namespace

std::vector<Values> DocumentWindowStore::DocumentPage(int mode, const std::string& head,
                                                      int first, int count) {
  return Slice(DocumentList(mode, head), first, count);
}

int DocumentWindowStore::DocumentPosition(int mode, const std::string& head,
                                          const std::string& inv_no) {
  std::vector<Values> all = DocumentList(mode, head);
  for (size_t i = 0; i < all.size(); ++i)
    if (ValueOf(all[i], "INV_NO") == inv_no) return static_cast<int>(i);
  return -1;
}

DocumentHeader HeaderOfTexts(const Values& row) {
  return ReadColumns(
      HeaderColumnTable(), [&row](const char* c) { return ValueOf(row, c); },
      [&row](const char* c) {
        // An absent column stays nullopt, while one that is present but blank reads as 0.
        return row.count(c) ? std::optional<double>(NumberOf(row, c)) : std::nullopt;
      },
      [&row](const char* c) { return static_cast<int64_t>(NumberOf(row, c)); });
}

Elsewhere WhatBecameOf(const Values& shown, const Values& stored) {
  return WhatBecameOf(HeaderOfTexts(shown),
                      stored.empty() ? std::nullopt : std::optional(HeaderOfTexts(stored)));
}

Values DeliveryRecordOf(const Values& header, const Values& send) {
  Values record;
  // Each column is set even when its source lacks it, so a missing send row compares equal to one
  // whose details are blank.
  for (const char* c : {"FG_SEND", "SEND"}) record[c] = ValueOf(header, c);
  for (const char* c : {"SEND_PER_NO", "SEND_DATE", "SEND_REF", "RECV_NAME", "SEND_REM"})
    record[c] = ValueOf(send, c);
  return record;
}

bool MayChangeHeaders(int level) { return level >= 1 && level <= 3; }

bool MayChangeLinesOf(int level, const std::string& inv_no, const std::string& started) {
  if (MayChangeHeaders(level)) return true;
  // Without the test for an empty started, an empty inv_no would match a window that has started
  // no document.
  return level >= 1 && level <= 5 && !started.empty() && inv_no == started;
}

std::string DocumentWindowStore::WriteRefusal(const std::optional<StoredAccount>& stored,
                                              DocumentWrite write,
                                              const std::string& inv_no) const {
  auto allows = [&](int level) {
    switch (write) {
      case DocumentWrite::AddHeader:
      case DocumentWrite::Annotate:
        return level >= 1 && level <= 5;
      case DocumentWrite::ChangeHeader:
        return MayChangeHeaders(level);
      case DocumentWrite::ChangeLines:
        return MayChangeLinesOf(level, inv_no, started_);
    }
    return false;
  };
  const bool checked = !session_.account.empty();
  const bool same_account = !checked || (stored && stored->passwd == session_.passwd);
  // The stored level wins over the one the window opened with, so a promotion or demotion counts
  // from the next write.
  const int level = checked && stored ? stored->level : session_.level;
  if (same_account && allows(level)) return "";
  // A right counts as withdrawn when the session's level had it: opened at level 2 and now stored
  // as 5, a header change ends here. Opened and stored at 5, it never had the right and gets the
  // plain refusal below.
  if (!same_account || allows(session_.level)) {
    if (session_.on_withdrawn) session_.on_withdrawn();
    return kRightsWithdrawn;
  }
  return write == DocumentWrite::ChangeLines ? kNoLineRight : kNoHeaderRight;
}

const char* SearchColumn(int key) {
  static const char* const columns[] = {"INV_NO", "INV_DATE", "CUST_NAME", "CUST_TEL", "FG_SEND"};
  return columns[std::clamp(key, 0, 4)];
}

bool SearchMatches(const Values& row, int key, const std::string& text) {
  const std::string value = ValueOf(row, SearchColumn(key));
  // A value shorter than the text does not match, and an empty text matches every row.
  if (key != 4) return value.compare(0, text.size(), text) == 0;
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  return lower(value) == lower(text);
}

namespace {

std::vector<Values> Filtered(std::vector<Values> all, int key, const std::string& text) {
  if (key == 0 || text.empty()) return all;
  std::vector<Values> kept;
  for (Values& row : all)
    if (SearchMatches(row, key, text)) kept.push_back(std::move(row));
  return kept;
}

}  // namespace

int DocumentWindowStore::SearchCount(int mode, const std::string& head, int key,
                                     const std::string& text) {
  // Going through DocumentCount lets a store that overrides it answer without reading the list.
  if (key == 0 || text.empty()) return DocumentCount(mode, head);
  return static_cast<int>(Filtered(DocumentList(mode, head), key, text).size());
}

std::vector<Values> DocumentWindowStore::SearchPage(int mode, const std::string& head, int key,
                                                    const std::string& text, int first,
                                                    int count) {
  if (key == 0 || text.empty()) return DocumentPage(mode, head, first, count);
  return Slice(Filtered(DocumentList(mode, head), key, text), first, count);
}

int DocumentWindowStore::SearchNumber(int mode, const std::string& head, const std::string& text) {
  std::vector<Values> all = DocumentList(mode, head);
  for (size_t i = 0; i < all.size(); ++i)
    if (SearchMatches(all[i], 0, text)) return static_cast<int>(i);
  return -1;
}

}  // namespace app::documents
