// The fallback poll, the gone state and the queries of a shared workspace.

#include <sys/stat.h>

#include <chrono>

#include "quarnel/app/shared_workspace.hpp"

#include "quarnel/app/canonical_path.hpp"

namespace quarnel::app::docfiles {

namespace {

// CLOCK_MONOTONIC in microseconds, as g_get_monotonic_time counts, callable from any thread.
std::int64_t monotonic_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Owners are held weakly and keyed by address, so one that is destroyed without a
// set_active(false) drops out here instead of keeping the poll running.
void SharedWorkspace::prune_owners() {
  std::erase_if(active_owners_, [](const auto& entry) { return entry.second.expired(); });
}

// Adds or removes one owner; the poll runs while at least one is left. Repeated calls for the same
// owner count once, because the map is keyed by its address, and a null owner changes nothing.
void SharedWorkspace::set_active(bool active, const std::shared_ptr<const void>& owner) {
  if (!owner) return;
  prune_owners();
  // Taken after the first prune, so a list of dead owners counts as empty and the new owner gets a
  // pass at once instead of waiting out the old interval.
  const bool had_owners = !active_owners_.empty();
  if (active)
    active_owners_[owner.get()] = owner;
  else
    active_owners_.erase(owner.get());
  prune_owners();
  if (!active_owners_.empty()) {
    if (!had_owners || !poll_live_) start_polling();
    return;
  }
  poll_timer_.reset();
  // A pass may still be out with no timer to cancel; the new number makes its callback return
  // early in poll_after_pass.
  ++poll_loop_;
  poll_live_ = false;
}

// Begins a loop with an immediate pass; from then on fallback_pass and the timer in
// poll_after_pass take turns. Raising poll_loop_ retires the previous loop: if loop 4 has a pass
// out when this makes it 5, that callback finds 4 != 5 and schedules nothing.
void SharedWorkspace::start_polling() {
  poll_timer_.reset();
  const std::uint64_t loop = ++poll_loop_;
  poll_live_ = true;
  fallback_pass([weak = weak_from_this(), loop] {
    if (auto self = weak.lock()) self->poll_after_pass(loop);
  });
}

void SharedWorkspace::poll_after_pass(std::uint64_t loop) {
  if (loop != poll_loop_) return;
  // The interval counts from the end of a pass, so a slow pass pushes the next one back instead of
  // overlapping it.
  poll_timer_ = s_.main.schedule_after(s_.fallback_interval, [weak = weak_from_this(), loop] {
    auto self = weak.lock();
    if (!self || loop != self->poll_loop_) return;
    self->prune_owners();
    // With no owner left the loop ends by itself; clearing poll_live_ lets set_active know that a
    // new one must be started.
    if (self->active_owners_.empty()) {
      self->poll_live_ = false;
      return;
    }
    self->fallback_pass([weak, loop] {
      if (auto again = weak.lock()) again->poll_after_pass(loop);
    });
  });
}

// A skipped pass calls done too, at once, because the poll loop schedules its next round from
// there. Once the workspace has been released, a pass that was out drops done.
void SharedWorkspace::fallback_pass(std::function<void()> done) {
  if (!done) done = [] {};
  if (pass_running_) return done();
  // While the folder is gone the core is not asked for changes; the pass just looks whether the
  // root is a folder again.
  if (is_gone_.peek()) {
    pass_running_ = true;
    check_root([weak = weak_from_this(), done = std::move(done)](bool is_folder) {
      auto self = weak.lock();
      if (!self) return;
      self->pass_running_ = false;
      if (is_folder) self->come_back();
      done();
    });
    return;
  }
  // Queued changes or a running update come first. Nothing is lost by skipping, as the loop tries
  // again one interval later.
  if (!changed_.empty() || update_running_ || !workspace_) return done();
  pass_running_ = true;
  ++poll_passes_;
  // The core poll and stat touch the disk, so they run on the pool with the core handle and a copy
  // of the path. Members are used again only after the post back to main, through a weak pointer.
  s_.off_main(runtime::Priority::utility,
              [workspace = workspace_, path = root_path(), weak = weak_from_this(),
               done = std::move(done), &main = s_.main]() mutable {
                std::vector<std::string> paths = workspace->poll_changes();
                struct stat st {};
                const bool is_folder = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
                main.post([weak, paths = std::move(paths), is_folder, done = std::move(done)] {
                  auto self = weak.lock();
                  if (!self) return;
                  self->pass_running_ = false;
                  // A missing root outranks the changed paths: they are dropped, since enter_gone
                  // empties the change queue anyway.
                  if (!is_folder)
                    self->enter_gone();
                  else if (!paths.empty())
                    self->collect(paths);
                  done();
                });
              });
}

// --- gone and back ---

void SharedWorkspace::enter_gone() {
  if (is_gone_.peek()) return;
  // Work queued for the vanished folder is dropped before is_gone_ is set, so observers of the
  // flag find the queue already empty.
  pending_.reset();
  changed_.clear();
  changed_set_.clear();
  is_gone_.set(true);
}

void SharedWorkspace::come_back() {
  if (!is_gone_.peek()) return;
  is_gone_.set(false);
  scan_ = Scan::none;
  // While this folder was gone, another workspace may have been registered under the same key. It
  // keeps the slot if it is live and not gone itself; otherwise this one takes the slot.
  if (auto other = s_.registry->live(key_); !other || other.get() == this || other->is_gone_.peek())
    s_.registry->put(key_, shared_from_this());
  // A reload that ends in an error sets the flag again, so the next pass goes back to checking the
  // root.
  reload([weak = weak_from_this()] {
    if (auto self = weak.lock(); self && self->error_.peek()) self->is_gone_.set(true);
  });
}

// --- queries ---

template <class Result, class Call>
void SharedWorkspace::query(runtime::Priority priority, Call call,
                            std::function<void(Result)> done) {
  // Only the core handle goes to the pool: a query never keeps the folder alive.
  s_.off_main(priority, [workspace = workspace_, call = std::move(call), done = std::move(done),
                         &main = s_.main]() mutable {
    // Runs on the pool and dereferences the handle unchecked, so each caller tests workspace_
    // first. The result sits behind a shared pointer because the posted closure is not mutable and
    // could not move out of a value it captured.
    auto result = std::make_shared<Result>(call(*workspace));
    main.post([done = std::move(done), result] { done(std::move(*result)); });
  });
}

void SharedWorkspace::quick_open(const std::string& query_text,
                                 const std::optional<files::Url>& current,
                                 const std::vector<files::Url>& recent,
                                 std::function<void(std::vector<core_api::QuickOpenHit>)> done) {
  // Without a core, done runs before this call returns, and last_quick_open_ keeps its earlier
  // stamps.
  if (!workspace_) return done({});
  std::optional<std::string> current_path;
  if (current) current_path = files::CanonicalPath::of(*current);
  std::vector<std::string> recent_paths;
  recent_paths.reserve(recent.size());
  for (const auto& url : recent) recent_paths.push_back(files::CanonicalPath::of(url));
  auto stamps = std::make_shared<QueryStamps>();
  stamps->query = query_text;
  stamps->asked_at = monotonic_us();
  stamps->beside_poll = pass_running_;
  query<std::vector<core_api::QuickOpenHit>>(
      runtime::Priority::user_initiated,
      [query_text, current_path = std::move(current_path), recent_paths = std::move(recent_paths),
       stamps](core_api::Workspace& w) {
        stamps->started_at = monotonic_us();
        auto hits = w.quick_open(query_text, current_path, recent_paths);
        stamps->ended_at = monotonic_us();
        return hits;
      },
      [weak = weak_from_this(), stamps, passes = poll_passes_,
       done = std::move(done)](std::vector<core_api::QuickOpenHit> hits) {
        if (auto self = weak.lock()) {
          stamps->answered_at = monotonic_us();
          // True if a pass ran when the query was asked, runs now, or began in between. With
          // poll_passes_ at 7 when asked, a pass that started and ended meanwhile leaves no
          // running flag, but the count of 8 gives it away.
          stamps->beside_poll =
              stamps->beside_poll || self->pass_running_ || self->poll_passes_ != passes;
          self->last_quick_open_ = *stamps;
        }
        // The caller gets its hits even if the workspace was released meanwhile; only the stamps
        // go unrecorded.
        done(std::move(hits));
      });
}

void SharedWorkspace::search(
    const std::string& query_text, bool case_sensitive, bool whole_word, bool regex,
    std::function<void(core_api::CoreResult<core_api::SearchResults>)> done) {
  // No core counts as a successful search without results, whereas export_epub_book reports an io
  // error in the same state.
  if (!workspace_) return done(core_api::SearchResults{});
  query<core_api::CoreResult<core_api::SearchResults>>(
      runtime::Priority::user_initiated,
      [query_text, case_sensitive, whole_word, regex](core_api::Workspace& w) {
        return w.search(query_text, case_sensitive, whole_word, regex);
      },
      std::move(done));
}

void SharedWorkspace::check_all(std::function<void(std::vector<core_api::FileIssues>)> done) {
  if (!workspace_) return done({});
  query<std::vector<core_api::FileIssues>>(
      runtime::Priority::utility, [](core_api::Workspace& w) { return w.check_all(); },
      std::move(done));
}

void SharedWorkspace::book_diagram_sources(
    std::function<void(std::vector<core_api::DiagramSource>)> done) {
  if (!workspace_) return done({});
  query<std::vector<core_api::DiagramSource>>(
      runtime::Priority::user_initiated,
      [](core_api::Workspace& w) { return w.book_diagram_sources(); }, std::move(done));
}

void SharedWorkspace::export_epub_book(std::optional<std::string> preset,
                                       std::vector<core_api::SettingOverride> overrides,
                                       std::vector<core_api::RenderedDiagram> diagrams,
                                       std::function<void(core_api::CoreResult<EpubBook>)> done) {
  if (!workspace_)
    return done(std::unexpected(
        core_api::CoreError{core_api::CoreErrorKind::io, "The file couldn't be opened."}));
  query<core_api::CoreResult<EpubBook>>(
      runtime::Priority::user_initiated,
      [preset = std::move(preset), overrides = std::move(overrides),
       diagrams = std::move(diagrams)](core_api::Workspace& w) -> core_api::CoreResult<EpubBook> {
        auto bytes = w.export_epub_book(preset, overrides, diagrams);
        if (!bytes) return std::unexpected(bytes.error());
        // The title is read in the same pool task as the bytes, so the main thread need not ask
        // the core for it afterwards.
        return EpubBook{std::move(*bytes), w.book_title()};
      },
      std::move(done));
}

}  // namespace quarnel::app::docfiles
