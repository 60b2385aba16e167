#include "morvane/utils/version.hpp"

#include <charconv>

namespace morvane::utils {
namespace {

constexpr std::string_view kVersionText = "0.15.1";

MorvaneVersion parse_version() {
  MorvaneVersion v;
  v.text = kVersionText;
  std::uint32_t* parts[3] = {&v.major, &v.minor, &v.patch};
  const char* p = kVersionText.data();
  const char* end = p + kVersionText.size();
  for (auto* part : parts) {
    auto [next, ec] = std::from_chars(p, end, *part);
    (void)ec;  // the text is fixed and well-formed
    p = next == end ? end : next + 1;
  }
  return v;
}

}  // namespace

std::string MorvaneVersion::str() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

MorvaneVersion version() {
  static const MorvaneVersion value = parse_version();  // one-time initialisation guard
  return value;
}

}  // namespace morvane::utils
