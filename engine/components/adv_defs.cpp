/*
 * Converts field and index definitions between three forms: the dataset's TFieldDefs and
 * TIndexDefs, the TVelAdv lists, and the engine's own TVel lists. The list converters clear their
 * target and append one entry per source entry, so positions match, and later passes rely on that.
 * Names pass through EngineName on the way into the engine's lists and through ProgramName on the
 * way out. A TVelAdv field carries its required flag and its limits itself, while the engine keeps
 * them as separate constraints, so one direction splits them off and the other merges them back.
 */
#include "engine/components/adv_defs.h"

#include <algorithm>

#include "engine/components/dataset.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"

namespace vel {

using platform::dataset::SameName;
using platform::dataset::SplitFieldNames;

namespace {

// A null source gives a new, unassigned variant and not a null pointer, so a definition filled
// through this function can be read without a null check.
std::unique_ptr<TVelVariant> CopyOf(const TVelVariant* v) {
  auto copy = std::make_unique<TVelVariant>();
  if (v) copy->Assign(*v, true);
  return copy;
}

// The limit counts bytes, so callers convert the name with EngineName first and cut the result.
// Cutting the UTF-8 text could split a character.
std::string Cut255(const std::string& s) { return s.substr(0, 255); }

// "," counts as a separator too.
std::vector<std::string> NameList(std::string text) {
  std::replace(text.begin(), text.end(), ',', ';');
  return SplitFieldNames(text);
}

// Keeps empty parts, because the caller matches parts to columns by position: "10;;20" gives "10",
// "" and "20". The <= in the loop lets a trailing separator yield a last empty part, and an empty
// text yields one empty part. Only ";" separates here.
std::vector<std::string> RawList(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool InList(const std::vector<std::string>& list, const std::string& name) {
  for (const std::string& s : list)
    if (SameName(s, name)) return true;
  return false;
}

// Writes the separator before each part except the first, so RawList gives the same parts back as
// long as none contains ";".
std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? ";" : "") + parts[i];
  return out;
}

bool IsAscii(const std::string& s) {
  // The cast is needed where char is signed: byte 0xE0 would otherwise be negative and pass the
  // test as ASCII.
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

}  // namespace

// An ASCII name is returned unchanged, without a conversion. Other names go through ToEngineText.
std::string EngineName(const std::string& utf8) {
  // The name itself in the message: a definition's list or a field list shows which one.
  return IsAscii(utf8) ? utf8 : ToEngineText(utf8, utf8);
}

// The three variants exist from the start, and Assign replaces them with the results of CopyOf, so
// neither step leaves a null pointer behind.
TVelAdvFieldDef::TVelAdvFieldDef()
    : DefaultValue(std::make_unique<TVelVariant>()),
      MinValue(std::make_unique<TVelVariant>()),
      MaxValue(std::make_unique<TVelVariant>()) {}

// Fields are copied one by one, so a new field of the class has to be added here too or copies
// will lose it. Each variant is copied before the old one is released, which lets a definition be
// assigned to itself.
void TVelAdvFieldDef::Assign(const TVelAdvFieldDef& o) {
  Name = o.Name;
  ObjectID = o.ObjectID;
  DataType = o.DataType;
  Required = o.Required;
  Size = o.Size;
  DefaultValue = CopyOf(o.DefaultValue.get());
  MinValue = CopyOf(o.MinValue.get());
  MaxValue = CopyOf(o.MaxValue.get());
  AutoincIncrement = o.AutoincIncrement;
  AutoincInitialValue = o.AutoincInitialValue;
  AutoincMinValue = o.AutoincMinValue;
  AutoincMaxValue = o.AutoincMaxValue;
  AutoincCycled = o.AutoincCycled;
  BlobCompressionAlgorithm = o.BlobCompressionAlgorithm;
  BlobCompressionMode = o.BlobCompressionMode;
  BlobBlockSize = o.BlobBlockSize;
}

// Each definition is allocated on its own, so the returned reference stays valid while the list
// grows. It ends when that definition is removed from the list.
TVelAdvFieldDef& TVelAdvFieldDefs::AddFieldDef() {
  items_.push_back(std::make_unique<TVelAdvFieldDef>());
  return *items_.back();
}

// Returns the first match, or null when there is none. The list keeps ownership of the result.
TVelAdvFieldDef* TVelAdvFieldDefs::FindFieldDef(const std::string& name) const {
  for (const auto& d : items_)
    if (SameName(d->Name, name)) return d.get();
  return nullptr;
}

// Removes the first match only and destroys it, so pointers from FindFieldDef to it are dead
// afterwards. An unknown name raises an error and leaves the list as it was.
void TVelAdvFieldDefs::DeleteFieldDef(const std::string& name) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (SameName((*it)->Name, name)) {
      items_.erase(it);
      return;
    }
  }
  RaiseFmt(kErrFieldNotFoundDeleteFieldDef, {name});
}

