/*
 * Writes a notes sidecar in stages: wait until the file is local, enter a coordinated write, merge
 * conflict copies into it, then run the caller's action. The waiting runs on the main executor and
 * the file work on the background pool, and the result comes back to the main executor. A shared
 * attempt carries the state through these stages and ends through one finish call. If the file is
 * evicted between the check and the write, the attempt starts over once. The set of copies already
 * reported is shared by the whole process and guarded by a mutex.
 */
#include "quarnel/app/sidecar_writer.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <set>

#include "quarnel/app/conflict_copies.hpp"
#include "quarnel/app/log.hpp"
#include "quarnel/util/file_lock.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::app::model {

// The state of one write. Callbacks hold it by shared_ptr, so it lives until the last pending one
// is gone, even if the writer is destroyed first. The executor, pool and core are plain references
// and must outlive it.
struct SidecarWriter::Attempt {
  runtime::Executor& main;
  runtime::BackgroundPool& pool;
  core_api::CoreApi& core;
  std::shared_ptr<const Options> options;
  files::Url sidecar;
  Action action;
  Finish done;
  runtime::CancellationToken cancel;
  // Allows one restart per attempt. begin() leaves it alone on purpose: resetting it there would
  // let a file that keeps being evicted loop forever.
  bool may_retry_eviction = true;
  // The download monitor of this attempt.
  std::optional<CloudStatus::State> last_state;
  // Clock reading at which last_state took its present value; the stall time is measured from
  // here.
  runtime::Duration changed_at{};
  bool stalled = false;
  runtime::Registration timer;

  Attempt(runtime::Executor& m, runtime::BackgroundPool& p, core_api::CoreApi& c,
          std::shared_ptr<const Options> o, files::Url s, Action a, Finish d,
          runtime::CancellationToken t)
      : main(m),
        pool(p),
        core(c),
        options(std::move(o)),
        sidecar(std::move(s)),
        action(std::move(a)),
        done(std::move(d)),
        cancel(std::move(t)) {}

  // Ends the attempt. The callback is moved out before it is called, so a second call finds it
  // empty and does nothing, and whatever the callback captured is released afterwards. The timer
  // goes first, because its callback holds this same attempt.
  void finish(std::expected<int, SidecarFailure> r) {
    timer.reset();
    auto d = std::exchange(done, {});
    if (d) d(std::move(r));
  }
};

namespace {

CloudStatus status_of(const SidecarWriter::Options& o, const files::Url& url) {
  // Without a status hook each file counts as local, so the write starts without a download stage.
  return o.status ? o.status(url) : CloudStatus::local();
}

// The one failure used both when a download stalls and when the file is evicted a second time.
SidecarFailure still_downloading() {
  return SidecarFailure::of_kind(SidecarFailure::Kind::download,
                                 std::string(SidecarWriter::kStillDownloading));
}

// Guards reported(). Writers on different pool threads share that set, so it may be touched only
// while this is held.
std::mutex& reported_mutex() {
  static std::mutex m;
  return m;
}

std::set<std::string>& reported() {
  static std::set<std::string> paths;
  return paths;
}

// The "for merging" writing option of the coordinator.
constexpr files::WritingOptions kForMerging{4};

}  // namespace

// The options go into a shared const object, so background work can read them without a lock and
// after the writer itself is gone.
SidecarWriter::SidecarWriter(runtime::Executor& main, runtime::BackgroundPool& pool,
                             core_api::CoreApi& core, Options options)
    : main_(main),
      pool_(pool),
      core_(core),
      options_(std::make_shared<const Options>(std::move(options))) {}

// Starts an attempt for the sidecar that the core names for this document. The callback can run
// before this returns, for instance when the first status is already failed. The token is read
// only while waiting for a download; once the coordinated write is queued it no longer has an
// effect.
void SidecarWriter::write_raw(const std::string& document, Action action, Finish done,
                              runtime::CancellationToken cancel) {
  auto attempt = std::make_shared<Attempt>(main_, pool_, core_, options_,
                                           files::Url::file(core_.review_file_path(document)),
                                           std::move(action), std::move(done), std::move(cancel));
  begin(attempt);
}

