#pragma once
// What the engine needs of a session: the named objects it keeps for its own use, such as
// the last value each auto-increment field gave it.
//
// TVelSessionNamedObjects is the session's list of named objects; the sessions of the
// database components (TVelBaseSession) derive from it. It lives here, below the
// components, because the field manager reads and writes it while the components sit
// above the engine core.
//
// Invariant: the list holds at most one object per ObjectID (and, for objects with
// ObjectID -1, at most one per name ignoring case): adding an object frees the earlier one.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

class TVelSessionNamedObject {
 public:
  TVelSessionNamedObject(int32_t object_id, std::string name)
      : ObjectID(object_id), Name(std::move(name)) {}
  virtual ~TVelSessionNamedObject() = default;
  TVelSessionNamedObject(const TVelSessionNamedObject&) = delete;
  TVelSessionNamedObject& operator=(const TVelSessionNamedObject&) = delete;

  int32_t ObjectID;
  std::string Name;  // a short string
};

// The last value an auto-increment field gave the session (or the session stored in it),
// keyed by the field's ObjectID; its name stays empty.
class TVelSessionNamedObjectSequenceValue : public TVelSessionNamedObject {
 public:
  TVelSessionNamedObjectSequenceValue(int32_t object_id, int64_t value)
      : TVelSessionNamedObject(object_id, std::string()), Value(value) {}

  int64_t Value;
};

class TVelSessionNamedObjects {
 public:
  TVelSessionNamedObjects() = default;
  virtual ~TVelSessionNamedObjects() = default;
  TVelSessionNamedObjects(const TVelSessionNamedObjects&) = delete;
  TVelSessionNamedObjects& operator=(const TVelSessionNamedObjects&) = delete;

  // Takes ownership and appends; an object already held with the same ObjectID (or, when
  // the new one's ObjectID is -1, with the same name) is freed and removed first.
  void AddNamedObject(std::unique_ptr<TVelSessionNamedObject> object);
  // The first object whose name equals `name` ignoring the case of ASCII letters (Thai has
  // no case: its bytes must be equal), or nullptr.
  TVelSessionNamedObject* FindNamedObject(std::string_view name) const;
  // The first object with that ObjectID, or nullptr.
  TVelSessionNamedObject* FindNamedObjectByID(int32_t object_id) const;
  int32_t NamedObjectCount() const { return static_cast<int32_t>(named_objects_.size()); }

 private:
  std::vector<std::unique_ptr<TVelSessionNamedObject>> named_objects_;
};

}  // namespace vel
