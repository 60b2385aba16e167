/*
 * Answers the same questions as the Git source, but for a file inside a copy fetched from a
 * hosting service, where history and older texts come over the network. A file is first located
 * within the copy, which gives the path the service knows; a file outside it gets an empty answer,
 * not an error. Each lookup tries the shared cache and asks a client only on a miss, then stores
 * what it got. The public methods with a callback run the blocking lookups on the pool and deliver
 * the result through the main executor.
 */
#include "quarnel/app/mirror_versions.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "quarnel/app/canonical_path.hpp"
#include "quarnel/app/copy_tree.hpp"
#include "quarnel/app/local_history.hpp"
#include "quarnel/app/version_target.hpp"

namespace quarnel::app::model {

namespace {

using Kind = CompareTarget::Kind;
using UKind = VersionUnavailable::Kind;

std::unexpected<VersionUnavailable> unavailable(UKind kind, std::string text = {}) {
  return std::unexpected(VersionUnavailable{kind, std::move(text)});
}

std::unexpected<VersionUnavailable> failed(const ForgeError& e) {
  return unavailable(UKind::failed, e.message());
}

// Gives null both when no factory is set and when the factory has no client for this copy, so each
// caller must test the result before using it.
std::shared_ptr<VersionForge> make_forge(const ForgeFactory& forge, const MirrorCopy& copy) {
  return forge ? forge(copy) : nullptr;
}

constexpr const char* kNoClient = "This copy's service can't be reached.";

// A copy whose service has no client here: as if its host could not be reached.
ForgeError no_client(const MirrorCopy& m) {
  return ForgeError::with_host(ForgeError::Kind::unreachable, m.host);
}

// History and branch answers carry the core's error type, so a service failure is passed on as an
// input/output error that keeps its message.
core_api::CoreError core_error(const ForgeError& e) {
  return core_api::CoreError{core_api::CoreErrorKind::io, e.message()};
}

std::string commit_words(const ForgeHistoryEntry& e) {
  const core_api::FileCommit c = e.file_commit();
  return c.short_ + " \u201C" + c.summary + "\u201D";
}

// The first byte tells how many continuation bytes follow, and each of those adds six bits to the
// code point. For E2 82 AC, `n` is 2 and `cp` goes from 0x02 to 0x82 to 0x20AC, the euro sign.
// Empty input is valid.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0)
      n = 1, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0)
      n = 2, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0)
      n = 3, cp = c & 0x07;
    else
      return false;
    // The sequence needs `n + 1` bytes. If a three-byte form starts with two bytes left, 2 <= 2
    // stops it here, before the loop reads past the end.
    if (s.size() - i <= n) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

// Judges by the last non-empty part between slashes, so "team/main" and "main/" both count while
// "main/fix" doesn't.
bool is_main_name(std::string_view name) {
  std::string_view last;
  std::size_t i = 0;
  while (i <= name.size()) {
    std::size_t j = name.find('/', i);
    if (j == std::string_view::npos) j = name.size();
    if (j > i) last = name.substr(i, j - i);
    i = j + 1;
  }
  // A name without any such part, for example "/", is compared as a whole.
  if (last.empty()) last = name;
  return last == "main" || last == "master";
}

}  // namespace

// Both paths are made canonical before they are compared, so that different spellings of one place
// agree. No result means that the file can't be placed inside the copy's tree.
std::optional<LocatedCopy> ForgeVersions::locate(const files::Url& file, const MirrorCopy& copy) {
  const auto f = files::CanonicalPath::strict(file);
  const auto tree = files::CanonicalPath::strict(files::copy_tree(copy.root));
  if (!f || !tree) return std::nullopt;
  auto relative = files::CanonicalPath::relative(*f, *tree);
  if (!relative) return std::nullopt;
  return LocatedCopy{copy, std::move(*relative)};
}

// Puts the default branch first, then main-like names, then the rest, each group sorted. Names
// "dev", "main", "topic" and "trunk" with default "trunk" and "dev" excluded give "trunk", "main",
// "topic".
std::vector<std::string> ForgeVersions::ordered_branches(
    std::vector<std::string> names, const std::optional<std::string>& default_branch,
    const std::string& excluding) {
  std::sort(names.begin(), names.end());
  std::vector<std::string> order;
  order.reserve(names.size() + 1);
  if (default_branch) order.push_back(*default_branch);
  for (const auto& n : names)
    if (is_main_name(n)) order.push_back(n);
  for (const auto& n : names)
    if (!is_main_name(n)) order.push_back(n);
  std::vector<std::string> kept;
  std::set<std::string, std::less<>> seen;
  for (auto& n : order) {
    // The limit counts kept names, so excluded and repeated ones use up no place. The default
    // branch is pushed ahead of the list and normally turns up in it again, which `seen` catches.
    if (kept.size() == kBranchLimit) break;
    if (n == excluding || !seen.insert(n).second) continue;
    kept.push_back(std::move(n));
  }
  return kept;
}