void TVelAdvFieldDefs::Assign(const TVelAdvFieldDefs& other) {
  // Without this test, clearing the target would also empty the source before anything was copied.
  if (&other == this) return;
  Clear();
  for (const auto& d : other.items_) AddFieldDef().Assign(*d);
}

TVelAdvIndexDef& TVelAdvIndexDefs::AddIndexDef() {
  items_.push_back(std::make_unique<TVelAdvIndexDef>());
  return *items_.back();
}

// Sizes, case-insensitive fields and descending fields are adjacent parameters of the same type,
// so the compiler does not notice a swapped order.
TVelAdvIndexDef& TVelAdvIndexDefs::AddIndexDefWith(const std::string& name,
                                                   const std::string& fields,
                                                   const std::string& column_sizes,
                                                   const std::string& case_ins_fields,
                                                   const std::string& desc_fields,
                                                   bool temporary, uint8_t options) {
  TVelAdvIndexDef& d = AddIndexDef();
  d.Name = name;
  d.Fields = fields;
  d.ColumnSizes = column_sizes;
  d.CaseInsFields = case_ins_fields;
  d.DescFields = desc_fields;
  d.Temporary = temporary;
  d.Options = options;
  return d;
}

void TVelAdvIndexDefs::Assign(const TVelAdvIndexDefs& other, bool skip_temporary) {
  if (&other == this) return;
  Clear();
  for (const auto& d : other.items_) {
    if (skip_temporary) {
      // The search works on an upper-case copy, leaving the stored name alone. With skip_temporary
      // set, an index called "Idx_Temporary1" is left out even if its Temporary flag is false.
      // Only a to z are changed, so other bytes stay as they are.
      std::string upper = d->Name;
      for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (d->Temporary || upper.find("TEMPORARY") != std::string::npos) continue;
    }
    AddIndexDef().Assign(*d);
  }
}

// ---- Conversions

void FieldDefsToVelFieldDefs(const TFieldDefs& source, TVelFieldDefs& target) {
  target.Clear();
  for (int32_t i = 0; i < source.Count(); ++i) {
    const platform::dataset::TFieldDef& f = source[i];
    TVelFieldDef& d = target.AddFieldDef();
    d.Name = Cut255(EngineName(f.Name));
    // Only name, type and size are carried over. The source's Required flag has no place in these
    // definitions and is not passed on.
    d.SetDataType(FieldTypeToSQLType(static_cast<TFieldType>(f.DataType)), f.Size);
  }
}

void FieldDefsToAdvFieldDefs(const TFieldDefs& source, TVelAdvFieldDefs& target) {
  target.Clear();
  for (int32_t i = 0; i < source.Count(); ++i) {
    const platform::dataset::TFieldDef& f = source[i];
    TVelAdvFieldDef& d = target.AddFieldDef();
    // The name is copied without EngineName, since this list holds names in the program's
    // encoding. The conversion comes later, when engine definitions are made from it.
    d.Name = f.Name;
    d.DataType = FieldTypeToSQLType(static_cast<TFieldType>(f.DataType));
    d.Size = f.Size;
    d.Required = f.Required;
  }
}

void AdvFieldDefsToFieldDefs(const TVelAdvFieldDefs& source, TFieldDefs& target) {
  target.Clear();
  for (int32_t i = 0; i < source.Count(); ++i) {
    const TVelAdvFieldDef& d = source.GetItem(i);
    // This form has room for four properties only, so defaults, limits, autoincrement and BLOB
    // settings do not survive a round trip through it.
    target.Add(d.Name, static_cast<platform::dataset::TFieldType>(SQLTypeToFieldType(d.DataType)),
               d.Size, d.Required);
  }
}

