#pragma once
// The folders opened most recently, newest first, at most ten, and display titles that
// tell folders of the same name apart ("docs — x", "docs — y"). Use on the main executor.

#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/url.hpp"

namespace quarnel::app::settings {
class DefaultsStore;
}  // namespace quarnel::app::settings

namespace quarnel::app::docfiles {

struct RecentFolders {
  static constexpr std::size_t kLimit = 10;

  // Standardised, without one final "/" (the root stays "/").
  static std::string normalized(std::string_view path);

  static void add(const files::Url& folder, settings::DefaultsStore& defaults);
  static void remove(const files::Url& folder, settings::DefaultsStore& defaults);
  // Newest first, without repeats; a stored list longer than the limit reads trimmed.
  static std::vector<files::Url> list(const settings::DefaultsStore& defaults);
  // One title per folder, in order: the name, then as many parent folders as it takes
  // to make the title unique.
  static std::vector<std::string> titles(const std::vector<files::Url>& folders);
};

}  // namespace quarnel::app::docfiles
