#pragma once
// The process-wide worker pool: one worker per processor, and an ordered parallel map.
// The thread that calls a map is one of its workers: a pool of n workers starts n - 1
// threads, so a pool of one maps in order on the caller alone, and one worker per
// processor leaves no processor running two. A task may map again. A thread waiting for
// its map runs queued work meanwhile and sleeps only when no work is queued: every
// unfinished task of its map is then running on some other thread, so nested maps
// cannot deadlock however few the workers.
// A map wakes only as many sleeping threads as it has tasks to hand out, fewer when
// threads are already looking for work, and the end of a map wakes only its caller: a
// wake-up costs a system call here and, on a virtual machine, up to half a millisecond
// before the woken processor runs, much longer than a map of cache hits takes.
// Written here rather than taken from a task library: a map needs only a shared index
// counter and ordered result slots, and owning the loop lets every batch of tasks start
// under the stack guard and keeps exceptions and sanitizer builds in our hands.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace morvane::parallel {

class Pool {
 public:
  // At least one worker, the calling thread. The other threads start at once, or, with
  // `lazily`, at the first map that has a task for them: a short program that never maps
  // two items then pays nothing for them.
  explicit Pool(std::size_t workers, bool lazily = false);
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // The pool every engine subsystem shares (page runs, image encoding); never destroyed.
  static Pool& global();

  std::size_t workers() const { return thread_count_ + 1; }

  // What the pool did, for tests and benchmarks: threads woken so far, and threads asleep
  // now (the workers and the callers waiting for their maps).
  struct Counts {
    std::size_t wake_ups = 0;
    std::size_t asleep = 0;
  };
  Counts counts();

  // Calls f(i) for every i below n, on the calling thread and the other workers, and
  // returns the results in index order whatever order they finish in. When calls throw, the
  // others still run to their end, and then the exception of the lowest index is
  // rethrown; the pool stays usable.
  template <class F>
  auto map(std::size_t n, F&& f) -> std::vector<std::invoke_result_t<F&, std::size_t>> {
    using R = std::invoke_result_t<F&, std::size_t>;
    static_assert(!std::is_void_v<R>, "a mapped function returns a value");
    std::vector<R> out;
    if (n == 0) return out;
    out.reserve(n);
    if (n == 1) {
      out.push_back(std::invoke(f, std::size_t{0}));
      return out;
    }
    std::vector<std::optional<R>> slots(n);
    using Fn = std::remove_reference_t<F>;
    struct Context {
      Fn* f;
      std::optional<R>* slots;
    } ctx{&f, slots.data()};
    execute(
        n,
        [](void* c, std::size_t i) {
          auto* cx = static_cast<Context*>(c);
          cx->slots[i].emplace(std::invoke(*cx->f, i));
        },
        &ctx);
    for (auto& s : slots) out.push_back(std::move(*s));
    return out;
  }

  // Calls f(i) for every i below n, `per_task` indices to a task: for work so small that
  // handing out one index at a time would cost as much as the work.
  template <class F>
  void for_each_batched(std::size_t n, std::size_t per_task, F&& f) {
    (void)map((n + per_task - 1) / per_task, [&](std::size_t task) {
      const std::size_t end = std::min(n, (task + 1) * per_task);
      for (std::size_t i = task * per_task; i < end; ++i) std::invoke(f, i);
      return true;
    });
  }

  // The same over items: f(items[i]).
  template <class T, class F>
  auto map_items(std::span<T> items, F&& f) {
    return map(items.size(), [&](std::size_t i) { return std::invoke(f, items[i]); });
  }

 private:
  static constexpr std::size_t kCacheLine = 64;
  struct Group;
  using Run = void (*)(void*, std::size_t);

  // A thread asleep until work comes: it waits on `word` changing. A map's caller sleeps
  // on its map's word, which the map's last task also changes; `keep` holds that map
  // alive for whoever wakes its caller.
  struct Sleeper {
    std::atomic<std::uint32_t>* word = nullptr;
    std::shared_ptr<Group> keep;
  };

  void execute(std::size_t n, Run run, void* ctx);
  void start_threads();
  void work_on(Group& g);
  void worker_loop();
  // Takes the queue's first ticket; the lock is held and the queue is not empty.
  std::shared_ptr<Group> take_locked();
  // Moves up to `count` sleepers out of `sleeping_` into `woken`, their words changed; the
  // lock is held. They are notified after it is released.
  void wake_locked(std::size_t count, std::vector<Sleeper>& woken);
  static void notify(std::vector<Sleeper>& woken);

  std::mutex mutex_;
  std::deque<std::shared_ptr<Group>> queue_;
  std::vector<Sleeper> sleeping_;
  // The queue's length, for threads looking for work without the lock.
  std::atomic<std::size_t> queued_{0};
  // Workers looking for work (spinning or yielding), each sure to take a ticket if one
  // comes while it looks: a map need not wake a sleeper for those. Raised when a worker
  // starts looking and lowered under the lock when it checks the queue, so a map reading
  // it under the lock counts only workers that have that check still ahead.
  std::atomic<std::size_t> looking_{0};
  // Sleepers woken that have not taken the lock again yet: each takes a ticket if one is
  // left. Under the lock.
  std::size_t woken_ = 0;
  std::size_t wake_ups_ = 0;  // under the lock
  std::atomic<bool> stopping_{false};
  std::size_t thread_count_ = 0;
  std::once_flag started_;
  std::vector<std::jthread> threads_;
};

}  // namespace morvane::parallel
