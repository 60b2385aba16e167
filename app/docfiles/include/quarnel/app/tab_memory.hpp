#pragma once
// The tab the reader last selected in each tabbed block of a document, for at most 300
// files (the least recently saved go first). Files are keyed by their real path, so a
// link and its target share one entry. Use on the main executor.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/url.hpp"

namespace quarnel::app::settings {
class DefaultsStore;
}  // namespace quarnel::app::settings

namespace quarnel::app::docfiles {

struct TabMemory {
  static constexpr std::size_t kLimit = 300;
  using Selection = std::vector<std::optional<std::string>>;

  static std::string path_key(const files::Url& document);

  static std::optional<Selection> selected(const files::Url& document,
                                           const settings::DefaultsStore& defaults);
  // A selection without any tab removes the document's entry.
  static void save(const Selection& selected, const files::Url& document,
                   settings::DefaultsStore& defaults, std::chrono::system_clock::time_point at);
  static void rename(const files::Url& from, const files::Url& to,
                     settings::DefaultsStore& defaults);
};

}  // namespace quarnel::app::docfiles
