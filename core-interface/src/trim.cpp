// Trimming as the declared operations describe it: Unicode white space at both ends.

#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"
#include "text_tools.hpp"

namespace quarnel::ffi::tools {

std::string trim(std::string_view text) {
  const std::string valid = util::utf8::lossy(text);
  return std::string(quarnel::util::text::trim(valid, quarnel::util::text::Space::White));
}

}  // namespace quarnel::ffi::tools
