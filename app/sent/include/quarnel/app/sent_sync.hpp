#pragma once
// Keeps the sent copies fresh: lists the copies of the Sent folder, watches it and the
// folders of the copies' origins, refreshes a copy 1.5 s after its origin or its notes
// change (the copy's own writes excepted), runs a pass over every copy when started, every
// 300 s after that and when the app becomes active (at most once a minute), and keeps the
// list of copies whose syncing the user stopped. Main executor only; the disk and the core
// are used on the pool.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/core_api.hpp"
#include "quarnel/app/core_sent.hpp"
#include "quarnel/app/directory_watching.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/observable.hpp"
#include "quarnel/app/origin_watches.hpp"
#include "quarnel/app/sent_container.hpp"
#include "quarnel/app/sent_copies.hpp"
#include "quarnel/app/sent_refresh.hpp"

namespace quarnel::app::sent {

// The defaults key of the stop list: an array of copy paths.
inline constexpr std::string_view kStoppedCopiesKey = "sent.stoppedCopies";

// Where a copy's origin was found; `stale` when its bookmark should be saved again.
struct SentOrigin {
  std::filesystem::path path;
  bool stale = false;
  friend bool operator==(const SentOrigin&, const SentOrigin&) = default;
};

// The origin of a copy as its bookmark finds it (an undecodable or unresolvable bookmark
// finds none), else as its recorded path. Any thread.
std::optional<SentOrigin> bookmarked_origin(const SentCopyInfo& copy, unsigned options);
// A fresh bookmark of the origin as the text a manifest keeps. Any thread.
std::expected<std::string, std::string> origin_bookmark(const std::filesystem::path& origin);

// What the last refresh before removing a copy came to.
struct RemovalRefresh {
  enum class Kind { saved, origin_missing, failed };
  Kind kind = Kind::saved;
  std::string message;  // failed
  friend bool operator==(const RemovalRefresh&, const RemovalRefresh&) = default;
};

class SentSync {
 public:
  struct Options {
    SentContainer container{{}};
    // Finds a copy's origin without asking the user; called on the pool.
    std::function<std::optional<SentOrigin>(const SentCopyInfo&)> resolve_origin;
    runtime::Duration debounce = std::chrono::milliseconds(1500);
    // Makes the watches of the Sent folder and of the origin folders; empty: none.
    files::WatcherFactory make_watcher;
    // Empty: the sync tools' conflict copies, deleted once merged.
    model::ConflictVersionSource conflict_versions;
    // Makes a fresh bookmark of an origin whose stored one is stale; empty: none is saved.
    BookmarkMaker make_bookmark;
    runtime::Duration safety_interval = std::chrono::seconds(300);
    runtime::Duration activation_gap = std::chrono::seconds(60);
  };

  // `main`, `pool`, `core` and `sent` must outlive the synchroniser.
  SentSync(runtime::Executor& main, runtime::BackgroundPool& pool, core_api::CoreApi& core,
           core_api::SentCore& sent, Options options);
  ~SentSync();
  SentSync(const SentSync&) = delete;
  SentSync& operator=(const SentSync&) = delete;

  const runtime::Observable<std::optional<ContainerState>>& state() const { return state_; }
  const runtime::Observable<std::vector<SentCopyInfo>>& copies() const { return copies_; }
  const runtime::Observable<std::map<std::string, core_api::SentRefresh>>& last_reports() const {
    return last_reports_;
  }
  const runtime::Observable<std::map<std::string, std::string>>& last_errors() const {
    return last_errors_;
  }
  const runtime::Observable<std::set<std::string>>& stopped() const { return stopped_; }
  // A different set is stored, handed to `on_stopped_change` and rewatched.
  void set_stopped(std::set<std::string> ids);
  std::function<void(const std::set<std::string>&)> on_stopped_change;

