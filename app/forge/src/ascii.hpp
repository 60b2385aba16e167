#pragma once

#include <string>
#include <string_view>

namespace quarnel::app::forge::detail {

// Hosts, header names and forge kinds compare in ASCII lower case.
inline std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace quarnel::app::forge::detail
