/*
 * Reads, writes and copies index definitions, builds their key columns from parallel lists, and
 * picks an index that can serve a search or sort. To load a list, the base class empties it and
 * leaves the number of indexes in PendingCount; then each index reads its base part, its own
 * values and its columns. The stream carries no tags, so loading and saving have to keep the same
 * order of values. SetColumns and FindIndexForColumns match names, directions and cases by
 * position, which is why both check the list lengths first.
 */
#include "engine/core/schema/index_defs.h"

#include "engine/core/base/vel_exception.h"
#include "engine/core/schema/definition_stream.h"
#include "engine/core/schema/field_defs.h"

namespace vel {

namespace {

// Column names, directions and cases come as three lists of one length; a directions list
// of another length raises directions_code, a cases list cases_code.
void CheckListLengths(const std::vector<std::string>& field_names,
                      const std::vector<std::string>& directions,
                      const std::vector<std::string>& cases, int32_t directions_code,
                      int32_t cases_code) {
  const auto names = static_cast<int64_t>(field_names.size());
  if (field_names.size() != directions.size()) {
    RaiseFmt(directions_code, "Error - different lists length. L1 = %d, L2 = %d",
             {names, static_cast<int64_t>(directions.size())});
  }
  if (field_names.size() != cases.size()) {
    RaiseFmt(cases_code, "Error - different lists length. L1 = %d, L2 = %d",
             {names, static_cast<int64_t>(cases.size())});
  }
}

}  // namespace

void TVelIndexDef::Assign(const TVelMetaObjectDef& source) {
  TVelMetaObjectDef::Assign(source);
  // A source that is not an index definition makes this reference cast throw std::bad_cast.
  const auto& index = dynamic_cast<const TVelIndexDef&>(source);
  IndexKind = index.IndexKind;
  IsUnique = index.IsUnique;
  IsPrimary = index.IsPrimary;
  RootPage = index.RootPage;
  Temporary = index.Temporary;
  OwnerSessionID = index.OwnerSessionID;
  ChangeCount = index.ChangeCount;
  Columns = index.Columns;
}

void TVelIndexDef::LoadFromStream(TVelStream& stream) {
  TVelMetaObjectDef::LoadFromStream(stream);
  IndexKind = defstream::ReadUInt8(stream, 10349);
  IsUnique = defstream::ReadBool(stream, 10350);
  IsPrimary = defstream::ReadBool(stream, 10351);
  int32_t column_count = defstream::ReadCount(stream, 10352);
  RootPage = defstream::ReadInt32(stream, 10353);
  // The stream holds no such flag, and SaveToStream of the list writes only indexes that are not
  // temporary, so a loaded one is set to false.
  Temporary = false;
  // Columns are appended as they are read, so a damaged count ends at the end of the
  // stream instead of allocating its way there first.
  Columns.clear();
  for (int32_t i = 0; i < column_count; ++i) {
    TVelIndexColumn column;
    column.FieldName = defstream::ReadShortString(stream, 10358, 10359);
    column.Descending = defstream::ReadBool(stream, 10360);
    column.CaseInsensitive = defstream::ReadBool(stream, 10361);
    column.MaxKeyLength = defstream::ReadInt32(stream, 20168);
    // The limit sizes the column's part of every key: below 0 it can only be damage.
    if (column.MaxKeyLength < 0) {
      defstream::RaiseDamaged(20168, "index key length", column.MaxKeyLength);
    }
    // Added only after its values have been read and checked, so a damaged column never enters
    // Columns.
    Columns.push_back(std::move(column));
  }
}

void TVelIndexDef::SaveToStream(TVelStream& stream) const {
  TVelMetaObjectDef::SaveToStream(stream);
  defstream::WriteUInt8(stream, IndexKind, 10344);
  defstream::WriteBool(stream, IsUnique, 10345);
  defstream::WriteBool(stream, IsPrimary, 10346);
  // LoadFromStream reads exactly this many columns, so the number has to agree with the loop
  // below.
  defstream::WriteInt32(stream, GetColumnCount(), 10347);
  defstream::WriteInt32(stream, RootPage, 10348);
  for (const TVelIndexColumn& column : Columns) {
    defstream::WriteShortString(stream, column.FieldName, 10354, 10355);
    defstream::WriteBool(stream, column.Descending, 10356);
    defstream::WriteBool(stream, column.CaseInsensitive, 10357);
    defstream::WriteInt32(stream, column.MaxKeyLength, 20169);
  }
}

// A negative count becomes 0; passed on as it is, it would convert to a huge unsigned size.
void TVelIndexDef::SetColumnCount(int32_t count) { Columns.resize(count < 0 ? 0 : count); }

void TVelIndexDef::SetColumns(const std::vector<std::string>& field_names,
                              const std::vector<std::string>& directions,
                              const std::vector<std::string>& cases) {
  CheckListLengths(field_names, directions, cases, 10278, 10279);
  // Surplus columns are dropped here and the loop sets all four values of each remaining one, so
  // nothing of the earlier columns survives.
  SetColumnCount(static_cast<int32_t>(field_names.size()));
  for (size_t i = 0; i < field_names.size(); ++i) {
    TVelIndexColumn& column = Columns[i];
    column.FieldName = field_names[i];
    // The match is exact, capitals included: any word other than "DESC" gives an ascending column,
    // and any case word other than "NO_CASE" a case-sensitive one.
    column.Descending = directions[i] == "DESC";
    column.CaseInsensitive = cases[i] == "NO_CASE";
    column.MaxKeyLength = kDefaultMaxKeyLength;
  }
}

void TVelIndexDefs::LoadFromStream(TVelStream& stream) {
  TVelMetaObjectDefs::LoadFromStream(stream);
  // PendingCount is set by the base call above, so that call has to come first.
  for (int32_t i = 0; i < PendingCount; ++i) AddIndexDef().LoadFromStream(stream);
}

void TVelIndexDefs::SaveToStream(TVelStream& stream) const {
  // The count precedes the indexes in the stream, so it takes a pass of its own: of five indexes
  // with two temporary, 3 is written. Both loops must use the same test, or a loader would read
  // the wrong number of indexes.
  int32_t stored = 0;
  for (int32_t i = 0; i < GetCount(); ++i) {
    if (!GetItem(i).Temporary) ++stored;
  }
  defstream::WriteInt32(stream, stored, 10343);
  for (int32_t i = 0; i < GetCount(); ++i) {
    if (!GetItem(i).Temporary) GetItem(i).SaveToStream(stream);
  }
}

TVelIndexDef& TVelIndexDefs::AddIndexDef() { return AddNew<TVelIndexDef>(); }

int32_t TVelIndexDefs::FindIndexForColumns(const std::vector<std::string>& field_names,
                                           const std::vector<std::string>& directions,
                                           const TVelFieldDefs& field_defs, int32_t session_id,
                                           const std::vector<std::string>& cases) const {
  CheckListLengths(field_names, directions, cases, 10276, 10277);
  const auto names = static_cast<int64_t>(field_names.size());
  for (int32_t i = 0; i < GetCount(); ++i) {
    const TVelIndexDef& index = GetItem(i);
    // Leading columns are enough: an index on A, B, C can serve A and B, while one on A alone
    // cannot. This test also keeps k inside Columns below.
    if (index.GetColumnCount() < names) continue;
    if (index.Temporary && index.OwnerSessionID != session_id) continue;
    bool usable = true;
    // Column k must match field k, so an index on B, A does not serve A, B. The loop ends at the
    // first column that fails.
    for (size_t k = 0; usable && k < field_names.size(); ++k) {
      const TVelIndexColumn& column = index.Columns[k];
      const TVelFieldDef* field = field_defs.Find(field_names[k]);
      if (!SameSchemaName(column.FieldName, field_names[k]) || field == nullptr) {
        usable = false;
      } else if (directions[k] == "ASC" && column.Descending) {
        usable = false;
      } else if (directions[k] == "DESC" && !column.Descending) {
        usable = false;
      } else if (cases[k] == "CASE" && column.CaseInsensitive &&
                 IsStringDataType(field->StorageType)) {
        // Case matters only for text here, so a case-insensitive column over an integer field
        // still serves "CASE".
        usable = false;
      } else if (cases[k] == "NO_CASE" && !column.CaseInsensitive) {
        usable = false;
      }
    }
    // The first fit in list order wins, without weighing uniqueness or extra columns. With empty
    // lists no column is tested, so the first index that is not another session's temporary one is
    // returned.
    if (usable) return index.ObjectID;
  }
  return -1;
}

}  // namespace vel
