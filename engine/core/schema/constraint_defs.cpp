/*
 * Stores table constraints in a binary stream, loads them back, copies them and derives them from
 * indexes. In the list each item is preceded by a type byte, from which AddOfType picks the class;
 * the item then reads or writes the base part, its references and whatever its kind adds. Nothing
 * in the stream marks the fields, so each load must read in exactly the order and widths its save
 * wrote. The reference helpers are shared by the kinds, which differ in the width of the name
 * counts and in the error codes they pass.
 */
#include "engine/core/schema/constraint_defs.h"

#include "engine/core/base/error_codes.h"
#include "engine/core/base/program_name.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/schema/definition_stream.h"
#include "engine/core/schema/index_defs.h"

namespace vel {
namespace {

// Native codes of one constraint kind's reference items, in stored order.
struct ReferenceCodes {
  // The code tables below are filled by position, so reordering these fields would silently attach
  // codes to the wrong items. In kNotNullRead, for example, 10252 belongs to owner_count and 10253
  // to owner_bytes.
  int32_t owner_id, table_id, target_id;
  int32_t owner_count, owner_bytes, table_count, table_bytes, target_count, target_bytes;
};

constexpr ReferenceCodes kNotNullRead{10249, 10250, 10251, 10252, 10253,
                                      10254, 10255, 10256, 10257};
constexpr ReferenceCodes kNotNullWrite{10240, 10241, 10242, 10243, 10244,
                                       10245, 10246, 10247, 10248};
constexpr ReferenceCodes kCheckRead{10230, 10231, 10232, 10233, 10234, 10235, 10236, 10237, 10238};
constexpr ReferenceCodes kCheckWrite{10227, 10228, 10229, 10221, 10222, 10223, 10224, 10225, 10226};
constexpr ReferenceCodes kUniqueRead{30303, 30304, 30317, 30305, 30306, 30307, 30308, 30321, 30322};
constexpr ReferenceCodes kUniqueWrite{30313, 30314, 30318, 30315, 30316,
                                      30317, 30318, 30323, 30324};

// A name counted by its stored size: count M = N + 1, then the length byte N and N
// characters. The count is one byte (wide = false) or an int32 (wide = true).
void WriteCountedName(TVelStream& stream, const std::string& name, bool wide, int32_t count_code,
                      int32_t bytes_code) {
  // The count is one more than the length, so a one-byte count holds names of at most 254
  // characters (count 255), while the wide form takes 255 (count 256). The check comes before any
  // write, so a refused name leaves no half-written item in the stream.
  const size_t limit = wide ? kMaxShortStringLength : kMaxShortStringLength - 1;
  if (name.size() > limit) {
    RaiseFmt(count_code, "Name is too long to store (%d characters, at most %d): '%s'",
             {static_cast<int64_t>(name.size()), static_cast<int64_t>(limit),
              ProgramName(name.substr(0, 40))});
  }
  const auto count = static_cast<int32_t>(name.size() + 1);
  if (wide) {
    defstream::WriteInt32(stream, count, count_code);
  } else {
    defstream::WriteUInt8(stream, static_cast<uint8_t>(count), count_code);
  }
  // The length byte repeats what the count already says, and the reader checks one against the
  // other: "ID" is stored as count 3, then the byte 2, then the two characters. An empty name is
  // count 1 and a zero byte.
  std::string bytes(1, static_cast<char>(name.size()));
  bytes += name;
  WriteStreamChecked(bytes.data(), count, stream, defstream::ItemCode(bytes_code));
}

// Accepts two forms of an empty name: count 0 with nothing after it, and count 1 with a zero
// length byte, which is what WriteCountedName produces. Only the wide count can be negative or
// exceed the limit.
std::string ReadCountedName(TVelStream& stream, bool wide, int32_t count_code, int32_t bytes_code) {
  const int32_t count =
      wide ? defstream::ReadInt32(stream, count_code) : defstream::ReadUInt8(stream, count_code);
  // A count past 256 would overrun the short string it fills; a length byte that
  // disagrees with the count would read the name from the wrong bytes.
  if (count < 0 || count > kMaxShortStringLength + 1) {
    defstream::RaiseDamaged(count_code, "name count", count);
  }
  if (count == 0) return std::string();
  std::string bytes(count, '\0');
  ReadStreamChecked(bytes.data(), count, stream, defstream::ItemCode(bytes_code));
  const auto length = static_cast<uint8_t>(bytes[0]);
  // Count 256 goes with length 255, the largest pair that passes.
  if (length != count - 1) defstream::RaiseDamaged(count_code, "name length", length);
  return bytes.substr(1);
}

// Writes the three IDs first and then the three counted names. ReadReferences must keep this
// order, and a kind must pass the same wide value to both, or the reader would take name bytes for
// part of a count.
void WriteReferences(TVelStream& stream, const TVelConstraintDef& c, bool wide,
                     const ReferenceCodes& codes) {
  defstream::WriteInt32(stream, c.OwnerID, codes.owner_id);
  defstream::WriteInt32(stream, c.TableID, codes.table_id);
  defstream::WriteInt32(stream, c.TargetID, codes.target_id);
  WriteCountedName(stream, c.OwnerName, wide, codes.owner_count, codes.owner_bytes);
  WriteCountedName(stream, c.TableName, wide, codes.table_count, codes.table_bytes);
  WriteCountedName(stream, c.TargetName, wide, codes.target_count, codes.target_bytes);
}

void ReadReferences(TVelStream& stream, TVelConstraintDef& c, bool wide,
                    const ReferenceCodes& codes) {
  c.OwnerID = defstream::ReadInt32(stream, codes.owner_id);
  c.TableID = defstream::ReadInt32(stream, codes.table_id);
  c.TargetID = defstream::ReadInt32(stream, codes.target_id);
  c.OwnerName = ReadCountedName(stream, wide, codes.owner_count, codes.owner_bytes);
  c.TableName = ReadCountedName(stream, wide, codes.table_count, codes.table_bytes);
  c.TargetName = ReadCountedName(stream, wide, codes.target_count, codes.target_bytes);
}

}  // namespace

// The cast throws std::bad_cast when the source is not a constraint; the base part has already
// been copied by then.
void TVelConstraintDef::Assign(const TVelMetaObjectDef& source) {
  TVelMetaObjectDef::Assign(source);
  const auto& c = dynamic_cast<const TVelConstraintDef&>(source);
  ConstraintType = c.ConstraintType;
  OwnerName = c.OwnerName;
  OwnerID = c.OwnerID;
  TableName = c.TableName;
  TableID = c.TableID;
  TargetName = c.TargetName;
  TargetID = c.TargetID;
}

void TVelConstraintDefNotNull::LoadFromStream(TVelStream& stream) {
  TVelMetaObjectDef::LoadFromStream(stream);
  ReadReferences(stream, *this, false, kNotNullRead);
}

void TVelConstraintDefNotNull::SaveToStream(TVelStream& stream) const {
  TVelMetaObjectDef::SaveToStream(stream);
  WriteReferences(stream, *this, false, kNotNullWrite);
}

// Both limits exist from construction on, because Assign, LoadFromStream and SaveToStream
// dereference them without a null test. stNone stands in them until a value is assigned or loaded.
TVelConstraintDefCheck::TVelConstraintDefCheck()
    : TVelConstraintDef(ctCheck),
      MinValue(std::make_unique<TVelVariant>(stNone)),
      MaxValue(std::make_unique<TVelVariant>(stNone)) {
  ObjectID = 0;
}

void TVelConstraintDefCheck::Assign(const TVelMetaObjectDef& source) {
  TVelConstraintDef::Assign(source);
  const auto& c = dynamic_cast<const TVelConstraintDefCheck&>(source);
  // Copies into this object's own variants, so the two definitions do not share a limit.
  MinValue->Assign(*c.MinValue, true);
  MaxValue->Assign(*c.MaxValue, true);
}

void TVelConstraintDefCheck::LoadFromStream(TVelStream& stream) {
  TVelMetaObjectDef::LoadFromStream(stream);
  ReadReferences(stream, *this, false, kCheckRead);
  MinValue->LoadFromStream(stream);
  MaxValue->LoadFromStream(stream);
}

void TVelConstraintDefCheck::SaveToStream(TVelStream& stream) const {
  TVelMetaObjectDef::SaveToStream(stream);
  WriteReferences(stream, *this, false, kCheckWrite);
  MinValue->SaveToStream(stream);
  MaxValue->SaveToStream(stream);
}

// Copies the key columns as a whole list, replacing the earlier ones and keeping their order.
void TVelConstraintDefUnique::Assign(const TVelMetaObjectDef& source) {
  TVelConstraintDef::Assign(source);
  KeyColumns = dynamic_cast<const TVelConstraintDefUnique&>(source).KeyColumns;
}

void TVelConstraintDefUnique::LoadFromStream(TVelStream& stream) {
  TVelMetaObjectDef::LoadFromStream(stream);
  ReadReferences(stream, *this, true, kUniqueRead);
  const int32_t count = defstream::ReadCount(stream, 30309);
  // Dropped only after the count was read, so a failure there keeps the old columns; a later
  // failure leaves those columns read so far.
  KeyColumns.clear();
  for (int32_t i = 0; i < count; ++i) {
    TVelConstraintKeyColumn column;
    column.ObjectID = defstream::ReadInt32(stream, 30310);
    // Wide counts are used here as in the references of this kind, so a column name may have 255
    // characters.
    column.FieldName = ReadCountedName(stream, true, 30311, 30312);
    KeyColumns.push_back(std::move(column));
  }
}

void TVelConstraintDefUnique::SaveToStream(TVelStream& stream) const {
  TVelMetaObjectDef::SaveToStream(stream);
  WriteReferences(stream, *this, true, kUniqueWrite);
  // The number of columns goes first, as the loader has no other sign of where the list ends.
  defstream::WriteInt32(stream, static_cast<int32_t>(KeyColumns.size()), 30319);
  for (const TVelConstraintKeyColumn& column : KeyColumns) {
    defstream::WriteInt32(stream, column.ObjectID, 30320);
    WriteCountedName(stream, column.FieldName, true, 30321, 30322);
  }
}

void TVelConstraintDefs::LoadFromStream(TVelStream& stream) {
  TVelMetaObjectDefs::LoadFromStream(stream);
  for (int32_t i = 0; i < PendingCount; ++i) {
    // The type has to be known before the item can be read, since it decides which class is
    // created and thus how many bytes belong to the item.
    const uint8_t type = defstream::ReadUInt8(stream, 10220);
    AddOfType(type, 30316).LoadFromStream(stream);
  }
}

void TVelConstraintDefs::SaveToStream(TVelStream& stream) const {
  TVelMetaObjectDefs::SaveToStream(stream);
  for (int32_t i = 0; i < GetCount(); ++i) {
    const TVelConstraintDef& item = GetItem(i);
    defstream::WriteUInt8(stream, item.ConstraintType, 10219);
    item.SaveToStream(stream);
  }
}

// Builds a new object of the matching class for each source item and lets it copy the fields, so
// the lists share no items. Clearing first means nothing of the old content remains.
void TVelConstraintDefs::Assign(const TVelMetaObjectDefs& source) {
  Clear();
  for (int32_t i = 0; i < source.GetCount(); ++i) {
    const auto& item = dynamic_cast<const TVelConstraintDef&>(source.GetItem(i));
    AddOfType(item.ConstraintType, 30035).Assign(item);
  }
}

// The error code also selects the message: 30316, passed by LoadFromStream, reports an unknown
// constraint type with its value, while another code, such as 30035 from Assign, is raised as
// given.
TVelConstraintDef& TVelConstraintDefs::AddOfType(uint8_t type, int32_t error_code) {
  switch (type) {
    case ctPrimaryKey:
      return AddPrimary();
    case ctUnique:
      return AddUnique();
    case ctNotNull:
      return AddNotNull();
    case ctCheck:
      return AddCheck();
    default:
      if (error_code == 30316) RaiseFmt(kErrUnknownConstraintType, {type});
      Raise(error_code, "Not implemented yet");
  }
}

TVelConstraintDefNotNull& TVelConstraintDefs::AddNotNull() {
  return AddNew<TVelConstraintDefNotNull>();
}

TVelConstraintDefCheck& TVelConstraintDefs::AddCheck() { return AddNew<TVelConstraintDefCheck>(); }

TVelConstraintDefPrimary& TVelConstraintDefs::AddPrimary() {
  return AddNew<TVelConstraintDefPrimary>();
}

TVelConstraintDefUnique& TVelConstraintDefs::AddUnique() {
  return AddNew<TVelConstraintDefUnique>();
}

// Derives a constraint from a primary or unique index and adds it to the list; for other indexes
// it returns null and leaves the list alone. The result points at the list's own item, so the
// caller must not delete it. Table and owner are not filled in here.
TVelConstraintDefUnique* CreateConstraintFromIndexDef(const TVelIndexDef& index,
                                                      TVelConstraintDefs& constraints) {
  TVelConstraintDefUnique* constraint = nullptr;
  std::string name;
  // Primary is tested first, so an index with both flags becomes a primary key.
  if (index.IsPrimary) {
    constraint = &constraints.AddPrimary();
    name = "C_PK";
  } else if (index.IsUnique) {
    constraint = &constraints.AddUnique();
    name = "C_Unique";
  } else {
    return nullptr;
  }
  constraint->TargetName = index.Name;
  constraint->TargetID = index.ObjectID;
  for (const TVelIndexColumn& column : index.Columns) {
    // The column is recorded by name with ID 0. The constraint's name grows by the same columns in
    // key order: a unique index on A and B gives C_Unique$A$B.
    constraint->KeyColumns.push_back({CutToShortString(column.FieldName), 0});
    name += "$" + column.FieldName;
  }
  // Cutting after the last column means a long key loses the tail of the name, not the prefix that
  // tells the kind.
  constraint->Name = CutToShortString(name);
  return constraint;
}

}  // namespace vel
