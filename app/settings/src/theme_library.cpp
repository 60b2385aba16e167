/*
 * Keeps the list of themes on offer: the built-in ones, read once at construction, and those found
 * in a watched folder. Folder events, `refresh` and `start` all lead to `schedule_reload`, which
 * runs `reload` on the main executor; that scans on the background pool and hands the result to
 * `apply`, the one place where the file lists are replaced. Queued callbacks test `alive_` before
 * they touch the library, and a generation counter drops scans that a later one has overtaken.
 */
#include "quarnel/app/theme_library.hpp"

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace quarnel::app::settings {

namespace fs = std::filesystem;

namespace {

// g_utf8_strdown needs valid UTF-8, so bad bytes are replaced first. The explicit length matters
// because a string_view need not end in a NUL. Both results belong to the caller and are freed
// with g_free.
std::string lower(std::string_view text) {
  if (text.empty()) return {};
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  gchar* down = g_utf8_strdown(valid, -1);
  std::string out = down ? down : "";
  g_free(down);
  g_free(valid);
  return out;
}

std::string without_custom_prefix(const std::string& id) {
  return id.starts_with(theme_library::kCustomPrefix)
             ? id.substr(theme_library::kCustomPrefix.size())
             : id;
}

}  // namespace

ThemeLibrary::ThemeLibrary(std::string folder, core_api::CoreApi& core, runtime::Executor& main,
                           runtime::BackgroundPool& pool, ThemeFolderWatch watch)
    : folder_(std::move(folder)),
      core_(core),
      main_(main),
      pool_(pool),
      watch_factory_(std::move(watch)),
      builtins_(core.builtin_themes()) {
  // Captures `core` and not `this`, because the scan runs on a pool thread that may outlast the
  // library; `core` must outlive those scans.
  scan_ = [&core](const std::string& dir) { return scan(dir, core); };
}

// Callbacks hold only a weak_ptr to this flag, so they stop both while it reads false and once it
// is gone.
ThemeLibrary::~ThemeLibrary() { *alive_ = false; }

// Later calls do nothing. The watch begins before the first scan, so a file that changes in
// between still raises an event.
void ThemeLibrary::start() {
  if (started_) return;
  started_ = true;
  watch();
  schedule_reload(runtime::Duration::zero());
}

// Also called again by `refresh`, so the old watcher is let go before a new one is made. Without a
// factory there are no events, and changes are picked up by explicit reloads alone.
void ThemeLibrary::watch() {
  (void)ensure_folder();
  watcher_.reset();
  if (!watch_factory_) return;
  std::weak_ptr<bool> alive = alive_;
  watcher_ = watch_factory_(folder_, theme_library::kWatchLatency, [this, alive] {
    if (auto a = alive.lock(); a && *a) schedule_reload();
  });
}

// Has no effect before `start`.
void ThemeLibrary::refresh() {
  if (!started_) return;
  std::error_code ec;
  const auto status = fs::symlink_status(folder_, ec);
  // The watch is set up again when the folder itself has gone, since the old one was made for the
  // folder that was removed. symlink_status doesn't follow links, so a link with a lost target
  // still counts as present.
  if (status.type() == fs::file_type::not_found) watch();
  schedule_reload(runtime::Duration::zero());
}

bool ThemeLibrary::ensure_folder() const {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) return false;
  return fs::is_directory(folder_, ec);
}

