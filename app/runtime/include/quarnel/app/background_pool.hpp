#pragma once
// Worker threads for work that must stay off the main executor (core calls, file scans),
// with three priorities, and serial executors on top for state owned by one "actor".

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "quarnel/app/executor.hpp"

namespace quarnel::app::runtime {

// Highest first: a waiting user-initiated job runs before any waiting utility job.
enum class Priority { user_initiated, utility, background };

class BackgroundPool {
 public:
  explicit BackgroundPool(std::size_t threads = 0);  // 0: the number of cores, at least 2
  ~BackgroundPool();                                 // drops waiting jobs, joins the running ones
  BackgroundPool(const BackgroundPool&) = delete;
  BackgroundPool& operator=(const BackgroundPool&) = delete;

  void post(Priority priority, Job job);
  std::size_t thread_count() const { return threads_.size(); }

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable cv_;
  std::array<std::deque<Job>, 3> queues_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Runs its jobs one at a time, in posting order, on the pool; callable from any thread.
// Jobs still waiting when it is destroyed are dropped; a running one finishes first.
class SerialExecutor {
 public:
  SerialExecutor(BackgroundPool& pool, Priority priority);
  ~SerialExecutor();
  SerialExecutor(const SerialExecutor&) = delete;
  SerialExecutor& operator=(const SerialExecutor&) = delete;

  void post(Job job);

 private:
  struct State;
  BackgroundPool& pool_;
  Priority priority_;
  std::shared_ptr<State> state_;
};

// Runs `work` on the pool and hands its result to `done` on `main`: the usual shape of a
// core call made for a main-executor model. `main` must outlive the work.
template <class Work, class Done>
void run_in_background(BackgroundPool& pool, Priority priority, Executor& main, Work work,
                       Done done) {
  pool.post(priority, [&main, work = std::move(work), done = std::move(done)]() mutable {
    if constexpr (std::is_void_v<decltype(work())>) {
      work();
      main.post([done = std::move(done)]() mutable { done(); });
    } else {
      auto result = std::make_shared<decltype(work())>(work());
      main.post([done = std::move(done), result]() mutable { done(std::move(*result)); });
    }
  });
}

}  // namespace quarnel::app::runtime