// Reads the status and updates the stall monitor. A new state restarts the clock. With stall_after
// at 60 s, a state first seen at 10 s and still there at 70 s sets stalled. Only the state is
// compared, so a changed message alone does not count as progress.
CloudStatus SidecarWriter::check(Attempt& a) {
  CloudStatus s = status_of(*a.options, a.sidecar);
  const runtime::Duration now = a.main.clock().now();
  if (!a.last_state || *a.last_state != s.state) {
    a.last_state = s.state;
    a.changed_at = now;
    a.stalled = false;
  } else if (now - a.changed_at >= a.options->stall_after) {
    a.stalled = true;
  }
  return s;
}

// Entry point for a new attempt and for the restart after an eviction, which is why the monitor is
// reset here and not just at construction.
void SidecarWriter::begin(const std::shared_ptr<Attempt>& a) {
  // A fresh monitor: it starts with no state seen, its clock starting now.
  a->last_state.reset();
  a->changed_at = a->main.clock().now();
  a->stalled = false;
  const CloudStatus first = check(*a);
  switch (first.state) {
    case CloudStatus::State::local:
      return run_coordinated(a);
    case CloudStatus::State::failed:
      return a->finish(
          std::unexpected(SidecarFailure::of_kind(SidecarFailure::Kind::download, first.message)));
    case CloudStatus::State::not_downloaded:
      // The hook is optional: without it the attempt just polls until the state changes by some
      // other means. A download that cannot start ends the attempt at once, with no polling.
      if (a->options->start_download) {
        if (auto started = a->options->start_download(a->sidecar); !started)
          return a->finish(std::unexpected(
              SidecarFailure::of_kind(SidecarFailure::Kind::download, started.error())));
      }
      return wait(a);
  }
}

// Schedules one poll, which calls this again while the file is still missing. The stall flag set
// by the previous check is read first, so a stalled download is reported as such even if it was
// cancelled too.
void SidecarWriter::wait(const std::shared_ptr<Attempt>& a) {
  if (a->stalled) return a->finish(std::unexpected(still_downloading()));
  if (a->cancel.is_cancelled())
    return a->finish(std::unexpected(SidecarFailure::of_kind(SidecarFailure::Kind::cancelled)));
  a->timer = a->main.schedule_after(a->options->poll_interval, [a] {
    // Cancellation may have come during the poll interval, so it is looked at again before the
    // file status is.
    if (a->cancel.is_cancelled())
      return a->finish(std::unexpected(SidecarFailure::of_kind(SidecarFailure::Kind::cancelled)));
    const CloudStatus s = check(*a);
    switch (s.state) {
      case CloudStatus::State::local:
        return run_coordinated(a);
      case CloudStatus::State::failed:
        return a->finish(
            std::unexpected(SidecarFailure::of_kind(SidecarFailure::Kind::download, s.message)));
      case CloudStatus::State::not_downloaded:
        return wait(a);
    }
  });
}

