#pragma once
// A main executor for tests: nothing runs until the test says so, and time is virtual.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "quarnel/app/executor.hpp"

namespace quarnel::app::runtime {

class ManualExecutor final : public Executor {
 public:
  ManualExecutor() = default;
  ~ManualExecutor() override;
  ManualExecutor(const ManualExecutor&) = delete;
  ManualExecutor& operator=(const ManualExecutor&) = delete;

  void post(Job job) override;
  [[nodiscard]] Registration schedule_after(Duration delay, Job job) override;
  [[nodiscard]] Registration watch_readable(int fd, Job on_ready) override;
  const Clock& clock() const override { return clock_; }
  Duration now() const { return clock_.now(); }

  // Runs posted jobs, due timers and ready fd watches until none is left; answers how many ran.
  std::size_t run_until_idle();

  // Moves virtual time forward by `d`, firing each timer at its own deadline in order.
  void advance(Duration d);
  void advance_seconds(double s) { advance(seconds(s)); }

  // Runs until `done` holds, waiting in real time (at most `timeout`) for posts from other
  // threads; virtual time does not move. Answers `done()`.
  bool run_until(const std::function<bool()>& done, Duration timeout);

  std::size_t pending_timers() const;

 private:
  struct Timer {
    Job job;
    std::shared_ptr<bool> live;
  };
  struct Watch {
    int fd;
    Job on_ready;
    std::shared_ptr<bool> live;
  };
  bool run_posted();
  bool run_due_timers();
  bool poll_watches();

  VirtualClock clock_;
  mutable std::mutex mutex_;
  std::condition_variable posted_cv_;
  std::deque<Job> posted_;
  std::multimap<std::pair<Duration, std::uint64_t>, Timer> timers_;
  std::uint64_t sequence_ = 0;
  std::vector<Watch> watches_;
};

}  // namespace quarnel::app::runtime
