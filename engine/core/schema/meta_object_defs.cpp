/*
 * Keeps an ordered list that owns its definitions, finds them by name or ObjectID, and loads and
 * saves the parts that definitions share. A derived list supplies the concrete item type through
 * InternalAddCreated, which Assign calls for each item it copies. Loading is split: the list here
 * reads only the count into PendingCount, and the derived list then reads the items. Deleting,
 * inserting and moving shift positions, so a position is no lasting handle to a definition.
 */
#include "engine/core/schema/meta_object_defs.h"

#include <stdexcept>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/program_name.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/schema/definition_stream.h"

namespace vel {

void TVelMetaObjectDef::Assign(const TVelMetaObjectDef& source) {
  Name = source.Name;
  ObjectID = source.ObjectID;
}

void TVelMetaObjectDef::LoadFromStream(TVelStream& stream) {
  Name = defstream::ReadShortString(stream, 10166, 10167);
  ObjectID = defstream::ReadInt32(stream, 10169);
}

void TVelMetaObjectDef::SaveToStream(TVelStream& stream) const {
  defstream::WriteShortString(stream, Name, 10164, 10165);
  defstream::WriteInt32(stream, ObjectID, 10168);
}

TVelMetaObjectDef& TVelMetaObjectDefs::InternalAddCreated() {
  // No return follows, so RaiseFmt has to leave by an exception.
  RaiseFmt(kErrTheMethodNotOverrided,
           {"InternalAddCreated", ClassName()});
}

void TVelMetaObjectDefs::LoadFromStream(TVelStream& stream) {
  Clear();
  PendingCount = defstream::ReadCount(stream, 10159);
}

void TVelMetaObjectDefs::SaveToStream(TVelStream& stream) const {
  // A list that leaves items out has to write its own count instead, as TVelIndexDefs does.
  defstream::WriteInt32(stream, GetCount(), 10158);
}

void TVelMetaObjectDefs::Assign(const TVelMetaObjectDefs& source) {
  // The source has to be another list, since its items are read after this one is emptied.
  Clear();
  for (int32_t i = 0; i < source.GetCount(); ++i) {
    const TVelMetaObjectDef& item = source.GetItem(i);
    // IndexOf sees the items copied so far, so two source names that SameSchemaName holds equal
    // raise; the copies made before that stay in the list.
    if (IndexOf(item.Name) >= 0) RaiseFmt(kErrDuplicateFieldName, {ProgramName(item.Name)});
    InternalAddCreated().Assign(item);
  }
}

void TVelMetaObjectDefs::Delete(int32_t position) {
  if (position < 0 || position >= GetCount()) {
    throw std::out_of_range("TVelMetaObjectDefs::Delete: position outside the list");
  }
  // Erasing the owner frees the definition, so pointers that Find returned for it become invalid.
  items_.erase(items_.begin() + position);
}

void TVelMetaObjectDefs::Move(int32_t from, int32_t to) {
  if (from < 0 || from >= GetCount() || to < 0 || to >= GetCount()) {
    throw std::out_of_range("TVelMetaObjectDefs::Move: position outside the list");
  }
  if (from == to) return;
  std::unique_ptr<TVelMetaObjectDef> item = std::move(items_[from]);
  items_.erase(items_.begin() + from);
  // to is the position in the finished list: moving 0 to 2 in A, B, C gives B, C, A. The erase
  // leaves one item fewer, so the largest to is the new end, where insert is still allowed.
  items_.insert(items_.begin() + to, std::move(item));
}

void TVelMetaObjectDefs::Clear() {
  while (!items_.empty()) Delete(0);
}

int32_t TVelMetaObjectDefs::IndexOf(std::string_view name) const {
  for (int32_t i = 0; i < GetCount(); ++i) {
    if (SameSchemaName(items_[i]->Name, name)) return i;
  }
  return -1;
}

TVelMetaObjectDef* TVelMetaObjectDefs::Find(std::string_view name) const {
  int32_t i = IndexOf(name);
  // The list keeps ownership; the pointer is only borrowed.
  return i < 0 ? nullptr : items_[i].get();
}

int32_t TVelMetaObjectDefs::IndexOfObjectID(int32_t object_id) const {
  for (int32_t i = 0; i < GetCount(); ++i) {
    if (items_[i]->ObjectID == object_id) return i;
  }
  return -1;
}

TVelMetaObjectDef* TVelMetaObjectDefs::FindByObjectID(int32_t object_id) const {
  int32_t i = IndexOfObjectID(object_id);
  return i < 0 ? nullptr : items_[i].get();
}

int32_t TVelMetaObjectDefs::Add(std::unique_ptr<TVelMetaObjectDef> item) {
  items_.push_back(std::move(item));
  return GetCount() - 1;
}

void TVelMetaObjectDefs::Insert(int32_t position, std::unique_ptr<TVelMetaObjectDef> item) {
  // A position equal to the count is allowed and appends.
  if (position < 0 || position > GetCount()) {
    throw std::out_of_range("TVelMetaObjectDefs::Insert: position outside the list");
  }
  items_.insert(items_.begin() + position, std::move(item));
}

void TVelMetaObjectDefs::SetItem(int32_t position, std::unique_ptr<TVelMetaObjectDef> item) {
  // at() makes the range check and throws std::out_of_range; a negative position converts to a
  // huge one and fails too.
  items_.at(position) = std::move(item);
}

}  // namespace vel
