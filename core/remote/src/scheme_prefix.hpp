#pragma once
// The HTTPS prefix test shared by the deep-link and remote-link readers.

#include <algorithm>
#include <string_view>

namespace quarnel::remote {

inline constexpr std::string_view kHttps = "https://";

// Whether `text` begins with "https://" in any ASCII case.
inline bool has_https_prefix(std::string_view text) {
  if (text.size() < kHttps.size()) return false;
  for (std::size_t i = 0; i < kHttps.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kHttps[i]) return false;
  }
  return true;
}

// An HTTPS address whose authority, without user information and port, is not empty.
inline bool https_with_host(std::string_view text) {
  if (!has_https_prefix(text)) return false;
  std::string_view host = text.substr(kHttps.size());
  host = host.substr(0, std::min(host.find_first_of("#/?"), host.size()));
  if (const std::size_t at = host.rfind('@'); at != std::string_view::npos)
    host = host.substr(at + 1);
  if (const std::size_t colon = host.find(':'); colon != std::string_view::npos)
    host = host.substr(0, colon);
  return !host.empty();
}

}  // namespace quarnel::remote
