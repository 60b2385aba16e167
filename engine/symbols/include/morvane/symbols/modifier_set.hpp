#pragma once
// A symbol variant's modifiers: names joined by ".", kept exactly as written. Selection
// treats it as a set of names; equality and hashing of symbol values see the text.

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace morvane::symbols {

class ModifierSet {
 public:
  // A borrowed text (the tables') or a view of an owned one; the caller keeps it alive.
  constexpr ModifierSet() = default;
  constexpr explicit ModifierSet(std::string_view text) : text_(text) {}

  constexpr std::string_view text() const { return text_; }
  constexpr bool empty() const { return text_.empty(); }

  // Whether one of the pieces is byte-for-byte `name`; false for the empty set.
  bool contains(std::string_view name) const;
  // The number of pieces; an empty text has none.
  std::size_t count() const;

  // The pieces in text order; the empty set yields none, a non-empty text every piece
  // (empty ones included).
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    constexpr Iterator() = default;
    constexpr Iterator(std::string_view rest, bool done) : rest_(rest), done_(done) {}
    std::string_view operator*() const { return rest_.substr(0, rest_.find('.')); }
    Iterator& operator++() {
      const std::size_t dot = rest_.find('.');
      if (dot == std::string_view::npos) {
        done_ = true;
        rest_ = {};
      } else {
        rest_.remove_prefix(dot + 1);
      }
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) {
      return a.done_ == b.done_ && (a.done_ || a.rest_.data() == b.rest_.data());
    }

   private:
    std::string_view rest_;
    bool done_ = true;
  };
  Iterator begin() const { return Iterator(text_, text_.empty()); }
  Iterator end() const { return Iterator({}, true); }

  // Appends `name`, with a "." first when the set is not empty.
  static void append(std::string& text, std::string_view name);

 private:
  std::string_view text_;
};

}  // namespace morvane::symbols