void AdvFieldDefsToVelFieldDefs(const TVelAdvFieldDefs& source, const TVelIndexDefs& indexes,
                                bool no_constraints, TVelFieldDefs& fields,
                                TVelConstraintDefs& constraints) {
  fields.Clear();
  constraints.Clear();
  for (int32_t i = 0; i < source.Count(); ++i) {
    const TVelAdvFieldDef& a = source.GetItem(i);
    TVelFieldDef& d = fields.AddFieldDef();
    d.Name = Cut255(EngineName(a.Name));
    d.SetDataType(a.DataType, a.Size);
    d.BlobCompressionAlgorithm = a.BlobCompressionAlgorithm;
    d.BlobCompressionMode = a.BlobCompressionMode;
    // Zero or a negative block size counts as not set and gives the engine's default.
    d.BlobBlockSize = a.BlobBlockSize > 0 ? a.BlobBlockSize : TVelFieldDef::kDefaultBlobBlockSize;
    d.Increment = a.AutoincIncrement;
    d.InitialValue = a.AutoincInitialValue;
    d.MinValue = a.AutoincMinValue;
    d.MaxValue = a.AutoincMaxValue;
    d.Cycled = a.AutoincCycled;
    d.DefaultValue = CopyOf(a.DefaultValue.get());
    // Skips only the NOT NULL and CHECK constraints of this field. The loop over the indexes at
    // the end runs whatever this flag says.
    if (no_constraints) continue;
    if (a.Required) {
      TVelConstraintDefNotNull& c = constraints.AddNotNull();
      // The constraint takes its name and ID from the new engine definition, not from the source,
      // so d.Name must be filled in before this point.
      c.TargetName = d.Name;
      c.TargetID = d.ObjectID;
    }
    // A missing variant and a variant holding null both mean that there is no limit.
    const bool has_min = a.MinValue && !a.MinValue->IsNull();
    const bool has_max = a.MaxValue && !a.MaxValue->IsNull();
    if (has_min || has_max) {
      // One CHECK holds both limits. With a minimum of 1 and no maximum, MinValue is 1 and
      // MaxValue is a null variant, which reads back as no limit.
      TVelConstraintDefCheck& c = constraints.AddCheck();
      c.TargetName = d.Name;
      c.TargetID = d.ObjectID;
      c.MinValue = CopyOf(a.MinValue.get());
      c.MaxValue = CopyOf(a.MaxValue.get());
    }
  }
  for (int32_t i = 0; i < indexes.GetCount(); ++i)
    CreateConstraintFromIndexDef(indexes.GetItem(i), constraints);
}

// Builds the definitions of the visible fields, then goes through the constraints to add the
// required flags and limits. The full field list of the table is needed as well, to tell a
// constraint on a field that is not visible from one whose field does not exist.
void VelFieldDefsToAdvFieldDefs(const TVelFieldDefs& visible, const TVelFieldDefs& table_fields,
                                const TVelConstraintDefs& constraints, TVelAdvFieldDefs& target) {
  target.Clear();
  for (int32_t i = 0; i < visible.GetCount(); ++i) {
    const TVelFieldDef& f = visible.GetItem(i);
    TVelAdvFieldDef& a = target.AddFieldDef();
    a.Name = ProgramName(f.Name);
    a.ObjectID = f.ObjectID;
    a.DataType = f.SQLType;
    // A GUID column holds its 38-character text: its size reads back as stored, so that a
    // copy or a restructure made from these definitions sizes the column alike.
    a.Size = f.Size;
    a.AutoincIncrement = f.Increment;
    a.AutoincInitialValue = f.InitialValue;
    a.AutoincMinValue = f.MinValue;
    a.AutoincMaxValue = f.MaxValue;
    a.AutoincCycled = f.Cycled;
    // Values outside 1 to 3 become 0, so the target only ever receives 0 to 3 from here.
    a.BlobCompressionAlgorithm =
        (f.BlobCompressionAlgorithm >= 1 && f.BlobCompressionAlgorithm <= 3) ? f.BlobCompressionAlgorithm
                                                                             : 0;
    a.BlobCompressionMode = f.BlobCompressionMode;
    a.BlobBlockSize = f.BlobBlockSize;
    a.DefaultValue = CopyOf(f.DefaultValue.get());
  }
  for (int32_t c = 0; c < constraints.GetCount(); ++c) {
    const TVelConstraintDef& def = constraints.GetItem(c);
    // Primary and unique keys have no property on a field. They travel with the index definitions,
    // as the ixPrimary and ixUnique options.
    if (def.ConstraintType == ctPrimaryKey || def.ConstraintType == ctUnique) continue;
    // A constraint of some other kind raises an error, so it cannot get lost unnoticed in a copy
    // made from these definitions.
    if (def.ConstraintType != ctNotNull && def.ConstraintType != ctCheck)
      Raise(kErrNotImplementedYetVelFieldDefsToAdvFieldDefs);
    // The search covers the whole table. A field that is found here but is not visible matches
    // nothing in the loop below, and its constraint is passed over without an error.
    const TVelFieldDef* field = table_fields.FindByObjectID(def.TargetID);
    if (!field) {
      RaiseFmt(def.ConstraintType == ctNotNull ? kErrNotNullFieldIdNotFound : kErrCheckFieldIdNotFound,
               {def.TargetID});
    }
    for (int32_t i = 0; i < visible.GetCount(); ++i) {
      if (visible.GetItem(i).ObjectID != field->ObjectID) continue;
      // Entry i of the target was made from visible field i above, so the same index fits both.
      // The loop does not stop at the first match, so a field that is visible twice gets the
      // constraint in both places.
      TVelAdvFieldDef& a = target.GetItem(i);
      if (def.ConstraintType == ctNotNull) {
        a.Required = true;
      } else {
        // The cast is valid because the kinds have been narrowed down above: what is neither NOT
        // NULL nor a key at this point is a CHECK.
        const auto& check = static_cast<const TVelConstraintDefCheck&>(def);
        a.MinValue = CopyOf(check.MinValue.get());
        a.MaxValue = CopyOf(check.MaxValue.get());
      }
    }
  }
}