// One request is held at a time: a new one takes the place of the one before, so a burst of folder
// events is gathered into a single reload after the settle delay. No delay given means
// settle_delay().
void ThemeLibrary::schedule_reload(std::optional<runtime::Duration> delay) {
  pending_reload_.reset();
  const runtime::Duration d = delay.value_or(settle_delay());
  if (d <= runtime::Duration::zero()) {
    // A zero delay still goes through the executor so a caller's own state settles first.
    std::weak_ptr<bool> alive = alive_;
    pending_reload_ = main_.schedule_after(runtime::Duration::zero(), [this, alive] {
      if (auto a = alive.lock(); a && *a) reload();
    });
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  pending_reload_ = main_.schedule_after(d, [this, alive] {
    if (auto a = alive.lock(); a && *a) reload();
  });
}

void ThemeLibrary::reload() {
  // Scans can finish out of order. If scan 1 ends after scan 2 has begun, its number 1 no longer
  // matches the counter's 2 and its result is dropped.
  const auto generation = ++reload_generation_;
  std::weak_ptr<bool> alive = alive_;
  runtime::run_in_background(
      pool_, runtime::Priority::user_initiated, main_,
      [scan = scan_, folder = folder_] { return scan(folder); },
      [this, alive, generation](std::vector<ThemeFileLoad> loads) {
        auto a = alive.lock();
        if (!a || !*a || generation != reload_generation_) return;
        apply(std::move(loads));
      });
}

// Builds the new state beside the old one in three passes: files that loaded, files that failed,
// and themes the scan didn't find. A theme that worked before is kept through a bad save or a
// short absence.
void ThemeLibrary::apply(std::vector<ThemeFileLoad> loads) {
  const auto& files = files_.peek();
  std::vector<core_api::ThemeSummary> new_files;
  std::map<std::string, std::string> new_css;
  std::map<std::string, std::vector<std::string>> new_warnings;
  std::map<std::string, std::string> new_broken;
  // Points into the current list, so the result is valid only until `files_` is set below.
  const auto earlier = [&files](const std::string& id) -> const core_api::ThemeSummary* {
    auto it = std::find_if(files.begin(), files.end(),
                           [&id](const core_api::ThemeSummary& s) { return s.id == id; });
    return it == files.end() ? nullptr : &*it;
  };

  std::set<std::string> scanned;
  for (const auto& l : loads) {
    // Failed files are recorded as well, or the pass for missing themes would add them a second
    // time.
    scanned.insert(l.id);
    if (l.load.summary && !l.load.error) {
      // Loaded themes are stored under the summary's id and failed ones are looked up by `l.id`,
      // so keeping the last version relies on the two being equal.
      const auto& id = l.load.summary->id;
      new_files.push_back(*l.load.summary);
      new_css[id] = l.load.css;
      if (!l.load.warnings.empty()) new_warnings[id] = l.load.warnings;
      continue;
    }
    const std::string message = l.load.error.value_or("could not be read");
    const auto css = file_css_.find(l.id);
    const core_api::ThemeSummary* before = earlier(l.id);
    // A file that loaded earlier stays on offer with its old summary and CSS, plus a warning; one
    // that never did is listed only as broken.
    if (css != file_css_.end() && before) {
      new_files.push_back(*before);
      new_css[l.id] = css->second;
      new_warnings[l.id] = {message + "; showing the last version that loaded"};
    } else {
      new_warnings[l.id] = {message};
      new_broken[l.id] = l.file_name;
    }
  }

  std::set<std::string> missing;
  for (const auto& s : files) {
    // A theme may be absent from one scan but not from two in a row. The first scan without `x`
    // keeps it and puts it in `missing_once_`; the second skips it here, so it is gone. If `x`
    // returns in between, it leaves the set and a later absence starts afresh.
    if (scanned.contains(s.id) || missing_once_.contains(s.id)) continue;
    new_files.push_back(s);
    if (auto it = file_css_.find(s.id); it != file_css_.end()) new_css[s.id] = it->second;
    if (auto it = warnings_.peek().find(s.id); it != warnings_.peek().end())
      new_warnings[s.id] = it->second;
    missing.insert(s.id);
  }
  missing_once_ = missing;

  std::map<std::string, std::string> new_file_names;
  for (const auto& l : loads) new_file_names[l.id] = l.file_name;
  for (const auto& id : missing)
    if (auto it = file_names_.find(id); it != file_names_.end()) new_file_names[id] = it->second;
  // Done before the early return below, so paths stay current even when nothing visible has
  // changed.
  file_names_ = std::move(new_file_names);

  // Without this a deleted file would stay on offer until some other event caused a second scan.
  if (!missing.empty()) schedule_reload(theme_library::kMissingRecheck);

  std::vector<std::pair<std::string, core_api::ThemeSummary>> keyed;
  keyed.reserve(new_files.size());
  // std::move is only a cast here: natural_key has read the name before emplace_back moves the
  // summary. Keys are made once each, not at every comparison.
  for (auto& s : new_files) keyed.emplace_back(natural_key(s.name), std::move(s));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  new_files.clear();
  for (auto& [key, s] : keyed) new_files.push_back(std::move(s));

  auto new_labels = display_names(new_files, builtins_);
  // `files` still refers to the current list, so the comparison must come before the first `set`.
  // A scan that finds nothing new emits no signal.
  if (new_files == files && new_css == file_css_ && new_warnings == warnings_.peek() &&
      new_labels == display_names_.peek() && new_broken == broken_file_names_.peek())
    return;
  files_.set(std::move(new_files));
  file_css_ = std::move(new_css);
  warnings_.set(std::move(new_warnings));
  display_names_.set(std::move(new_labels));
  broken_file_names_.set(std::move(new_broken));
  // Emitted last, so a listener sees the lists, CSS, warnings and labels of the same scan.
  did_change.emit();
}

// Names are counted without regard to case over both lists, but only file themes get a label. A
// built-in `Paper` and a file `paper` whose id is the prefix plus `mine` count 2, so the file
// shows as `paper (mine)`.
std::map<std::string, std::string> ThemeLibrary::display_names(
    const std::vector<core_api::ThemeSummary>& files,
    const std::vector<core_api::ThemeSummary>& builtins) {
  std::map<std::string, std::size_t> counts;
  for (const auto& s : builtins) ++counts[lower(s.name)];
  for (const auto& s : files) ++counts[lower(s.name)];
  std::map<std::string, std::string> out;
  for (const auto& s : files)
    if (counts[lower(s.name)] >= 2) out[s.id] = s.name + " (" + without_custom_prefix(s.id) + ")";
  return out;
}

std::vector<core_api::ThemeSummary> ThemeLibrary::themes() const {
  auto out = builtins_;
  const auto& f = files_.get();
  out.insert(out.end(), f.begin(), f.end());
  return out;
}

std::vector<core_api::ThemeSummary> ThemeLibrary::light_themes() const {
  auto all = themes();
  std::erase_if(all, [](const core_api::ThemeSummary& s) { return s.kind != "light"; });
  return all;
}

// Takes whatever isn't exactly "light", so each theme is in one of the two lists and none is lost
// over an unknown kind.
std::vector<core_api::ThemeSummary> ThemeLibrary::dark_themes() const {
  auto all = themes();
  std::erase_if(all, [](const core_api::ThemeSummary& s) { return s.kind == "light"; });
  return all;
}

std::optional<core_api::ThemeSummary> ThemeLibrary::summary(const std::string& id) const {
  for (const auto& s : builtins_)
    if (s.id == id) return s;
  for (const auto& s : files_.get())
    if (s.id == id) return s;
  return std::nullopt;
}

bool ThemeLibrary::contains(const std::string& id) const { return summary(id).has_value(); }

// The CSS of a built-in theme is fetched on first use and cached. An empty answer isn't cached, so
// the next call asks again.
std::optional<std::string> ThemeLibrary::css(const std::string& id) {
  if (auto it = file_css_.find(id); it != file_css_.end()) return it->second;
  const bool builtin = std::any_of(builtins_.begin(), builtins_.end(),
                                   [&id](const core_api::ThemeSummary& s) { return s.id == id; });
  if (!builtin) return std::nullopt;
  if (auto it = builtin_css_.find(id); it != builtin_css_.end()) return it->second;
  auto text = core_.builtin_theme_css(id);
  if (text.empty()) return std::nullopt;
  builtin_css_[id] = text;
  return text;
}

// Falls from the label for shared names to the theme's own name, then to the file name of a broken
// theme, and last to the bare id, so there is an answer even for an unknown id.
std::string ThemeLibrary::display_name(const std::string& id) const {
  if (auto it = display_names_.get().find(id); it != display_names_.get().end())
    return display_safe(it->second);
  if (auto s = summary(id)) return display_safe(s->name);
  if (auto it = broken_file_names_.get().find(id); it != broken_file_names_.get().end())
    return display_safe(it->second);
  return display_safe(without_custom_prefix(id));
}

// Lines follow the order of the offered themes, then come those of broken files by id. A theme
// with two warnings gives two lines, each starting with its display name.
std::vector<std::string> ThemeLibrary::warning_lines() const {
  const auto& warnings = warnings_.get();
  std::vector<std::string> ids;
  std::set<std::string> offered;
  for (const auto& s : files_.get()) {
    ids.push_back(s.id);
    offered.insert(s.id);
  }
  for (const auto& [id, texts] : warnings)  // std::map iterates in plain string order
    if (!offered.contains(id)) ids.push_back(id);
  std::vector<std::string> lines;
  for (const auto& id : ids) {
    auto it = warnings.find(id);
    if (it == warnings.end()) continue;
    for (const auto& w : it->second) lines.push_back(display_name(id) + ": " + display_safe(w));
  }
  return lines;
}

}  // namespace quarnel::app::settings
