// Trimming as the declared operations describe it: Unicode white space at both ends.

#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"
#include "text_tools.hpp"

namespace quarnel::ffi::tools {

std::string trim(std::string_view text) {
  const std::string valid = utf8::lossy(text);
  return std::string(quarnel::text::trim(valid, quarnel::text::Space::White));
}

}  // namespace quarnel::ffi::tools
