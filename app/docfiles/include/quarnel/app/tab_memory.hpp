#pragma once
// The tab the reader last selected in each tabbed block of a document, for at most 300
// files (the least recently saved go first). Files are keyed by their real path, so a
// link and its target share one entry. Use on the main executor.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/url.hpp"

namespace quarnel::app {

class DefaultsStore;

struct TabMemory {
  static constexpr std::size_t kLimit = 300;
  using Selection = std::vector<std::optional<std::string>>;

  static std::string path_key(const Url& document);

  static std::optional<Selection> selected(const Url& document, const DefaultsStore& defaults);
  // A selection without any tab removes the document's entry.
  static void save(const Selection& selected, const Url& document, DefaultsStore& defaults,
                   std::chrono::system_clock::time_point at);
  static void rename(const Url& from, const Url& to, DefaultsStore& defaults);
};

}  // namespace quarnel::app
