#pragma once
// The items of the containers a reader has open, each level's at the end of one list
// (a map's keys beside them in another). A container is built when it closes, its size
// known, so each takes one allocation of the exact size, and the lists' room serves the
// next one. Keys are kept once: a long key met in every record shares one buffer.

#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "morvane/library/foundations/data_form.hpp"
#include "morvane/library/foundations/value.hpp"

namespace morvane::library {

struct PendingItems {
  std::vector<Value> values;
  std::vector<utils::SlimString> keys;  // the open maps' keys, in the order of their values

  // The key as stored: a long one shares the buffer of its first use in this decode.
  utils::SlimString key(std::string_view text) {
    if (text.size() <= utils::SlimString::kInlineCapacity) return utils::SlimString(text);
    if (const auto it = known_keys.find(text); it != known_keys.end()) return *it;
    return *known_keys.emplace(text).first;
  }

  // Where a level opened now starts.
  std::pair<std::size_t, std::size_t> mark() const { return {values.size(), keys.size()}; }
  void add(Value v) { values.push_back(std::move(v)); }
  void add(utils::SlimString key, Value v) {
    keys.push_back(std::move(key));
    values.push_back(std::move(v));
  }

  // The items from `at` on, taken off the lists as a map (by their keys) or an array.
  Value close(std::pair<std::size_t, std::size_t> at, bool map) {
    const auto [first, first_key] = at;
    const auto from = values.begin() + static_cast<std::ptrdiff_t>(first);
    const std::size_t n = values.size() - first;
    if (map) {
      Dict dict;
      if (n > 0) {
        auto& entries = dict.make_mut().entries;
        entries.reserve(n);
        // A repeated key keeps its first place and takes the last value.
        for (std::size_t i = 0; i < n; ++i)
          entries.insert(std::move(keys[first_key + i]), std::move(values[first + i]));
      }
      keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(first_key), keys.end());
      values.erase(from, values.end());
      return data_map_value(std::move(dict));
    }
    // An array whose items are the whole list takes the list itself, not a copy beside it.
    if (first == 0) return Value(Array{utils::CowVec<Value>(std::exchange(values, {}))});
    std::vector<Value> items(std::make_move_iterator(from), std::make_move_iterator(values.end()));
    values.erase(from, values.end());
    return Value(Array{utils::CowVec<Value>(std::move(items))});
  }

 private:
  std::unordered_set<utils::SlimString, utils::StringHash, std::equal_to<>> known_keys;
};

}  // namespace morvane::library
