#pragma once
// Reading answer records field by field from a cursor: unknown keys are skipped, a field
// of the wrong kind fails the answer, and required fields are checked by the caller after
// the object (a null required field reads as absent, so it fails the same way).

#include <string_view>

#include "quarnel/app/json_cursor.hpp"

namespace quarnel::app::forge_clients::detail {

// `field(key)` reads the value of a key it knows and answers true, or answers false for a
// key it does not know, which is then skipped.
template <class Field>
bool read_object(JsonCursor& in, Field&& field) {
  if (!in.begin_object()) return false;
  bool first = true;
  std::string_view key;
  while (in.next_key(first, key)) {
    if (!field(key) && !in.failed() && !in.skip()) return false;
    if (in.failed()) return false;
  }
  return !in.failed();
}

// Reads an optional field's value and answers true: the key is known; a failure stays on
// the cursor.
template <class T>
bool take(JsonCursor& in, T& out) {
  (void)read_optional(in, out);
  return true;
}

// An optional record: absent for null.
template <class Field>
bool read_optional_object(JsonCursor& in, bool& present, Field&& field) {
  present = false;
  if (in.null()) return true;
  present = true;
  return read_object(in, std::forward<Field>(field));
}

template <class Item>
bool read_array(JsonCursor& in, Item&& item) {
  if (!in.begin_array()) return false;
  bool first = true;
  while (in.next_item(first))
    if (!item() || in.failed()) return in.fail();
  return !in.failed();
}

// An optional list: absent (and `present` false) for null.
template <class Item>
bool read_optional_array(JsonCursor& in, bool& present, Item&& item) {
  present = false;
  if (in.null()) return true;
  present = true;
  return read_array(in, std::forward<Item>(item));
}

// A whole answer: the value, then nothing but white space.
template <class Read>
bool read_answer(std::string_view body, Read&& read) {
  JsonCursor in(body);
  return read(in) && !in.failed() && in.at_end();
}

}  // namespace quarnel::app::forge_clients::detail
