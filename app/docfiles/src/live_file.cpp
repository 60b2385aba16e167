/*
 * Keeps the text of one document in step with its file on disk. A watcher event, or a poll that
 * sees a different stamp, starts one settle check, which sleeps until two successive stamps agree
 * or max_wait has run out and then reloads. The read goes through options_.run_read, by default on
 * the pool, and its result is posted back to the main executor, where apply publishes the text,
 * the missing flag and the revision. Callbacks reach the instance through weak_from_this, so it
 * must be owned by a shared_ptr before start is called.
 */
#include "quarnel/app/live_file.hpp"

#include <algorithm>

#include "quarnel/app/canonical_path.hpp"
#include "quarnel/app/coordinated.hpp"
#include "quarnel/app/directory_watcher.hpp"
#include "quarnel/app/log.hpp"
#include "quarnel/app/path_folding.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::app::docfiles {

// One running check: the settle loop and the reload that ends it.
struct LiveFile::Settle {
  // Start of the whole check on the main executor's clock; max_wait counts from here, not from the
  // latest change.
  runtime::Duration started{};
  // The stamp taken before the current sleep, empty if there was none to take.
  std::optional<files::FileStamp> previous;
  runtime::Registration sleep;
  // Held apart from the Settle so that a read still in flight can see the flag after stop has
  // dropped the Settle itself.
  std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
};

std::string LiveFile::folded(std::string_view path) { return files::folded_path(path); }

std::expected<std::string, util::IoError> LiveFile::coordinated_read(const files::Url& url) {
  return files::Coordinated::read(url, files::ReadingOptions{1}, [](const files::Url& granted) {
    return util::fsutil::read_limited(granted.path(), util::fsutil::kDocumentLimit);
  });
}

std::shared_ptr<LiveFile> LiveFile::create(runtime::Executor& main, runtime::BackgroundPool& pool,
                                           files::Url url, std::string initial_text,
                                           Options options) {
  return std::shared_ptr<LiveFile>(
      new LiveFile(main, pool, std::move(url), std::move(initial_text), std::move(options)));
}

LiveFile::LiveFile(runtime::Executor& main, runtime::BackgroundPool& pool, files::Url url,
                   std::string initial_text, Options options)
    : main_(main),
      pool_(pool),
      url_(std::move(url)),
      options_(std::move(options)),
      text_(std::move(initial_text)) {
  if (!options_.read) options_.read = &LiveFile::coordinated_read;
  if (!options_.stamp)
    options_.stamp = [](const std::string& p) { return files::FileStamp::of(p); };
  if (!options_.run_read) {
    options_.run_read = [&pool = pool_](runtime::Job job) {
      pool.post(runtime::Priority::user_initiated, std::move(job));
    };
  }
  if (!options_.make_watcher) {
    // A watcher that had to fall back to polling scans on the pool, not the main loop.
    files::WatcherOptions watching;
    watching.scan_pool = &pool_;
    watching.recursive = false;
    options_.make_watcher = files::directory_watcher_factory(main_, kWatcherLatency, watching);
  }
  // Worked out once here, so handle can compare event paths without resolving the document again.
  watched_path_ = files::CanonicalPath::of(url_);
  watched_folded_ = folded(watched_path_);
  // initial_stamp_ stays fixed and tells the first successful apply whether the file was touched
  // since construction; last_stamp_ moves on with each reload.
  last_stamp_ = initial_stamp_ = stamp_now();
}

LiveFile::~LiveFile() { stop(); }

std::optional<files::FileStamp> LiveFile::stamp_now() const { return options_.stamp(url_.path()); }

void LiveFile::start() {
  if (polling_) return;
  start_watcher();
  polling_ = true;
  schedule_poll();
  // Checks without waiting for an event, which catches a change made between construction and
  // start and gives last_data_ its first content.
  schedule_check();
}

// Can be called repeatedly, and start works again afterwards. A read begun by a check is not
// interrupted; its result is dropped on arrival because the flag is set.
void LiveFile::stop() {
  watcher_.reset();
  polling_ = false;
  poll_timer_.reset();
  if (settle_) {
    *settle_->cancelled = true;
    settle_->sleep.reset();
    settle_.reset();
  }
}

void LiveFile::start_watcher() {
  std::weak_ptr<LiveFile> weak = weak_from_this();
  // No watcher is not an error: the poll alone then finds the changes.
  watcher_ = options_.make_watcher(url_.deleting_last_component().path(),
                                   [weak](std::vector<std::string> paths) {
                                     if (auto self = weak.lock()) self->handle(paths);
                                   });
}

void LiveFile::schedule_poll() {
  std::weak_ptr<LiveFile> weak = weak_from_this();
  poll_timer_ = main_.schedule_after(options_.poll_interval, [weak] {
    auto self = weak.lock();
    if (!self || !self->polling_) return;
    // Two empty stamps are equal, so a file that stays missing does not start a check on every
    // poll.
    if (self->stamp_now() != self->last_stamp_) self->schedule_check();
    if (self->polling_) self->schedule_poll();
  });
}

// One match is enough, since the check looks at the file itself. With /a/notes.md watched,
// /a/other.md is dismissed on its name alone, while /b/notes.md is resolved in case it is another
// way to the same file.
void LiveFile::handle(const std::vector<std::string>& paths) {
  const std::string name = folded(url_.last_component());
  for (const std::string& path : paths) {
    bool match = folded(path) == watched_folded_;
    // Only a path whose name matches is worth asking the file system about.
    if (!match && folded(files::last_path_component(path)) == name) {
      match = folded(files::CanonicalPath::of(files::Url::file(path))) == watched_folded_;
    }
    if (match) {
      schedule_check();
      return;
    }
  }
}

