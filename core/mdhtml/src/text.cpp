/*
 * Compares and searches text byte by byte with only A to Z folded, so a UTF-8 letter outside ASCII
 * has to match exactly; the counting of characters is the one part that decodes.
 */
#include "text.hpp"

#include <cstdint>

#include "quarnel/util/utf8.hpp"

namespace quarnel::mdhtml {

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool ascii_istarts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && ascii_iequal(s.substr(0, prefix.size()), prefix);
}

std::size_t ascii_ifind(std::string_view s, std::string_view lower, std::size_t from) {
  if (lower.empty()) return from <= s.size() ? from : std::string_view::npos;
  // An empty pattern has been dealt with above, so lower[0] can be read; the bound keeps s[i + k]
  // inside the text.
  for (std::size_t i = from; i + lower.size() <= s.size(); ++i) {
    if (ascii_lower(s[i]) != lower[0]) continue;
    std::size_t k = 1;
    while (k < lower.size() && ascii_lower(s[i + k]) == lower[k]) ++k;
    if (k == lower.size()) return i;
  }
  return std::string_view::npos;
}

std::size_t characters(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); ++n) util::utf8::next(text, pos);
  return n;
}

}  // namespace quarnel::mdhtml
