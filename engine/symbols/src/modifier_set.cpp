/*
 * Searches, counts and extends modifier lists kept as one dot-joined string, where empty text
 * means no modifiers.
 */
#include "morvane/symbols/modifier_set.hpp"

namespace morvane::symbols {

bool ModifierSet::contains(std::string_view name) const {
  if (text_.empty()) return false;
  for (std::string_view piece : *this) {
    if (piece == name) return true;
  }
  return false;
}

std::size_t ModifierSet::count() const {
  if (text_.empty()) return 0;
  // Pieces number one more than the dots: "a.b.c" gives 3.
  std::size_t n = 1;
  for (char c : text_) n += c == '.' ? 1 : 0;
  return n;
}

void ModifierSet::append(std::string& text, std::string_view name) {
  if (!text.empty()) text += '.';
  text += name;
}

}  // namespace morvane::symbols