// Spells the time for use in a cache key, so equal times must give equal text: 5 becomes "5.0" and
// 5.25 stays "5.25". No time, or one that isn't finite, gives an empty string.
std::string ForgeVersions::until_text(std::optional<double> seconds) {
  if (!seconds || !std::isfinite(*seconds)) return {};
  // Fixed notation writes the largest double with 309 digits before the point, so a small buffer
  // wouldn't do.
  char buffer[400];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, *seconds, std::chars_format::fixed);
  if (r.ec != std::errc()) return {};
  std::string text(buffer, r.ptr);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

WallTime ForgeVersions::now() const { return s_.now ? s_.now() : std::chrono::system_clock::now(); }

std::optional<LocatedCopy> ForgeVersions::reachable(const files::Url& file) const {
  if (!s_.mirror) return std::nullopt;
  return locate(file, *s_.mirror);
}

std::expected<std::string, VersionUnavailable> ForgeVersions::text_at(const ForgeFactory& forge,
                                                                      ForgeVersionCache& cache,
                                                                      const LocatedCopy& at,
                                                                      const std::string& commit,
                                                                      const std::string& label) {
  const std::string key = ForgeVersionCache::key(at.copy, {commit, at.path});
  // A hit returns before a client is made, so texts already fetched stay available when the
  // service can't be reached.
  if (auto text = cache.text(key)) return std::move(*text);
  const auto client = make_forge(forge, at.copy);
  if (!client) return unavailable(UKind::failed, kNoClient);
  auto bytes = client->file(commit, at.path);
  if (!bytes) {
    switch (bytes.error().kind) {
      // A missing file is a fact about that version and is reported with its label, whereas errors
      // outside these kinds are reported as failed requests with their own message.
      case ForgeError::Kind::not_found:
        return unavailable(UKind::not_in_version, label);
      case ForgeError::Kind::too_large:
      case ForgeError::Kind::not_text:
        return unavailable(UKind::not_text, label);
      default:
        return failed(bytes.error());
    }
  }
  // The check comes before the text is stored, so this path never caches bytes that aren't valid
  // UTF-8.
  if (!valid_utf8(*bytes)) return unavailable(UKind::not_text, label);
  cache.set_text(*bytes, key);
  return std::move(*bytes);
}

// Returns up to `limit` entries from the copy's commit backwards, optionally up to a time. An
// exact hit is returned at once. Otherwise a stored list that is 100 shorter is extended by one
// page, and failing that the whole list is fetched.
std::expected<std::vector<ForgeHistoryEntry>, ForgeError> ForgeVersions::cached_history(
    const LocatedCopy& at, std::optional<double> until, std::int64_t limit) const {
  const MirrorCopy& m = at.copy;
  const std::string until_key = until_text(until);
  const auto key_for = [&](std::int64_t n) {
    // The limit is part of the key, so lists of different lengths for one file are stored side by
    // side; this is what makes the shorter list below findable.
    return ForgeVersionCache::key(m, {m.commit, at.path, until_key, std::to_string(n)});
  };
  const std::string key = key_for(limit);
  if (auto stored = s_.cache.history(key)) return std::move(*stored);
  const std::optional<WallTime> until_time =
      until ? std::optional(WallTime(std::chrono::duration_cast<WallTime::duration>(
                  std::chrono::duration<double>(*until))))
            : std::nullopt;
  const auto client = make_forge(s_.forge, m);
  std::vector<ForgeHistoryEntry> result;
  std::optional<std::vector<ForgeHistoryEntry>> shorter;
  // Paging works in steps of 100. With a limit of 300 the list for 200 is looked up, and if it is
  // full, page 300 / 100 = 3 is fetched. A limit of 100 or of 250 skips this and fetches
  // everything.
  if (limit > 100 && limit % 100 == 0) shorter = s_.cache.history(key_for(limit - 100));
  if (shorter) {
    result = std::move(*shorter);
    // A shorter list that is not full is the file's whole history.
    if (static_cast<std::int64_t>(result.size()) == limit - 100) {
      // The client is tested only where a request is due, so a stored history that is already
      // complete can answer a larger limit without one.
      if (!client) return std::unexpected(no_client(m));
      auto page = client->history_page(at.path, m.commit, until_time, limit / 100);
      if (!page) return std::unexpected(page.error());
      // A page may repeat entries that the shorter list already holds, and these are left out so
      // that each commit is listed once.
      std::set<std::string, std::less<>> ids;
      for (const auto& e : result) ids.insert(e.id);
      for (auto& e : *page)
        if (!ids.contains(e.id)) result.push_back(std::move(e));
    }
  } else {
    if (!client) return std::unexpected(no_client(m));
    auto fetched = client->history(at.path, m.commit, until_time, limit);
    if (!fetched) return std::unexpected(fetched.error());
    result = std::move(*fetched);
  }
  // The list goes in under its exact key, while the per-file key feeds the lookup by which
  // `resolve` labels a picked commit.
  s_.cache.set_history(result, key, ForgeVersionCache::key(m, {at.path}));
  return result;
}

