/*
 * Runs the application's work on local copies of remote repositories: finding, opening,
 * refreshing, pinning and pruning them. Lookups ask the finder, or the registry of sources where
 * there is one, and answer at once. Store work mostly goes through post() to one serial executor,
 * and answers return through the main executor. Calls, shared by both sides, makes the store on
 * first need and counts the calls inside it, so the destructor can wait for them; page loads from
 * the pool enter the same count. changed() raises the revision that copy_mirror() reads.
 */
#include "studio_mirrors.hpp"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "quarnel/app/favorites.hpp"

namespace quarnel::app::studio {

namespace {

// The switch has no default, so a compiler that checks enum switches can point out a status added
// later. Until it is mapped, such a status reads as modified.
core_api::ChangeStatus change_status(forge::ForgeChangedFile::Status status) {
  switch (status) {
    case forge::ForgeChangedFile::Status::added:
      return core_api::ChangeStatus::added;
    case forge::ForgeChangedFile::Status::renamed:
      return core_api::ChangeStatus::renamed;
    case forge::ForgeChangedFile::Status::removed:
      return core_api::ChangeStatus::removed;
    case forge::ForgeChangedFile::Status::modified:
      break;
  }
  return core_api::ChangeStatus::modified;
}

model::CopyWhatsNew whats_new_of(const mirrors::CopyWhatsNew& from) {
  model::CopyWhatsNew out;
  out.base = from.base;
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(from.base_fetched.time_since_epoch());
  // The target is unsigned, so a time at or before the epoch becomes 0 here; cast as it stands, -5
  // seconds would turn into a huge number.
  out.base_fetched = seconds.count() > 0 ? static_cast<std::uint64_t>(seconds.count()) : 0;
  out.head = from.head;
  for (const auto& file : from.files)
    out.files.push_back({file.path, file.previous_path, change_status(file.status)});
  // A negative count becomes 0 before the cast to unsigned: -1 gives 0, 12 stays 12.
  out.commits = static_cast<std::uint32_t>(std::max<std::int64_t>(from.commits, 0));
  out.authors = from.authors;
  out.capped = from.capped;
  return out;
}

// The scheme handler asks from the pool; a fetch blocks there until the file is in the tree.
class PageMirrors final : public page_bridge::RemoteMirrors {
 public:
  // The finder is held by reference and must outlive this object. The calls are shared, because
  // the window services keep this object too and may use it after StudioMirrors has closed them.
  PageMirrors(const mirrors::MirrorFinder& finder, std::shared_ptr<StudioMirrors::Calls> calls)
      : finder_(finder), calls_(std::move(calls)) {}

  std::optional<page_bridge::RemoteMirror> mirror_containing(
      const files::Url& file) const override {
    auto found = finder_.mirror_containing(file);
    if (!found) return std::nullopt;
    return page_bridge::RemoteMirror{found->id,        found->root,         found->link.forge,
                                     found->link.host, found->link.project, found->ref,
                                     found->commit};
  }
  // Goes straight to the store on the caller's thread, not through post(), so a page does not
  // queue behind a long refresh. The outcome is dropped: the caller has to look in the tree to
  // learn whether the file came.
  void fetch_missing(const page_bridge::RemoteMirror& mirror, const std::string& path) override {
    mirrors::RemoteMirrors* store = calls_->store();
    // A store pointer alone is not enough, since store() still hands out a store made earlier
    // after close(). A successful enter() is what keeps close() waiting until leave().
    if (!store || !calls_->enter()) return;
    (void)store->fetch_missing(mirror.id, path);
    calls_->leave();
  }