// Queues the file work on the pool and handles its result on the main executor.
void SidecarWriter::run_coordinated(const std::shared_ptr<Attempt>& a) {
  // Holds its own copies of what the pool thread needs and does not touch the attempt, whose
  // fields belong to the main executor. Only the core is shared, by pointer.
  struct Work {
    std::shared_ptr<const Options> options;
    core_api::CoreApi* core;
    files::Url sidecar;
    Action action;
    std::expected<int, SidecarFailure> operator()() const {
      auto& coordinator =
          options->coordinator ? *options->coordinator : files::FileCoordinator::immediate();
      return files::Coordinated::write(
          sidecar, kForMerging,
          [&](const files::Url& granted) -> std::expected<int, SidecarFailure> {
            // A separate hook can answer inside the write; the ordinary one is used otherwise.
            // With neither set, the check below is skipped.
            const auto& inside =
                options->status_inside_write ? options->status_inside_write : options->status;
            // The file was local when checked on the main executor, but it may have been evicted
            // before access was granted. This comes before any reading or merging, so an evicted
            // file is left untouched.
            if (inside && inside(granted).state != CloudStatus::State::local)
              return std::unexpected(SidecarFailure::of_kind(SidecarFailure::Kind::evicted));
            const ConflictVersionSource& versions =
                options->versions ? options->versions
                                  : ConflictVersionSource(&SidecarWriter::system_conflict_versions);
            // The merge runs before the action, so the action works on a sidecar that already
            // holds the notes of the copies. If the merge fails, the action does not run. The
            // merge's lock is a local of that call, so it is not held during the action.
            auto kept = merge_conflict_versions(*core, granted, versions);
            if (!kept) return std::unexpected(SidecarFailure(std::move(kept.error())));
            if (auto done = action(); !done) return std::unexpected(std::move(done.error()));
            // On success the result is the number of kept copies reported for the first time, not
            // a count of notes.
            return *kept;
          },
          coordinator);
    }
  };
  runtime::run_in_background(
      a->pool, runtime::Priority::user_initiated, a->main,
      Work{a->options, &a->core, a->sidecar, a->action}, [a](std::expected<int, SidecarFailure> r) {
        // Eviction is the one failure handled here; the others go straight to the caller.
        if (!r && r.error().kind == SidecarFailure::Kind::evicted) {
          if (!a->may_retry_eviction) return a->finish(std::unexpected(still_downloading()));
          runtime::log::notes.info(
              "the notes file was evicted before it was written; downloading it again");
          // Cleared before begin(), so a second eviction ends in the still-downloading failure
          // above.
          a->may_retry_eviction = false;
          return begin(a);
        }
        a->finish(std::move(r));
      });
}

// Reads one conflict copy under the sidecar size limit. An error is no reason to stop the merge:
// the caller skips that copy and leaves it where it is.
std::expected<std::string, util::IoError> SidecarWriter::read_copy(const std::string& path) {
  auto bytes =
      util::fsutil::read_limited(path, util::fsutil::kSidecarLimit, util::fsutil::Links::Refuse);
  if (!bytes) return bytes;
  if (!util::utf8::is_valid(*bytes))
    return std::unexpected(util::IoError::invalid_data("not UTF-8 text"));
  return bytes;
}

// Folds the copies into the text one by one, each merged into the result so far. A copy that
// cannot be merged leaves the text as it was and is missing from the indexes: of three copies with
// the second failing, merged is {0, 2}.
SidecarWriter::Resolved SidecarWriter::resolve_conflicts(
    core_api::CoreApi& core, std::string current, const std::vector<std::string>& conflicts) {
  Resolved r{std::move(current), {}};
  for (std::size_t i = 0; i < conflicts.size(); ++i) {
    auto merged = core.merge_review_text(r.text, conflicts[i]);
    if (!merged) continue;
    r.text = std::move(*merged);
    r.merged.push_back(i);
  }
  return r;
}

// Returns the paths not reported before in this process and marks them as reported. A path given
// twice comes back once, and a later call with it returns nothing.
std::vector<std::string> SidecarWriter::first_reports(const std::vector<std::string>& paths) {
  std::lock_guard lock(reported_mutex());
  std::vector<std::string> fresh;
  for (const auto& p : paths)
    if (reported().insert(p).second) fresh.push_back(p);
  return fresh;
}