void LiveFile::schedule_check() {
  if (settle_) return;  // the running check absorbs this change
  settle_ = std::make_shared<Settle>();
  settle_->started = main_.clock().now();
  // Has to be taken before the sleep: finding the same stamp on waking is what shows that the file
  // was quiet.
  settle_->previous = stamp_now();
  settle_sleep(settle_);
}

runtime::Duration LiveFile::settle_delay(const std::optional<files::FileStamp>& stamp) const {
  // 1 ms per 10,000 bytes, at most 0.85 s more: big files are not read while still being written.
  std::int64_t extra_ms = 0;
  // A file of 2,500,000 bytes adds 250 ms, one under 10,000 bytes adds nothing, and from 8,500,000
  // bytes on the extra stays at 850 ms.
  if (stamp) extra_ms = std::clamp<std::int64_t>(stamp->size / 10000, 0, 850);
  return options_.base_delay + std::chrono::milliseconds(extra_ms);
}

void LiveFile::settle_sleep(const std::shared_ptr<Settle>& settle) {
  std::weak_ptr<LiveFile> weak = weak_from_this();
  // The Settle owns the registration of this timer, so the callback holds it weakly rather than
  // risk keeping its own owner alive.
  std::weak_ptr<Settle> weak_settle = settle;
  settle->sleep = main_.schedule_after(settle_delay(settle->previous), [weak, weak_settle] {
    auto self = weak.lock();
    auto s = weak_settle.lock();
    if (self && s && !*s->cancelled) self->settle_woke(s);
  });
}

void LiveFile::settle_woke(const std::shared_ptr<Settle>& settle) {
  // Two empty stamps also count as settled, so a deleted file goes on to the reload, which then
  // marks it missing.
  std::optional<files::FileStamp> current = stamp_now();
  // The limit is checked after each sleep: a file that never stops changing is read at
  // the first check at or after max_wait.
  if (current != settle->previous && main_.clock().now() - settle->started < options_.max_wait) {
    settle->previous = std::move(current);
    settle_sleep(settle);
    return;
  }
  std::weak_ptr<LiveFile> weak = weak_from_this();
  std::shared_ptr<const bool> cancelled = settle->cancelled;
  reload(cancelled, [weak, cancelled] {
    auto self = weak.lock();
    // Tested before settle_ is touched: after a stop and a new start, settle_ belongs to another
    // check. Until the reset below, schedule_check returns at once, which is why changes made
    // during the read are looked for here.
    if (!self || *cancelled) return;
    self->settle_.reset();
    // The file changed while it was being read.
    if (self->stamp_now() != self->last_stamp_) self->schedule_check();
  });
}

// Without a cancel flag, stop does not discard this read; a newer read does. The callback runs
// even when the result was dropped or the instance is gone.
void LiveFile::read_now(std::function<void()> done) { reload(nullptr, std::move(done)); }

void LiveFile::reload(std::shared_ptr<const bool> cancelled, std::function<void()> after) {
  // Taken before the read, so a write during it leaves a stamp that differs from this one and
  // brings another check. Taken afterwards, that write would go unnoticed.
  last_stamp_ = stamp_now();
  // Only the newest read may apply its result. If reads 4 and 5 overlap, the reply of 4 finds
  // reads_started_ at 5 and is dropped, whichever finishes first.
  const std::int64_t generation = ++reads_started_;
  std::weak_ptr<LiveFile> weak = weak_from_this();
  runtime::Executor& main = main_;
  options_.run_read([&main, weak, read = options_.read, url = url_, generation,
                     cancelled = std::move(cancelled), after = std::move(after)]() mutable {
    auto data = std::make_shared<std::expected<std::string, util::IoError>>(read(url));
    main.post([weak, data, generation, cancelled = std::move(cancelled), after = std::move(after)] {
      if (auto self = weak.lock()) {
        const bool dropped = (cancelled && *cancelled) || self->reads_started_ != generation;
        if (!dropped) self->apply(std::move(*data));
      }
      if (after) after();
    });
  });
}

void LiveFile::apply(std::expected<std::string, util::IoError> data) {
  // Any read error counts as missing. The text stays, and a pending baseline stays pending for the
  // next read that succeeds.
  if (!data) {
    if (!is_missing_.peek())
      runtime::log::live_reload.info("document missing; keeping last version");
    is_missing_.set(true);
    return;
  }
  is_missing_.set(false);
  // The first successful read sets the baseline. If the file is untouched or its bytes equal the
  // current text, they are only remembered, with no new revision and no on_change.
  if (baseline_pending_) {
    baseline_pending_ = false;
    // Untouched since construction: the initial text stays, whatever it says.
    if (last_stamp_ && last_stamp_ == initial_stamp_ && stamp_now() == initial_stamp_) {
      last_data_ = std::move(*data);
      return;
    }
    if (*data == text_.peek()) {
      last_data_ = std::move(*data);
      return;
    }
  }
  // Compares raw bytes, not text_: the text may be a repaired form of invalid UTF-8 and would then
  // differ from the same file on every read.
  if (last_data_ && *last_data_ == *data) return;
  const auto bytes = static_cast<long>(data->size());
  text_.set(util::utf8::is_valid(*data) ? *data : util::utf8::lossy(*data));
  last_data_ = std::move(*data);
  // Raised after the text is set, so whoever reacts to the revision or to on_change finds the new
  // text in place.
  revision_.set(revision_.peek() + 1);
  if (on_change) on_change();
  runtime::log::live_reload.info("reloaded revision {}, {} bytes", revision_.peek(), bytes);
}

}  // namespace quarnel::app::docfiles
