// libFuzzer target: any bytes through the decoders of the stored tables (reading
// positions, tab memory), the recent-folder normal form and titles, and bookmark data.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/bookmark.hpp"
#include "quarnel/app/recent_folders.hpp"
#include "quarnel/app/stored_tables.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace app = quarnel::app;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto p = app::docfiles::decode_positions(bytes)) {
    app::docfiles::trim_oldest(*p, 3);
    (void)app::docfiles::encode(*p);
  }
  if (auto t = app::docfiles::decode_tabs(bytes)) {
    app::docfiles::trim_oldest(*t, 3);
    (void)app::docfiles::encode(*t);
  }
  // Recent folders: each line is a stored path.
  std::vector<app::files::Url> folders;
  std::size_t start = 0;
  while (start <= bytes.size() && folders.size() < 64) {
    const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
    folders.push_back(app::files::Url::file(
        app::docfiles::RecentFolders::normalized(bytes.substr(start, end - start))));
    start = end + 1;
  }
  (void)app::docfiles::RecentFolders::titles(folders);
  (void)app::files::Bookmark::recorded_path(bytes);
  return 0;
}
