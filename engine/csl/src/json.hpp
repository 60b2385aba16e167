#pragma once
// A small JSON reader for CSL-JSON: numbers stay text, objects keep their order, nesting
// is bounded.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane::csl::json {

struct Value {
  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;  // a number's digits or a string
  std::vector<Value> items;
  std::vector<std::pair<std::string, Value>> members;
  const Value* get(std::string_view key) const;
};

inline constexpr int kMaxDepth = 256;

std::expected<Value, std::string> parse(std::string_view text);

}  // namespace morvane::csl::json

namespace morvane::csl {

struct Entry;
// One entry from a CSL-JSON object (the YAML reader hands over the same values).
std::expected<Entry, std::string> entry_from_json(const json::Value& v);

}  // namespace morvane::csl
