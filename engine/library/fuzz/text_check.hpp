/*
 * Splits the input into two signed positions and a payload, then checks that payload in three
 * forms: as bytes, as an array of integers and, if it decodes, as a string. The byte count n taken
 * at the start is the yardstick for all three. Payloads that do not decode leave after the array
 * checks, once the conversions have agreed on refusing them.
 */
#pragma once
// Random bytes through the text and bytes operations; false when an invariant breaks.
// Shared by the fuzz target and the corpus replay test.

#include <cstdint>
#include <cstring>
#include <string>

#include "morvane/library/foundations/array.hpp"
#include "morvane/library/foundations/bytes.hpp"
#include "morvane/library/foundations/ops.hpp"
#include "morvane/library/foundations/sort.hpp"
#include "morvane/library/foundations/str.hpp"

namespace morvane::library::fuzz {

inline bool check_text(const std::uint8_t* data, std::size_t size) {
  // The first sixteen bytes choose positions; the rest is the text.
  std::int64_t pos[2] = {0, 0};
  // Short input leaves the missing position bytes zero and the payload empty; ten bytes fill the
  // first position and two bytes of the second.
  const std::size_t head = size < sizeof pos ? size : sizeof pos;
  std::memcpy(pos, data, head);
  const Bytes bytes =
      Bytes::from(std::string(reinterpret_cast<const char*>(data) + head, size - head));
  const std::size_t n = bytes.size();

  // A position out of range may be refused, so only a result that is present gets checked.
  if (auto at = bytes_at(bytes, pos[0], std::nullopt); at && at->get_if<std::int64_t>() == nullptr)
    return false;
  if (auto sl = bytes_slice(bytes, pos[0], pos[1], std::nullopt); sl && sl->size() > n)
    return false;
  // The remainder brings both numbers into -63 to 63, where short payloads are actually hit.
  if (auto sl = bytes_slice(bytes, pos[0] % 64, std::nullopt, pos[1] % 64); sl && sl->size() > n)
    return false;

  // The bytes as an array of integers: positions, slices and reshaping keep every item.
  auto items = to_array_cast(Value(bytes));
  if (!items || items->items.size() != n) return false;
  if (auto sl = array_slice(*items, pos[0], pos[1], std::nullopt); sl && sl->items.size() > n)
    return false;
  if (auto at = array_at(*items, pos[0], std::nullopt); at && at->get_if<std::int64_t>() == nullptr)
    return false;
  // Masking gives 0 to 63 even for negative numbers, and adding one rules out a size of zero; -1
  // becomes 64.
  const std::size_t size_arg = static_cast<std::size_t>(pos[1] & 63) + 1;
  std::size_t seen = 0;
  for (const auto& chunk : array_chunks(*items, size_arg, false).items)
    seen += chunk.get_if<Array>()->items.size();
  if (seen != n) return false;
  // Ten items in windows of four give seven. The test on n keeps the unsigned subtraction from
  // wrapping.
  if (array_windows(*items, size_arg).items.size() != (n >= size_arg ? n - size_arg + 1 : 0))
    return false;
  std::vector<Value> order(items->items.begin(), items->items.end());
  // A refused comparison counts as not less, so the comparator always has an answer.
  stable_merge_sort(order, [](const Value& x, const Value& y) {
    auto o = ops::compare(x, y);
    return o && *o == ops::Ordering::Less;
  });
  for (std::size_t i = 1; i < order.size(); ++i) {
    if (*order[i - 1].get_if<std::int64_t>() > *order[i].get_if<std::int64_t>()) return false;
  }

  auto text = bytes_to_str(bytes);
  auto lines = bytes_lines(bytes);
  if (text.has_value() != lines.has_value()) return false;
  if (lines && lines->text() != text->text.view()) return false;
  if (!text) return to_str_cast(Value(bytes)).has_value() == false;
  const Str& s = *text;
  const std::string_view view = s.text.view();

  // A slice must be a contiguous run of the original text; an empty one is found at once.
  if (auto sl = str_slice(s, pos[0] % 64, std::nullopt, pos[1] % 64);
      sl && view.find(sl->text.view()) == view.npos) {
    return false;
  }
  if (auto a = str_at(s, pos[0] % 64, std::nullopt); a && a->get_if<Str>() == nullptr) return false;

  auto clusters = str_clusters(s);
  if (!clusters) return false;
  std::string joined;
  for (const Str& c : *clusters) {
    // An empty cluster would vanish in the joined text, so it is caught here.
    if (c.text.empty()) return false;
    joined += c.text.view();
  }
  if (joined != view) return false;
  joined.clear();
  for (const Str& c : str_codepoints(s)) joined += c.text.view();
  if (joined != view) return false;

  // Reversal reorders the text but must keep its byte count.
  auto reversed = str_rev(s);
  if (!reversed || reversed->text.size() != n) return false;
  // Empty text has no first or last cluster to compare with.
  if (!clusters->empty()) {
    auto first = str_first(s, std::nullopt);
    auto last = str_last(s, std::nullopt);
    if (!first || first->text.view() != clusters->front().text.view()) return false;
    if (!last || last->text.view() != clusters->back().text.view()) return false;
  }
  for (auto form : {NormalForm::Nfc, NormalForm::Nfd, NormalForm::Nfkc, NormalForm::Nfkd}) {
    if (!str_normalize(s, form)) return false;
  }
  return true;
}

}  // namespace morvane::library::fuzz