// Each case only works out a commit, a label and perhaps a date; the text is then read in one
// place at the end. Label and date are set before the early returns, so a missing version can
// still be named.
VersionSource::Answer ForgeVersions::resolve(const CompareTarget& target,
                                             const LocatedCopy& at) const {
  const MirrorCopy& m = at.copy;
  OlderVersion v{target, {}, {}, std::nullopt, std::nullopt};
  std::string commit;
  switch (target.kind) {
    case Kind::last_change: {
      auto list = cached_history(at, std::nullopt, 1);
      if (!list) return failed(list.error());
      if (list->empty()) return unavailable(UKind::none);
      const auto& newest = list->front();
      v.label = "before " + commit_words(newest);
      v.since = newest.date;
      // A commit without parents has nothing before it, so the document can't have an earlier
      // version there.
      if (newest.parents.empty()) return unavailable(UKind::not_in_version, v.label);
      // For a merge the first parent is taken, the same one that "~1" names in the Git source.
      commit = newest.parents.front();
      break;
    }
    case Kind::since: {
      v.label = "as of " + abbreviated_date_time(wall_time_of(target.moment), s_.dates);
      const double seconds = target.moment + kMomentOrigin;
      // Moments that aren't finite or are absurdly far away are refused before the value is turned
      // into a clock time for the request.
      if (!std::isfinite(seconds) || std::abs(seconds) > 1e15)
        return unavailable(UKind::not_in_version, v.label);
      auto list = cached_history(at, seconds, 1);
      if (!list) return failed(list.error());
      if (list->empty()) return unavailable(UKind::not_in_version, v.label);
      v.since = list->front().date;
      commit = list->front().id;
      break;
    }
    case Kind::commit: {
      // Only commits that came in with an earlier history are found here. For others the label
      // falls back to the leading characters of the name, no date is given, and the name itself is
      // still sent to the service.
      const auto found = target.name.empty()
                             ? std::nullopt
                             : s_.cache.entry(ForgeVersionCache::key(m, {at.path}), target.name);
      v.label = found ? commit_words(*found) : leading_characters(target.name, 7);
      if (found) v.since = found->date;
      commit = target.name;
      break;
    }
    case Kind::branch: {
      v.label = target.name + ", where this copy split";
      const std::string key = ForgeVersionCache::key(m, {m.commit, target.name});
      // The stored base is used only while it is fresh; after that, or on the first use, the
      // service is asked and the answer is stored with a new time.
      if (auto base = s_.cache.base(key)) {
        commit = std::move(*base);
      } else {
        const auto client = make_forge(s_.forge, m);
        if (!client) return unavailable(UKind::failed, kNoClient);
        auto fetched = client->merge_base(m.commit, target.name);
        if (!fetched) return failed(fetched.error());
        s_.cache.set_base(key, *fetched);
        commit = std::move(*fetched);
      }
      break;
    }
    // These kinds belong to other sources, and `none` lets the question pass on to them.
    case Kind::last_read:
    case Kind::uncommitted:
    case Kind::request:
    case Kind::since_review:
      return unavailable(UKind::none);
  }
  auto text = text_at(s_.forge, s_.cache, at, commit, v.label);
  if (!text) return std::unexpected(text.error());
  v.text = std::move(*text);
  return v;
}

