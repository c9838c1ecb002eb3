#pragma once
// ChosenRow: the row a person chose in a list, kept by its key (a code, or its place in the
// list) together with the text the choice put in the field beside the list.
//
// Every list the program picks from keeps one rule: the row chosen (a click, the arrows,
// Enter where the window says so) is the row taken, never looked up again by the text it
// shows: two rows may show the same text (twin names), or one text may begin another's.
// The choice holds while the field still reads exactly as the choice left it, so typing a
// letter and taking it back keeps it. Text typed in its place is no choice: the window
// looks that text up as its own rule says (a name takes the first row of it).
//
// A window drops the choice whenever the list it was made in is read again or rebuilt: a
// place in the list, or a row's text, may then name another row.
//
// Invariant: a key is held only together with the text its row showed when chosen.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform::dataset {

// The rule itself, for lists that keep their entries' texts (a drop-down knows the text of
// its entry chosen): the key while text still reads as shown, none otherwise.
template <class Key>
std::optional<Key> HeldChoice(const std::optional<Key>& key, std::string_view shown,
                              std::string_view text) {
  if (key && text == shown) return key;
  return std::nullopt;
}

template <class Key>
class ChosenRow {
 public:
  // The row with this key was chosen and its text put in the field.
  void Choose(Key key, std::string shown) {
    key_ = std::move(key);
    shown_ = std::move(shown);
  }
  void Forget() {
    key_.reset();
    shown_.clear();
  }

  // The row chosen, while the field's text is still the one the choice put there; none
  // once it differs (then the text is the person's, to be looked up).
  std::optional<Key> HeldBy(std::string_view text) const { return HeldChoice(key_, shown_, text); }

  // The row chosen last, whatever the field reads now.
  const std::optional<Key>& Last() const { return key_; }
  const std::string& Shown() const { return shown_; }

 private:
  std::optional<Key> key_;
  std::string shown_;
};

}  // namespace platform::dataset
