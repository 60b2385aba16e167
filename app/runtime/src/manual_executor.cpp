/*
 * Drives posted jobs, timers and fd watches from the calling thread against a virtual clock. Each
 * round of run_until_idle() takes the posted batch, then the due timers, then the ready watches,
 * and rounds repeat until one finds nothing. Callbacks run without the mutex, so they may post,
 * schedule or release handles.
 */
#include "quarnel/app/manual_executor.hpp"

#include <poll.h>

namespace quarnel::app::runtime {

ManualExecutor::~ManualExecutor() {
  // Handles that outlive the executor must not reach into it.
  std::lock_guard lock(mutex_);
  for (auto& [key, t] : timers_) *t.live = false;
  for (auto& w : watches_) *w.live = false;
}

void ManualExecutor::post(Job job) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(job));
  }
  posted_cv_.notify_all();
}

Registration ManualExecutor::schedule_after(Duration delay, Job job) {
  if (delay < Duration::zero()) delay = Duration::zero();
  auto live = std::make_shared<bool>(true);
  std::pair<Duration, std::uint64_t> key;
  {
    std::lock_guard lock(mutex_);
    // The sequence number fires timers with equal deadlines in the order they were scheduled, and
    // makes the key unique so a handle erases only its own timer.
    key = {clock_.now() + delay, sequence_++};
    timers_.emplace(key, Timer{std::move(job), live});
  }
  return Registration([this, key, live] {
    if (!*live) return;
    *live = false;
    std::lock_guard lock(mutex_);
    timers_.erase(key);
  });
}

Registration ManualExecutor::watch_readable(int fd, Job on_ready) {
  auto live = std::make_shared<bool>(true);
  {
    std::lock_guard lock(mutex_);
    watches_.push_back(Watch{fd, std::move(on_ready), live});
  }
  return Registration([this, live] {
    if (!*live) return;
    *live = false;
    std::lock_guard lock(mutex_);
    std::erase_if(watches_, [&](const Watch& w) { return w.live == live; });
  });
}

bool ManualExecutor::run_posted() {
  std::deque<Job> batch;
  {
    std::lock_guard lock(mutex_);
    // Jobs posted by this batch wait for the next round.
    batch.swap(posted_);
  }
  for (auto& job : batch) job();
  return !batch.empty();
}

bool ManualExecutor::run_due_timers() {
  bool ran = false;
  for (;;) {
    Timer timer;
    {
      std::lock_guard lock(mutex_);
      auto it = timers_.begin();
      if (it == timers_.end() || it->first.first > clock_.now()) break;
      timer = std::move(it->second);
      timers_.erase(it);
    }
    *timer.live = false;
    timer.job();
    ran = true;
  }
  return ran;
}

bool ManualExecutor::poll_watches() {
  std::vector<Watch> ready;
  {
    std::lock_guard lock(mutex_);
    for (auto& w : watches_) {
      pollfd p{w.fd, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) ready.push_back(w);
    }
  }
  // An earlier callback in this pass may have released a later watch, so the flag is read again
  // before each call.
  for (auto& w : ready)
    if (*w.live) w.on_ready();
  return !ready.empty();
}

std::size_t ManualExecutor::run_until_idle() {
  std::size_t rounds = 0;
  // A watch that stays readable without its callback draining it would spin; the bound
  // turns such a fault into a finished call instead of a hang.
  while (rounds < 100000) {
    bool any = run_posted();
    // The call stands left of the || so that it is not skipped when jobs ran.
    any = run_due_timers() || any;
    any = poll_watches() || any;
    if (!any) break;
    ++rounds;
  }
  return rounds;
}

void ManualExecutor::advance(Duration d) {
  const Duration end = clock_.now() + d;
  run_until_idle();
  // With timers at 1 s and 3 s, advance(2 s) from zero stops at 1 s to fire the first, then ends
  // at 2 s with the other pending. A timer set for 1.5 s by the first job still fires.
  for (;;) {
    Duration next;
    {
      std::lock_guard lock(mutex_);
      if (timers_.empty() || timers_.begin()->first.first > end) break;
      next = timers_.begin()->first.first;
    }
    if (next > clock_.now()) clock_.set(next);
    run_until_idle();
  }
  clock_.set(end);
  run_until_idle();
}

bool ManualExecutor::run_until(const std::function<bool()>& done, Duration timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    run_until_idle();
    if (done()) return true;
    std::unique_lock lock(mutex_);
    if (std::chrono::steady_clock::now() >= end) return false;
    // Ready descriptors do not signal the condition variable, so the wait is cut to 5 ms to poll
    // them again.
    posted_cv_.wait_for(lock, std::chrono::milliseconds(5), [&] { return !posted_.empty(); });
  }
}

std::size_t ManualExecutor::pending_timers() const {
  std::lock_guard lock(mutex_);
  return timers_.size();
}

}  // namespace quarnel::app::runtime
