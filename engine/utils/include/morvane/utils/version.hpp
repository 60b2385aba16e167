#pragma once
// The engine's own version: what package bounds are checked against, what documents
// read as `sys.version` and what the PDF writer names itself with.

#include <cstdint>
#include <string>
#include <string_view>

namespace morvane::utils {

struct MorvaneVersion {
  std::string_view text;
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  std::string str() const;  // the three numbers joined by "."
};

MorvaneVersion version();

// Makes `version` report another version from now on, for developer tools that test
// version bounds. The library's `sys` module reads it when a library is built, so the
// replacement comes first.
void replace_version(std::uint32_t major, std::uint32_t minor, std::uint32_t patch);

}  // namespace morvane::utils
