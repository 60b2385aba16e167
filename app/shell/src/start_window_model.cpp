/*
 * Fills the lists of a start window and decides what its keys and buttons do. reload() asks the
 * Sources callbacks, turns the answers into rows held in four vectors, and tells listeners when
 * one of them changed. The visible list is derived afresh on each call: sections() filters the
 * vectors, rows() flattens the result, and moving, removing and the Return key work on that flat
 * list. The selection is kept as a row id, so it still fits after reload() has rebuilt the rows.
 * Opening goes out through the Actions callbacks, and the flags set on the way feed
 * closes_for_new_window().
 */
#include "quarnel/app/start_window_model.hpp"

#include <glib.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>

#include "quarnel/app/launch_policy.hpp"
#include "quarnel/app/recent_folders.hpp"

namespace quarnel::app::shell {

namespace {

// Text that is not valid UTF-8 comes back unchanged, because g_utf8_casefold needs valid input;
// such a name is then matched byte for byte.
std::string casefolded(std::string_view text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return std::string(text);
  char* folded = g_utf8_casefold(text.data(), static_cast<gssize>(text.size()));
  std::string out = folded ? folded : "";
  // GLib hands over ownership of the folded string, so it is copied into `out` first and then
  // released with g_free.
  g_free(folded);
  return out;
}

std::string trimmed_spaces_and_tabs(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// "/srv/notes//" gives "notes". A path with nothing but slashes, or an empty one, has no such
// component and is returned whole.
std::string last_nonempty_component(std::string_view path) {
  std::string_view rest = path;
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  const auto slash = rest.rfind('/');
  std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  return last.empty() ? std::string(path) : std::string(last);
}

}  // namespace

StartWindowModel::StartWindowModel(Sources sources, Actions actions,
                                   settings::DefaultsStore& defaults)
    : sources_(std::move(sources)), actions_(std::move(actions)), defaults_(defaults) {}

// The password database is asked first and GLib second, as g_get_home_dir follows the HOME
// variable. The answer is worked out once per process, so a later change is not noticed.
const std::string& StartWindowModel::real_home() {
  static const std::string home = [] {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 even when the user has no entry, so `found` is checked too. pw_dir
    // points into `buffer`, which is why it is copied into a string before the lambda returns.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
      return std::string(found->pw_dir);
    const char* own = g_get_home_dir();
    return std::string(own ? own : "");
  }();
  return home;
}

// With home "/home/r", "/home/r/a" becomes "~/a" and "/home/r" becomes "~", while "/home/rob"
// stays, because the character after the prefix must be a slash. A home of "/" is empty once its
// slash is dropped, and paths are then left alone.
std::string StartWindowModel::abbreviated(const files::Url& url, std::string_view home) {
  std::string path = url.path();
  if (!home.empty() && home.back() == '/') home.remove_suffix(1);
  if (home.empty()) return path;
  if (path == home ||
      (path.starts_with(home) && path.size() > home.size() && path[home.size()] == '/'))
    return "~" + path.substr(home.size());
  return path;
}

std::string StartWindowModel::missing_folder_message(std::string_view name) {
  return "\u201c" + std::string(name) +
         "\u201d isn't there any more. It may have been moved or deleted.";
}

void StartWindowModel::reload() {
  std::vector<Row> folders, copies, favorites, documents;
  const std::vector<files::Url> urls =
      sources_.recent_folders ? sources_.recent_folders() : std::vector<files::Url>{};
  // The titles are made from the whole list at once and matched to the folders by index, so `urls`
  // must keep its order until the loop is done.
  const std::vector<std::string> titles = docfiles::RecentFolders::titles(urls);
  for (std::size_t i = 0; i < urls.size(); ++i) {
    Row row;
    // The prefix keeps ids of different kinds apart, so a folder and a document with the same path
    // never share a selection.
    row.id = "folder:" + docfiles::RecentFolders::normalized(urls[i].path());
    row.kind = Row::Kind::folder;
    row.name = i < titles.size() ? titles[i] : urls[i].last_component();
    row.detail = abbreviated(files::Url::file(docfiles::RecentFolders::normalized(urls[i].path())),
                             real_home());
    row.icon = "folder";
    const std::optional<bool> there = sources_.exists ? sources_.exists(urls[i]) : std::nullopt;
    // A source that cannot tell counts as present; a definite false is needed to mark the row as
    // gone.
    row.exists = there.value_or(true);
    row.url = urls[i];
    folders.push_back(std::move(row));
  }
  if (sources_.copies)
    for (const RemoteCopy& copy : sources_.copies()) {
      Row row;
      row.id = "copy:" + copy.id;
      row.kind = Row::Kind::copy;
      row.name = last_nonempty_component(copy.path.empty() ? copy.project : copy.path);
      row.detail = copy.host + " \u00b7 " + copy.project;
      row.icon = "arrow.triangle.branch";
      row.copy = copy;
      copies.push_back(std::move(row));
    }
  if (sources_.favorites)
    for (const Favorite& favorite : sources_.favorites()) {
      Row row;
      row.id = "favorite:" + favorite.id;
      row.kind = Row::Kind::favorite;
      row.name = favorite.name;
      if (favorite.remote) {
        row.detail = favorite.url;
        row.icon = favorite.keep_offline ? "arrow.down.circle" : "globe";
      } else {
        row.detail = abbreviated(files::Url::file(favorite.path), real_home());
        row.icon = favorite.is_folder ? "folder" : "doc.text";
      }
      row.favorite = favorite;
      favorites.push_back(std::move(row));
    }
  if (sources_.documents)
    for (const files::Url& url : sources_.documents()) {
      Row row;
      row.id = "document:" + url.path();
      row.kind = Row::Kind::document;
      row.name = url.last_component();
      row.detail = abbreviated(files::Url::file(docfiles::RecentFolders::normalized(
                                   url.deleting_last_component().path())),
                               real_home());
      row.icon = "doc.text";
      row.url = url;
      documents.push_back(std::move(row));
    }
  // Compared before the moves below, which leave the local vectors without their rows. An
  // unchanged reload stays silent.
  const bool same = folders == folders_ && copies == copies_ && favorites == favorites_ &&
                    documents == documents_;
  folders_ = std::move(folders);
  copies_ = std::move(copies);
  favorites_ = std::move(favorites);
  documents_ = std::move(documents);
  if (!same) notify();
}

// The filter is stored before rows() is called, since rows() reads it. A selection that the new
// text hides is dropped, so Return cannot open a row nobody sees.
void StartWindowModel::set_filter(std::string text) {
  filter_ = std::move(text);
  interacted = true;
  if (selection_) {
    const auto shown = rows();
    if (std::none_of(shown.begin(), shown.end(), [&](const Row& r) { return r.id == *selection_; }))
      selection_.reset();
  }
  notify();
}

void StartWindowModel::set_selection(std::optional<std::string> id) {
  selection_ = std::move(id);
  interacted = true;
  notify();
}

// A blank filter lets everything through. Otherwise the trimmed, folded text may occur in the name
// or the detail, so " Work " finds a row whose detail is "~/work/site".
std::vector<StartWindowModel::Row> StartWindowModel::matching(const std::vector<Row>& rows) const {
  const std::string q = trimmed_spaces_and_tabs(filter_);
  if (q.empty()) return rows;
  const std::string needle = casefolded(q);
  std::vector<Row> out;
  for (const Row& row : rows)
    if (casefolded(row.name).find(needle) != std::string::npos ||
        casefolded(row.detail).find(needle) != std::string::npos)
      out.push_back(row);
  return out;
}

std::vector<StartWindowModel::Section> StartWindowModel::sections() const {
  // Recent documents join in as soon as there is a filter, even while shows_documents is off, so a
  // search can find them.
  const bool include_documents = shows_documents || !filter_.empty();
  std::vector<Section> candidates{
      {"Recent Folders", matching(folders_)},
      {"GitHub and GitLab", matching(copies_)},
      {"Favorites", matching(favorites_)},
      {"Recent Documents", include_documents ? matching(documents_) : std::vector<Row>{}}};
  std::vector<Section> out;
  for (auto& section : candidates)
    if (!section.rows.empty()) out.push_back(std::move(section));
  return out;
}

// Unlike sections(), this takes neither the filter nor shows_documents into account.
std::vector<StartWindowModel::Section> StartWindowModel::all_sections() const {
  std::vector<Section> candidates{{"Recent Folders", folders_},
                                  {"GitHub and GitLab", copies_},
                                  {"Favorites", favorites_},
                                  {"Recent Documents", documents_}};
  std::vector<Section> out;
  for (auto& section : candidates)
    if (!section.rows.empty()) out.push_back(std::move(section));
  return out;
}

std::vector<StartWindowModel::Row> StartWindowModel::rows() const {
  std::vector<Row> out;
  for (auto& section : sections())
    for (auto& row : section.rows) out.push_back(std::move(row));
  return out;
}

bool StartWindowModel::is_empty() const {
  return folders_.empty() && copies_.empty() && favorites_.empty() && documents_.empty();
}

void StartWindowModel::move_selection(int step) {
  const auto shown = rows();
  if (shown.empty()) return;
  const auto count = static_cast<long>(shown.size());
  // -1 stands for no selection among the visible rows.
  long index = -1;
  for (long i = 0; i < count; ++i)
    if (selection_ && shown[static_cast<std::size_t>(i)].id == *selection_) index = i;
  // Movement stops at the ends instead of wrapping: with five rows, index 3 and step 4 give 7,
  // clamped to 4. Without a visible selection, a negative step starts at the last row and any
  // other at the first.
  if (index >= 0)
    index = std::clamp(index + step, 0L, count - 1);
  else
    index = step < 0 ? count - 1 : 0;
  set_selection(shown[static_cast<std::size_t>(index)].id);
}

// A visible selection wins. Failing that, a filter that is not blank offers its first match;
// without one there is no target and primary() falls back to the folder panel.
std::optional<StartWindowModel::Row> StartWindowModel::return_target() const {
  const auto shown = rows();
  if (selection_)
    for (const Row& row : shown)
      if (row.id == *selection_) return row;
  if (!trimmed_spaces_and_tabs(filter_).empty() && !shown.empty()) return shown.front();
  return std::nullopt;
}

std::string StartWindowModel::primary_title() const {
  return return_target() ? "Open" : "Open Folder\u2026";
}

void StartWindowModel::open(const Row& row) {
  problem.reset();
  switch (row.kind) {
    case Row::Kind::folder: {
      // Asked again here because row.exists dates from the last reload().
      const std::optional<bool> there = sources_.exists ? sources_.exists(row.url) : std::nullopt;
      // An empty optional does not equal false, so a folder whose state is unknown is still
      // opened.
      if (there == false) {
        problem = missing_folder_message(row.name);
        notify();
        return;
      }
      // The flags are set and listeners told before the action runs, so a window that opens during
      // the call already finds awaiting_open true in closes_for_new_window().
      awaiting_open = interacted = true;
      notify();
      if (actions_.open_folder) actions_.open_folder(row.url);
      return;
    }
    case Row::Kind::copy:
      awaiting_open = interacted = true;
      notify();
      if (actions_.open_copy) actions_.open_copy(row.copy);
      return;
    case Row::Kind::favorite:
      awaiting_open = interacted = true;
      notify();
      if (actions_.open_favorite) actions_.open_favorite(row.favorite);
      return;
    case Row::Kind::document:
      awaiting_open = interacted = true;
      notify();
      if (actions_.open_document) actions_.open_document(row.url);
      return;
  }
}

void StartWindowModel::run(Action action) {
  awaiting_open = interacted = true;
  notify();
  // `action` points to a member of Actions. An unset callback is skipped, though the flags above
  // are set all the same.
  if (const auto& f = actions_.*action) f();
}

void StartWindowModel::primary() {
  if (auto target = return_target())
    open(*target);
  else
    run(&Actions::open_folder_panel);
}

void StartWindowModel::remove_selection() {
  if (!selection_) return;
  const auto shown = rows();
  const auto it =
      std::find_if(shown.begin(), shown.end(), [&](const Row& r) { return r.id == *selection_; });
  if (it == shown.end() || it->kind != Row::Kind::folder) return;
  // Remembered before the removal, because afterwards the old id matches nothing. Taking out index
  // 2 of three rows leaves two, and min(1, 2) selects the new last row; further up, the row that
  // moved into the gap is selected.
  const auto index = static_cast<std::size_t>(it - shown.begin());
  if (sources_.remove_folder) sources_.remove_folder(it->url);
  reload();
  const auto after = rows();
  if (after.empty())
    selection_.reset();
  else
    selection_ = after[std::min(after.size() - 1, index)].id;
  notify();
}

bool StartWindowModel::show_at_launch() const {
  return at_launch_saved(defaults_) != AtLaunch::nothing;
}

void StartWindowModel::set_show_at_launch(bool shown) {
  at_launch_save(shown ? AtLaunch::reopen_else_start : AtLaunch::nothing, defaults_);
}

// Left set, either flag would make closes_for_new_window() answer true for any later window.
void StartWindowModel::closed() {
  awaiting_open = false;
  opened_elsewhere = false;
}

// The two open flags come first, because opening a row also sets `interacted`, which would
// otherwise keep the window. Beyond that, a start window shown at launch gives way if nobody
// touched it and fewer than 15 seconds have passed: shown at 100 s, it closes for a window at 114
// s but not at 115 s.
bool StartWindowModel::closes_for_new_window(std::optional<runtime::Duration> launch_shown_at,
                                             runtime::Duration now) const {
  if (awaiting_open) return true;
  if (opened_elsewhere) return true;
  if (!launch_shown_at) return false;
  if (interacted) return false;
  return now - *launch_shown_at < runtime::seconds(15);
}

}  // namespace quarnel::app::shell
