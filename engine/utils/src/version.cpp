/*
 * Reports the engine version, parsed once from a fixed text, unless a replacement has been set at
 * run time. A mutex guards the replacement, and callers receive a copy of the whole record, so its
 * numbers and text belong together.
 */
#include "morvane/utils/version.hpp"

#include <charconv>
#include <list>
#include <mutex>
#include <optional>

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
    // Parsing stops at the dot, so the next number starts one character later; after the last
    // number p stays at the end.
    p = next == end ? end : next + 1;
  }
  return v;
}

struct Replacement {
  std::mutex mutex;
  std::optional<MorvaneVersion> version;
  // Every text handed out stays valid: a caller may hold one across a replacement.
  std::list<std::string> texts;
};

Replacement& replacement() {
  static Replacement r;
  return r;
}

}  // namespace

std::string MorvaneVersion::str() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

MorvaneVersion version() {
  static const MorvaneVersion value = parse_version();  // one-time initialisation guard
  Replacement& r = replacement();
  const std::lock_guard lock(r.mutex);
  return r.version ? *r.version : value;
}

void replace_version(std::uint32_t major, std::uint32_t minor, std::uint32_t patch) {
  MorvaneVersion v{{}, major, minor, patch};
  Replacement& r = replacement();
  const std::lock_guard lock(r.mutex);
  // The text must refer to the string in the list, whose nodes do not move when more are added,
  // and not to the temporary from str().
  v.text = r.texts.emplace_back(v.str());
  r.version = v;
}

}  // namespace morvane::utils
