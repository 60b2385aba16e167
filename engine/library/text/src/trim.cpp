
/*
 * Cuts style words such as "bold" or "semi" off the end of a font name, leaving the family name in
 * its original case. Each round strips suffixes, then one modifier, and counts only if a separator
 * stood before the removed words.
 */
#include <array>

#include "morvane/library/text/info.hpp"
#include "white_space.hpp"

namespace morvane::library::text {
namespace {

constexpr auto kSuffixes = std::to_array<std::string_view>(
    {"normal", "italic",  "oblique",    "slanted",  "thin",  "th",     "hairline",  "light",
     "lt",     "regular", "medium",     "med",      "md",    "bold",   "bd",        "demi",
     "extb",   "black",   "blk",        "bk",       "heavy", "narrow", "condensed", "cond",
     "cn",     "cd",      "compressed", "expanded", "exp",   "vf",     "var",       "variable"});
constexpr auto kModifiers = std::to_array<std::string_view>(
    {"extra", "ext", "ex", "x", "semi", "sem", "sm", "demi", "dem", "ultra"});

bool is_separator(char c) { return c == ' ' || c == '-' || c == '_'; }

}  // namespace

// "Noto Sans SemiBold" loses "bold", then "semi" with the space before it, and gives "Noto Sans".
std::string trim_style_suffixes(std::string_view raw) {
  std::string_view name = trim_white_space(raw);
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);

  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::string_view trimmed = lower;
  for (;;) {
    const std::size_t len = trimmed.size();
    std::string_view t = trimmed;
    bool removed = false;
    for (bool again = true; again;) {
      again = false;
      for (auto suffix : kSuffixes) {
        if (t.ends_with(suffix)) {
          t.remove_suffix(suffix.size());
          removed = again = true;
          break;
        }
      }
    }
    // A name made up of nothing but style words, such as "Bold", is kept whole.
    if (!removed || t.empty()) break;
    if (is_separator(t.back())) {
      t.remove_suffix(1);
      trimmed = t;
    }
    for (auto modifier : kModifiers) {
      if (!t.ends_with(modifier)) continue;
      std::string_view before = t.substr(0, t.size() - modifier.size());
      if (!before.empty() && is_separator(before.back()))
        trimmed = before.substr(0, before.size() - 1);
      break;
    }
    // No separator was found, so "Foobold" stays as it is.
    if (trimmed.size() >= len) break;
  }
  // Lowercasing touched ASCII letters only, byte for byte, so the trimmed length fits the original
  // name.
  return std::string(name.substr(0, trimmed.size()));
}

}  // namespace morvane::library::text
