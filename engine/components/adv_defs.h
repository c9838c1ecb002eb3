#pragma once
// The components' advanced field and index definitions - everything the engine can store
// about a column or an index, in plain fields - and every conversion between the three
// vocabularies: the dataset contract's definitions (TFieldDefs, TIndexDefs), these, and
// the engine's schema definitions (TVelFieldDefs, TVelIndexDefs, TVelConstraintDefs).
// Each conversion clears its target first and stops at the first error.
//
// The first two speak the program's UTF-8, the engine's its CP874: every name (of a field,
// an index, the fields of an index) changes encoding in the conversions to and from the
// engine's definitions, and a name CP874 cannot hold is refused there (20300), before
// anything is made of it.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/program_name.h"
#include "engine/core/base/vel_variant.h"
#include "engine/core/schema/constraint_defs.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "platform/dataset/fields.h"

namespace vel {

class TVelAdvFieldDef {
 public:
  TVelAdvFieldDef();
  void Assign(const TVelAdvFieldDef& other);

  std::string Name;
  int32_t ObjectID = -1;
  uint8_t DataType = 0;  // TVelSQLType
  bool Required = false;
  int32_t Size = 0;
  std::unique_ptr<TVelVariant> DefaultValue;
  std::unique_ptr<TVelVariant> MinValue;
  std::unique_ptr<TVelVariant> MaxValue;
  int64_t AutoincIncrement = 1;
  int64_t AutoincInitialValue = 0;
  int64_t AutoincMinValue = 0;
  int64_t AutoincMaxValue = std::numeric_limits<int64_t>::max();
  bool AutoincCycled = false;
  uint8_t BlobCompressionAlgorithm = 0;
  uint8_t BlobCompressionMode = 0;
  int32_t BlobBlockSize = 102400;
};

class TVelAdvFieldDefs {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TVelAdvFieldDef& GetItem(int32_t i) const { return *items_.at(static_cast<size_t>(i)); }
  TVelAdvFieldDef& AddFieldDef();
  // Letter case ignored; nullptr when absent.
  TVelAdvFieldDef* FindFieldDef(const std::string& name) const;
  // "Field '%s' not found" (30349) when absent.
  void DeleteFieldDef(const std::string& name);
  void Clear() { items_.clear(); }
  void Assign(const TVelAdvFieldDefs& other);

 private:
  std::vector<std::unique_ptr<TVelAdvFieldDef>> items_;
};

class TVelAdvIndexDef {
 public:
  void Assign(const TVelAdvIndexDef& other) { *this = other; }

  std::string Name;
  std::string Fields;         // "A;B" (a comma also separates)
  std::string DescFields;
  std::string CaseInsFields;
  uint8_t Options = 0;        // platform::dataset::TIndexOption bits
  std::string ColumnSizes;    // per column an int32 in decimal, ";"-separated (20 when not given)
  bool Temporary = false;
};

class TVelAdvIndexDefs {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TVelAdvIndexDef& GetItem(int32_t i) const { return *items_.at(static_cast<size_t>(i)); }
  TVelAdvIndexDef& AddIndexDef();
  TVelAdvIndexDef& AddIndexDefWith(const std::string& name, const std::string& fields,
                                   const std::string& column_sizes,
                                   const std::string& case_ins_fields,
                                   const std::string& desc_fields, bool temporary,
                                   uint8_t options);
  void Clear() { items_.clear(); }
  // With skip_temporary, temporary indexes and those whose name contains "TEMPORARY"
  // (any case) are left out.
  void Assign(const TVelAdvIndexDefs& other, bool skip_temporary);

 private:
  std::vector<std::unique_ptr<TVelAdvIndexDef>> items_;
};

// A field or index name, or a list of field names, the program gave (UTF-8) as the engine
// stores it (CP874); a character CP874 cannot hold raises 20300 naming it. ASCII names, all
// the program's own, come back as they are.
std::string EngineName(const std::string& utf8);
// The way back, a name the engine gave as the program speaks it: ProgramName
// (engine/core/base/program_name.h), which the engine's messages use too.

using platform::dataset::TFieldDefs;
using platform::dataset::TIndexDefs;

// "Unknown DataType: '%s'" for a platform type without an SQL type.
void FieldDefsToVelFieldDefs(const TFieldDefs& source, TVelFieldDefs& target);
void FieldDefsToAdvFieldDefs(const TFieldDefs& source, TVelAdvFieldDefs& target);
void AdvFieldDefsToFieldDefs(const TVelAdvFieldDefs& source, TFieldDefs& target);
// Required adds NOT NULL, a non-null minimum or maximum a CHECK (not with no_constraints);
// every primary or unique index adds its key constraint.
void AdvFieldDefsToVelFieldDefs(const TVelAdvFieldDefs& source, const TVelIndexDefs& indexes,
                                bool no_constraints, TVelFieldDefs& fields,
                                TVelConstraintDefs& constraints);
void VelFieldDefsToAdvFieldDefs(const TVelFieldDefs& visible, const TVelFieldDefs& table_fields,
                                const TVelConstraintDefs& constraints, TVelAdvFieldDefs& target);
void VelFieldDefsToFieldDefs(const TVelFieldDefs& source, const TVelConstraintDefs& constraints,
                             TFieldDefs& target);
void IndexDefsToAdvIndexDefs(const TIndexDefs& source, TVelAdvIndexDefs& target);
void AdvIndexDefsToIndexDefs(const TVelAdvIndexDefs& source, TIndexDefs& target);
void AdvIndexDefsToVelIndexDefs(const TVelAdvIndexDefs& source, const TFieldDefs& fields,
                                TVelIndexDefs& target);
void VelIndexDefsToAdvIndexDefs(const TVelIndexDefs& source, TVelAdvIndexDefs& target);
// Fills an engine index definition: empty name 20048, no fields 20049, an unknown field
// 20050.
void FillIndexDef(const TVelAdvIndexDef& source, const TFieldDefs& fields, TVelIndexDef& target);
// (CreateConstraintFromIndexDef is the schema's: constraint_defs.h.)
bool FieldDefExists(const TFieldDefs& fields, const std::string& name);

}  // namespace vel
