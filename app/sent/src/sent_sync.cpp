/*
 * Keeps sent copies and their origins in step between start() and stop(). Watchers report changed
 * paths; paths that are not the sync's own writes lead to a debounced refresh, and a timer and
 * activation refresh all copies in turn. Refresh work runs on the pool with values captured
 * beforehand, and its results are recorded on the main executor. running_ allows one run per copy:
 * requests made meanwhile mark it dirty for another run, and paths reported meanwhile are held
 * until it ends.
 */
#include "quarnel/app/sent_sync.hpp"

#include <system_error>

#include "quarnel/app/bookmark.hpp"
#include "quarnel/app/canonical_path.hpp"
#include "quarnel/app/file_stamp.hpp"
#include "quarnel/app/log.hpp"
#include "quarnel/app/path_folding.hpp"
#include "quarnel/util/base64.hpp"

namespace quarnel::app::sent {

namespace fs = std::filesystem;
using runtime::log::sent;

namespace {

std::string key_of(std::string_view path) { return files::folded_path(path); }

// The relative path of `key` below `folder_key`, both folded; none outside.
std::optional<std::string> below(const std::string& key, const std::string& folder_key) {
  // The folder itself gives an empty string and a path outside gives none; sent_folder_changed()
  // relies on the difference.
  if (key == folder_key) return std::string();
  return files::CanonicalPath::relative(key, folder_key);
}

// If the SentSync is gone when the work ends, `done` is not called at all, so waiting callers hear
// nothing.
template <class Work, class Done>
void in_background(runtime::BackgroundPool& pool, runtime::Executor& main,
                   const std::shared_ptr<bool>& alive, Work work, Done done) {
  std::weak_ptr<bool> weak = alive;
  runtime::run_in_background(pool, runtime::Priority::utility, main, std::move(work),
                             [weak, done = std::move(done)](auto&&... result) mutable {
                               auto live = weak.lock();
                               if (!live || !*live) return;
                               done(std::forward<decltype(result)>(result)...);
                             });
}

}  // namespace

std::optional<SentOrigin> bookmarked_origin(const SentCopyInfo& copy, unsigned options) {
  // A bookmark takes precedence over the plain path. If one is present but cannot be decoded or
  // resolved, the origin counts as not found and the stored path is not tried.
  if (!copy.copy.origin_bookmark.empty()) {
    auto bytes = util::base64::decode(copy.copy.origin_bookmark);
    if (!bytes) return std::nullopt;
    auto resolved = files::Bookmark::resolve(*bytes, options);
    // Renamed in its folder: found there, as the bookmarks of other systems follow a move.
    if (!resolved) resolved = files::Bookmark::find_renamed(*bytes, kMaxEntries);
    if (!resolved) return std::nullopt;
    if (resolved->is_stale)
      sent.notice("Bookmark of the original of {} is stale", log_tag(copy.copy.path));
    return SentOrigin{resolved->url.path(), resolved->is_stale};
  }
  if (!copy.copy.origin_path.empty()) return SentOrigin{copy.copy.origin_path, false};
  return std::nullopt;
}

std::expected<std::string, std::string> origin_bookmark(const fs::path& origin) {
  auto made = files::Bookmark::make(files::Url::file(origin.string()));
  if (!made) return std::unexpected(made.error().message);
  // Stored as text; bookmarked_origin() decodes the same form.
  return util::base64::encode(*made);
}

SentSync::SentSync(runtime::Executor& main, runtime::BackgroundPool& pool, core_api::CoreApi& core,
                   core_api::SentCore& sent_core, Options options)
    : main_(main), pool_(pool), core_(core), sent_(sent_core), options_(std::move(options)) {
  if (!options_.conflict_versions) options_.conflict_versions = deleting_conflict_versions;
}

SentSync::~SentSync() {
  *alive_ = false;
  // Runs after the flag is cleared, so results and watcher reports that arrive from here on are
  // ignored.
  stop();
}

bool SentSync::is_hidden(std::string_view relative) {
  std::size_t start = 0;
  // Checks each piece between slashes: "a/.git/x" is hidden, "a.b/c" is not, and the empty piece
  // in "a//b" is passed over.
  while (start <= relative.size()) {
    const auto slash = relative.find('/', start);
    const auto piece = relative.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!piece.empty() && piece.front() == '.') return true;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return false;
}

// The pointer leads into the current list and becomes invalid once copies_ is set, so it must not
// be kept across a callback.
const SentCopyInfo* SentSync::find(const std::string& id) const {
  for (const auto& c : copies_.peek())
    if (c.id() == id) return &c;
  return nullptr;
}

OriginWatchSet& SentSync::origins() {
  if (!origins_) {
    std::weak_ptr<bool> weak = alive_;
    origins_ = std::make_unique<OriginWatchSet>(
        options_.make_watcher,
        [this, weak](const std::string& root, std::vector<std::string> paths) {
          if (auto live = weak.lock(); live && *live) origin_folder_changed(root, paths);
        });
  }
  return *origins_;
}

void SentSync::set_stopped(std::set<std::string> ids) {
  // Leaving early for an equal set matters because every reload prunes and so passes through here;
  // listeners hear only of real changes.
  if (ids == stopped_.peek()) return;
  stopped_.set(std::move(ids));
  if (on_stopped_change) on_stopped_change(stopped_.peek());
  // Stopped copies are not watched, so the watches have to follow the new set.
  update_origin_watches();
}

void SentSync::start(Done done) {
  if (started_) {
    // A second start calls back at once, even if the first is still reading the folder, so the
    // caller must check that the state is set.
    if (done) done();
    return;
  }
  started_ = true;
  const SentContainer container = options_.container;
  in_background(
      pool_, main_, alive_, [container] { return container.state(); },
      [this, done = std::move(done)](ContainerState state) mutable {
        // stop() may have been called while the state was being read; the result is then
        // discarded, but the caller still gets its answer.
        if (!started_) {
          if (done) done();
          return;
        }
        state_.set(state);
        if (!state.available()) {
          // Without a folder there is nothing to list or watch. started_ stays true, so another
          // start() does not look again until stop() has been called.
          copies_.set({});
          if (done) done();
          return;
        }
        // Watching begins before the first listing, so a change made during the listing is
        // reported and not lost.
        if (options_.make_watcher) {
          std::weak_ptr<bool> weak = alive_;
          sent_watcher_ = options_.make_watcher(state.folder->string(),
                                                [this, weak](std::vector<std::string> paths) {
                                                  if (auto live = weak.lock(); live && *live)
                                                    sent_folder_changed(paths);
                                                });
        }
        reload([this, done = std::move(done)]() mutable {
          if (started_) {
            // `done` below does not wait for these refreshes; it means only that the copies have
            // been listed.
            refresh_all({});
            safety_net();
          }
          if (done) done();
        });
      });
}

void SentSync::stop() {
  // Runs in flight are not interrupted: running_ keeps its entries, so their waiting callbacks are
  // still answered. The state and the list keep their last values.
  started_ = false;
  sent_watcher_.reset();
  pending_.clear();
  relist_ = {};
  safety_ = {};
  held_.clear();
  // Makes any origin lookup still on the pool outdated, so its result is ignored even after a new
  // start.
  ++watch_resolution_;
  resolved_.clear();
  origins().remove_all();
}

void SentSync::reload(Done done) {
  const auto& state = state_.peek();
  if (!started_ || !state || !state->available()) {
    if (done) done();
    return;
  }
  const fs::path folder = *state->folder;
  core_api::SentCore& core = sent_;
  in_background(
      pool_, main_, alive_, [&core, folder] { return list_copies(core, folder); },
      [this, done = std::move(done)](std::vector<SentCopyInfo> listed) mutable {
        if (started_) {
          // A fresh listing knows nothing of missing origins, so the flags are carried over by id;
          // otherwise each reload would show lost origins as present.
          std::map<std::string, bool> missing;
          for (const auto& c : copies_.peek()) missing.emplace(c.id(), c.origin_missing);
          for (auto& c : listed) {
            auto it = missing.find(c.id());
            c.origin_missing = it != missing.end() && it->second;
          }
          copies_.set(std::move(listed));
          // Remembered origins are dropped, so update_origin_watches() below resolves them afresh.
          resolved_.clear();
          prune_stopped();
          update_origin_watches();
        }
        // Called even if the sync was stopped meanwhile, in which case the old list stays.
        if (done) done();
      });
}

void SentSync::prune_stopped() {
  std::set<std::string> kept;
  for (const auto& id : stopped_.peek()) {
    std::error_code error;
    // The id is the copy's path. One that is not listed but still has something at its path stays
    // stopped, so a copy that is unreadable for a while does not resume by itself.
    if (find(id) || fs::exists(fs::symlink_status(id, error))) kept.insert(id);
  }
  set_stopped(std::move(kept));
}

void SentSync::update_origin_watches() {
  if (!started_) return;
  // Works in two passes. The first watches origins already known and sends the rest to the pool;
  // the callback records what was found and calls this method again. By then each id is either
  // resolved or marked missing, so the second pass has nothing left to look up and the recursion
  // ends.
  std::map<std::string, OriginWatchSet::Origin> watched;
  std::vector<SentCopyInfo> to_resolve;
  for (const auto& c : copies_.peek()) {
    if (c.origin_missing || stopped_.peek().contains(c.id())) continue;
    std::optional<fs::path> path;
    if (auto it = resolved_.find(c.id()); it != resolved_.end())
      path = it->second.path;
    else {
      to_resolve.push_back(c);
      // Until the lookup returns, the path watched so far stays in use, so no change is missed in
      // between.
      path = origins().path_of(c.id());
    }
    if (path) watched[c.id()] = {*path, c.copy.folder};
  }
  origins().update(watched);
  // Numbers each update so that only the latest lookup counts. If a lookup starts as 5 and a
  // reload then makes 6, the result of 5 is dropped.
  const std::uint64_t generation = ++watch_resolution_;
  if (to_resolve.empty() || !options_.resolve_origin) return;
  auto resolve = options_.resolve_origin;
  in_background(
      pool_, main_, alive_,
      [resolve, to_resolve] {
        std::vector<std::pair<std::string, std::optional<SentOrigin>>> found;
        for (const auto& c : to_resolve) found.emplace_back(c.id(), resolve(c));
        return found;
      },
      [this, generation](std::vector<std::pair<std::string, std::optional<SentOrigin>>> found) {
        if (generation != watch_resolution_ || !started_) return;
        auto copies = copies_.peek();
        bool changed = false;
        for (auto& [id, origin] : found) {
          for (auto& c : copies)
            if (c.id() == id) {
              if (!origin) {
                changed = changed || !c.origin_missing;
                c.origin_missing = true;
              } else {
                resolved_[id] = *origin;
              }
              break;
            }
        }
        // The list is published once for the whole batch, and only if a copy has newly lost its
        // origin.
        if (changed) copies_.set(std::move(copies));
        update_origin_watches();
      });
}

void SentSync::safety_net() {
  safety_ = main_.schedule_after(options_.safety_interval, [this] {
    if (!started_) return;
    // The next timer is set only when the whole pass has ended, so passes of this timer never
    // overlap, however long one takes.
    refresh_all([this] {
      if (started_) safety_net();
    });
  });
}

void SentSync::became_active() {
  if (!started_) return;
  const runtime::Duration now = main_.clock().now();
  // A refused call does not move the mark. With a gap of 10 seconds, activations at 0, 6 and 12
  // seconds refresh at 0 and at 12.
  if (last_activation_ && now - *last_activation_ < options_.activation_gap) return;
  last_activation_ = now;
  refresh_all({});
}

void SentSync::refresh_all(Done done) {
  // The pass works on a snapshot, so reloads between two refreshes cannot shift the index.
  // refresh_once() looks up the current entry by id anyway.
  refresh_from(std::make_shared<const std::vector<SentCopyInfo>>(copies_.peek()), 0,
               std::move(done));
}

void SentSync::refresh_from(std::shared_ptr<const std::vector<SentCopyInfo>> list, std::size_t i,
                            Done done) {
  // Stopping ends the pass early, and `done` is still called.
  if (!started_ || i >= list->size()) {
    if (done) done();
    return;
  }
  const SentCopyInfo& copy = (*list)[i];
  refresh(copy, [this, list, i, done = std::move(done), weak = std::weak_ptr<bool>(alive_)] {
    // Posted, so that a long list never deepens the stack.
    main_.post([this, list, i, done, weak] {
      if (auto live = weak.lock(); live && *live) refresh_from(list, i + 1, done);
    });
  });
}

void SentSync::refresh(const SentCopyInfo& copy, Done done) {
  const std::string id = copy.id();
  if (auto it = running_.find(id); it != running_.end()) {
    // The run in flight may already have read the files, so its result could miss this change. The
    // mark causes one more run, however many requests arrive, and the callback waits for that one.
    dirty_.insert(id);
    if (done) it->second.push_back(std::move(done));
    return;
  }
  // This run covers whatever the timer was set for.
  pending_.erase(id);
  // The entry marks the copy as busy from here until the run ends, even if nobody is waiting.
  auto& waiting = running_[id];
  if (done) waiting.push_back(std::move(done));
  dirty_.erase(id);
  run_refreshes(copy, false);
}

void SentSync::refresh_before_removing(const SentCopyInfo& copy,
                                       std::function<void(RemovalRefresh)> done) {
  const std::string id = copy.id();
  pending_.erase(id);
  if (auto it = running_.find(id); it != running_.end()) {
    // Once the run in flight ends, look again: another may have started meanwhile.
    it->second.push_back([this, copy, done = std::move(done)]() mutable {
      main_.post([this, copy, done = std::move(done), weak = std::weak_ptr<bool>(alive_)] {
        if (auto live = weak.lock(); live && *live) refresh_before_removing(copy, done);
      });
    });
    return;
  }
  // Marks the copy as busy, so refresh() joins this run instead of starting its own. Unlike
  // refresh_once(), this path does not skip stopped copies: their notes are saved before removal
  // as well.
  running_[id];
  refresh_following_moves(copy, [this, id, done = std::move(done)](
                                    std::optional<std::pair<fs::path, RefreshRun>> result) {
    RemovalRefresh outcome;
    // No result means that no origin path was found at all; a run can also report the origin
    // missing, further down.
    if (!result) {
      outcome.kind = RemovalRefresh::Kind::origin_missing;
    } else if (!result->second.outcome) {
      outcome = {RemovalRefresh::Kind::failed, result->second.outcome.error()};
      sent.error("Refresh before removal failed: {}", outcome.message);
      auto errors = last_errors_.peek();
      errors[id] = outcome.message;
      last_errors_.set(std::move(errors));
    } else {
      const auto& report = result->second.outcome->report;
      auto reports = last_reports_.peek();
      reports[id] = report;
      last_reports_.set(std::move(reports));
      outcome.kind = report.origin_missing ? RemovalRefresh::Kind::origin_missing
                                           : RemovalRefresh::Kind::saved;
    }
    // The callbacks are moved out and the entry is erased before any of them is called, because
    // one may ask for a new refresh of the same copy.
    std::vector<Done> joined;
    if (auto it = running_.find(id); it != running_.end()) {
      joined = std::move(it->second);
      running_.erase(it);
    }
    // A further run asked for meanwhile is dropped, and those who joined are answered with this
    // one.
    dirty_.erase(id);
    done(outcome);
    for (const auto& j : joined) j();
  });
}

void SentSync::run_refreshes(const SentCopyInfo& copy, bool relist) {
  refresh_once(copy, [this, copy, relist](bool changed_files) {
    const std::string id = copy.id();
    // Carries the wish for a new listing from run to run, so a change in the first is not
    // forgotten when the second changes nothing.
    const bool list_again = relist || changed_files;
    // The entry in running_ stays while another run follows, so the waiting callbacks are not
    // answered yet.
    if (dirty_.erase(id) > 0) {
      main_.post([this, copy, list_again, weak = std::weak_ptr<bool>(alive_)] {
        if (auto live = weak.lock(); live && *live) run_refreshes(copy, list_again);
      });
      return;
    }
    std::vector<Done> waiting;
    if (auto it = running_.find(id); it != running_.end()) {
      waiting = std::move(it->second);
      running_.erase(it);
    }
    std::vector<std::string> held;
    if (auto it = held_.find(id); it != held_.end()) {
      held = std::move(it->second);
      held_.erase(it);
    }
    // Held paths are judged only now, because the stamps of the run's own writes did not exist
    // while it was going. One foreign change is enough for a new refresh.
    for (const auto& path : held)
      if (!is_own_write(path, id)) {
        schedule(id);
        break;
      }
    auto finish = [waiting = std::move(waiting)] {
      for (const auto& w : waiting) w();
    };
    // Those waiting are called after the new listing, so they find the updated list.
    if (list_again)
      reload(std::move(finish));
    else
      finish();
  });
}

void SentSync::refresh_once(const SentCopyInfo& given, std::function<void(bool)> done) {
  // The current entry is preferred, since the given one may be out of date. It is copied because
  // the list can be replaced while the pool works.
  const SentCopyInfo copy = find(given.id()) ? *find(given.id()) : given;
  const std::string id = copy.id();
  if (stopped_.peek().contains(id)) return done(false);
  ++refresh_count_;
  refresh_following_moves(copy, [this, id, done = std::move(done)](
                                    std::optional<std::pair<fs::path, RefreshRun>> result) {
    if (!result) {
      sent.info("Original of {} not found (bookmark)", log_tag(id));
      // The copy stays listed but is no longer watched, until a later refresh finds its origin
      // again.
      set_origin_missing(id, true);
      return done(false);
    }
    auto& [origin, run] = *result;
    if (!run.outcome) {
      sent.error("Refresh failed: {}", run.outcome.error());
      // The error stays under the id until a refresh succeeds; SendToDevices::update() reads it
      // there.
      auto errors = last_errors_.peek();
      errors[id] = run.outcome.error();
      last_errors_.set(std::move(errors));
      return done(false);
    }
    const Refreshed& r = *run.outcome;
    // The run used a different path from the watched one, so the origin has moved and the watch
    // must follow.
    if (auto watched = origins().path_of(id); watched && *watched != origin)
      update_origin_watches();
    auto reports = last_reports_.peek();
    reports[id] = r.report;
    last_reports_.set(std::move(reports));
    if (last_errors_.peek().contains(id)) {
      auto errors = last_errors_.peek();
      errors.erase(id);
      last_errors_.set(std::move(errors));
    }
    // Replaces the stamps of the previous run. This must happen before `done`, which leads to the
    // held paths being judged against them.
    own_stamps_[id] = r.own_writes;
    set_origin_missing(id, r.report.origin_missing);
    for (const auto& e : r.report.note_errors) sent.error("Notes not merged: {}", e);
    // Only files updated or removed in the copy call for a new listing; merged notes alone do not.
    done(!r.report.updated.empty() || !r.report.removed.empty());
  });
}

void SentSync::origin_of(const SentCopyInfo& copy,
                         std::function<void(std::optional<fs::path>)> done) {
  // A remembered origin is answered at once, within this call; otherwise the callback comes later
  // from the pool.
  if (auto it = resolved_.find(copy.id()); it != resolved_.end()) return done(it->second.path);
  if (!options_.resolve_origin) return done(std::nullopt);
  auto resolve = options_.resolve_origin;
  in_background(
      pool_, main_, alive_, [resolve, copy] { return resolve(copy); },
      [this, id = copy.id(), done = std::move(done)](std::optional<SentOrigin> origin) {
        // Not remembered after stop(), which has emptied the cache.
        if (origin && started_) resolved_[id] = *origin;
        done(origin ? std::optional(origin->path) : std::nullopt);
      });
}

void SentSync::core_refresh(const SentCopyInfo& copy, const fs::path& origin, bool resave,
                            std::function<void(RefreshRun)> done) {
  core_api::CoreApi& core = core_;
  core_api::SentCore& sent_core = sent_;
  // An empty maker tells run_refresh() to leave the bookmark alone, so it is rewritten only when
  // stale.
  BookmarkMaker maker = resave ? options_.make_bookmark : BookmarkMaker{};
  in_background(
      pool_, main_, alive_,
      [&core, &sent_core, folder = copy.folder(), is_folder = copy.copy.folder, origin,
       versions = options_.conflict_versions,
       maker] { return run_refresh(core, sent_core, folder, origin, is_folder, versions, maker); },
      [this, id = copy.id(), origin, done = std::move(done)](RefreshRun run) {
        if (run.saved_bookmark) {
          // Takes the new bookmark into the list, so that the next lookup does not start from the
          // stale one.
          auto copies = copies_.peek();
          for (auto& c : copies)
            if (c.id() == id) {
              c.copy.origin_bookmark = *run.saved_bookmark;
              break;
            }
          copies_.set(std::move(copies));
          // The stale mark is cleared only if the remembered origin is still the one this bookmark
          // was made for.
          if (auto it = resolved_.find(id); it != resolved_.end() && it->second.path == origin)
            it->second.stale = false;
        }
        done(std::move(run));
      });
}

void SentSync::refresh_following_moves(
    const SentCopyInfo& copy,
    std::function<void(std::optional<std::pair<fs::path, RefreshRun>>)> done) {
  const std::string id = copy.id();
  // Must be read before origin_of(), which fills the cache itself.
  const bool cached = resolved_.contains(id);
  origin_of(copy, [this, copy, id, cached, done = std::move(done)](std::optional<fs::path> origin) {
    if (!origin) return done(std::nullopt);
    const bool stale = resolved_.contains(id) && resolved_[id].stale;
    core_refresh(
        copy, *origin, stale, [this, copy, id, cached, first = *origin, done](RefreshRun run) {
          const bool missing = run.outcome && run.outcome->report.origin_missing;
          // A missing origin is worth a second look only if its path came from the cache; one just
          // resolved would give the same answer again.
          if (!missing || !cached) return done(std::pair(first, std::move(run)));
          // The remembered origin went: its bookmark may find where it moved.
          resolved_.erase(id);
          auto kept = std::make_shared<RefreshRun>(std::move(run));
          origin_of(copy, [this, copy, id, first, kept, done](std::optional<fs::path> moved) {
            // With no new place found, the first run's result is handed on. Otherwise one more run
            // goes to the new path, and its result is final even if that is missing too.
            if (!moved || *moved == first) return done(std::pair(first, std::move(*kept)));
            const bool moved_stale = resolved_.contains(id) && resolved_[id].stale;
            core_refresh(copy, *moved, moved_stale, [moved, done](RefreshRun second) {
              done(std::pair(*moved, std::move(second)));
            });
          });
        });
  });
}

void SentSync::set_origin_missing(const std::string& id, bool missing) {
  // Forgetting the path makes the next refresh resolve the bookmark again.
  if (missing) resolved_.erase(id);
  auto copies = copies_.peek();
  for (auto& c : copies)
    if (c.id() == id) {
      // An unchanged flag publishes nothing and leaves the watches alone.
      if (c.origin_missing == missing) return;
      c.origin_missing = missing;
      copies_.set(std::move(copies));
      update_origin_watches();
      return;
    }
}

// Own means that the last run touched the path and the file still has the stamp taken then. If
// another device has written it since, the stamps differ and the change counts as foreign.
bool SentSync::is_own_write(const std::string& path, const std::string& id) const {
  auto map = own_stamps_.find(id);
  if (map == own_stamps_.end()) return false;
  auto entry = map->second.find(key_of(path));
  if (entry == map->second.end()) return false;
  return files::FileStamp::of(path) == entry->second;
}

void SentSync::changed(const std::map<std::string, std::vector<std::string>>& paths) {
  if (!started_) return;
  for (const auto& [id, list] : paths) {
    const SentCopyInfo* copy = find(id);
    // Watcher events do not revive a copy with a missing origin; the timer, an activation or a
    // direct request does that.
    if (!copy || copy->origin_missing || stopped_.peek().contains(id)) continue;
    if (running_.contains(id)) {
      // Kept for run_refreshes(), since the stamps to compare with are not known before the run
      // ends.
      auto& held = held_[id];
      held.insert(held.end(), list.begin(), list.end());
      continue;
    }
    for (const auto& p : list)
      if (!is_own_write(p, id)) {
        schedule(id);
        break;
      }
  }
}

void SentSync::schedule(const std::string& id) {
  if (!started_) return;
  // A newer event for the same copy replaces the earlier timer, so a burst of changes ends in one
  // refresh after the last.
  pending_[id] = main_.schedule_after(options_.debounce, [this, scheduled = id] {
    // The executors keep a job alive while it runs, so dropping its own handle is safe.
    const std::string copy_id = scheduled;
    pending_.erase(copy_id);
    // Looked up again, because the copy may have been removed, stopped or marked missing during
    // the wait.
    const SentCopyInfo* copy = find(copy_id);
    if (!copy || copy->origin_missing || stopped_.peek().contains(copy_id)) return;
    refresh(*copy);
  });
}

void SentSync::schedule_relist() {
  relist_ = main_.schedule_after(options_.debounce, [this] { reload(); });
}

void SentSync::sent_folder_changed(const std::vector<std::string>& paths) {
  bool relist = false;
  std::map<std::string, std::vector<std::string>> by_copy;
  std::vector<std::pair<std::string, std::string>> keys;
  // The keys are folded once per batch, not again for each path.
  for (const auto& c : copies_.peek()) keys.emplace_back(c.id(), key_of(c.id()));
  for (const auto& path : paths) {
    const std::string key = key_of(path);
    const std::pair<std::string, std::string>* owner = nullptr;
    std::optional<std::string> rel;
    for (const auto& k : keys)
      if ((rel = below(key, k.second))) {
        owner = &k;
        break;
      }
    // A change outside the known copies, or to a copy's folder itself, may mean that a copy came
    // or went, so the list is read again. With a copy at /s/a, the path /s/b causes that, while
    // /s/a/x.review.md goes to the copy.
    if (!owner || rel->empty()) {
      relist = true;
      continue;
    }
    // Leaves out hidden entries such as the manifest.
    if (is_hidden(*rel)) continue;
    // Within a copy only review files lead to a refresh; changes to other files there are ignored.
    if (key.ends_with(".review.md")) by_copy[owner->first].push_back(path);
  }
  if (relist) schedule_relist();
  changed(by_copy);
}

void SentSync::origin_folder_changed(const std::string& root,
                                     const std::vector<std::string>& paths) {
  std::map<std::string, std::vector<std::string>> by_copy;
  const std::string root_key = key_of(root);
  // Several copies may share one watched root, and each gets the path. Here every file that is not
  // hidden counts, not just the review files.
  for (const auto& id : origins().ids_watching(root))
    for (const auto& path : paths) {
      auto rel = below(key_of(path), root_key);
      if (rel && !is_hidden(*rel)) by_copy[id].push_back(path);
    }
  changed(by_copy);
}

}  // namespace quarnel::app::sent
