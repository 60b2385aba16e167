#pragma once
// A stable merge sort that tolerates any answers of its less-than test. Script
// comparators can be inconsistent, have side effects or fail, and `std::stable_sort` with
// a test that is not a strict weak order is undefined behaviour. This one only ever
// moves items between two buffers by index, so it always ends and always returns every
// item exactly once, whatever the test answers; with a consistent test it is stable.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace morvane::library {

namespace sort_detail {

inline constexpr std::size_t kRun = 8;

// Sorts [lo, hi) by insertion; j only moves downwards, so this ends for any answers.
template <class T, class Less>
void insertion(std::vector<T>& v, std::size_t lo, std::size_t hi, Less& less) {
  for (std::size_t i = lo + 1; i < hi; ++i) {
    if (!less(v[i], v[i - 1])) continue;
    T x = std::move(v[i]);
    std::size_t j = i;
    do {
      v[j] = std::move(v[j - 1]);
      --j;
    } while (j > lo && less(x, v[j - 1]));
    v[j] = std::move(x);
  }
}

// Merges src[lo, mid) and src[mid, hi) into dst[lo, hi); the right item goes first only
// when it is less than the left one, which keeps equal items in order.
template <class T, class Less>
void merge(std::vector<T>& src, std::vector<T>& dst, std::size_t lo, std::size_t mid,
           std::size_t hi, Less& less) {
  std::size_t i = lo, j = mid, k = lo;
  while (i < mid && j < hi) {
    if (less(src[j], src[i])) {
      dst[k++] = std::move(src[j++]);
    } else {
      dst[k++] = std::move(src[i++]);
    }
  }
  while (i < mid) dst[k++] = std::move(src[i++]);
  while (j < hi) dst[k++] = std::move(src[j++]);
}

}  // namespace sort_detail

// Sorts `items` in place. `less(a, b)` answers whether a goes before b.
template <class T, class Less>
void stable_merge_sort(std::vector<T>& items, Less less) {
  const std::size_t n = items.size();
  if (n < 2) return;
  for (std::size_t lo = 0; lo < n; lo += sort_detail::kRun) {
    sort_detail::insertion(items, lo, std::min(n, lo + sort_detail::kRun), less);
  }
  if (n <= sort_detail::kRun) return;
  std::vector<T> buffer(n);
  std::vector<T>* src = &items;
  std::vector<T>* dst = &buffer;
  for (std::size_t width = sort_detail::kRun; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = std::min(n, lo + width);
      const std::size_t hi = std::min(n, lo + 2 * width);
      if (mid >= hi) {
        // A lone run at the end still has to reach the other buffer.
        for (std::size_t k = lo; k < hi; ++k) (*dst)[k] = std::move((*src)[k]);
      } else if (!less((*src)[mid], (*src)[mid - 1])) {
        // Already in order (sorted input costs one test per run).
        for (std::size_t k = lo; k < hi; ++k) (*dst)[k] = std::move((*src)[k]);
      } else {
        sort_detail::merge(*src, *dst, lo, mid, hi, less);
      }
    }
    std::swap(src, dst);
  }
  if (src != &items) items = std::move(*src);
}

}  // namespace morvane::library
