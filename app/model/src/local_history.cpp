/*
 * Answers what a document looked like earlier, from the text last read or from the Git repository
 * around it. A comparison target is first turned into a revision, together with a label and, where
 * known, a date, and then the file is read at that revision. The work sits in functions that take
 * all they need as arguments, so the public methods can run them on the pool and hand the answer
 * back through the main executor. Failures travel as a kind of unavailability, which tells "ask
 * another source" apart from "there is no such version".
 */
#include "quarnel/app/local_history.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>

#include "quarnel/app/version_target.hpp"

namespace quarnel::app::model {

namespace {

using Kind = CompareTarget::Kind;
using UKind = VersionUnavailable::Kind;

std::unexpected<VersionUnavailable> unavailable(UKind kind, std::string text = {}) {
  return std::unexpected(VersionUnavailable{kind, std::move(text)});
}

std::string commit_words(const core_api::FileCommit& c) {
  return c.short_ + " \u201C" + c.summary + "\u201D";
}

WallTime commit_time(const core_api::FileCommit& c) {
  return WallTime(std::chrono::seconds(c.time));
}

// The first of the newest `GitVersions::kMatchLimit` commits that an id names: by its full
// id's start, or by its abbreviated id being the start of the given one.
const core_api::FileCommit* matching_commit(std::span<const core_api::FileCommit> commits,
                                            const std::string& id) {
  // Every string starts with the empty one, so without this test an empty id would name the newest
  // commit.
  if (id.empty()) return nullptr;
  for (const core_api::FileCommit& c :
       commits.first(std::min<std::size_t>(commits.size(), GitVersions::kMatchLimit)))
    if (c.id.starts_with(id) || (!c.short_.empty() && id.starts_with(c.short_))) return &c;
  return nullptr;
}

// The read's failures as the reader is told them; only leaving the repository passes the
// question on.
VersionSource::Answer read(core_api::CoreApi& core, const std::string& path, const std::string& rev,
                           OlderVersion version, bool missing_means_not_in_version) {
  auto text = core.git_file_at(path, rev);
  if (text) {
    version.text = std::move(*text);
    return version;
  }
  // Past this point the label matters even on failure, because the answers other than `none` carry
  // it for the message. That is why callers fill it in before they call.
  switch (text.error().kind) {
    case core_api::VersionErrorKind::not_in_repository:
      return unavailable(UKind::none);
    case core_api::VersionErrorKind::not_in_version:
      return unavailable(UKind::not_in_version, version.label);
    case core_api::VersionErrorKind::not_text:
    case core_api::VersionErrorKind::too_large:
    case core_api::VersionErrorKind::unreadable:
    case core_api::VersionErrorKind::panic:
      break;
  }
  // The remaining kinds normally mean that the content can't be shown as text. The caller that
  // reads a parent revision sets the flag, since a parent that can't be resolved means there that
  // the document didn't exist yet.
  return unavailable(missing_means_not_in_version ? UKind::not_in_version : UKind::not_text,
                     version.label);
}

}  // namespace

// --- the last reading ---

void LastReadVersion::version(const CompareTarget& target, const files::Url&,
                              std::function<void(Answer)> done) {
  // `none` is also the answer for a target of another kind, so the question can go on to a source
  // that knows it.
  if (target.kind != Kind::last_read || !enabled || !text) {
    done(unavailable(UKind::none));
    return;
  }
  done(OlderVersion{target, *text, "what you last read", viewed_at, std::nullopt});
}

std::vector<CompareTarget> LastReadVersion::targets(const files::Url&) {
  if (!enabled || !text) return {};
  return {CompareTarget{Kind::last_read, {}, 0}};
}

// --- Git ---

std::optional<std::int64_t> GitVersions::core_time(double moment) {
  // Truncation goes toward zero, so a sum of 12.9 gives 12 and one of -12.9 gives -12.
  const double seconds = std::trunc(moment + kMomentOrigin);
  // 2^63 is exact as a double; anything at or past it, or not a number, has no count.
  if (!std::isfinite(seconds) || seconds >= 9223372036854775808.0 ||
      seconds < -9223372036854775808.0)
    return std::nullopt;
  // Converting a double outside the integer's range is undefined, so the checks above must stay in
  // front of this cast. The lower bound itself, -2^63, fits and is let through.
  return static_cast<std::int64_t>(seconds);
}

// Clamps instead of wrapping: -5 gives 0, and 4294967296 gives 4294967295, where a bare cast would
// give 0. The mirror source uses it for its history limit as well.
std::uint32_t GitVersions::core_limit(std::int64_t limit) {
  if (limit <= 0) return 0;
  if (limit > std::numeric_limits<std::uint32_t>::max())
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(limit);
}

// Each case settles the label and date first and picks the revision last, because `v` is moved
// into `read`. It touches no member state, which lets it run on a pool thread while the source
// itself goes away.
VersionSource::Answer GitVersions::find_version(
    core_api::CoreApi& core, const CompareTarget& target, const std::string& path,
    const DateSettings& dates, const std::vector<core_api::FileCommit>* picked_from) {
  OlderVersion v{target, {}, {}, std::nullopt, std::nullopt};
  switch (target.kind) {
    case Kind::uncommitted:
      v.label = "the last commit";
      return read(core, path, "HEAD", std::move(v), false);
    case Kind::last_change: {
      const auto last = core.git_last_change(path);
      // Without a last change there is nothing to compare with, so the question passes on instead
      // of being reported as a missing version.
      if (!last) return unavailable(UKind::none);
      v.label = "before " + commit_words(*last);
      v.since = commit_time(*last);
      // The revision before a change that created the document holds no such file, or
      // does not exist at all: either way the document was not there.
      return read(core, path, last->id + "~1", std::move(v), true);
    }
    case Kind::branch: {
      v.label = target.name + ", where this branch split";
      // The comparison is with the common ancestor and not with the branch's tip, so changes made
      // on the other branch since the split don't show up as differences.
      const auto base = core.git_merge_base(path, target.name);
      if (!base) return unavailable(UKind::not_text, v.label);
      return read(core, path, *base, std::move(v), false);
    }
    case Kind::since: {
      v.label = "as of " + abbreviated_date_time(wall_time_of(target.moment), dates);
      const auto seconds = core_time(target.moment);
      // A moment that doesn't fit the core's integer time is treated like one before the file's
      // first commit.
      if (!seconds) return unavailable(UKind::not_in_version, v.label);
      const auto commit = core.git_as_of(path, *seconds);
      if (!commit) return unavailable(UKind::not_in_version, v.label);
      v.since = commit_time(*commit);
      return read(core, path, commit->id, std::move(v), false);
    }
    case Kind::commit: {
      const std::string& id = target.name;
      std::optional<core_api::FileCommit> match;
      // The picked list starts as the newest commits do, so a match in it, or a list as
      // long as the search, answers as walking the history again would.
      bool settled = false;
      if (picked_from) {
        if (const core_api::FileCommit* c = matching_commit(*picked_from, id)) match = *c;
        // A shorter list without a match proves nothing about older commits, so only then is the
        // history read again, up to the full match limit.
        settled = match || picked_from->size() >= kMatchLimit;
      }
      if (!settled && !id.empty())
        if (const auto newest = core.git_file_history(path, kMatchLimit);
            const core_api::FileCommit* c = matching_commit(newest, id))
          match = *c;
      // The search serves the label and date alone. An id that matched nothing is still read as
      // given, so an older commit or a name such as "HEAD" can work, labelled by its leading
      // characters.
      v.label = match ? commit_words(*match) : leading_characters(id, 7);
      if (match) v.since = commit_time(*match);
      return read(core, path, id, std::move(v), false);
    }
    case Kind::last_read:
    case Kind::request:
    case Kind::since_review:
      break;
  }
  return unavailable(UKind::none);
}

std::vector<CompareTarget> GitVersions::find_targets(core_api::CoreApi& core,
                                                     const std::string& path, WallTime now) {
  const auto last = core.git_last_change(path);
  auto branches = core.git_branches(path);
  // A file with neither a last change nor branches gets no targets at all, and the check for
  // uncommitted changes is then skipped.
  if (!last && branches.empty()) return {};
  std::vector<CompareTarget> targets;
  if (core.git_has_uncommitted(path)) targets.push_back({Kind::uncommitted, {}, 0});
  if (last) {
    targets.push_back({Kind::last_change, {}, 0});
    CompareTarget since{Kind::since, {}, 0};
    // The date and the "HEAD" below are starting values; both targets need a last change, since
    // they look into the file's history.
    since.moment = moment_of(now);
    targets.push_back(since);
    targets.push_back({Kind::commit, "HEAD", 0});
  }
  for (auto& name : branches) targets.push_back({Kind::branch, std::move(name), 0});
  return targets;
}

void GitVersions::version(const CompareTarget& target, const files::Url& file,
                          std::function<void(Answer)> done) {
  version_picked(target, file, nullptr, std::move(done));
}

void GitVersions::version_picked(const CompareTarget& target, const files::Url& file,
                                 const PickedFrom& picked_from, std::function<void(Answer)> done) {
  // The job captures the core's address and copies of the path and dates, not `this`. The source
  // may therefore be destroyed while the job runs, but the core must outlive it. The captured
  // `picked_from` keeps the list alive until the search is over.
  core_api::CoreApi* core = &s_.core;
  runtime::run_in_background(
      s_.pool, runtime::Priority::user_initiated, s_.main,
      [core, target, path = file.path(), dates = s_.dates, picked_from] {
        return find_version(*core, target, path, dates, picked_from.get());
      },
      [done = std::move(done)](Answer answer) { done(std::move(answer)); });
}

// Queries Git on the calling thread and so may block it; `list_targets` gives the same list by way
// of the pool.
std::vector<CompareTarget> GitVersions::targets(const files::Url& file) {
  return find_targets(s_.core, file.path(), s_.now ? s_.now() : std::chrono::system_clock::now());
}

void GitVersions::list_targets(const files::Url& file,
                               std::function<void(std::vector<CompareTarget>)> done) {
  core_api::CoreApi* core = &s_.core;
  // The clock is read before the job is queued, so waiting in the pool doesn't shift the offered
  // date.
  const WallTime now = s_.now ? s_.now() : std::chrono::system_clock::now();
  runtime::run_in_background(
      s_.pool, runtime::Priority::user_initiated, s_.main,
      [core, path = file.path(), now] { return find_targets(*core, path, now); },
      [done = std::move(done)](std::vector<CompareTarget> targets) { done(std::move(targets)); });
}

void GitVersions::history(const files::Url& file, std::int64_t limit,
                          std::function<void(History)> done) {
  core_api::CoreApi* core = &s_.core;
  runtime::run_in_background(
      s_.pool, runtime::Priority::user_initiated, s_.main,
      [core, path = file.path(), limit = core_limit(limit)] {
        return core->git_file_history(path, limit);
      },
      [done = std::move(done)](std::vector<core_api::FileCommit> commits) {
        // The optional is filled even when the list is empty, so here an empty history reads as
        // "no commits" and not as "not my file".
        done(std::optional<std::vector<core_api::FileCommit>>(std::move(commits)));
      });
}

}  // namespace quarnel::app::model
