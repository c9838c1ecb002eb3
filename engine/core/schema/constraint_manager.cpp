/*
 * Ties a table's constraints to its fields and indexes and tests records against them.
 * ResolveConstraint turns names into object IDs and CheckConstraints works from those IDs, so a
 * constraint has to be resolved before records are tested. AddIndexConstraint and
 * DeleteIndexConstraint keep the key constraints in step with the indexes, while NameConstraints
 * generates names for NOT NULL and CHECK constraints that lack one. They all work on the one
 * ConstraintDefs list and reach fields, indexes and key lookups through TableData.
 */
#include "engine/core/schema/constraint_manager.h"

#include <string>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/program_name.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/value_conversion.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/schema/definition_stream.h"
#include "engine/core/schema/field_defs.h"
#include "engine/core/schema/index_defs.h"
#include "platform/os/system.h"

namespace vel {
namespace {

// Outcome of one constraint: passed, or violated with the message to raise.
struct Violation {
  TVelErrorCode code{};  // none while the record keeps every constraint
  std::string format;
  std::vector<FormatArg> args;
};

// Returns a reference so that callers need no null test. An ID without a field raises the caller's
// own code, which tells the kinds of constraint apart.
const TVelFieldDef& FieldByID(const TVelFieldDefs& fields, int32_t object_id, TVelErrorCode code) {
  const TVelFieldDef* field = fields.FindByObjectID(object_id);
  if (field == nullptr) RaiseFmt(code, {object_id});
  return *field;
}

}  // namespace

// Looks the names up in the table's current lists and stores the IDs found. For a key constraint
// the target ID is set before the columns are looked up, so a column that raises leaves the
// constraint half resolved.
void TVelBaseConstraintManager::ResolveConstraint(TVelConstraintDef& constraint) {
  const TVelFieldDefs& fields = TableData->GetFieldDefs();
  const TVelIndexDefs& indexes = TableData->GetIndexDefs();
  switch (constraint.ConstraintType) {
    case ctNotNull:
    case ctCheck: {
      const TVelFieldDef* field = fields.Find(constraint.TargetName);
      if (field == nullptr)
        RaiseFmt(kErrFieldNotFoundResolveConstraint, {ProgramName(constraint.TargetName)});
      constraint.TargetID = field->ObjectID;
      return;
    }
    case ctPrimaryKey:
    case ctUnique: {
      const bool primary = constraint.ConstraintType == ctPrimaryKey;
      const TVelIndexDef* index = indexes.Find(constraint.TargetName);
      if (index == nullptr) {
        RaiseFmt(primary ? kErrPrimaryKeyIndexNotFound : kErrUniqueIndexNotFound,
                 {ProgramName(constraint.TargetName)});
      }
      constraint.TargetID = index->ObjectID;
      // ConstraintType is a plain public field, so the class is tested as well before KeyColumns
      // is used.
      auto* key = dynamic_cast<TVelConstraintDefUnique*>(&constraint);
      if (key == nullptr) Raise(kErrNotImplementedYetResolveConstraint);
      for (TVelConstraintKeyColumn& column : key->KeyColumns) {
        const TVelFieldDef* field = fields.Find(column.FieldName);
        if (field == nullptr) {
          RaiseFmt(primary ? kErrPrimaryKeyFieldNotFound : kErrUniqueFieldNotFound,
                   {ProgramName(column.FieldName)});
        }
        column.ObjectID = field->ObjectID;
      }
      return;
    }
    default:
      Raise(kErrNotImplementedYetResolveConstraint);
  }
}

// Stops at the first constraint that raises; those before it keep their new IDs.
void TVelBaseConstraintManager::ResolveConstraints() {
  for (int32_t i = 0; i < ConstraintDefs.GetCount(); ++i) {
    ResolveConstraint(ConstraintDefs.GetItem(i));
  }
}

// TableName and TargetName must be set beforehand, as the generated name is built from them. Each
// name is stored before the next constraint is handled, so two unnamed constraints on one field do
// not end up with the same name.
void TVelBaseConstraintManager::NameConstraints() {
  for (int32_t i = 0; i < ConstraintDefs.GetCount(); ++i) {
    TVelConstraintDef& constraint = ConstraintDefs.GetItem(i);
    if (!constraint.Name.empty()) continue;
    std::string base;
    if (constraint.ConstraintType == ctNotNull) {
      base = "$C_NotNull";
    } else if (constraint.ConstraintType == ctCheck) {
      base = "$C_Check";
    } else {
      Raise(kErrNotImplementedYetNameConstraints);
    }
    // A CHECK on field Qty of table Orders becomes "$C_Check$Orders$Qty".
    base += "$" + constraint.TableName + "$" + constraint.TargetName;
    // The suffix goes inside the 255 characters a name keeps, so that cutting a long name
    // never makes it equal to one that is taken.
    std::string candidate = CutToShortString(base);
    while (ConstraintDefs.IndexOf(candidate) >= 0) {
      const std::string suffix = std::to_string(platform::RandomBelow(65535));
      // With the suffix "4711" at most 251 characters of base are kept, 255 in all. The suffix
      // goes on base and not on the last candidate, so suffixes do not pile up over several tries.
      candidate = base.substr(0, kMaxShortStringLength - suffix.size()) + suffix;
    }
    constraint.Name = candidate;
  }
}

void TVelBaseConstraintManager::AddIndexConstraint(const TVelIndexDef& index) {
  TVelConstraintDefUnique* constraint = CreateConstraintFromIndexDef(index, ConstraintDefs);
  if (constraint == nullptr) return;
  // A constraint that cannot be resolved would fail every later check of the table: it
  // leaves the list again before the error goes on.
  ScopeGuard drop_unresolved([this]() noexcept {
    // The new constraint was appended, so it is the last item in the list.
    CleanupQuietly([&] { ConstraintDefs.Delete(ConstraintDefs.GetCount() - 1); });
  });
  constraint->ObjectID = TableData->GetNextObjectID();
  ResolveConstraint(*constraint);
  // Without this call the guard would delete the constraint on the normal way out too.
  drop_unresolved.Dismiss();
}

void TVelBaseConstraintManager::DeleteIndexConstraint(int32_t index_id) {
  for (int32_t i = 0; i < ConstraintDefs.GetCount(); ++i) {
    const TVelConstraintDef& constraint = ConstraintDefs.GetItem(i);
    const bool keyed =
        constraint.ConstraintType == ctPrimaryKey || constraint.ConstraintType == ctUnique;
    // The TargetID of a NOT NULL or CHECK constraint is a field's ID, so the kind is tested before
    // the numbers are compared.
    if (keyed && constraint.TargetID == index_id) {
      ConstraintDefs.Delete(i);
      return;
    }
  }
}

// Each case fills violation only when the record breaks the constraint, and the shared exit after
// the switch raises or returns false. raise_on_failure governs violations only: an ID without a
// field or an unknown kind raises either way.
bool TVelBaseConstraintManager::CheckConstraints(int32_t session_id, const uint8_t* buffer,
                                                 bool raise_on_failure, bool is_insert,
                                                 const uint8_t* old_buffer) {
  const TVelFieldDefs& fields = TableData->GetFieldDefs();
  auto key_is_unique = [&](int32_t index_id) {
    // With no records to collide with, the index need not be searched.
    if (TableData->GetRecordCount(session_id) <= 0) return true;
    return is_insert ? TableData->IsKeyUnique(index_id, session_id, buffer)
                     : TableData->IsKeyUniqueForUpdate(index_id, session_id, old_buffer, buffer);
  };

  for (int32_t i = 0; i < ConstraintDefs.GetCount(); ++i) {
    const TVelConstraintDef& constraint = ConstraintDefs.GetItem(i);
    Violation violation;
    switch (constraint.ConstraintType) {
      case ctPrimaryKey: {
        const auto* key = dynamic_cast<const TVelConstraintDefUnique*>(&constraint);
        if (key == nullptr) Raise(kErrNotImplementedYetCheckConstraints);
        std::string names;
        bool all_null = true;
        for (const TVelConstraintKeyColumn& column : key->KeyColumns) {
          const TVelFieldDef& field =
              FieldByID(fields, column.ObjectID, kErrPrimaryKeyCheckFieldNotFound);
          const int32_t position = fields.IndexOfObjectID(column.ObjectID);
          if (!names.empty()) names += ",";
          names += field.Name;
          // One non-null column ends the loop, so names is complete only when every key column is
          // null, the one case that uses it. The null bitmap goes by list position, hence the
          // lookup of position besides the field.
          if (!IsFieldNull(buffer, position)) {
            all_null = false;
            break;
          }
        }
        if (all_null) {
          violation = {kErrPrimaryKeyNullValue,
                       ErrorCodeText(kErrPrimaryKeyNullValue),
                       {ProgramName(constraint.Name), ProgramName(names)}};
        } else if (!key_is_unique(constraint.TargetID)) {
          violation = {kErrPrimaryKeyDuplicate,
                       ErrorCodeText(kErrPrimaryKeyDuplicate),
                       {ProgramName(constraint.Name)}};
        }
        break;
      }
      case ctUnique:
        if (!key_is_unique(constraint.TargetID)) {
          violation = {kErrUniqueDuplicate,
                       ErrorCodeText(kErrUniqueDuplicate),
                       {ProgramName(constraint.Name)}};
        }
        break;
      case ctNotNull: {
        const TVelFieldDef& field =
            FieldByID(fields, constraint.TargetID, kErrNotNullCheckFieldNotFound);
        if (IsFieldNull(buffer, fields.IndexOfObjectID(constraint.TargetID))) {
          violation = {kErrNotNullViolated,
                       ErrorCodeText(kErrNotNullViolated),
                       {ProgramName(constraint.Name), ProgramName(field.Name)}};
        }
        break;
      }
      case ctCheck: {
        const auto* check = dynamic_cast<const TVelConstraintDefCheck*>(&constraint);
        if (check == nullptr) Raise(kErrNotImplementedYetCheckConstraints);
        const TVelFieldDef& field =
            FieldByID(fields, constraint.TargetID, kErrCheckCheckFieldNotFound);
        // A null value meets both bounds: this leaves the switch with violation still empty.
        if (IsFieldNull(buffer, fields.IndexOfObjectID(constraint.TargetID))) break;
        // MemoryOffset belongs to the in-memory layout, so buffer must be a record buffer, not a
        // stored record, and the offsets must already be calculated.
        const uint8_t* value = buffer + field.MemoryOffset;
        auto compare_bound = [&](const TVelVariant& bound) {
          return CompareDataValues(bound.Data(), bound.DataType(), false, value, field.StorageType,
                                   false, kUserDefaultLocale, false, -1, bound.Size(),
                                   field.MemorySize);
        };
        // The bound is the left operand, so crGreater means it lies above the value: with a
        // minimum of 10, the value 5 fails and 10 passes as equal.
        if (!check->MinValue->IsNull() && compare_bound(*check->MinValue) == crGreater) {
          violation = {kErrCheckBelowMinimum,
                       ErrorCodeText(kErrCheckBelowMinimum),
                       {ProgramName(constraint.Name), ProgramName(field.Name),
                        ProgramName(check->MinValue->GetAsString())}};
        } else if (!check->MaxValue->IsNull() && compare_bound(*check->MaxValue) == crLess) {
          violation = {kErrCheckAboveMaximum,
                       ErrorCodeText(kErrCheckAboveMaximum),
                       {ProgramName(constraint.Name), ProgramName(field.Name),
                        ProgramName(check->MaxValue->GetAsString())}};
        }
        break;
      }
      default:
        Raise(kErrNotImplementedYetCheckConstraints);
    }
    // A fresh Violation has code 0, so any other code means that a case above filled it.
    if (violation.code != 0) {
      if (raise_on_failure) RaiseFmt(violation.code, violation.format, violation.args);
      return false;
    }
  }
  return true;
}

}  // namespace vel
