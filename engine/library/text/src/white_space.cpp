/*
 * Decodes one code point at a time inwards from each end and returns a view into the caller's
 * bytes, so those must outlive the result.
 */
#include "white_space.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace morvane::library::text {

std::string_view trim_white_space(std::string_view s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  std::int32_t start = 0, end = static_cast<std::int32_t>(s.size());
  while (start < end) {
    std::int32_t i = start;
    UChar32 c = 0;
    U8_NEXT(p, i, end, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = i;
  }
  // For an all-space string the first loop leaves start at end, so this one doesn't run.
  while (end > start) {
    std::int32_t i = end;
    UChar32 c = 0;
    U8_PREV(p, start, i, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = i;
  }
  return s.substr(start, end - start);
}

}  // namespace morvane::library::text
