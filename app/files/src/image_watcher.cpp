/*
 * Reports when images used by a document change on disk. watch stamps the files and puts directory
 * watchers on their folders; matching events go to report, which waits for a quiet period before
 * flush takes new stamps and calls changed_. A repeating poll compares stamps as a second source
 * and feeds the same report. stamp_all hands the file reads to run_stamps and posts the results
 * back to the main executor. Callbacks hold weak pointers, and generation numbers let late results
 * be dropped.
 */
#include "quarnel/app/image_watcher.hpp"

#include <algorithm>

#include "quarnel/app/canonical_path.hpp"
#include "quarnel/app/directory_watcher.hpp"
#include "quarnel/app/path_folding.hpp"

namespace quarnel::app::files {

// The watcher has to live in a shared_ptr, since its callbacks are built on weak_from_this().
std::shared_ptr<ImageWatcher> ImageWatcher::create(runtime::Executor& main,
                                                   runtime::BackgroundPool& pool, Changed changed,
                                                   ImageWatcherOptions options) {
  return std::shared_ptr<ImageWatcher>(
      new ImageWatcher(main, pool, std::move(changed), std::move(options)));
}

// Options left empty are filled in here, so the other methods call them without checking.
ImageWatcher::ImageWatcher(runtime::Executor& main, runtime::BackgroundPool& pool, Changed changed,
                           ImageWatcherOptions options)
    : main_(main), changed_(std::move(changed)), options_(std::move(options)) {
  if (!options_.make_watcher) {
    // A watcher that had to fall back to polling scans on the pool, not the main loop.
    WatcherOptions watching;
    watching.scan_pool = &pool;
    options_.make_watcher = directory_watcher_factory(main_, kWatcherLatency, watching);
  }
  if (!options_.stamp) options_.stamp = [](const std::string& p) { return FileStamp::of(p); };
  if (!options_.run_stamps)
    options_.run_stamps = [&pool](runtime::Job job) {
      pool.post(runtime::Priority::utility, std::move(job));
    };
  if (!options_.budget_clock)
    options_.budget_clock = [] { return runtime::ContinuousClock::shared().now(); };
}

std::vector<std::string> ImageWatcher::watched_folders() const {
  std::vector<std::string> out;
  for (const auto& [folder, w] : watchers_) out.push_back(folder);
  return out;
}

void ImageWatcher::watch(const std::vector<Url>& images) {
  paths_.clear();
  const std::size_t n = std::min(images.size(), kMaxImages);
  // Events are matched by canonical path, while stamps and reports use the path the document gave.
  // If two images lead to one file, try_emplace keeps the first one's path.
  for (std::size_t i = 0; i < n; ++i)
    paths_.try_emplace(CanonicalPath::of(images[i]), images[i].path());
  folded_.clear();
  for (const auto& [canonical, document] : paths_)
    folded_.insert_or_assign(folded_path(canonical), document);

  std::set<std::string> current;
  for (const auto& [canonical, document] : paths_) current.insert(document);
  // Stamps of images still in use are kept, so a change between two watch calls is still found by
  // the next poll.
  std::erase_if(stamps_, [&](const auto& e) { return !current.contains(e.first); });
  std::erase_if(unstamped_, [&](const std::string& p) { return !current.contains(p); });

  // Stamping here runs on the main executor: a slow disk must not hold it for long.
  const runtime::Duration deadline = options_.budget_clock() + options_.stamp_budget;
  for (const std::string& path : current) {
    if (stamps_.contains(path) || unstamped_.contains(path)) continue;
    // Paths left over when the budget runs out are stamped by the next poll. With a budget of 50
    // ms and 20 ms a file, the checks at 0, 20 and 40 ms pass and the fourth file, at 60 ms, is
    // put off.
    if (options_.budget_clock() >= deadline)
      unstamped_.insert(path);
    else
      stamps_[path] = options_.stamp(path);
  }
  start_polling();

  std::set<std::string> folders;
  for (const auto& [canonical, document] : paths_)
    folders.insert(Url::file(canonical).deleting_last_component().path());
  // Dropped before new ones are made, so the places freed count towards kMaxFolders.
  std::erase_if(watchers_, [&](const auto& e) { return !folders.contains(e.first); });
  std::weak_ptr<ImageWatcher> weak = weak_from_this();
  for (const std::string& folder : folders) {
    // Images in folders over the limit, or whose watcher could not be made, are still found by
    // polling. Such a folder is tried again at the next watch call.
    if (watchers_.contains(folder) || watchers_.size() >= kMaxFolders) continue;
    auto w = options_.make_watcher(folder, [weak](std::vector<std::string> events) {
      if (auto self = weak.lock()) self->receive(events);
    });
    if (w) watchers_.emplace(folder, std::move(w));
  }
}

void ImageWatcher::stop() {
  watchers_.clear();
  flush_timer_.reset();
  // Resetting the timer cannot recall stamping already under way; the new generation makes its
  // result be ignored.
  ++flush_generation_;
  polling_ = false;
  poll_timer_.reset();
  ++poll_generation_;
}

void ImageWatcher::receive(const std::vector<std::string>& events) {
  std::set<std::string> names;
  for (const auto& [folded, document] : folded_) names.insert(last_path_component(folded));
  std::vector<std::string> matched;
  for (const std::string& event : events) {
    auto it = folded_.find(folded_path(event));
    // The event may name the folder by another route than the canonical one. The last component is
    // compared first, so unrelated files do not each go through CanonicalPath::of.
    if (it == folded_.end() && names.contains(folded_path(last_path_component(event))))
      it = folded_.find(folded_path(CanonicalPath::of(Url::file(event))));
    if (it != folded_.end()) matched.push_back(it->second);
  }
  if (!matched.empty()) report(matched);
}

void ImageWatcher::report(const std::vector<std::string>& document_paths) {
  pending_.insert(document_paths.begin(), document_paths.end());
  // Outdates the earlier timer and a flush still waiting for stamps. Two reports half a kDebounce
  // apart give one flush, a full kDebounce after the second, with the paths of both.
  const std::uint64_t generation = ++flush_generation_;
  std::weak_ptr<ImageWatcher> weak = weak_from_this();
  flush_timer_ = main_.schedule_after(kDebounce, [weak, generation] {
    if (auto self = weak.lock(); self && self->flush_generation_ == generation)
      self->flush(generation);
  });
}

void ImageWatcher::flush(std::uint64_t generation) {
  std::vector<std::string> paths(pending_.begin(), pending_.end());
  std::weak_ptr<ImageWatcher> weak = weak_from_this();
  stamp_all(paths, [weak, generation, paths](Stamps results) {
    auto self = weak.lock();
    // A newer report or a stop() took over: the pending paths stay for the next delivery.
    if (!self || self->flush_generation_ != generation) return;
    // Stored before changed_ is called, so the next poll finds equal stamps and does not report
    // the same change again.
    for (auto& [path, stamp] : results) {
      auto it = self->stamps_.find(path);
      if (it == self->stamps_.end() || it->second != stamp) self->stamps_[path] = stamp;
    }
    self->pending_.clear();
    self->changed_(paths);
  });
}

void ImageWatcher::start_polling() {
  // watch calls this each time; a second chain of timers would double the polling.
  if (polling_) return;
  polling_ = true;
  schedule_poll();
}

void ImageWatcher::schedule_poll() {
  std::weak_ptr<ImageWatcher> weak = weak_from_this();
  poll_timer_ = main_.schedule_after(options_.poll_interval, [weak] {
    if (auto self = weak.lock(); self && self->polling_) self->poll();
  });
}

void ImageWatcher::poll() {
  std::set<std::string> all = unstamped_;
  for (const auto& [path, stamp] : stamps_) all.insert(path);
  if (all.empty()) {
    // The chain must go on even with nothing to stamp, because start_polling does nothing while
    // polling_ is set.
    schedule_poll();
    return;
  }
  // stop() raises this number, so a round begun before it is dropped even if watch has started
  // polling again.
  const std::uint64_t generation = poll_generation_;
  std::weak_ptr<ImageWatcher> weak = weak_from_this();
  stamp_all(std::vector<std::string>(all.begin(), all.end()),
            [weak, generation, late = unstamped_](Stamps results) {
              auto self = weak.lock();
              if (!self || self->poll_generation_ != generation) return;
              std::vector<std::string> changed;
              for (auto& [path, stamp] : results) {
                // late holds the paths that had no stamp when this round began. There is nothing
                // to compare them with, so they count as changed. The erase fails if a watch call
                // has dropped the path since.
                if (late.contains(path) && self->unstamped_.erase(path)) {
                  self->stamps_[path] = stamp;  // stamped late: reported once
                  changed.push_back(path);
                  continue;
                }
                auto it = self->stamps_.find(path);
                // A path no longer in stamps_ was dropped by a watch call during the round and is
                // not brought back.
                if (it != self->stamps_.end() && it->second != stamp) {
                  it->second = stamp;
                  changed.push_back(path);
                }
              }
              if (!changed.empty()) self->report(changed);
              // The next round is timed from the end of this one, so slow stamping does not make
              // rounds overlap.
              if (self->polling_) self->schedule_poll();
            });
}

void ImageWatcher::stamp_all(std::vector<std::string> paths, std::function<void(Stamps)> done) {
  runtime::Executor& main = main_;
  // The job takes a copy of stamp and no pointer to the watcher, which may be destroyed while
  // files are being read. The executor is held by reference and must outlive the job.
  options_.run_stamps(
      [&main, stamp = options_.stamp, paths = std::move(paths), done = std::move(done)]() mutable {
        auto results = std::make_shared<Stamps>();
        results->reserve(paths.size());
        for (std::string& p : paths) {
          auto s = stamp(p);
          results->emplace_back(std::move(p), std::move(s));
        }
        main.post([results, done = std::move(done)] { done(std::move(*results)); });
      });
}

}  // namespace quarnel::app::files