 private:
  const mirrors::MirrorFinder& finder_;
  std::shared_ptr<StudioMirrors::Calls> calls_;
};

// The comparisons' questions put to the copy's own service.
class CopyForge final : public model::VersionForge {
 public:
  explicit CopyForge(std::shared_ptr<forge::Forge> forge) : forge_(std::move(forge)) {}
  model::ForgeResult<std::string> file(const std::string& commit,
                                       const std::string& path) override {
    return forge_->file(commit, path);
  }
  model::ForgeResult<std::vector<model::ForgeHistoryEntry>> history(
      const std::string& path, const std::string& from, std::optional<model::WallTime> until,
      std::int64_t limit) override {
    return forge_->history(path, from, until, limit);
  }
  model::ForgeResult<std::vector<model::ForgeHistoryEntry>> history_page(
      const std::string& path, const std::string& from, std::optional<model::WallTime> until,
      std::int64_t page) override {
    return forge_->history_page(path, from, until, page);
  }
  model::ForgeResult<model::ForgeBranches> branches() override {
    // The service has its own type for branches, so the names and the default branch are moved
    // across by hand; the error passes through unchanged.
    auto got = forge_->branches();
    if (!got) return std::unexpected(got.error());
    return model::ForgeBranches{std::move(got->names), std::move(got->default_branch)};
  }
  model::ForgeResult<std::string> merge_base(const std::string& a, const std::string& b) override {
    return forge_->merge_base(a, b);
  }
  model::ForgeResult<model::ReviewProgress> progress(const std::string& from,
                                                     const std::string& to) override {
    return forge_->progress(from, to);
  }

