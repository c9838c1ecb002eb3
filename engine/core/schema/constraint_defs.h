#pragma once
// Constraint definitions of a table and their list.
//
// Kinds (ConstraintType): 0 PRIMARY KEY, 2 UNIQUE, 3 NOT NULL, 4 CHECK. Codes 1 and above
// 4 have no class; every place that meets one fails.
//
// Every kind carries three references, each a name and an ID: the owner (carried only),
// the table (its name is set when a table takes over the list) and the target (the
// constrained field for NOT NULL and CHECK, the enforcing index for PRIMARY KEY and
// UNIQUE).
//
// Stored form, after the base part of meta_object_defs.h (the list writes each item's
// ConstraintType byte before it):
//   NOT NULL, CHECK:  OwnerID, TableID, TargetID  int32 each
//                     OwnerName, TableName, TargetName, each as a count byte M = N + 1
//                       followed by M bytes: the name's length byte N and its N characters
//                     CHECK only: MinValue, MaxValue in the typed value's stream form
//   UNIQUE, PRIMARY:  OwnerID, TableID, TargetID  int32 each
//                     OwnerName, TableName, TargetName, each as an int32 count M = N + 1
//                       followed by the same M bytes
//                     K  int32, then K key columns: field ObjectID int32, int32 count M,
//                       M bytes of the field name in the same form
// So a reference name of a NOT NULL or CHECK constraint holds at most 254 characters; a
// longer one is refused when written. On reading, a count that does not agree with the
// length byte it announces (or exceeds 256) is damaged data and raises.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/vel_variant.h"
#include "engine/core/schema/meta_object_defs.h"

namespace vel {

class TVelIndexDef;

enum TVelConstraintType : uint8_t {
  ctPrimaryKey = 0,
  ctUnique = 2,
  ctNotNull = 3,
  ctCheck = 4,
};

class TVelConstraintDef : public TVelMetaObjectDef {
 public:
  void Assign(const TVelMetaObjectDef& source) override;

  uint8_t ConstraintType = 0;
  std::string OwnerName;
  int32_t OwnerID = 0;
  std::string TableName;
  int32_t TableID = 0;
  std::string TargetName;
  int32_t TargetID = 0;

 protected:
  explicit TVelConstraintDef(uint8_t type) : ConstraintType(type) {}
};

class TVelConstraintDefNotNull : public TVelConstraintDef {
 public:
  TVelConstraintDefNotNull() : TVelConstraintDef(ctNotNull) { ObjectID = 0; }
  void LoadFromStream(TVelStream& stream) override;
  void SaveToStream(TVelStream& stream) const override;
};

class TVelConstraintDefCheck : public TVelConstraintDef {
 public:
  TVelConstraintDefCheck();
  void Assign(const TVelMetaObjectDef& source) override;
  void LoadFromStream(TVelStream& stream) override;
  void SaveToStream(TVelStream& stream) const override;

  // Inclusive bounds; null = no bound. Never nullptr.
  std::unique_ptr<TVelVariant> MinValue;
  std::unique_ptr<TVelVariant> MaxValue;
};

struct TVelConstraintKeyColumn {
  std::string FieldName;
  int32_t ObjectID = 0;
};

class TVelConstraintDefUnique : public TVelConstraintDef {
 public:
  TVelConstraintDefUnique() : TVelConstraintDef(ctUnique) {}
  void Assign(const TVelMetaObjectDef& source) override;
  void LoadFromStream(TVelStream& stream) override;
  void SaveToStream(TVelStream& stream) const override;

  // The key's fields in key order.
  std::vector<TVelConstraintKeyColumn> KeyColumns;
};

class TVelConstraintDefPrimary : public TVelConstraintDefUnique {
 public:
  TVelConstraintDefPrimary() { ConstraintType = ctPrimaryKey; }
};

class TVelConstraintDefs : public TVelMetaObjectDefs {
 public:
  // Clears, then reads each item's type byte and the item; a type without a class raises
  // 30316 "Unknown Constraint Type: '%d'".
  void LoadFromStream(TVelStream& stream) override;
  void SaveToStream(TVelStream& stream) const override;
  // Copies every item by its kind (30035 for a kind without a class). Duplicate names are
  // allowed here.
  void Assign(const TVelMetaObjectDefs& source) override;

  TVelConstraintDefNotNull& AddNotNull();
  TVelConstraintDefCheck& AddCheck();
  TVelConstraintDefPrimary& AddPrimary();
  TVelConstraintDefUnique& AddUnique();
  TVelConstraintDef& GetItem(int32_t position) const {
    return static_cast<TVelConstraintDef&>(TVelMetaObjectDefs::GetItem(position));
  }
  TVelConstraintDef* Find(std::string_view name) const {
    return static_cast<TVelConstraintDef*>(TVelMetaObjectDefs::Find(name));
  }

 protected:
  const char* ClassName() const override { return "TVelConstraintDefs"; }

 private:
  TVelConstraintDef& AddOfType(uint8_t type, int32_t error_code);
};

// The PRIMARY KEY constraint of a primary index, or else the UNIQUE constraint of a unique
// index, appended to constraints and returned; nullptr for other indexes. Its target is
// the index (Name, ObjectID), its key columns name the index's columns, and its name is
// "C_PK" or "C_Unique" followed by "$" and each column's field name, cut to 255
// characters. The constraint manager gives it an ObjectID and resolves it.
TVelConstraintDefUnique* CreateConstraintFromIndexDef(const TVelIndexDef& index,
                                                      TVelConstraintDefs& constraints);

}  // namespace vel
