/*
 * Describes the state of a remote copy and turns it into the short texts and icon names shown for
 * it. A status is made from a mirror's offline flag or from the result of a refresh, and its kind
 * decides which of its fields counts. The texts are built from the arguments alone, except that
 * digit grouping also reads the current locale. An empty optional means there is nothing to show.
 */
#include "quarnel/app/source_status.hpp"

#include <langinfo.h>

#include <algorithm>
#include <chrono>

namespace quarnel::app::remote {

bool operator==(const SourceStatus& a, const SourceStatus& b) {
  if (a.kind != b.kind) return false;
  // Compares only the field that belongs to the kind, so leftovers in the others don't make two
  // statuses differ.
  switch (a.kind) {
    case SourceStatus::Kind::offline:
      return a.since == b.since;
    case SourceStatus::Kind::updated:
      return a.changed == b.changed;
    case SourceStatus::Kind::error:
      return a.message == b.message;
    default:
      return true;
  }
}

SourceStatus SourceStatus::of(const mirrors::RemoteMirror& mirror) {
  return mirror.offline ? offline(mirror.fetched) : fresh();
}

SourceStatus SourceStatus::of(const mirrors::RemoteMirrors::Refreshed& refreshed) {
  // 3 changed and 2 removed files give updated(5). An update that touched no files gives
  // updated(0), which has a text of its own.
  return refreshed.updated ? updated(refreshed.changed + refreshed.removed) : up_to_date();
}

namespace {

// True when ref is itself a spelling of the commit: at least 7 hexadecimal digits, in either case,
// that begin it. "A1B2C3D" names a commit starting with a1b2c3d4; "abc" is too short to count.
bool names_commit(const std::string& ref, const std::string& commit) {
  if (ref.size() < 7) return false;
  std::string lower_ref, lower_commit;
  for (const char c : ref) {
    const char l = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (!((l >= '0' && l <= '9') || (l >= 'a' && l <= 'f'))) return false;
    lower_ref += l;
  }
  for (const char c : commit)
    lower_commit += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower_commit.starts_with(lower_ref);
}

}  // namespace

std::string SourceText::source(const mirrors::RemoteMirror& mirror) {
  if (const auto& r = mirror.request) {
    std::string line =
        r->name() + " \u00b7 " + r->title + " \u00b7 " + r->base_ref + " \u2190 " + r->head_label;
    if (r->state == forge::ForgeRequest::State::merged) line += " \u00b7 Merged";
    if (r->state == forge::ForgeRequest::State::closed) line += " \u00b7 Closed";
    return line;
  }
  std::string line = mirror.link.host + " \u00b7 " + mirror.link.project;
  // A ref that only repeats the commit is left out, as the line ends with the commit's first 10
  // characters anyway.
  if (!mirror.ref.empty() && !names_commit(mirror.ref, mirror.commit))
    line += " \u00b7 " + mirror.ref;
  return line + " @ " + mirror.commit.substr(0, 10);
}

std::string SourceText::grouped(std::int64_t n) {
  // Grouping would count the minus sign as a digit and turn -123 into "-,123".
  if (n < 0) return std::to_string(n);  // no count is negative
  const std::string digits = std::to_string(n);
  // Copied at once, since a later nl_langinfo call may overwrite its buffer. The "C" locale has no
  // separator, hence the comma.
  std::string separator = nl_langinfo(THOUSEP);
  if (separator.empty()) separator = ",";
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes in where a multiple of three digits is left: for 1234567 at i = 1 and i =
    // 4, giving 1,234,567 with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

std::optional<std::string> SourceText::capped(const mirrors::RemoteMirror& mirror) {
  if (!mirror.capped) return std::nullopt;
  return "This folder has more files than Quarnel Studio downloads; showing the first " +
         grouped(mirror.file_count) + ".";
}

std::string SourceText::relative(mirrors::Instant when, mirrors::Instant now) {
  using namespace std::chrono;
  // The type is qualified because the variable being declared already hides the chrono name. The
  // cast truncates toward zero, so half a second in the future still reads "just now".
  const auto seconds = duration_cast<std::chrono::seconds>(now - when).count();
  auto plural = [](std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many) + " ago";
  };
  if (seconds < 0) return "in the future";
  if (seconds < 60) return "just now";
  if (seconds < 3600) return plural(seconds / 60, "minute", "minutes");
  if (seconds < 86400) return plural(seconds / 3600, "hour", "hours");
  // Goes by elapsed time, not the calendar: from 24 to just under 48 hours. The day count below
  // therefore starts at 2.
  if (seconds < 2 * 86400) return "yesterday";
  if (seconds < 30 * 86400) return plural(seconds / 86400, "day", "days");
  // Months are 30 days and years 365, rounded down: 45 days is "1 month ago" and 364 days "12
  // months ago".
  if (seconds < 365 * 86400) return plural(seconds / (30 * 86400), "month", "months");
  return plural(seconds / (365 * 86400), "year", "years");
}

std::optional<std::string> SourceText::status(const SourceStatus& status, mirrors::Instant now) {
  switch (status.kind) {
    case SourceStatus::Kind::offline:
      return "Offline copy, fetched " + relative(status.since, now);
    case SourceStatus::Kind::updated:
      if (status.changed == 1) return "Updated: 1 file changed";
      if (status.changed == 0) return "Updated to the latest commit; no files changed";
      return "Updated: " + std::to_string(status.changed) + " files changed";
    case SourceStatus::Kind::error:
      return status.message;
    case SourceStatus::Kind::fresh:
      return std::nullopt;
    case SourceStatus::Kind::refreshing:
      return "Refreshing\u2026";
    case SourceStatus::Kind::up_to_date:
      return "Up to date";
  }
  return std::nullopt;
}

std::string SourceText::refresh_label(const std::string& host) { return "Refresh from " + host; }

std::string SourceText::account_name(const forge::ForgeAccount& account) {
  // An empty label or login counts as missing; the host is the last resort.
  if (account.label && !account.label->empty()) return *account.label;
  if (account.login && !account.login->empty()) return *account.login;
  return account.host;
}

std::string SourceText::read_as_label(const std::optional<forge::ForgeAccount>& account) {
  return account ? "Reading as " + account_name(*account) : "Read as";
}

std::string SourceText::favorite_label(bool is_favorite) {
  return is_favorite ? "Remove from Favorites" : "Add to Favorites";
}

std::string SourceText::icon(const SourceStatus& status) {
  switch (status.kind) {
    case SourceStatus::Kind::offline:
      return "network-offline-symbolic";
    case SourceStatus::Kind::error:
      return "dialog-warning-symbolic";
    // A refresh, whether running or ended well, keeps the same icon as a fresh copy.
    default:
      return "folder-remote-symbolic";
  }
}

}  // namespace quarnel::app::remote
