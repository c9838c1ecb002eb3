/*
 * Loads, saves and copies field definitions and works out where each field lies in a record. Sizes
 * come first: CalcSizes derives them from the storage type and declared size, and both SetDataType
 * and loading end with it. CalcOffsets then adds the sizes up in list order behind the null
 * bitmap, so it has to run again after fields are added or their sizes change.
 */
#include "engine/core/schema/field_defs.h"

#include "engine/core/base/data_types.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/program_name.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/schema/definition_stream.h"

namespace vel {
namespace {

// The largest declared size whose in-memory size (twice size + 1 for wide text) still
// fits an int32.
constexpr int32_t kMaxDeclaredSize = std::numeric_limits<int32_t>::max() / 2 - 1;

}  // namespace

// The variant exists from the start, so loading, saving and copying can use DefaultValue without a
// null test.
TVelFieldDef::TVelFieldDef() : DefaultValue(std::make_unique<TVelVariant>(stNone)) {}

// A source that is not a field definition makes the cast throw std::bad_cast, by which time the
// base part has already been assigned.
void TVelFieldDef::Assign(const TVelMetaObjectDef& source) {
  TVelMetaObjectDef::Assign(source);
  const auto& field = dynamic_cast<const TVelFieldDef&>(source);
  StorageType = field.StorageType;
  SQLType = field.SQLType;
  Size = field.Size;
  StoredSize = field.StoredSize;
  MemorySize = field.MemorySize;
  StoredOffset = field.StoredOffset;
  MemoryOffset = field.MemoryOffset;
  DefaultValue->Assign(*field.DefaultValue, true);
  BlobCompressionAlgorithm = field.BlobCompressionAlgorithm;
  BlobCompressionMode = field.BlobCompressionMode;
  BlobBlockSize = field.BlobBlockSize;
  Increment = field.Increment;
  InitialValue = field.InitialValue;
  MinValue = field.MinValue;
  MaxValue = field.MaxValue;
  Cycled = field.Cycled;
}

void TVelFieldDef::LoadFromStream(TVelStream& stream) {
  TVelMetaObjectDef::LoadFromStream(stream);
  StorageType = defstream::ReadUInt8(stream, 10187);
  SQLType = defstream::ReadUInt8(stream, 10188);
  Size = defstream::ReadInt32(stream, 10189);
  // StorageType has to be read before this test, as it decides whether the three BLOB items are
  // present. For other types the BLOB members keep the values they had.
  if (IsBlobDataType(StorageType)) {
    BlobCompressionAlgorithm = defstream::ReadUInt8(stream, 10192);
    BlobCompressionMode = defstream::ReadUInt8(stream, 10193);
    BlobBlockSize = defstream::ReadInt32(stream, 10194);
  }
  Increment = defstream::ReadInt64(stream, 30407);
  InitialValue = defstream::ReadInt64(stream, 30408);
  MinValue = defstream::ReadInt64(stream, 30409);
  MaxValue = defstream::ReadInt64(stream, 30410);
  Cycled = defstream::ReadBool(stream, 30411);
  DefaultValue->SetNull();
  DefaultValue->LoadFromStream(stream);
  // Comes last because it needs StorageType and Size, and Name for its error message.
  CalcSizes();
}

// The order and the BLOB condition must match LoadFromStream exactly, or every later item would be
// read from the wrong place.
void TVelFieldDef::SaveToStream(TVelStream& stream) const {
  TVelMetaObjectDef::SaveToStream(stream);
  defstream::WriteUInt8(stream, StorageType, 10170);
  defstream::WriteUInt8(stream, SQLType, 10171);
  defstream::WriteInt32(stream, Size, 10172);
  if (IsBlobDataType(StorageType)) {
    defstream::WriteUInt8(stream, BlobCompressionAlgorithm, 10175);
    defstream::WriteUInt8(stream, BlobCompressionMode, 10176);
    defstream::WriteInt32(stream, BlobBlockSize, 10177);
  }
  defstream::WriteInt64(stream, Increment, 30412);
  defstream::WriteInt64(stream, InitialValue, 30413);
  defstream::WriteInt64(stream, MinValue, 30414);
  defstream::WriteInt64(stream, MaxValue, 30415);
  defstream::WriteBool(stream, Cycled, 30416);
  DefaultValue->SaveToStream(stream);
}

void TVelFieldDef::SetDataType(uint8_t sql_type, int32_t size) {
  SQLType = sql_type;
  StorageType = SQLTypeToStorageType(sql_type);
  // Storage type 0 marks an SQL type without a mapping. SQLType and StorageType have already been
  // overwritten when this raises.
  if (StorageType == 0) RaiseFmt(kErrUnsupportedDataType, {SQLTypeToName(sql_type)});
  Size = size;
  CalcSizes();
}

void TVelFieldDef::CalcSizes() {
  // A size from a damaged file must not turn into a negative or wrapped record layout.
  const bool sized =
      IsStringDataType(StorageType) || StorageType == stBytes || StorageType == stVarBytes;
  // Only types whose length is declared are tested; for the others Size is passed on as it is.
  if (sized && (Size < 0 || Size > kMaxDeclaredSize)) {
    RaiseFmt(kErrInvalidSizeOfField, {Size, ProgramName(Name)});
  }
  MemorySize = GetDataTypeSize(StorageType, Size);
  StoredSize = IsBlobDataType(StorageType) ? kStoredBlobSize : MemorySize;
}

void TVelFieldDefs::LoadFromStream(TVelStream& stream) {
  TVelMetaObjectDefs::LoadFromStream(stream);
  for (int32_t i = 0; i < PendingCount; ++i) AddFieldDef().LoadFromStream(stream);
}

void TVelFieldDefs::SaveToStream(TVelStream& stream) const {
  TVelMetaObjectDefs::SaveToStream(stream);
  for (int32_t i = 0; i < GetCount(); ++i) GetItem(i).SaveToStream(stream);
}

void TVelFieldDefs::CalcOffsets() {
  // The bitmap depends on the number of fields: 8 fields need 1 byte and 9 need 2, so a ninth
  // field moves the offsets of all the others.
  const int64_t bitmap = NullBitmapSize(GetCount());
  int64_t memory_offset = bitmap;
  int64_t stored_offset = bitmap;
  for (int32_t i = 0; i < GetCount(); ++i) {
    TVelFieldDef& field = GetItem(i);
    // The cast cannot lose anything: the running offset is either the bitmap size or a sum that
    // passed the limit test in the round before.
    field.MemoryOffset = static_cast<int32_t>(memory_offset);
    field.StoredOffset = static_cast<int32_t>(stored_offset);
    memory_offset += field.MemorySize;
    stored_offset += field.StoredSize;
    // The sums are kept in 64 bits, so they can pass the int32 limit and be caught here instead of
    // wrapping round.
    if (memory_offset > std::numeric_limits<int32_t>::max() ||
        stored_offset > std::numeric_limits<int32_t>::max()) {
      RaiseFmt(kErrRecordOfFieldIs, {ProgramName(field.Name), memory_offset});
    }
  }
}

TVelFieldDef& TVelFieldDefs::AddFieldDef() { return AddNew<TVelFieldDef>(); }

// Adds up the sizes afresh and does not use the offsets. Fields of 4 and 8 bytes and a BLOB take 1
// + 4 + 8 + 10 = 23 bytes in memory.
int32_t TVelFieldDefs::GetMemoryRecordSize() const {
  int64_t size = NullBitmapSize(GetCount());
  for (int32_t i = 0; i < GetCount(); ++i) size += GetItem(i).MemorySize;
  return static_cast<int32_t>(size);
}

// The same three fields take 1 + 4 + 8 + 6 = 19 bytes when stored, as only the BLOB reference is
// kept.
int32_t TVelFieldDefs::GetRecordSize() const {
  int64_t size = NullBitmapSize(GetCount());
  for (int32_t i = 0; i < GetCount(); ++i) size += GetItem(i).StoredSize;
  return static_cast<int32_t>(size);
}

}  // namespace vel
