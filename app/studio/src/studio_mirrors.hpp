#pragma once
// The remote copies as the application's windows meet them: the preview's lookups and
// missing-file fetches, the folder windows' copy records and their what's-new marks, the
// Start window's recent copies, and the launch's clean-up of old ones. The store's calls
// block, so they run one at a time on a serial executor of the pool; the results come back
// to the main executor. Destroying this waits for a store call still running and drops
// those waiting, so no work outlives what the store leans on.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/document_detail.hpp"
#include "quarnel/app/document_model.hpp"
#include "quarnel/app/folder_window_model.hpp"
#include "quarnel/app/forges.hpp"
#include "quarnel/app/mirror_finder.hpp"
#include "quarnel/app/mirror_rules.hpp"
#include "quarnel/app/mirror_forge.hpp"
#include "quarnel/app/observable.hpp"
#include "quarnel/app/registration.hpp"
#include "quarnel/app/remote_mirrors.hpp"
#include "quarnel/app/remote_notes.hpp"
#include "quarnel/app/remote_sources.hpp"
#include "quarnel/app/scheme_request.hpp"
#include "quarnel/app/start_window_model.hpp"

namespace quarnel::app::studio {

// Runs `job` on `main` and waits for its answer; right away when called there. A main loop
// that does not run it within 30 s (the application is going) answers false, and the job
// is then never run.
bool run_on_main_and_wait(runtime::Executor& main, std::thread::id main_thread,
                          const std::function<bool()>& job);

class StudioMirrors final : public remote::CopyStore {
 public:
  // `store` is made on first use (it needs the forge accounts); none leaves the copies
  // readable but never fetched into.
  StudioMirrors(runtime::Executor& main, runtime::BackgroundPool& pool,
                const mirrors::MirrorFinder& finder,
                std::function<mirrors::RemoteMirrors*()> store);
  ~StudioMirrors() override;

  // The copies as the registry of shown copies and the open flow reach them.
  std::optional<std::string> id_containing(const files::Url& url) const override {
    return finder_.id_containing(url);
  }
  std::optional<mirrors::RemoteMirror> mirror_containing(const files::Url& url) const override {
    return finder_.mirror_containing(url);
  }
  std::optional<mirrors::RemoteMirror> existing(
      const core_api::RemoteLinkRecord& link) const override {
    return finder_.existing(link);
  }
  void open(const core_api::RemoteLinkRecord& link,
            std::function<void(mirrors::MirrorResult<mirrors::RemoteMirror>)> done) override;
  void refresh(
      const std::string& id,
      std::function<void(mirrors::MirrorResult<mirrors::RemoteMirrors::Refreshed>)> done) override;
  void set_read_only(const std::string& id, bool read_only, std::function<void()> done) override;
  void mark_whats_new_seen(const std::string& id, const std::string& head,
                           std::function<void()> done) override;
  void touch(const files::Url& url) override;
  // The registry the folder windows' copy records come from; none: read from disk alone.
  void set_sources(remote::RemoteSources* sources) { sources_ = sources; }
  // What the folder or file a copy's link names is called; none for other places.
  std::optional<std::string> title(const files::Url& url) const {
    return sources_ ? sources_->title_for(url) : std::nullopt;
  }

  bool is_in_mirror(const files::Url& url) const { return finder_.is_in_mirror(url); }

  // The preview's view of the copies, shared by every web view.
  std::shared_ptr<page_bridge::RemoteMirrors> page_mirrors() const { return page_; }
  std::optional<model::MirrorCopy> mirror_copy(const files::Url& folder) const;
  // The same from the registry of shown copies (main executor only): it reads the disk once
  // per copy, and a view reading it hears of the copy's refreshes.
  std::optional<model::MirrorCopy> registered_copy(const files::Url& folder) const;
  // Where the notes of a copy's document live, and what the copy tells of it.
  static std::optional<model::MirrorNotes> notes_of(const mirrors::MirrorFinder& finder,
                                                    const files::Url& file);
  // A document column's lookups, previews and comparisons in the copies.
  void wire(gtk::DocumentWindowServices& services,
            std::function<forge_clients::Forges*()> forges) const;
  // The comparisons' clients of a copy's service, as `forges` makes them.
  model::ForgeFactory forge_factory(std::function<forge_clients::Forges*()> forges) const;
  // Reads the copies' revision, so a window following it hears of refreshes.
  std::optional<model::RemoteCopy> copy_mirror(const files::Url& folder) const;
  void mark_copy_seen(const model::RemoteCopy& copy, const std::string& head,
                      std::function<void()> done);
  static constexpr std::size_t kStartWindowCopies = 10;
  std::vector<shell::RemoteCopy> recent_copies(std::size_t limit) const;
  // The folder or file a copy shows; none for an id no copy has.
  std::optional<files::Url> open_url(const std::string& id) const;

  // A link opened as a copy; `done` gets the copy's record, or {"error"}, as JSON.
  void open_described(const core_api::RemoteLinkRecord& link,
                      std::function<void(std::string json)> done);
  // A copy brought to what its link names now; `done` gets the store's answer as JSON. A
  // refresh the forge refused for access or its request limit marks the copy read-only.
  void refresh_described(const std::string& id, std::function<void(std::string json)> done);
  // The copy of a link kept offline (pinned, its images brought in) or let go, as the
  // favorites ask; `done` on the main executor, never when closing came first.
  void pin(bool on, const core_api::RemoteLinkRecord& link,
           std::function<void(mirrors::MirrorResult<void>)> done);
  // A window started showing the file or folder: the first time in this run that a file of
  // its copy is shown, the copy's age starts again.
  void window_shows(const files::Url& url);

  // Old copies go once the launch has settled, keeping those shown in `keeping`'s windows:
  // 60 s after launching began, or 1 s after the last run's windows are back, once.
  static constexpr int kPruneAfterLaunchSeconds = 60;
  static constexpr int kPruneAfterRestoreSeconds = 1;
  static constexpr int kPruneDays = 7;
  void schedule_prune(std::function<std::vector<files::Url>()> keeping);
  void restoration_finished();

  // What the store's callers share, the preview's fetches on the pool among them: the store
  // once made, and a count of the calls running, so that closing waits for them.
  struct Calls {
    std::function<mirrors::RemoteMirrors*()> make_store;
    std::atomic<mirrors::RemoteMirrors*> made{nullptr};
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
    bool closed = false;

    // The store, made on first use; none once closed.
    mirrors::RemoteMirrors* store();
    bool enter();
    void leave();
    void close();
  };

 private:
  void changed();
  // `job` runs on the serial executor with the store, unless closing came first.
  void post(std::function<void(mirrors::RemoteMirrors&)> job);

  runtime::Executor& main_;
  const mirrors::MirrorFinder& finder_;
  std::shared_ptr<Calls> calls_;
  std::shared_ptr<page_bridge::RemoteMirrors> page_;
  std::set<std::string> shown_;  // the copies a window showed in this run
  // Declared after `calls_`: destroyed first, so waiting jobs are dropped before closing.
  std::unique_ptr<runtime::SerialExecutor> work_;
  runtime::Observable<std::uint64_t> revision_{0};
  void prune_once();
  std::function<std::vector<files::Url>()> keeping_;
  bool pruned_ = false;
  runtime::Registration prune_;
  remote::RemoteSources* sources_ = nullptr;
  runtime::Registration prune_after_restore_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::studio
