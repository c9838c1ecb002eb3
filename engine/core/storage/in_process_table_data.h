#pragma once
// TVelInProcessTableData: what the tables of the two databases that live inside the
// process ("MEMORY" and "TEMP") do alike. Each keeps its index pages in a page store of its
// own (PageManager) that knows no transactions, so outside a transaction every change to
// the indexes is committed at once.
#include <cstdint>

#include "engine/core/pages/page_manager.h"
#include "engine/core/table/table_data.h"

namespace vel {

class TVelInProcessTableData : public TVelTableData {
 public:
  using TVelTableData::TVelTableData;

  void SetFieldDefs(TVelFieldDefs& field_defs) override;
  void SetIndexDefs(TVelIndexDefs& index_defs) override;
  void OpenTable(TVelCursor& cursor) override;
  int32_t AddIndex(TVelIndexDef& index_def, TVelCursor& cursor) override;
  void DeleteIndex(int32_t index_id, TVelCursor* cursor) override;

 protected:
  // Commits the session's changes to the page store (nothing while there is none).
  void CommitPages(int32_t session_id) {
    if (PageManager) PageManager->CommitSession(session_id);
  }
};

}  // namespace vel