VersionSource::Answer ForgeVersions::find_version(const CompareTarget& target,
                                                  const files::Url& file) const {
  const auto at = reachable(file);
  if (!at) return unavailable(UKind::none);
  return resolve(target, *at);
}

VersionSource::History ForgeVersions::find_history(const files::Url& file,
                                                   std::int64_t limit) const {
  const auto at = reachable(file);
  // An empty optional says that the file isn't in the copy, which differs from an empty list, a
  // file without commits, and from an error, a failed request.
  if (!at) return std::optional<std::vector<core_api::FileCommit>>{};
  auto list = cached_history(*at, std::nullopt, GitVersions::core_limit(limit));
  if (!list) return std::unexpected(core_error(list.error()));
  std::vector<core_api::FileCommit> commits;
  commits.reserve(list->size());
  for (const auto& e : *list) commits.push_back(e.file_commit());
  return std::optional(std::move(commits));
}

VersionSource::Branches ForgeVersions::find_branches(const files::Url& file) const {
  const auto at = reachable(file);
  if (!at) return std::optional<std::vector<std::string>>{};
  const MirrorCopy& m = at->copy;
  const std::string key = ForgeVersionCache::key(m, {m.commit});
  if (auto stored = s_.cache.branch_list(key)) return std::optional(std::move(*stored));
  const auto client = make_forge(s_.forge, m);
  if (!client) return std::unexpected(core_api::CoreError{core_api::CoreErrorKind::io, kNoClient});
  auto fetched = client->branches();
  if (!fetched) return std::unexpected(core_error(fetched.error()));
  // The copy's own ref is left out, since comparing it with itself would be of little use. The
  // list is cached after ordering and trimming, so a hit needs no further work.
  auto ordered = ordered_branches(std::move(fetched->names), fetched->default_branch, m.ref);
  s_.cache.set_branch_list(key, ordered);
  return std::optional(std::move(ordered));
}

// Asks the service nothing, so it offers no branches; `branches_on_request` tells the caller that
// those can be fetched separately. The targets are offered unchecked, and whether they exist shows
// when one is resolved.
std::vector<CompareTarget> ForgeVersions::targets(const files::Url& file) {
  if (!reachable(file)) return {};
  CompareTarget since{Kind::since, {}, 0};
  since.moment = moment_of(now());
  return {{Kind::last_change, {}, 0}, since, {Kind::commit, "HEAD", 0}};
}

bool ForgeVersions::branches_on_request(const files::Url& file) {
  return reachable(file).has_value();
}

void ForgeVersions::version(const CompareTarget& target, const files::Url& file,
                            std::function<void(Answer)> done) {
  // The job works on its own copy of the source, held by the shared pointer, so this object may be
  // destroyed before the request ends. The other callback methods below do the same.
  auto self = std::make_shared<ForgeVersions>(s_);
  runtime::run_in_background(
      s_.pool, runtime::Priority::user_initiated, s_.main,
      [self, target, file] { return self->find_version(target, file); },
      [done = std::move(done)](Answer answer) { done(std::move(answer)); });
}

void ForgeVersions::list_targets(const files::Url& file,
                                 std::function<void(std::vector<CompareTarget>)> done) {
  auto self = std::make_shared<ForgeVersions>(s_);
  runtime::run_in_background(
      s_.pool, runtime::Priority::user_initiated, s_.main,
      [self, file] { return self->targets(file); },
      [done = std::move(done)](std::vector<CompareTarget> targets) { done(std::move(targets)); });
}

void ForgeVersions::history(const files::Url& file, std::int64_t limit,
                            std::function<void(History)> done) {
  auto self = std::make_shared<ForgeVersions>(s_);
  // The lookup may wait on the network, so it must not run on the caller's thread; `done` gets the
  // result through `s_.main`.
  runtime::run_in_background(
      s_.pool, runtime::Priority::user_initiated, s_.main,
      [self, file, limit] { return self->find_history(file, limit); },
      [done = std::move(done)](History h) { done(std::move(h)); });
}

void ForgeVersions::branches(const files::Url& file, std::function<void(Branches)> done) {
  auto self = std::make_shared<ForgeVersions>(s_);
  runtime::run_in_background(
      s_.pool, runtime::Priority::user_initiated, s_.main,
      [self, file] { return self->find_branches(file); },
      [done = std::move(done)](Branches b) { done(std::move(b)); });
}

}  // namespace quarnel::app::model
