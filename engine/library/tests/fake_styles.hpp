#pragma once
// A style chain that holds a fixed value per (element, field).

#include <map>
#include <utility>

#include "morvane/library/foundations/styles.hpp"

namespace morvane::library::testing {

class FakeStyleChain final : public StyleChain {
 public:
  std::map<std::pair<const ContentVtable*, std::uint8_t>, Value> values;
  FakeStyleChain& set(Element elem, std::uint8_t field, Value v) {
    values[{&elem.table(), field}] = std::move(v);
    return *this;
  }
  std::optional<Value> get(Element elem, std::uint8_t field) const override {
    auto it = values.find({&elem.table(), field});
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
};

}  // namespace morvane::library::testing