 private:
  std::shared_ptr<forge::Forge> forge_;
};

}  // namespace

// Answers false both when the job says so and when it did not run in time, so a caller cannot tell
// the two apart. The job must not wait for the calling thread, which is blocked here.
bool run_on_main_and_wait(runtime::Executor& main, std::thread::id main_thread,
                          const std::function<bool()>& job) {
  // Posting from the main thread and then waiting would block the very thread that has to run the
  // job, so there it is called directly.
  if (std::this_thread::get_id() == main_thread) return job();
  struct Waiting {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    bool answer = false;
  };
  // Shared with the posted job, which may come up after the caller has given up and returned; it
  // must still find the mutex and the abandoned mark.
  auto waiting = std::make_shared<Waiting>();
  // The job refers to the caller's stack: it runs only while the caller still waits, and
  // the caller does not give up while it runs.
  main.post([waiting, &job] {
    std::unique_lock lock(waiting->mutex);
    if (waiting->abandoned) return;
    // The mutex stays locked while the job runs. That is what stops the waiting side from timing
    // out and returning with the job halfway through.
    waiting->answer = job();
    waiting->finished = true;
    waiting->done.notify_all();
  });
  std::unique_lock lock(waiting->mutex);
  // The 30 seconds limit the wait for the job to start, not its length. If it starts at second 29
  // and takes 5, the wait cannot take the mutex back until second 34; it then finds finished set
  // and the real answer is returned.
  if (!waiting->done.wait_for(lock, std::chrono::seconds(30), [&] { return waiting->finished; }))
    waiting->abandoned = true;
  return waiting->finished && waiting->answer;
}

mirrors::RemoteMirrors* StudioMirrors::Calls::store() {
  // Once made, the store is found without the mutex, even after close(). Callers therefore still
  // need enter() before they use it.
  if (mirrors::RemoteMirrors* got = made.load()) return got;
  {
    std::lock_guard lock(mutex);
    if (closed) return nullptr;
  }
  // Called with the mutex released, so a slow make_store does not hold up enter(), leave() or
  // close(). A null result is not kept, so the next call tries again.
  mirrors::RemoteMirrors* got = make_store ? make_store() : nullptr;
  if (got) made.store(got);
  return got;
}

// Each true answer must be matched by one leave(), or close() waits forever. After false there is
// no hold to give back.
bool StudioMirrors::Calls::enter() {
  std::lock_guard lock(mutex);
  if (closed) return false;
  ++running;
  return true;
}

void StudioMirrors::Calls::leave() {
  std::lock_guard lock(mutex);
  if (--running == 0) idle.notify_all();
}

// Closing and counting share one mutex, so a call either got in before closed was set and is
// waited for, or is turned away. With two calls running, the wait ends at the second leave().
void StudioMirrors::Calls::close() {
  std::unique_lock lock(mutex);
  closed = true;
  idle.wait(lock, [this] { return running == 0; });
}

StudioMirrors::StudioMirrors(runtime::Executor& main, runtime::BackgroundPool& pool,
                             const mirrors::MirrorFinder& finder,
                             std::function<mirrors::RemoteMirrors*()> store)
    : main_(main),
      finder_(finder),
      calls_(std::make_shared<Calls>()),
      work_(std::make_unique<runtime::SerialExecutor>(pool, runtime::Priority::user_initiated)) {
  calls_->make_store = std::move(store);
  page_ = std::make_shared<PageMirrors>(finder_, calls_);
}

StudioMirrors::~StudioMirrors() {
  *alive_ = false;
  // A store call still running ends before the store's clients and accounts go; the
  // application cancels their transfers first, so this is short.
  calls_->close();
  // Jobs still queued are harmless to the store by now: enter() refuses them, so they return
  // without running and their callbacks are not called.
  work_.reset();
}

// Without a store the job is dropped silently. Methods that owe their caller an answer therefore
// check store() themselves before they post.
void StudioMirrors::post(std::function<void(mirrors::RemoteMirrors&)> job) {
  // The store is made here, on the main executor, never from the serial executor.
  mirrors::RemoteMirrors* store = calls_->store();
  if (!store) return;
  // The job holds the calls by shared pointer, not through this object, so it can still ask
  // enter() when its turn comes late.
  work_->post([calls = calls_, store, job = std::move(job)] {
    if (!calls->enter()) return;
    job(*store);
    calls->leave();
  });
}

namespace {

model::MirrorCopy copy_of(const mirrors::RemoteMirror& m) {
  return model::MirrorCopy{m.root, m.link.host, m.link.project, m.ref, m.commit, m.request};
}

}  // namespace

std::optional<model::MirrorCopy> StudioMirrors::mirror_copy(const files::Url& folder) const {
  auto found = finder_.mirror_containing(folder);
  if (!found) return std::nullopt;
  return copy_of(*found);
}

// Asks the registry of sources when there is one and the finder otherwise, whereas mirror_copy()
// goes to the finder in either case.
std::optional<model::MirrorCopy> StudioMirrors::registered_copy(const files::Url& folder) const {
  if (!sources_) return mirror_copy(folder);
  auto found = sources_->mirror_for(folder);
  if (!found) return std::nullopt;
  return copy_of(*found);
}

// Nothing is returned for a file outside a copy. Inside one, notes_document stays unset when the
// file has no notes document.
std::optional<model::MirrorNotes> StudioMirrors::notes_of(const mirrors::MirrorFinder& finder,
                                                          const files::Url& file) {
  auto found = finder.mirror_containing(file);
  if (!found) return std::nullopt;
  model::MirrorNotes out;
  if (auto document =
          mirrors::RemoteNotes::notes_document(file, *found, mirrors::RemoteNotes::default_root()))
    out.notes_document = document->path();
  out.share_source = mirrors::RemoteNotes::share_source(file, *found);
  out.read_at = mirrors::RemoteNotes::read_at(*found);
  return out;
}

// The services receive callbacks that hold this object by plain pointer, so it must outlive their
// use.
void StudioMirrors::wire(gtk::DocumentWindowServices& services,
                         std::function<forge_clients::Forges*()> forges) const {
  services.mirrors = page_;
  services.mirror_copy = [this](const files::Url& file) { return mirror_copy(file); };
  services.forge = forge_factory(std::move(forges));
}

model::ForgeFactory StudioMirrors::forge_factory(
    std::function<forge_clients::Forges*()> forges) const {
  // Called off the main executor: the copy's link is read back from its own folder.
  return [this, forges = std::move(forges)](
             const model::MirrorCopy& copy) -> std::shared_ptr<model::VersionForge> {
    forge_clients::Forges* clients = forges ? forges() : nullptr;
    const auto metadata = finder_.metadata(copy.root);
    // A null forge tells the caller that the copy's service cannot be asked, either for want of
    // clients or because the folder has no readable metadata.
    if (!clients || !metadata) return nullptr;
    return std::make_shared<CopyForge>(clients->make(metadata->link()));
  };
}

std::optional<model::RemoteCopy> StudioMirrors::copy_mirror(const files::Url& folder) const {
  (void)revision_.get();
  // Through the registry when there is one, so a refresh from a source bar shows up.
  auto found = sources_ ? sources_->mirror_for(folder) : finder_.mirror_containing(folder);
  if (!found) return std::nullopt;
  model::RemoteCopy copy;
  copy.open_url = found->open_url();
  copy.has_request = found->request.has_value();
  copy.single_file = found->is_file();
  if (found->whats_new) copy.whats_new = whats_new_of(*found->whats_new);
  return copy;
}

// Tries the registry first and falls back to the finder when there is no registry or it does not
// know the copy. Where a copy is found, the revision is raised before done runs, so done already
// sees the new state. With no copy, done is called at once.
void StudioMirrors::mark_copy_seen(const model::RemoteCopy& copy, const std::string& head,
                                   std::function<void()> done) {
  if (sources_)
    if (auto mirror = sources_->mirror_for(copy.open_url))
      return sources_->mark_whats_new_seen(
          *mirror, head, [this, alive = std::weak_ptr<bool>(alive_), done = std::move(done)] {
            if (!alive.expired()) changed();
            if (done) done();
          });
  auto id = finder_.id_containing(copy.open_url);
  if (!id) return done ? done() : void();
  mark_whats_new_seen(*id, head,
                      [this, alive = std::weak_ptr<bool>(alive_), done = std::move(done)] {
                        if (!alive.expired()) changed();
                        if (done) done();
                      });
}

std::vector<shell::RemoteCopy> StudioMirrors::recent_copies(std::size_t limit) const {
  std::vector<shell::RemoteCopy> out;
  for (const auto& m : finder_.recent(limit))
    out.push_back({m.id, m.path, m.link.host, m.link.project,
                   "https://" + m.link.host + "/" + m.link.project});
  return out;
}

std::optional<files::Url> StudioMirrors::open_url(const std::string& id) const {
  // The id is about to become part of a path, so anything that is not shaped like a mirror id ends
  // here, before the disk is read.
  if (!mirrors::MirrorRules::is_mirror_id(id)) return std::nullopt;
  // The id is appended without a separator, so the base path has to end in a slash.
  const files::Url root = files::Url::directory(finder_.base().path() + id);
  const auto metadata = finder_.metadata(root);
  if (!metadata) return std::nullopt;
  return metadata->mirror(id, root, true).open_url();
}

// The answer is JSON in either case: a description of the copy, or an object with an error text.
// Without a store, done runs before this method returns; otherwise it runs later on the main
// executor. It must not be empty.
void StudioMirrors::open_described(const core_api::RemoteLinkRecord& link,
                                   std::function<void(std::string json)> done) {
  if (!calls_->store()) return done(nlohmann::json{{"error", "no forge accounts"}}.dump());
  post([&main = main_, link, done = std::move(done)](mirrors::RemoteMirrors& store) mutable {
    const auto got = store.open(link);
    std::string out =
        got ? mirrors::describe(*got) : nlohmann::json{{"error", got.error().message()}}.dump();
    main.post([out = std::move(out), done = std::move(done)]() mutable { done(std::move(out)); });
  });
}

void StudioMirrors::refresh_described(const std::string& id,
                                      std::function<void(std::string json)> done) {
  if (!calls_->store()) return done(nlohmann::json{{"error", "no forge accounts"}}.dump());
  post([&main = main_, id, done = std::move(done), alive = std::weak_ptr<bool>(alive_),
        this](mirrors::RemoteMirrors& store) mutable {
    const auto got = store.refresh(id);
    if (!got && got.error().forge) {
      // The forge would not confirm the copy: it is shown as it is on disk.
      using K = forge::ForgeError::Kind;
      const K kind = got.error().forge->kind;
      // These three kinds mean that the forge answered but refused, so the copy is marked
      // read-only. Other failures, such as being offline, leave the mark as it was.
      if (kind == K::unauthorized || kind == K::forbidden || kind == K::rate_limited)
        store.set_read_only(id, true);
    }
    std::string out = got ? nlohmann::json{{"updated", got->updated},
                                           {"changed", got->changed},
                                           {"removed", got->removed}}
                                .dump()
                          : nlohmann::json{{"error", got.error().message()}}.dump();
    main.post([this, alive, id, out = std::move(out), done = std::move(done)]() mutable {
      // This object may have gone while the refresh ran, so its members are touched only if alive_
      // still exists. The caller gets its answer either way.
      if (!alive.expired()) {
        // The registry rereads the copy before the revision goes up, so whoever looks again
        // because of the change finds the new state. This happens after a failed refresh too.
        if (sources_) sources_->reread(id);
        changed();
      }
      done(std::move(out));
    });
  });
}

void StudioMirrors::pin(bool on, const core_api::RemoteLinkRecord& link,
                        std::function<void(mirrors::MirrorResult<void>)> done) {
  if (!calls_->store())
    return done(std::unexpected(mirrors::MirrorFailure{
        forge::ForgeError::of(forge::ForgeError::Kind::offline), std::nullopt, 0, false}));
  post([&main = main_, on, link, done = std::move(done), alive = std::weak_ptr<bool>(alive_),
        this](mirrors::RemoteMirrors& store) mutable {
    auto got = remote::pin_copy(on, link, store);
    main.post([this, alive, got = std::move(got), done = std::move(done)]() mutable {
      if (!alive.expired()) changed();
      done(std::move(got));
    });
  });
}

void StudioMirrors::window_shows(const files::Url& url) {
  if (sources_) return sources_->window_shows(url);
  const auto id = finder_.id_containing(url);
  // Without a registry, shown_ makes a copy count as used once: two windows on the same copy give
  // one touch(), since the second insert reports the id as already there.
  if (!id || !shown_.insert(*id).second) return;
  touch(url);
}

void StudioMirrors::touch(const files::Url& url) {
  post([url](mirrors::RemoteMirrors& store) { store.touch(url); });
}

namespace {

// Carries an errno value and no forge error, so code that looks into the forge part has to check
// that it is there.
mirrors::MirrorFailure no_store() {
  // The forge accounts could not be read: nothing can be fetched.
  return mirrors::MirrorFailure{std::nullopt, std::nullopt, ENOTSUP, false};
}

}  // namespace

void StudioMirrors::open(const core_api::RemoteLinkRecord& link,
                         std::function<void(mirrors::MirrorResult<mirrors::RemoteMirror>)> done) {
  if (!calls_->store()) return done(std::unexpected(no_store()));
  post([&main = main_, link, done = std::move(done)](mirrors::RemoteMirrors& store) mutable {
    auto got = store.open(link);
    main.post([got = std::move(got), done = std::move(done)]() mutable { done(std::move(got)); });
  });
}

void StudioMirrors::refresh(
    const std::string& id,
    std::function<void(mirrors::MirrorResult<mirrors::RemoteMirrors::Refreshed>)> done) {
  if (!calls_->store()) return done(std::unexpected(no_store()));
  post([&main = main_, id, done = std::move(done), alive = std::weak_ptr<bool>(alive_),
        this](mirrors::RemoteMirrors& store) mutable {
    auto got = store.refresh(id);
    main.post([this, alive, got = std::move(got), done = std::move(done)]() mutable {
      if (!alive.expired()) changed();
      done(std::move(got));
    });
  });
}

// Works directly on the store, so done runs before this returns, with no turn on the serial
// executor. Without a store nothing is marked, but done is still called.
void StudioMirrors::set_read_only(const std::string& id, bool read_only,
                                  std::function<void()> done) {
  mirrors::RemoteMirrors* store = calls_->store();
  if (store) store->set_read_only(id, read_only);  // a mark in memory: it takes no hold
  if (done) done();
}

void StudioMirrors::mark_whats_new_seen(const std::string& id, const std::string& head,
                                        std::function<void()> done) {
  if (!calls_->store()) return done ? done() : void();
  post([&main = main_, id, head, done = std::move(done)](mirrors::RemoteMirrors& store) mutable {
    (void)store.mark_whats_new_seen(id, head);
    main.post([done = std::move(done)] {
      if (done) done();
    });
  });
}

// Keeps the callback rather than its result: the folders to spare are asked for when the pruning
// starts, so windows opened in the meantime count.
void StudioMirrors::schedule_prune(std::function<std::vector<files::Url>()> keeping) {
  keeping_ = std::move(keeping);
  prune_ = main_.schedule_after(std::chrono::seconds(kPruneAfterLaunchSeconds),
                                [this] { prune_once(); });
}

// Adds a second timer beside the one set at launch. Whichever fires first prunes, and pruned_
// turns the other away. Without an earlier schedule_prune() this does nothing.
void StudioMirrors::restoration_finished() {
  if (pruned_ || !keeping_) return;
  prune_after_restore_ = main_.schedule_after(std::chrono::seconds(kPruneAfterRestoreSeconds),
                                              [this] { prune_once(); });
}

void StudioMirrors::prune_once() {
  if (pruned_ || !keeping_) return;
  pruned_ = true;
  // The windows are read here, on the main executor; the deleting runs on the serial executor.
  post([kept = keeping_()](mirrors::RemoteMirrors& store) {
    store.prune(std::chrono::hours(24 * kPruneDays), kept);
  });
}

void StudioMirrors::changed() { revision_.set(revision_.peek() + 1); }

}  // namespace quarnel::app::studio
