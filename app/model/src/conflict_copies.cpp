/*
 * Finds the copies that file syncing tools leave beside a document when two edits collide, going
 * by file names alone. A candidate is split around the document's base name and extension, and the
 * piece between them must fit the pattern of one tool exactly. The folder listing runs that test
 * on each entry, then sorts the matches by modification time and caps their number.
 */
#include "quarnel/app/conflict_copies.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <tuple>

namespace quarnel::app::model {
namespace {

bool digits(std::string_view s, std::size_t n) {
  return s.size() == n &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits alone, so callers run digits() first. The longest input here is a four-digit
// year, which keeps the value far from overflow.
int number(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

bool valid_date(std::string_view year, std::string_view month, std::string_view day) {
  if (!digits(year, 4) || !digits(month, 2) || !digits(day, 2)) return false;
  const int m = number(month), d = number(day);
  // The day is not checked against the month, so 2024-02-31 passes. This tests the shape of a
  // name, not the calendar.
  return m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

bool valid_time(std::string_view hhmmss) {
  if (!digits(hhmmss, 6)) return false;
  // Seconds may reach 60, which leaves room for a leap second.
  return number(hhmmss.substr(0, 2)) < 24 && number(hhmmss.substr(2, 2)) < 60 &&
         number(hhmmss.substr(4, 2)) < 61;
}

// "2024-05-17"
bool dashed_date(std::string_view s) {
  return s.size() == 10 && s[4] == '-' && s[7] == '-' &&
         valid_date(s.substr(0, 4), s.substr(5, 2), s.substr(8, 2));
}

// Shortens the caller's view on a match and leaves it untouched otherwise.
bool consume(std::string_view& s, std::string_view prefix) {
  if (!s.starts_with(prefix)) return false;
  s.remove_prefix(prefix.size());
  return true;
}

// "-20240517-101500-ABCDEF7"
bool syncthing_tail(std::string_view s) {
  if (!consume(s, ".sync-conflict-")) return false;
  // Eight date digits, a dash, six time digits, a dash and at least one more character make 17, so
  // the fixed positions read below all exist.
  if (s.size() < 8 + 1 + 6 + 1 + 1) return false;
  if (!valid_date(s.substr(0, 4), s.substr(4, 2), s.substr(6, 2)) || s[8] != '-') return false;
  if (!valid_time(s.substr(9, 6)) || s[15] != '-') return false;
  const std::string_view id = s.substr(16);
  // Syncthing writes the first block of the device id: seven base-32 characters.
  return id.size() == 7 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

// " (conflicted copy 2024-05-17 101500)"
bool nextcloud_tail(std::string_view s) {
  if (!consume(s, " (conflicted copy ")) return false;
  return s.size() == 10 + 1 + 6 + 1 && dashed_date(s.substr(0, 10)) && s[10] == ' ' &&
         valid_time(s.substr(11, 6)) && s[17] == ')';
}

// " (Ann's conflicted copy 2024-05-17)"
bool dropbox_tail(std::string_view s) {
  if (!consume(s, " (")) return false;
  constexpr std::string_view marker = "'s conflicted copy ";
  if (s.size() < marker.size() + 10 + 1) return false;
  if (s.back() != ')') return false;
  s.remove_suffix(1);
  // For " (Ann's conflicted copy 2024-05-17)" the closing bracket is gone by now. The date is cut
  // from the end, then the marker, which leaves "Ann". Working backwards lets the name hold spaces
  // or apostrophes of its own.
  const std::string_view date = s.substr(s.size() - 10);
  s.remove_suffix(10);
  if (!dashed_date(date) || !s.ends_with(marker)) return false;
  const std::string_view who = s.substr(0, s.size() - marker.size());
  return !who.empty();
}

}  // namespace

std::optional<SyncTool> conflict_copy_of(std::string_view file_name, std::string_view candidate) {
  // A copy's name is longer than the original's. This also keeps the length computed for the tail
  // from wrapping below zero, and stops the base and extension from overlapping in the candidate.
  if (file_name.empty() || candidate.size() <= file_name.size()) return std::nullopt;
  const auto dot = file_name.rfind('.');
  // A leading dot starts a hidden file's name, not an extension: ".profile" is all base.
  const bool has_ext = dot != std::string_view::npos && dot > 0;
  const std::string_view base = has_ext ? file_name.substr(0, dot) : file_name;
  const std::string_view ext = has_ext ? file_name.substr(dot) : std::string_view();
  if (!candidate.starts_with(base) || !candidate.ends_with(ext)) return std::nullopt;
  // For "notes.md" and "notes.sync-conflict-20240517-101500-ABCDEF7.md" the tail is
  // ".sync-conflict-20240517-101500-ABCDEF7".
  const std::string_view tail =
      candidate.substr(base.size(), candidate.size() - base.size() - ext.size());
  if (syncthing_tail(tail)) return SyncTool::syncthing;
  if (nextcloud_tail(tail)) return SyncTool::nextcloud;
  if (dropbox_tail(tail)) return SyncTool::dropbox;
  return std::nullopt;
}

std::vector<ConflictCopy> list_conflict_copies(const std::string& path) {
  const auto slash = path.rfind('/');
  // A file directly under the root keeps "/" as its folder, and a bare name is looked up in the
  // current directory.
  const std::string folder =
      slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return {};
  struct Found {
    std::int64_t seconds, nanos;
    std::string name;
    SyncTool tool;
  };
  std::vector<Found> found;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view candidate = entry->d_name;
    const auto tool = conflict_copy_of(name, candidate);
    if (!tool) continue;
    const std::string full =
        (folder == "/" ? std::string() : folder) + "/" + std::string(candidate);
    struct stat st {};
    // An entry that vanished since it was read is skipped. A symbolic link is dated by the link
    // itself, not by its target.
    if (::lstat(full.c_str(), &st) != 0) continue;
    found.push_back({st.st_mtim.tv_sec, st.st_mtim.tv_nsec, std::string(candidate), *tool});
  }
  // Oldest first, with the name settling equal times, so the order does not depend on how the
  // directory lists its entries. The cap below then drops the newest ones.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return std::tie(a.seconds, a.nanos, a.name) < std::tie(b.seconds, b.nanos, b.name);
  });
  if (found.size() > kMaxConflictCopies) found.resize(kMaxConflictCopies);
  std::vector<ConflictCopy> out;
  out.reserve(found.size());
  for (auto& f : found)
    out.push_back({(folder == "/" ? std::string() : folder) + "/" + f.name, f.tool});
  return out;
}

}  // namespace quarnel::app::model
