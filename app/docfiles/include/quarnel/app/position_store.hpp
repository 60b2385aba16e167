#pragma once
// The source line where the reader (or read-aloud) last was in each file, one table per
// key in the user defaults, at most 300 files: the least recently saved go first. Files
// are keyed by their standardised path with links left as they are, so a file reached
// through a link keeps a place of its own. Holds no cache; use on the main executor.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/app/url.hpp"

namespace quarnel::app::settings {
class DefaultsStore;
}  // namespace quarnel::app::settings

namespace quarnel::app::docfiles {

class PositionStore {
 public:
  static constexpr std::size_t kLimit = 300;
  using Time = std::chrono::system_clock::time_point;

  explicit PositionStore(std::string_view key) : key_(key) {}
  static PositionStore reading();    // "readingPositions"
  static PositionStore listening();  // "listenPositions"

  static std::string path_key(const files::Url& file);

  std::optional<std::int64_t> line(const files::Url& file,
                                   const settings::DefaultsStore& defaults) const;
  void save(std::int64_t line, const files::Url& file, settings::DefaultsStore& defaults,
            Time at = std::chrono::system_clock::now()) const;
  // Writes only when there was an entry.
  void clear(const files::Url& file, settings::DefaultsStore& defaults) const;
  // Moves the entry with its date, replacing one at `to`; writes nothing without an entry.
  void rename(const files::Url& from, const files::Url& to,
              settings::DefaultsStore& defaults) const;

  const std::string& key() const { return key_; }

 private:
  std::string key_;
};

}  // namespace quarnel::app::docfiles
