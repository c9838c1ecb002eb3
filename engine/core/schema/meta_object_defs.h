#pragma once
// The base of a table's schema: one definition (field, index or constraint) and an owning
// list of them.
//
// Stored form of every definition's base part (little-endian):
//   Name      length byte N, then N characters
//   ObjectID  int32
// A list stores an int32 item count first; each kind of list then stores its items (see
// field_defs.h, index_defs.h, constraint_defs.h).
//
// Invariants: a list owns its items and keeps them in insertion order (it never sorts);
// every item of a typed list is of that list's item class, which is why adding is done
// through the typed lists only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/base/vel_stream.h"

namespace vel {

class TVelMetaObjectDef {
 public:
  TVelMetaObjectDef() = default;
  virtual ~TVelMetaObjectDef() = default;
  TVelMetaObjectDef(const TVelMetaObjectDef&) = delete;
  TVelMetaObjectDef& operator=(const TVelMetaObjectDef&) = delete;

  // Copies the source's fields; the source is of this definition's class.
  virtual void Assign(const TVelMetaObjectDef& source);
  virtual void LoadFromStream(TVelStream& stream);
  virtual void SaveToStream(TVelStream& stream) const;

  // At most 255 characters when stored; lookups by name ignore case.
  std::string Name;
  // The object's number in its database; -1 until one is handed out.
  int32_t ObjectID = -1;
};

class TVelMetaObjectDefs {
 public:
  TVelMetaObjectDefs() = default;
  virtual ~TVelMetaObjectDefs() = default;
  TVelMetaObjectDefs(const TVelMetaObjectDefs&) = delete;
  TVelMetaObjectDefs& operator=(const TVelMetaObjectDefs&) = delete;

  virtual int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
  // A new empty item of the list's class, appended. Lists that cannot make one without
  // knowing its kind raise 30339.
  virtual TVelMetaObjectDef& InternalAddCreated();
  // Clears the list, then reads the item count into PendingCount for the subclass.
  virtual void LoadFromStream(TVelStream& stream);
  // Writes the item count.
  virtual void SaveToStream(TVelStream& stream) const;
  // Clears, then copies every source item in order; a name that is already in the copy
  // (ignoring case) raises 10424 "Duplicate field name %s".
  virtual void Assign(const TVelMetaObjectDefs& source);
  virtual void Delete(int32_t position);
  virtual void Move(int32_t from, int32_t to);
  virtual void Clear();

  TVelMetaObjectDef& GetItem(int32_t position) const { return *items_.at(position); }
  int32_t IndexOf(std::string_view name) const;
  TVelMetaObjectDef* Find(std::string_view name) const;
  int32_t IndexOfObjectID(int32_t object_id) const;
  TVelMetaObjectDef* FindByObjectID(int32_t object_id) const;

 protected:
  virtual const char* ClassName() const { return "TVelMetaObjectDefs"; }
  int32_t Add(std::unique_ptr<TVelMetaObjectDef> item);
  // Appends a new item of type D and returns it.
  template <class D>
  D& AddNew() {
    auto item = std::make_unique<D>();
    D& added = *item;
    Add(std::move(item));
    return added;
  }
  void Insert(int32_t position, std::unique_ptr<TVelMetaObjectDef> item);
  // Frees the item that stood at the position.
  void SetItem(int32_t position, std::unique_ptr<TVelMetaObjectDef> item);

  // The item count read by the base LoadFromStream.
  int32_t PendingCount = 0;

 private:
  std::vector<std::unique_ptr<TVelMetaObjectDef>> items_;
};

}  // namespace vel
