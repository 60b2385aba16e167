#include "quarnel/app/window_restoration.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <nlohmann/json.hpp>

#include "quarnel/app/xdg.hpp"
#include "quarnel/util/fsutil.hpp"

namespace quarnel::app::shell::restoration {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr int kVersion = 1;
// Sizes outside these are not a window's; the window then opens at its own default size.
constexpr int kMaxSide = 32768;

int side(const json& value) {
  if (!value.is_number_integer()) return 0;
  const auto n = value.get<std::int64_t>();
  return n > 0 && n <= kMaxSide ? static_cast<int>(n) : 0;
}

// How deep the text nests, strings skipped, stopping once past `limit`: a state is a few
// levels deep, and what is deeper is refused before anything walks it recursively.
bool nests_within(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace

fs::path default_file() { return runtime::xdg::app_state_dir() / kFileName; }

std::string encode(std::span<const SavedWindow> windows) {
  json list = json::array();
  for (const SavedWindow& w : windows) {
    json tabs = json::array();
    for (const std::string& tab : w.tabs) {
      if (w.kind == SavedWindow::Kind::document) {
        tabs.push_back(tab);
        continue;
      }
      // A coded target is an object of its own in the file, not a string holding one.
      json coded = json::parse(tab, nullptr, false);
      if (coded.is_object()) tabs.push_back(std::move(coded));
    }
    list.push_back({{"kind", w.kind == SavedWindow::Kind::folder ? "folder" : "document"},
                    {"tabs", std::move(tabs)},
                    {"selected", w.selected},
                    {"width", w.width},
                    {"height", w.height},
                    {"maximised", w.maximised}});
  }
  // Paths that are not UTF-8 are written with replacement characters rather than failing
  // the whole state; such a window is then skipped as missing at the next launch.
  return json{{"version", kVersion}, {"windows", std::move(list)}}.dump(
      -1, ' ', false, json::error_handler_t::replace);
}

std::expected<Decoded, std::string> decode(std::string_view text) {
  if (!nests_within(text, 16)) return std::unexpected("nested too deeply");
  json root = json::parse(text, nullptr, false);
  if (root.is_discarded()) return std::unexpected("not JSON");
  if (!root.is_object()) return std::unexpected("not an object");
  const auto version = root.find("version");
  if (version == root.end() || !version->is_number_integer() || version->get<int>() != kVersion)
    return std::unexpected("not a known version");
  const auto list = root.find("windows");
  if (list == root.end() || !list->is_array()) return std::unexpected("no list of windows");
  Decoded out;
  for (const json& entry : *list) {
    if (out.windows.size() == kMaxWindows) {
      ++out.dropped;
      continue;
    }
    if (!entry.is_object()) {
      ++out.dropped;
      continue;
    }
    SavedWindow w;
    const auto found = entry.find("kind");
    const std::string kind =
        found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
    if (kind == "document")
      w.kind = SavedWindow::Kind::document;
    else if (kind == "folder")
      w.kind = SavedWindow::Kind::folder;
    else {
      ++out.dropped;
      continue;
    }
    const auto tabs = entry.find("tabs");
    if (tabs == entry.end() || !tabs->is_array()) {
      ++out.dropped;
      continue;
    }
    for (const json& tab : *tabs) {
      if (w.tabs.size() == kMaxTabs) break;
      if (w.kind == SavedWindow::Kind::document && tab.is_string() &&
          !tab.get_ref<const std::string&>().empty())
        w.tabs.push_back(tab.get<std::string>());
      else if (w.kind == SavedWindow::Kind::folder && tab.is_object())
        w.tabs.push_back(tab.dump());
    }
    if (w.tabs.empty()) {
      ++out.dropped;
      continue;
    }
    if (const auto s = entry.find("selected"); s != entry.end() && s->is_number_unsigned())
      w.selected = std::min<std::size_t>(s->get<std::uint64_t>(), w.tabs.size() - 1);
    if (const auto width = entry.find("width"); width != entry.end()) w.width = side(*width);
    if (const auto height = entry.find("height"); height != entry.end()) w.height = side(*height);
    if (const auto m = entry.find("maximised"); m != entry.end() && m->is_boolean())
      w.maximised = m->get<bool>();
    out.windows.push_back(std::move(w));
  }
  return out;
}

Loaded load(const fs::path& file) {
  Loaded out;
  std::error_code error;
  const fs::file_status status = fs::symlink_status(file, error);
  if (status.type() == fs::file_type::not_found) return out;
  std::string reason;
  if (error) {
    reason = error.message();
  } else if (auto bytes = util::fsutil::read_limited(file, kMaxBytes); !bytes) {
    if (bytes.error().code == ENOENT) return out;
    reason = bytes.error().message;
  } else if (auto decoded = decode(*bytes); !decoded) {
    reason = decoded.error();
  } else {
    out.windows = std::move(decoded->windows);
    out.dropped = decoded->dropped;
    return out;
  }
  // Kept beside for whoever wants to look, and out of the way of the next state written.
  const fs::path aside = file.parent_path() / kSetAsideName;
  if (fs::symlink_status(aside, error).type() == fs::file_type::directory)
    fs::remove_all(aside, error);
  fs::rename(file, aside, error);
  if (error) {
    // Not even that: the next save replaces it, which must not fail on a folder in the way.
    if (fs::is_directory(fs::symlink_status(file, error))) fs::remove_all(file, error);
  }
  out.set_aside = reason.empty() ? std::string("unreadable") : reason;
  return out;
}

std::expected<void, std::string> save(const fs::path& file, std::span<const SavedWindow> windows) {
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) return std::unexpected(error.message());
  // Written only as much as the next launch reads: a state it would set aside as too large
  // would lose every window, so the least recent windows give way instead.
  std::vector<SavedWindow> kept(windows.begin(),
                                windows.begin() + std::min(windows.size(), kMaxWindows));
  for (SavedWindow& w : kept)
    if (w.tabs.size() > kMaxTabs) w.tabs.resize(kMaxTabs);
  std::string text = encode(kept);
  while (text.size() > kMaxBytes && !kept.empty()) {
    // As many windows as fit at their average size, and at least one fewer each time.
    const std::size_t fit = kept.size() * kMaxBytes / text.size();
    kept.resize(std::min(fit, kept.size() - 1));
    text = encode(kept);
  }
  if (auto written = util::fsutil::atomic_write(file, text); !written)
    return std::unexpected(written.error().message);
  return {};
}

std::size_t keep_existing(std::vector<SavedWindow>& windows,
                          const std::function<bool(const std::string& path, bool folder)>& exists,
                          const std::function<std::string(const std::string& coded)>& folder_of) {
  std::size_t skipped = 0;
  std::vector<SavedWindow> kept;
  for (SavedWindow& w : windows) {
    std::vector<std::string> tabs;
    std::size_t selected = 0;
    for (std::size_t i = 0; i < w.tabs.size(); ++i) {
      const bool folder = w.kind == SavedWindow::Kind::folder;
      const std::string path = folder ? folder_of(w.tabs[i]) : w.tabs[i];
      if (path.empty() || !exists(path, folder)) {
        ++skipped;
        continue;
      }
      // The selected tab stays selected; when it is the one gone, the tab before it is.
      if (i <= w.selected) selected = tabs.size();
      tabs.push_back(std::move(w.tabs[i]));
    }
    if (tabs.empty()) continue;
    w.selected = selected;
    w.tabs = std::move(tabs);
    kept.push_back(std::move(w));
  }
  windows = std::move(kept);
  return skipped;
}

}  // namespace quarnel::app::shell::restoration
