#pragma once
// A forward-only reader of one JSON text that the clients decode their answers with
// straight into their records, without building a tree of values first. The reader never
// recurses: skipping an unknown value counts its nesting and refuses more than the forge
// layer's depth. Any fault makes the cursor failed for good; every call after that answers
// false, so a decoder checks once at the end.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::app::forge_clients {

class JsonCursor {
 public:
  enum class Type { null, boolean, number, string, array, object, end, bad };

  explicit JsonCursor(std::string_view text, unsigned max_depth = 512)
      : p_(text.data()), end_(text.data() + text.size()), max_depth_(max_depth) {}

  bool failed() const { return failed_; }
  bool fail() {
    failed_ = true;
    return false;
  }
  // The kind of the next value, white space skipped; nothing consumed.
  Type peek();

  // An object: begin_object(), then `while (next_key(first, key)) { read the value }`.
  // next_key consumes the separating comma and the colon; false at the closing brace (or on
  // a fault). `key` stays valid until the next call on the cursor.
  bool begin_object();
  bool next_key(bool& first, std::string_view& key);
  // An array: begin_array(), then `while (next_item(first)) { read the element }`.
  bool begin_array();
  bool next_item(bool& first);

  // Each reads one value of its kind and fails on any other kind.
  bool string(std::string& out);
  bool integer(std::int64_t& out);  // a whole number that fits; no fraction or exponent
  bool boolean(bool& out);
  // True and consumed when the next value is null.
  bool null();
  bool skip();
  // Only white space is left.
  bool at_end();

 private:
  void space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool literal(std::string_view word);
  bool scan_string(std::string* out);
  bool scan_number();

  const char* p_;
  const char* end_;
  unsigned max_depth_;
  bool failed_ = false;
  std::string key_;
};

// Optional and required fields the way the answer records read them: a missing or null
// optional field is absent, a value of another kind fails the answer.
bool read_optional(JsonCursor& in, std::optional<std::string>& out);
bool read_optional(JsonCursor& in, std::optional<std::int64_t>& out);
bool read_optional(JsonCursor& in, std::optional<bool>& out);

}  // namespace quarnel::app::forge_clients
