#pragma once
// Ordering entries and cites by a style's sort keys: each key gives a value per item
// (empty, a number, or text compared by the locale's collation); empty values sort last
// whichever the direction, and equal items keep their order.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::csl::detail {

struct SortValue {
  enum class Kind : std::uint8_t { Empty, Number, Text };
  Kind kind = Kind::Empty;
  std::int64_t number = 0;
  std::string text;
};

// The locale's collation (the root collation when ICU does not know the locale).
class Collator {
 public:
  explicit Collator(std::string_view locale);
  ~Collator();
  Collator(const Collator&) = delete;
  Collator& operator=(const Collator&) = delete;
  int compare(std::string_view a, std::string_view b) const;

 private:
  void* collator_ = nullptr;
};

// Indices 0..n-1 in sorted order; values[i] holds item i's value for each key.
std::vector<std::size_t> sorted_order(const std::vector<std::vector<SortValue>>& values,
                                      const std::vector<bool>& descending,
                                      const Collator& collator);

}  // namespace morvane::csl::detail
