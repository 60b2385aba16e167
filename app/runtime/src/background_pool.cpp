/*
 * Runs jobs on a fixed set of threads, and on top of that runs chains of jobs strictly one after
 * another. Posting puts a job into the queue of its priority and wakes one thread; the threads
 * share those queues under one mutex and run jobs outside it. A serial executor keeps its own
 * queue and has at most one drain task in the pool, which runs one job and posts itself again.
 */
#include "quarnel/app/background_pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <string>

namespace quarnel::app::runtime {

BackgroundPool::BackgroundPool(std::size_t threads) {
  // hardware_concurrency() may answer 0 when the count is unknown, so two threads are the minimum
  // here.
  if (threads == 0) threads = std::max(2u, std::thread::hardware_concurrency());
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i)
    threads_.emplace_back([this, i] {
      // The app's threads share the "qnv" prefix so they are easy to tell apart in a debugger.
      const std::string name = "qnv-pool-" + std::to_string(i);
      // Linux limits a thread name to 15 characters plus the NUL and rejects longer ones.
      pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
      work();
    });
}

BackgroundPool::~BackgroundPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Jobs not yet started are dropped; join() below still waits for the running ones.
    for (auto& q : queues_) q.clear();
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void BackgroundPool::post(Priority priority, Job job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queues_[static_cast<std::size_t>(priority)].push_back(std::move(job));
  }
  cv_.notify_one();
}

void BackgroundPool::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] {
        return stopping_ ||
               std::any_of(queues_.begin(), queues_.end(), [](auto& q) { return !q.empty(); });
      });
      if (stopping_) return;
      // The scan restarts at the first queue for each job, so a lower Priority value goes first.
      for (auto& q : queues_) {
        if (q.empty()) continue;
        job = std::move(q.front());
        q.pop_front();
        break;
      }
    }
    job();
  }
}

struct SerialExecutor::State {
  std::mutex mutex;
  std::deque<Job> jobs;
  bool scheduled = false;  // a drain job is queued on the pool or running
  bool closed = false;
};

SerialExecutor::SerialExecutor(BackgroundPool& pool, Priority priority)
    : pool_(pool), priority_(priority), state_(std::make_shared<State>()) {}

SerialExecutor::~SerialExecutor() {
  std::lock_guard lock(state_->mutex);
  state_->closed = true;
  state_->jobs.clear();
}

void SerialExecutor::post(Job job) {
  std::shared_ptr<State> state = state_;
  {
    std::lock_guard lock(state->mutex);
    if (state->closed) return;
    state->jobs.push_back(std::move(job));
    // While a drain is pending, appending is enough: after posts A and B, one drain runs A,
    // reposts itself, runs B, then finds the queue empty and clears the flag.
    if (state->scheduled) return;
    state->scheduled = true;
  }
  // One job per pool task keeps long queues from starving other work of the pool.
  struct Drain {
    static void run(BackgroundPool& pool, Priority p, std::shared_ptr<State> s) {
      Job next;
      {
        std::lock_guard lock(s->mutex);
        if (s->jobs.empty()) {
          s->scheduled = false;
          return;
        }
        next = std::move(s->jobs.front());
        s->jobs.pop_front();
      }
      next();
      pool.post(p, [&pool, p, s] { run(pool, p, s); });
    }
  };
  pool_.post(priority_, [&pool = pool_, p = priority_, state] { Drain::run(pool, p, state); });
}

}  // namespace quarnel::app::runtime
