#pragma once
// A world that knows the byte ranges of a few spans, and counts how often it is asked.

#include <map>
#include <optional>

#include "morvane/library/world.hpp"

namespace morvane::library::testing {

class FakeWorld final : public World {
 public:
  std::map<std::uint64_t, ByteRange> ranges;
  mutable int asked = 0;

  void put(Span span, std::uint64_t start, std::uint64_t end) {
    ranges[span.into_raw()] = {start, end};
  }
  std::optional<ByteRange> range(Span span) const override {
    ++asked;
    auto it = ranges.find(span.into_raw());
    if (it == ranges.end()) return std::nullopt;
    return it->second;
  }
};

inline Span node(std::uint16_t file, std::uint64_t number) {
  return Span::from_number(syntax::FileId::from_raw(file), number);
}

}  // namespace morvane::library::testing