  // Starts once: checks the container, lists, watches, then runs the start pass and the
  // safety net. `done` runs when the listing is in, before the start pass ends.
  void start(std::function<void()> done = {});
  void stop();
  bool started() const { return started_; }
  void reload(std::function<void()> done = {});
  // A pass over the copies as listed now, one after the other.
  void refresh_all(std::function<void()> done = {});
  // Refreshes the copy now, or once more when a refresh of it is running.
  void refresh(const SentCopyInfo& copy, std::function<void()> done = {});
  // A last refresh that saves the notes made on the devices beside the origin; requests
  // for the copy that arrive meanwhile join it and are not served again.
  void refresh_before_removing(const SentCopyInfo& copy, std::function<void(RemovalRefresh)> done);
  // A toplevel became active.
  void became_active();

  // Changes the watchers report, as absolute paths.
  void sent_folder_changed(const std::vector<std::string>& paths);
  void origin_folder_changed(const std::string& root, const std::vector<std::string>& paths);

  // Whether the file at `path` is as the copy's last refresh wrote it.
  bool is_own_write(const std::string& path, const std::string& id) const;
  // Whether any piece of the relative path begins with a dot.
  static bool is_hidden(std::string_view relative);

  // Passes over single copies that were not stopped, for the test interface.
  std::size_t refresh_count() const { return refresh_count_; }
  // Whether a refresh of some copy is in flight.
  bool busy() const { return !running_.empty(); }
  // The origin the copy's watch follows; none while it is not watched.
  std::optional<std::filesystem::path> watched_origin(const std::string& id) const {
    return origins_ ? origins_->path_of(id) : std::nullopt;
  }

 private:
  using Done = std::function<void()>;

  void changed(const std::map<std::string, std::vector<std::string>>& paths);
  void schedule(const std::string& id);
  void schedule_relist();
  void update_origin_watches();
  void prune_stopped();
  void safety_net();
  void refresh_from(std::shared_ptr<const std::vector<SentCopyInfo>> list, std::size_t i,
                    Done done);
  void run_refreshes(const SentCopyInfo& copy, bool relist);
  void refresh_once(const SentCopyInfo& copy, std::function<void(bool)> done);
  void origin_of(const SentCopyInfo& copy,
                 std::function<void(std::optional<std::filesystem::path>)> done);
  void core_refresh(const SentCopyInfo& copy, const std::filesystem::path& origin, bool resave,
                    std::function<void(RefreshRun)> done);
  void refresh_following_moves(
      const SentCopyInfo& copy,
      std::function<void(std::optional<std::pair<std::filesystem::path, RefreshRun>>)> done);
  void set_origin_missing(const std::string& id, bool missing);
  const SentCopyInfo* find(const std::string& id) const;
  OriginWatchSet& origins();

  runtime::Executor& main_;
  runtime::BackgroundPool& pool_;
  core_api::CoreApi& core_;
  core_api::SentCore& sent_;
  Options options_;

  runtime::Observable<std::optional<ContainerState>> state_;
  runtime::Observable<std::vector<SentCopyInfo>> copies_;
  runtime::Observable<std::map<std::string, core_api::SentRefresh>> last_reports_;
  runtime::Observable<std::map<std::string, std::string>> last_errors_;
  runtime::Observable<std::set<std::string>> stopped_;

  bool started_ = false;
  std::unique_ptr<files::DirectoryWatching> sent_watcher_;
  std::unique_ptr<OriginWatchSet> origins_;
  std::map<std::string, runtime::Registration> pending_;
  // A run in flight per copy, with whoever waits for its end.
  std::map<std::string, std::vector<Done>> running_;
  std::set<std::string> dirty_;
  std::map<std::string, std::vector<std::string>> held_;
  std::map<std::string, OwnWrites> own_stamps_;
  runtime::Registration relist_;
  runtime::Registration safety_;
  std::optional<runtime::Duration> last_activation_;
  std::map<std::string, SentOrigin> resolved_;
  // Bumped to drop a background resolution for the watches that is no longer wanted.
  std::uint64_t watch_resolution_ = 0;
  std::size_t refresh_count_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::sent
