/*
 * Finds sent copies among the direct sub-folders of a destination by trying to read a manifest in
 * each. Listing keeps the readable ones and sorts them, while counting looks only for manifests of
 * a newer format.
 */
#include "quarnel/sent/list.hpp"

#include <algorithm>
#include <system_error>

#include "quarnel/util/paths.hpp"

namespace quarnel::sent {
namespace {

namespace fs = std::filesystem;

// Calls `visit` with each real sub-folder in the file system's order until it answers false.
template <typename Visit>
void each_subfolder(const fs::path& folder, Visit visit) {
  // A folder that cannot be opened, or an error midway, ends the walk quietly with what was
  // visited so far.
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code probe;
    const auto status = it->symlink_status(probe);
    if (probe || !fs::is_directory(status)) continue;
    if (!visit(it->path())) return;
  }
}

}  // namespace

std::vector<SentSummary> list_sent_up_to(const fs::path& destination, std::size_t limit) {
  std::error_code ec;
  fs::path dest = fs::canonical(destination, ec);
  if (ec) dest = destination;
  std::vector<SentSummary> out;
  // The visitor tests the limit after adding, so a limit of 0 would otherwise still yield one
  // entry.
  if (limit == 0) return out;
  each_subfolder(dest, [&](const fs::path& sub) {
    if (auto m = SentManifest::read(sub)) out.push_back({sub, std::move(*m)});
    return out.size() < limit;
  });
  // Newest first, with equal times ordered by path. The limit was applied before this, in
  // directory order.
  std::stable_sort(out.begin(), out.end(), [](const SentSummary& a, const SentSummary& b) {
    if (a.manifest.sent_at != b.manifest.sent_at) return a.manifest.sent_at > b.manifest.sent_at;
    return util::paths::compare(a.path, b.path) < 0;
  });
  return out;
}

std::vector<SentSummary> list_sent(const fs::path& destination) {
  return list_sent_up_to(destination, kMaxListed);
}

std::uint32_t count_newer_sent(const fs::path& destination) {
  std::uint32_t count = 0;
  std::size_t examined = 0;
  each_subfolder(destination, [&](const fs::path& sub) {
    auto m = SentManifest::read(sub);
    if (!m && m.error().kind == SentError::Kind::NewerVersion) ++count;
    // Every sub-folder visited counts towards the bound here, with or without a manifest.
    return ++examined < kMaxListed;
  });
  return count;
}

}  // namespace quarnel::sent
