// The stored form of a block list: read with a streaming reader, so that no nesting in
// the file is ever copied or walked recursively.

#include <array>
#include <nlohmann/json.hpp>

#include "quarnel/render/blocks.hpp"

namespace quarnel::render {

namespace {

using json = nlohmann::json;

// The position in this table is the field number used throughout the reader: it indexes `seen_`,
// it is what `key` stores in `field_`, and it is the place of the value in an element written as
// an array. Entry 0 has to stay the text field, since `scalar` takes a string there and an integer
// for the others.
constexpr std::array<std::string_view, 3> kFields = {"hash", "start_line", "end_line"};

// Turns parser events into blocks. An element may be an object or an array of three entries; both
// fill `current_`, which is appended when the element closes. A callback that returns false stops
// the parse, with the reason in `error`.
class Reader : public json::json_sax_t {
 public:
  std::vector<Block> blocks;
  std::string error;

  // Neither a number nor a text is passed on, so a null is refused for a known field and accepted
  // only in skipped content or under an unknown key.
  bool null() override { return scalar("null", nullptr, nullptr); }
  bool boolean(bool) override { return scalar("boolean", nullptr, nullptr); }
  bool number_integer(number_integer_t v) override {
    if (v < 0) return scalar("a negative integer", nullptr, nullptr);
    auto u = static_cast<std::uint64_t>(v);
    return scalar("integer", &u, nullptr);
  }
  bool number_unsigned(number_unsigned_t v) override {
    std::uint64_t u = v;
    return scalar("integer", &u, nullptr);
  }
  bool number_float(number_float_t, const string_t&) override {
    return scalar("floating point", nullptr, nullptr);
  }
  bool string(string_t& s) override { return scalar("string", nullptr, &s); }
  bool binary(binary_t&) override { return scalar("bytes", nullptr, nullptr); }

  bool start_object(std::size_t) override {
    if (skip_ > 0 || (depth_ == 2)) return open_skipped("map");
    if (depth_ == 0) return fail("invalid type: map, expected a sequence");
    ++depth_;
    in_object_ = true;
    seen_ = {};
    current_ = {};
    return true;
  }
  bool key(string_t& k) override {
    if (skip_ > 0) return true;
    field_ = -1;
    for (std::size_t i = 0; i < kFields.size(); ++i)
      if (k == kFields[i]) field_ = static_cast<int>(i);
    // `seen_` is set when a value arrives, so the second `hash` key fails here before its value is
    // read. Unknown keys may repeat.
    if (field_ >= 0 && seen_[static_cast<std::size_t>(field_)])
      return fail("duplicate field `" + k + "`");
    return true;
  }
  bool end_object() override {
    if (skip_ > 0) return close_skipped();
    --depth_;
    in_object_ = false;
    // Fields may come in any order; the first absent one in table order is reported.
    for (std::size_t i = 0; i < kFields.size(); ++i)
      if (!seen_[i]) return fail("missing field `" + std::string(kFields[i]) + "`");
    blocks.push_back(current_);
    return true;
  }
  bool start_array(std::size_t) override {
    if (skip_ > 0 || depth_ == 2) return open_skipped("sequence");
    ++depth_;
    if (depth_ == 2) {
      in_object_ = false;
      index_ = 0;
      current_ = {};
    }
    return true;
  }
  bool end_array() override {
    if (skip_ > 0) return close_skipped();
    --depth_;
    // Depth 1 after the decrement means an element has closed; 0 means the list itself has.
    // `["h",1]` arrives with `index_` 2 and fails.
    if (depth_ == 1) {
      if (index_ != 3)
        return fail("invalid length " + std::to_string(index_) +
                    ", expected struct Block with 3 elements");
      blocks.push_back(current_);
    }
    return true;
  }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception&) override {
    if (error.empty())
      error = "the block list is not valid JSON (at byte " + std::to_string(position) + ")";
    return false;
  }

 private:
  bool fail(std::string message) {
    error = std::move(message);
    return false;
  }
  // A value inside an element: an object member or an array entry.
  bool scalar(std::string_view type, const std::uint64_t* number, const std::string* text) {
    if (skip_ > 0) return true;
    if (depth_ == 1) return fail("invalid type: " + std::string(type) + ", expected struct Block");
    if (depth_ == 0) return fail("invalid type: " + std::string(type) + ", expected a sequence");
    // The increment comes after the read: a fourth entry gets `f` 3 while `index_` is already 4,
    // the length reported.
    int f = in_object_ ? field_ : static_cast<int>(index_++);
    if (!in_object_ && f >= 3)
      return fail("invalid length " + std::to_string(index_) +
                  ", expected struct Block with 3 elements");
    if (f < 0) return true;  // another key: skipped
    auto field = static_cast<std::size_t>(f);
    if (in_object_) seen_[field] = true;
    if (field == 0) {
      if (!text) return fail("invalid type: " + std::string(type) + ", expected a string");
      current_.hash = *text;
    } else {
      if (!number) return fail("invalid type: " + std::string(type) + ", expected u64");
      (field == 1 ? current_.start_line : current_.end_line) = *number;
    }
    return true;
  }
  bool open_skipped(std::string_view type) {
    if (skip_ == 0) {
      if (depth_ == 1 || depth_ == 0)
        return fail("invalid type: " + std::string(type) + ", expected struct Block");
      // A nested value: skipped under an unknown key, an error anywhere else.
      bool unknown = in_object_ && field_ < 0;
      if (!unknown) return fail("invalid type: " + std::string(type) + ", expected a field value");
    }
    // Counts open nested containers while `depth_` stays at 2: `{"x":[[1]]}` takes it to 2 and
    // back to 0, and normal reading resumes.
    ++skip_;
    return true;
  }
  bool close_skipped() {
    --skip_;
    return true;
  }

  int depth_ = 0;  // 1 inside the list, 2 inside an element
  std::size_t skip_ = 0;
  bool in_object_ = false;
  int field_ = -1;
  std::size_t index_ = 0;
  std::array<bool, 3> seen_{};
  Block current_;
};

}  // namespace

std::expected<std::vector<Block>, JsonError> from_json(std::string_view text) {
  Reader reader;
  // Strict mode also refuses anything but whitespace after the list.
  bool ok = json::sax_parse(text, &reader, json::input_format_t::json, /*strict=*/true);
  if (!ok || !reader.error.empty())
    return std::unexpected(
        JsonError{reader.error.empty() ? "the block list is not valid JSON" : reader.error});
  // A member of a local is not moved implicitly; without the move the vector would be copied.
  return std::move(reader.blocks);
}

// Keys are written by hand to keep this order; a default `json` object would sort them by name.
std::string to_json(std::span<const Block> blocks) {
  std::string out = "[";
  for (const Block& b : blocks) {
    // Only the opening bracket is there before the first block, so no comma precedes it.
    if (out.size() > 1) out += ',';
    out += "{\"hash\":";
    // `dump` adds the quotes and escapes the text.
    out += json(b.hash.view()).dump();
    out += ",\"start_line\":" + std::to_string(b.start_line);
    out += ",\"end_line\":" + std::to_string(b.end_line) + "}";
  }
  out += ']';
  return out;
}

}  // namespace quarnel::render
