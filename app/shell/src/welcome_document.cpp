/*
 * Hands out the bundled welcome texts, builds the live update demo from them, and tells whether a
 * path is the welcome copy and whether the news is due.
 */
#include "quarnel/app/welcome_document.hpp"

#include "quarnel/app/defaults_store.hpp"
#include "welcome_texts.hpp"

namespace quarnel::app::shell::welcome {

std::string_view welcome_text() { return texts::welcome; }
std::string_view changelog_text() { return texts::changelog; }
std::string_view version() { return texts::version; }

// The copy must equal the shipped text byte for byte, so one the reader has edited gives nullopt.
// Both markers stay in the result; what stood between them is replaced.
std::optional<std::string> live_demo(std::string_view shipped, std::string_view copy,
                                     std::string_view time) {
  if (copy != shipped) return std::nullopt;
  const auto start = shipped.find(kDemoStart);
  const auto end = shipped.find(kDemoEnd);
  if (start == std::string_view::npos || end == std::string_view::npos) return std::nullopt;
  const auto after_start = start + kDemoStart.size();
  if (end < after_start) return std::nullopt;
  std::string out(shipped.substr(0, after_start));
  out += "\n- [x] Live update received at ";
  out += time;
  out +=
      ". The changed block is highlighted, and the pill at the bottom counts changes you have "
      "not scrolled to yet.\n- [x] Your reading position stayed where it was.\n";
  out += shipped.substr(end);
  return out;
}

bool is_welcome(const std::optional<std::string>& path, const std::filesystem::path& folder) {
  if (!path) return false;
  return std::filesystem::path(*path).lexically_normal() ==
         (folder / kWelcomeName).lexically_normal();
}

// The current version is stored on every call, so asking again with the same version gives false.
// With nothing stored yet the answer is false as well.
bool whats_new_due(settings::DefaultsStore& defaults, std::string_view current) {
  const std::optional<std::string> seen = defaults.string(kWhatsNewSeenKey);
  defaults.set_string(kWhatsNewSeenKey, current);
  return seen && *seen != current;
}

}  // namespace quarnel::app::shell::welcome