void VelFieldDefsToFieldDefs(const TVelFieldDefs& source, const TVelConstraintDefs& constraints,
                             TFieldDefs& target) {
  target.Clear();
  for (int32_t i = 0; i < source.GetCount(); ++i) {
    const TVelFieldDef& f = source.GetItem(i);
    // Size is passed on for these types only. The others get 0, whatever size the engine
    // definition holds.
    const bool sized = f.SQLType == sqlChar || f.SQLType == sqlString || f.SQLType == sqlWideChar ||
                       f.SQLType == sqlWideString || f.SQLType == sqlBytes ||
                       f.SQLType == sqlVarBytes || f.SQLType == sqlGuid;
    target.Add(ProgramName(f.Name),
               static_cast<platform::dataset::TFieldType>(SQLTypeToFieldType(f.SQLType)),
               sized ? f.Size : 0, false);
  }
  for (int32_t c = 0; c < constraints.GetCount(); ++c) {
    const TVelConstraintDef& def = constraints.GetItem(c);
    if (def.ConstraintType != ctNotNull) continue;
    for (int32_t i = 0; i < source.GetCount(); ++i) {
      // Either a matching ID or a matching name is enough, so the constraint is also found when
      // only one of the two agrees.
      if (source.GetItem(i).ObjectID != def.TargetID &&
          !SameName(source.GetItem(i).Name, def.TargetName))
        continue;
      // An autoincrement field is left as not required, even when the table has a NOT NULL
      // constraint on it.
      if (target[i].DataType != platform::dataset::ftAutoInc) target[i].Required = true;
    }
  }
}

void IndexDefsToAdvIndexDefs(const TIndexDefs& source, TVelAdvIndexDefs& target) {
  target.Clear();
  for (int32_t i = 0; i < source.Count(); ++i) {
    const platform::dataset::TIndexDef& x = source[i];
    TVelAdvIndexDef& d = target.AddIndexDef();
    d.Name = x.Name;
    d.Fields = x.Fields;
    d.DescFields = x.DescFields;
    d.CaseInsFields = x.CaseInsFields;
    // The source supplies no column sizes and no temporary flag, so both keep the values that a
    // new definition starts with.
    d.Options = x.Options;
  }
}

// Column sizes and the temporary flag are dropped here, so converting back does not restore them.
void AdvIndexDefsToIndexDefs(const TVelAdvIndexDefs& source, TIndexDefs& target) {
  target.Clear();
  for (int32_t i = 0; i < source.Count(); ++i) {
    const TVelAdvIndexDef& d = source.GetItem(i);
    platform::dataset::TIndexDef& x = target.Add(d.Name, d.Fields, d.Options);
    x.DescFields = d.DescFields;
    x.CaseInsFields = d.CaseInsFields;
  }
}

