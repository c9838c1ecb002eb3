#pragma once
// Index definitions of a table and their list.
//
// Stored form of one index (after the base part of meta_object_defs.h):
//   IndexKind  byte         IsUnique  byte         IsPrimary  byte
//   C          int32 column count                  RootPage   int32
//   C columns, each:
//     FieldName        length byte N, then N characters
//     Descending       byte
//     CaseInsensitive  byte
//     MaxKeyLength     int32
// The list stores the count of its indexes that are not temporary, then those indexes in
// list order: an index a cursor made for its own search or sort lives only in memory.
// Temporary, OwnerSessionID and ChangeCount are never stored.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/schema/meta_object_defs.h"

namespace vel {

class TVelFieldDefs;

// One key column of an index.
struct TVelIndexColumn {
  std::string FieldName;  // stored with a one-byte length: at most 255 characters
  bool Descending = false;
  bool CaseInsensitive = false;
  // Length limit of this column's part of a key; applies to columns whose in-memory size
  // exceeds it.
  int32_t MaxKeyLength = 0;
};

class TVelIndexDef : public TVelMetaObjectDef {
 public:
  // The column length limit SetColumns gives.
  static constexpr int32_t kDefaultMaxKeyLength = 20;

  TVelIndexDef() { ObjectID = 0; }

  void Assign(const TVelMetaObjectDef& source) override;
  void LoadFromStream(TVelStream& stream) override;
  void SaveToStream(TVelStream& stream) const override;

  // References stay valid until the column count changes.
  TVelIndexColumn& GetColumn(int32_t position) { return Columns.at(position); }
  const TVelIndexColumn& GetColumn(int32_t position) const { return Columns.at(position); }
  int32_t GetColumnCount() const { return static_cast<int32_t>(Columns.size()); }
  // Grows with empty columns (no name, both flags off, MaxKeyLength 0) or drops the
  // columns past count.
  void SetColumnCount(int32_t count);
  // One column per field name: "DESC" makes it descending, "NO_CASE" case-insensitive,
  // and each gets MaxKeyLength 20. Lists of different lengths raise 10278 (directions)
  // or 10279 (cases).
  void SetColumns(const std::vector<std::string>& field_names,
                  const std::vector<std::string>& directions,
                  const std::vector<std::string>& cases);

  uint8_t IndexKind = 0;
  std::vector<TVelIndexColumn> Columns;
  bool IsUnique = false;
  bool IsPrimary = false;
  int32_t RootPage = -1;
  // Made by a cursor for its own search or sort; never stored.
  bool Temporary = false;
  int32_t OwnerSessionID = -1;
  // The table's change counter when the index was last brought up to date.
  int32_t ChangeCount = 0;
};

class TVelIndexDefs : public TVelMetaObjectDefs {
 public:
  TVelMetaObjectDef& InternalAddCreated() override { return AddIndexDef(); }
  void LoadFromStream(TVelStream& stream) override;
  void SaveToStream(TVelStream& stream) const override;

  TVelIndexDef& AddIndexDef();
  TVelIndexDef& GetItem(int32_t position) const {
    return static_cast<TVelIndexDef&>(TVelMetaObjectDefs::GetItem(position));
  }
  // Frees the index that stood at the position.
  void SetItem(int32_t position, std::unique_ptr<TVelIndexDef> item) {
    TVelMetaObjectDefs::SetItem(position, std::move(item));
  }
  TVelIndexDef* Find(std::string_view name) const {
    return static_cast<TVelIndexDef*>(TVelMetaObjectDefs::Find(name));
  }
  TVelIndexDef* FindByObjectID(int32_t object_id) const {
    return static_cast<TVelIndexDef*>(TVelMetaObjectDefs::FindByObjectID(object_id));
  }

  // ObjectID of the first index whose leading columns serve a search or sort over the
  // given fields, or -1. Directions "ASC"/"DESC" must match the column's direction;
  // "CASE" needs a case-sensitive column for text fields, "NO_CASE" a case-insensitive
  // one for every field; other words ask nothing. An index with fewer columns than
  // fields, another session's temporary index, and an index naming a field that
  // field_defs does not hold are passed over. Lists of different lengths raise 10276
  // (directions) or 10277 (cases).
  int32_t FindIndexForColumns(const std::vector<std::string>& field_names,
                              const std::vector<std::string>& directions,
                              const TVelFieldDefs& field_defs, int32_t session_id,
                              const std::vector<std::string>& cases) const;

 protected:
  const char* ClassName() const override { return "TVelIndexDefs"; }
};

}  // namespace vel
