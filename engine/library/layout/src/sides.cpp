/*
 * Builds the error for a pair with the wrong number of items, collects dictionary keys outside a
 * known set, and packs points into an array value.
 */
#include "morvane/library/layout/sides.hpp"

namespace morvane::library {

namespace axes_detail {
HintedString wrong_count() {
  return HintedString(SharedString("array must contain exactly two items"))
      .with_hint(SharedString(
          "the first item determines the value for the X axis and the second item the value for "
          "the Y axis"));
}
}  // namespace axes_detail

namespace sides_detail {

// One pass over the dictionary, so a dictionary of many stray keys costs linear time.
std::vector<std::string> leftover_keys(const Dict& d, std::span<const char* const> known) {
  std::vector<std::string> out;
  // A null p counts as an empty dictionary, so it has no leftovers.
  if (d.p == nullptr) return out;
  for (const auto& [key, value] : d.p->entries) {
    bool is_known = false;
    for (const char* k : known) is_known = is_known || key == k;
    if (!is_known) out.push_back(key.str());
  }
  return out;
}

// With an empty known list no key is recognised, so every key comes back, in the order of the
// entries.
std::vector<std::string> all_keys(const Dict& d) { return leftover_keys(d, {}); }

std::vector<std::string> key_list(std::span<const char* const> keys) {
  return std::vector<std::string>(keys.begin(), keys.end());
}

}  // namespace sides_detail

Value points_into_value(std::span<const Axes<Rel>> points) {
  std::vector<Value> items;
  items.reserve(points.size());
  // Order is kept, and an empty span gives an empty array.
  for (const auto& p : points) items.push_back(Cast<Axes<Rel>>::into(p));
  return Value(Array{utils::CowVec<Value>(std::move(items))});
}

}  // namespace morvane::library
