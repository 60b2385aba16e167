#pragma once
// One text file followed on disk: its text is republished whenever the file's bytes change.
// Three things make it look: a watcher on the file's folder, a stamp poll every few seconds
// and an explicit read. Every look but the explicit one first waits until the file has
// stopped changing (longer for big files, so they are not read half written), then reads
// the whole file off the main executor. A file that goes away keeps its last text and is
// flagged missing. Lives on the main executor; every callback holds it weakly.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/directory_watching.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/file_stamp.hpp"
#include "quarnel/app/observable.hpp"
#include "quarnel/app/url.hpp"
#include "quarnel/util/io_error.hpp"

namespace quarnel::app::docfiles {

// Reads the whole file; called off the main executor.
using LiveFileRead = std::function<std::expected<std::string, util::IoError>(const files::Url&)>;
// Stamps a path; called on the main executor.
using LiveFileStamp = std::function<std::optional<files::FileStamp>(const std::string& path)>;
// Where reads run; the read's result is brought back to the main executor.
using LiveFileRunRead = std::function<void(runtime::Job)>;

struct LiveFileOptions {
  runtime::Duration base_delay = std::chrono::milliseconds(150);
  runtime::Duration max_wait = std::chrono::seconds(2);
  runtime::Duration poll_interval = std::chrono::seconds(3);
  // Empty: a directory watcher on the folder with a latency of 0.05 s.
  files::WatcherFactory make_watcher;
  LiveFileRead read;         // empty: coordinated_read
  LiveFileStamp stamp;       // empty: FileStamp::of
  LiveFileRunRead run_read;  // empty: the pool given to create(), at user-initiated priority
};

class LiveFile : public std::enable_shared_from_this<LiveFile> {
 public:
  using Read = LiveFileRead;
  static constexpr double kWatcherLatency = 0.05;

  using Options = LiveFileOptions;

  // `main` and `pool` must outlive the file. The stamp of `url` is taken now; nothing
  // starts until start().
  static std::shared_ptr<LiveFile> create(runtime::Executor& main, runtime::BackgroundPool& pool,
                                          files::Url url, std::string initial_text,
                                          Options options = {});
  ~LiveFile();
  LiveFile(const LiveFile&) = delete;
  LiveFile& operator=(const LiveFile&) = delete;

  // Starts the watcher and the poll and checks at once; nothing while already started.
  void start();
  // Drops the watcher and ends the poll and a running check; a read in flight from the
  // check is dropped when it comes back. What was read is kept; start() may follow.
  void stop();
  // Reads at once without settling; `done` runs on the main executor once the result
  // has been applied or dropped (also when the file was released meanwhile).
  void read_now(std::function<void()> done = {});

  const runtime::Observable<std::string>& text() const { return text_; }
  const runtime::Observable<bool>& is_missing() const { return is_missing_; }
  const runtime::Observable<std::int64_t>& revision() const { return revision_; }
  // Run on the main executor after each published reload.
  std::function<void()> on_change;

  const files::Url& url() const { return url_; }
  const std::string& watched_path() const { return watched_path_; }
  std::int64_t reads_started() const { return reads_started_; }
  bool is_watching() const { return watcher_ != nullptr; }

  // Reads the whole file under coordinated access, at most the core's document limit and
  // only a regular file (a pipe or a device never blocks the read).
  static std::expected<std::string, util::IoError> coordinated_read(const files::Url& url);

  // NFC, then lower case: how event paths are compared with the watched one.
  static std::string folded(std::string_view path);

 private:
  struct Settle;
  LiveFile(runtime::Executor& main, runtime::BackgroundPool& pool, files::Url url,
           std::string initial_text, Options options);

  void start_watcher();
  void schedule_poll();
  void handle(const std::vector<std::string>& paths);
  void schedule_check();
  void settle_sleep(const std::shared_ptr<Settle>& settle);
  void settle_woke(const std::shared_ptr<Settle>& settle);
  // `cancelled` is the awaiting check's flag (null for an explicit read).
  void reload(std::shared_ptr<const bool> cancelled, std::function<void()> after);
  void apply(std::expected<std::string, util::IoError> data);
  runtime::Duration settle_delay(const std::optional<files::FileStamp>& stamp) const;
  std::optional<files::FileStamp> stamp_now() const;

  runtime::Executor& main_;
  runtime::BackgroundPool& pool_;
  files::Url url_;
  Options options_;

  runtime::Observable<std::string> text_;
  runtime::Observable<bool> is_missing_{false};
  runtime::Observable<std::int64_t> revision_{0};

  std::int64_t reads_started_ = 0;
  std::optional<files::FileStamp> initial_stamp_;
  std::optional<std::string> last_data_;
  bool baseline_pending_ = true;
  std::unique_ptr<files::DirectoryWatching> watcher_;
  std::shared_ptr<Settle> settle_;
  bool polling_ = false;
  runtime::Registration poll_timer_;
  std::optional<files::FileStamp> last_stamp_;
  std::string watched_path_;
  std::string watched_folded_;
};

}  // namespace quarnel::app::docfiles
