#include "app/documents/document_window_store.h"

#include <algorithm>
#include <cctype>

namespace app::documents {

namespace {

// The rows first .. first+count-1 of a list.
std::vector<Values> Slice(const std::vector<Values>& all, int first, int count) {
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

const char* SearchColumn(int key) {
  static const char* const columns[] = {"INV_NO", "INV_DATE", "CUST_NAME", "CUST_TEL", "FG_SEND"};
  return columns[std::clamp(key, 0, 4)];
}

bool SearchMatches(const Values& row, int key, const std::string& text) {
  const std::string value = ValueOf(row, SearchColumn(key));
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
