// Trimming as the declared operations describe it: Unicode white space at both ends.

#include <unicode/uchar.h>

#include "quarnel/util/utf8.hpp"
#include "text_tools.hpp"

namespace quarnel::ffi::tools {

namespace {

bool white(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

}  // namespace

std::string trim(std::string_view text) {
  const std::string valid = utf8::lossy(text);
  std::size_t begin = valid.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < valid.size();) {
    const std::size_t at = pos;
    if (!white(utf8::next(valid, pos))) {
      if (begin == valid.size()) begin = at;
      end = pos;
    }
  }
  return begin < end ? valid.substr(begin, end - begin) : std::string();
}

}  // namespace quarnel::ffi::tools
