#pragma once
// Reading the test fonts: the crafted ones the build writes, and the Debian packages'.

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "morvane/library/text/info.hpp"

namespace morvane::library::text::testing {

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::filesystem::path crafted(const std::string& name) {
  return std::filesystem::path(MORVANE_TEST_FONTS) / name;
}

// The crafted font's first face; the bytes live in `keep`.
inline std::optional<FontInfo> crafted_info(const std::string& name, std::string& keep) {
  keep = read_file(crafted(name));
  auto face = SfntFace::parse(keep, 0);
  if (!face) return std::nullopt;
  return FontInfo::from_ttf(*face);
}

}  // namespace morvane::library::text::testing
