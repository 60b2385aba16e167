#pragma once
// JSON readers copy and write values recursively, so text nested deeper than the usual reader
// limit is refused before it is parsed.

#include <cstddef>
#include <string_view>

namespace quarnel::extras {

inline constexpr std::size_t kJsonDepthLimit = 128;

// Whether no array or object in `text` opens deeper than `limit` levels (strings skipped).
inline bool json_depth_within(std::string_view text, std::size_t limit = kJsonDepthLimit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

}  // namespace quarnel::extras