// Merges readable copies into the sidecar, then resolves those that were merged. The order
// matters: a copy may go only once its notes are in the sidecar. Returns how many kept copies are
// newly reported.
std::expected<int, util::IoError> SidecarWriter::merge_conflict_versions(
    core_api::CoreApi& core, const files::Url& url, const ConflictVersionSource& source) {
  const std::vector<ConflictVersion> versions = source(url);
  if (versions.empty()) return 0;

  // The merge reads the sidecar and writes it back: without the lock the notes' own store
  // takes, another process's save landing in between would be overwritten.
  auto lock = util::fsutil::lock_exclusive(util::fsutil::lock_path_for(url.path()));
  // Three outcomes: an empty result means another holder has the lock, and the write fails as
  // busy; an error saying locks do not work here is let through, leaving only the unchanged check
  // below; other errors end the merge. The lock is held until this function returns.
  if (lock && !*lock) return std::unexpected(util::IoError::from_errno(EBUSY));
  if (!lock && !util::fsutil::lock_unavailable_here(lock.error()))
    return std::unexpected(std::move(lock.error()));

  std::string current;
  struct stat st {};
  // A missing sidecar is fine and merges as empty text. The flag is kept because an empty file and
  // no file must be told apart before writing. errno is read below with no call in between that
  // could change it.
  const bool existed = ::lstat(url.path().c_str(), &st) == 0;
  if (existed) {
    auto bytes = util::fsutil::read_limited(url.path(), util::fsutil::kSidecarLimit);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (!util::utf8::is_valid(*bytes))
      return std::unexpected(util::IoError::invalid_data("The notes file is not UTF-8 text."));
    current = std::move(*bytes);
  } else if (errno != ENOENT) {
    return std::unexpected(util::IoError::from_errno(errno));
  }

  // Maps an index in texts back to versions, since unreadable copies are left out. If copy 1 of 0,
  // 1, 2 cannot be read, positions is {0, 2}, and merged index 1 means version 2.
  std::vector<std::size_t> positions;
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < versions.size(); ++i) {
    auto text = read_copy(versions[i].url.path());
    if (!text) continue;
    positions.push_back(i);
    texts.push_back(std::move(*text));
  }
  texts.shrink_to_fit();
  Resolved resolved = resolve_conflicts(core, current, texts);
  // When the copies add nothing, the sidecar is not rewritten, yet they still count as merged and
  // are resolved below.
  if (resolved.text != current) {
    // An editor that takes no lock may have saved meanwhile: then nothing is written and
    // the copies stay, to be merged into that save next time.
    const auto unchanged = [&]() -> std::expected<bool, util::IoError> {
      auto now = util::fsutil::read_limited(url.path(), util::fsutil::kSidecarLimit);
      if (!now) {
        // A file that is gone now counts as unchanged only if it was not there at the start. In
        // the same way, a file that has appeared since blocks the write, even an empty one.
        if (now.error().code == ENOENT) return !existed;
        return std::unexpected(std::move(now.error()));
      }
      return existed && *now == current;
    };
    auto w = util::fsutil::atomic_write_if(url.path(), resolved.text, unchanged);
    if (!w) return std::unexpected(std::move(w.error()));
    // The write was declined because the sidecar changed. Returning here keeps the copies from
    // being resolved, as their notes were not saved.
    if (!*w) return 0;
  }

  std::vector<bool> is_resolved(versions.size(), false);
  for (std::size_t k : resolved.merged) {
    const std::size_t i = positions[k];
    // Where the copy cannot go to the trash (no trash on that volume) it stays, counted
    // as kept: its notes are in the sidecar now, so refusing the write would gain nothing.
    if (versions[i].resolve && versions[i].resolve()) is_resolved[i] = true;
  }
  std::size_t resolved_count = 0;
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < versions.size(); ++i) {
    if (is_resolved[i])
      ++resolved_count;
    else
      kept.push_back(versions[i].url.path());
  }
  // Only newly seen paths count from here on, so a copy that stays for good does not raise the
  // result or the log at each write.
  const auto fresh = first_reports(kept);
  if (resolved_count > 0 || !fresh.empty())
    runtime::log::notes.info(
        "merged {} conflict versions of a notes file; kept {} that could not be read",
        resolved_count, fresh.size());
  return static_cast<int>(fresh.size());
}

// Lists the copies beside the sidecar, each with a function that moves it to the trash. That
// function owns its path, because it runs after the list entry is gone.
std::vector<ConflictVersion> SidecarWriter::system_conflict_versions(const files::Url& url) {
  std::vector<ConflictVersion> out;
  for (auto& copy : list_conflict_copies(url.path())) {
    std::string path = copy.path;
    out.push_back({files::Url::file(copy.path), [path]() -> std::expected<void, util::IoError> {
                     GFile* file = g_file_new_for_path(path.c_str());
                     GError* error = nullptr;
                     const bool ok = g_file_trash(file, nullptr, &error);
                     g_object_unref(file);
                     if (ok) return {};
                     // The message is copied into the error before the GError that owns it is
                     // freed.
                     util::IoError e = util::IoError::invalid_input(
                         error ? error->message : "The copy could not be moved to the trash.");
                     if (error) g_error_free(error);
                     return std::unexpected(std::move(e));
                   }});
  }
  return out;
}

}  // namespace quarnel::app::model
