/*
 * Lists sent copies through the core, finds the document within a copy, and words the age of a
 * refresh. The listing with downloads first requests manifests that are not on this device and
 * counts them, then reads the copies that can be read now.
 */
#include "quarnel/app/sent_copies.hpp"

#include <algorithm>
#include <system_error>

#include "quarnel/app/log.hpp"
#include "quarnel/app/path_folding.hpp"
#include "quarnel/app/sent_container.hpp"

namespace quarnel::app::sent {

namespace fs = std::filesystem;

namespace {

inline constexpr std::string_view kManifestName = ".qnv-sent.json";

// The names directly in `folder`, sorted; an unreadable folder has none.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(folder, error), end;
  // The cap applies before the sort, so in a larger folder the directory's own order decides which
  // names are kept.
  for (; !error && it != end && names.size() < kMaxEntries; it.increment(error))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::optional<fs::path> SentCopyInfo::document_path() const {
  if (copy.folder) return folder();
  if (copy.document.empty()) return std::nullopt;
  const fs::path candidate = folder() / copy.document;
  const std::string name = candidate.filename().string();
  const auto names = names_in(candidate.parent_path());
  // The exact name is tried first; binary search works because names_in() sorts. Only then is a
  // folded match accepted, and it returns the spelling found on disk.
  if (std::binary_search(names.begin(), names.end(), name)) return candidate;
  const std::string wanted = files::folded_path(name);
  for (const auto& n : names)
    if (files::folded_path(n) == wanted) return candidate.parent_path() / n;
  return std::nullopt;
}

ManifestDownloads ManifestDownloads::system() {
  // Every manifest counts as local here, so request_missing() asks for nothing.
  return {[](const fs::path&) { return State::local; },
          [](const fs::path&) -> std::expected<void, std::string> { return {}; }};
}

std::vector<fs::path> ManifestDownloads::request_missing(const fs::path& sent) const {
  std::vector<fs::path> requested;
  for (const auto& name : names_in(sent)) {
    if (name.starts_with(".")) continue;
    std::error_code error;
    // The entry's own status is used, so a link to a folder is passed over.
    if (!fs::is_directory(fs::symlink_status(sent / name, error))) continue;
    const fs::path manifest = sent / name / kManifestName;
    if (!status || status(manifest) != State::not_downloaded) continue;
    // Without a starter the request counts as made. One that fails to start is logged and left
    // out, so the result holds only the manifests being waited for.
    auto started =
        start_downloading ? start_downloading(manifest) : std::expected<void, std::string>{};
    if (!started) {
      runtime::log::sent.error("Manifest download not started: {}", started.error());
      continue;
    }
    requested.push_back(manifest);
  }
  return requested;
}

std::vector<SentCopyInfo> list_copies(core_api::SentCore& core, const fs::path& sent) {
  std::vector<SentCopyInfo> out;
  // The core does not say whether an origin is missing, so the flag starts false;
  // SentSync::reload() carries over the earlier value.
  for (auto& copy : core.sent_copies(sent.string())) out.push_back({std::move(copy), false});
  return out;
}

CopyListing list_copies(core_api::SentCore& core, const fs::path& sent,
                        const ManifestDownloads& downloads) {
  CopyListing listing;
  listing.downloading = downloads.request_missing(sent).size();
  listing.copies = list_copies(core, sent);
  listing.needs_update = core.sent_copies_needing_update(sent.string());
  return listing;
}

std::string last_refreshed_text(std::uint64_t refreshed_at, std::uint64_t now) {
  const bool ahead = refreshed_at > now;
  // The values are unsigned, so the smaller is taken from the larger; a plain difference would
  // wrap when the refresh time lies ahead of this clock.
  const std::uint64_t gap = ahead ? refreshed_at - now : now - refreshed_at;
  constexpr std::uint64_t minute = 60, hour = 60 * minute, day = 24 * hour, week = 7 * day,
                          month = 30 * day, year = 365 * day;
  if (gap < minute) return "Last refreshed just now";
  // One whole day gets a word of its own: 100000 seconds lie between 86400 and 172800 and read
  // "yesterday", while 172800 falls through to "2 days ago".
  if (gap >= day && gap < 2 * day)
    return ahead ? "Last refreshed tomorrow" : "Last refreshed yesterday";
  struct Unit {
    std::uint64_t seconds;
    const char* name;
  };
  constexpr Unit units[] = {{year, "year"}, {month, "month"}, {week, "week"},
                            {day, "day"},   {hour, "hour"},   {minute, "minute"}};
  // Units run from large to small and the first that fits wins, rounded down. A gap of 700000
  // seconds is below a month and holds one week of 604800, so it reads "1 week ago".
  for (const Unit& u : units) {
    if (gap < u.seconds) continue;
    const std::uint64_t n = gap / u.seconds;
    std::string amount = std::to_string(n) + " " + u.name + (n == 1 ? "" : "s");
    return "Last refreshed " + (ahead ? "in " + amount : amount + " ago");
  }
  return "Last refreshed just now";
}

}  // namespace quarnel::app::sent