// Fills one engine index from the text lists of its source. The order of names in Fields becomes
// the column order. An empty name, an empty field list or an unknown field raises an error, and by
// then the target may be partly filled.
void FillIndexDef(const TVelAdvIndexDef& source, const TFieldDefs& fields, TVelIndexDef& target) {
  if (source.Name.empty()) RaiseFmt(kErrInvalidIndexNameFillIndexDef, {source.Name});
  if (source.Fields.empty()) RaiseFmt(kErrCannotFindIndexFieldFillIndexDef, {source.Fields});
  target.Name = Cut255(EngineName(source.Name));
  target.IndexKind = 0;
  target.IsUnique = (source.Options & platform::dataset::ixUnique) != 0;
  target.IsPrimary = (source.Options & platform::dataset::ixPrimary) != 0;
  target.Temporary = source.Temporary;
  const std::vector<std::string> names = NameList(source.Fields);
  const std::vector<std::string> desc = NameList(source.DescFields);
  const std::vector<std::string> cases = NameList(source.CaseInsFields);
  const std::vector<std::string> sizes = RawList(source.ColumnSizes);
  target.Columns.clear();
  for (size_t i = 0; i < names.size(); ++i) {
    // The check uses the name before EngineName, because the dataset's field list holds names in
    // the program's encoding.
    if (!FieldDefExists(fields, names[i])) RaiseFmt(kErrIndexFieldNotFound, {names[i]});
    TVelIndexColumn column;
    column.FieldName = EngineName(names[i]);
    // The index-wide option makes every column descending, while the list names single columns.
    // Case-insensitivity follows the same rule.
    column.Descending = InList(desc, names[i]) || (source.Options & platform::dataset::ixDescending);
    column.CaseInsensitive =
        InList(cases, names[i]) || (source.Options & platform::dataset::ixCaseInsensitive);
    column.MaxKeyLength = TVelIndexDef::kDefaultMaxKeyLength;
    // Sizes belong to columns by position. With Fields "A;B;C" and ColumnSizes "10;;20", A gets
    // 10, B keeps the default and C gets 20. Missing entries at the end also keep the default, and
    // std::stoi throws if a part does not start with a number.
    if (i < sizes.size() && !sizes[i].empty()) column.MaxKeyLength = std::stoi(sizes[i]);
    target.Columns.push_back(column);
  }
}

void AdvIndexDefsToVelIndexDefs(const TVelAdvIndexDefs& source, const TFieldDefs& fields,
                                TVelIndexDefs& target) {
  target.Clear();
  for (int32_t i = 0; i < source.Count(); ++i)
    FillIndexDef(source.GetItem(i), fields, target.AddIndexDef());
}

void VelIndexDefsToAdvIndexDefs(const TVelIndexDefs& source, TVelAdvIndexDefs& target) {
  target.Clear();
  for (int32_t i = 0; i < source.GetCount(); ++i) {
    const TVelIndexDef& x = source.GetItem(i);
    std::vector<std::string> names, desc, cases, sizes;
    for (const TVelIndexColumn& c : x.Columns) {
      const std::string name = ProgramName(c.FieldName);
      names.push_back(name);
      if (c.Descending) desc.push_back(name);
      if (c.CaseInsensitive) cases.push_back(name);
      // A size is written for every column, defaults included, so that the list stays aligned with
      // the names when FillIndexDef reads it by position.
      sizes.push_back(std::to_string(c.MaxKeyLength));
    }
    // Descending order and case-insensitivity are given per column through the lists and not as
    // options, since an option would apply to the whole index. Columns A descending and B
    // ascending give Fields "A;B" and DescFields "A".
    const uint8_t options = static_cast<uint8_t>((x.IsUnique ? platform::dataset::ixUnique : 0) |
                                                 (x.IsPrimary ? platform::dataset::ixPrimary : 0));
    target.AddIndexDefWith(ProgramName(x.Name), Join(names), Join(sizes), Join(cases), Join(desc),
                           x.Temporary, options);
  }
}

bool FieldDefExists(const TFieldDefs& fields, const std::string& name) {
  return fields.IndexOf(name) >= 0;
}

}  // namespace vel
