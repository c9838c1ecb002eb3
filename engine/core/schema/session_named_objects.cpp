/*
 * Holds a session's named objects in the order they were added and finds them by scanning from the
 * front. Since adding erases the earlier match before it appends, a lookup can stop at the first
 * hit.
 */
#include "engine/core/schema/session_named_objects.h"

#include <algorithm>

#include "engine/core/schema/definition_stream.h"

namespace vel {

void TVelSessionNamedObjects::AddNamedObject(std::unique_ptr<TVelSessionNamedObject> object) {
  const TVelSessionNamedObject& added = *object;
  // Numbered objects are matched by ID alone, so sequence values for fields 7 and 8 coexist
  // although both names are empty.
  auto same = [&added](const std::unique_ptr<TVelSessionNamedObject>& held) {
    return added.ObjectID == -1 ? SameSchemaName(held->Name, added.Name)
                                : held->ObjectID == added.ObjectID;
  };
  auto found = std::find_if(named_objects_.begin(), named_objects_.end(), same);
  if (found != named_objects_.end()) named_objects_.erase(found);
  named_objects_.push_back(std::move(object));
}

TVelSessionNamedObject* TVelSessionNamedObjects::FindNamedObject(std::string_view name) const {
  for (const auto& object : named_objects_) {
    if (SameSchemaName(object->Name, name)) return object.get();
  }
  return nullptr;
}

TVelSessionNamedObject* TVelSessionNamedObjects::FindNamedObjectByID(int32_t object_id) const {
  for (const auto& object : named_objects_) {
    if (object->ObjectID == object_id) return object.get();
  }
  return nullptr;
}

}  // namespace vel
