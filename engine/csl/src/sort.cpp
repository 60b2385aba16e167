/*
 * Puts items in order by several sort keys at once and hands back a permutation of indices, so the
 * values themselves stay where they are. Collator wraps one ICU collator, opened in the
 * constructor and closed in the destructor. sorted_order compares two items key by key, numbers
 * directly and text through the collator, and the first key that differs decides.
 */
#include "sort.hpp"

#include <unicode/ucol.h>

#include <algorithm>
#include <numeric>
#include <string>

namespace morvane::csl::detail {

Collator::Collator(std::string_view locale) {
  std::string code(locale);
  // ICU locale ids join their parts with underscores, so `en-US` is opened as `en_US`.
  std::replace(code.begin(), code.end(), '-', '_');
  UErrorCode err = U_ZERO_ERROR;
  UCollator* c = ucol_open(code.c_str(), &err);
  if (U_FAILURE(err)) {
    // ICU calls do nothing when handed a failed code, so it must be reset before the second
    // attempt.
    err = U_ZERO_ERROR;
    c = ucol_open("", &err);
    if (U_FAILURE(err)) c = nullptr;
  }
  collator_ = c;
}

Collator::~Collator() {
  if (collator_) ucol_close(static_cast<UCollator*>(collator_));
}

int Collator::compare(std::string_view a, std::string_view b) const {
  if (collator_) {
    UErrorCode err = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(static_cast<UCollator*>(collator_), a.data(),
                                                static_cast<int32_t>(a.size()), b.data(),
                                                static_cast<int32_t>(b.size()), &err);
    if (U_SUCCESS(err)) return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
  }
  // Byte order stands in when no collator could be opened or ICU reports a failure.
  return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
}

namespace {

// Before the direction applies: empties are handled by the caller.
int compare_values(const SortValue& a, const SortValue& b, const Collator& c) {
  if (a.kind == SortValue::Kind::Number && b.kind == SortValue::Kind::Number)
    return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
  // A number beside text: numbers first.
  if (a.kind != b.kind) return a.kind == SortValue::Kind::Number ? -1 : 1;
  return c.compare(a.text, b.text);
}

}  // namespace

std::vector<std::size_t> sorted_order(const std::vector<std::vector<SortValue>>& values,
                                      const std::vector<bool>& descending,
                                      const Collator& collator) {
  std::vector<std::size_t> order(values.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const auto less = [&](std::size_t x, std::size_t y) {
    const auto& a = values[x];
    const auto& b = values[y];
    const std::size_t keys = std::min({a.size(), b.size(), descending.size()});
    for (std::size_t k = 0; k < keys; ++k) {
      const bool ea = a[k].kind == SortValue::Kind::Empty;
      const bool eb = b[k].kind == SortValue::Kind::Empty;
      if (ea || eb) {
        if (ea && eb) continue;
        return eb;  // empty values last in either direction
      }
      int r = compare_values(a[k], b[k], collator);
      if (r == 0) continue;
      // Only a decided pair with no empties gets here, so descending order cannot move empties to
      // the front.
      if (descending[k]) r = -r;
      return r < 0;
    }
    return false;
  };
  // A merge sort: equal items keep their order.
  std::stable_sort(order.begin(), order.end(), less);
  return order;
}

}  // namespace morvane::csl::detail
