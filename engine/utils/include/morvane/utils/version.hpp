#pragma once
// The engine's own version.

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

}  // namespace morvane::utils
