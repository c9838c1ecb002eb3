#include "app/documents/document_window_store.h"

#include <algorithm>

namespace app::documents {

std::vector<Values> DocumentWindowStore::DocumentPage(int mode, const std::string& head,
                                                      int first, int count) {
  std::vector<Values> all = DocumentList(mode, head);
  if (first < 0 || count <= 0 || first >= static_cast<int>(all.size())) return {};
  auto begin = all.begin() + first;
  return {begin, begin + std::min<ptrdiff_t>(count, all.end() - begin)};
}

int DocumentWindowStore::DocumentPosition(int mode, const std::string& head,
                                          const std::string& inv_no) {
  std::vector<Values> all = DocumentList(mode, head);
  for (size_t i = 0; i < all.size(); ++i)
    if (ValueOf(all[i], "INV_NO") == inv_no) return static_cast<int>(i);
  return -1;
}

}  // namespace app::documents
