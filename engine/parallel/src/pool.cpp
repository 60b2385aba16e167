#include "morvane/parallel/pool.hpp"

#include <chrono>

#include "morvane/parallel/stack.hpp"

namespace morvane::parallel {

// One map. Tickets in the queue point at it; a thread that takes a ticket claims
// indices until none are left. A ticket taken after the map returned claims nothing and
// touches only the counters, which the shared pointer keeps alive.
// The claim counter changes on every claim, from every thread: it has a cache line to
// itself, so claiming does not keep pulling the fields every call reads, or the count of
// finished calls, away from the other threads.
struct Pool::Group {
  std::size_t n = 0;
  Run run = nullptr;
  void* ctx = nullptr;
  std::mutex error_mutex;
  std::exception_ptr error;
  std::size_t error_index = 0;
  alignas(kCacheLine) std::atomic<std::size_t> next{0};
  alignas(kCacheLine) std::atomic<std::size_t> done{0};
};

namespace {

// How long a thread that ran out of work keeps looking before it sleeps. A compile maps
// twice in quick succession (the page runs, then the pages placed) and every map ends
// with the caller waiting for the last few tasks: a thread put to sleep and woken again
// waits for a processor, which on a busy machine took up to half a millisecond, as long
// as several page runs. Looking means yielding, so a loaded machine's other threads run
// meanwhile.
constexpr auto kLookBeforeSleep = std::chrono::microseconds(200);

// Yields until `ready` holds or the time is up; whether it held.
template <class Ready>
bool look_a_while(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kLookBeforeSleep;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace

Pool::Pool(std::size_t workers) {
  const std::size_t threads = std::max<std::size_t>(workers, 1) - 1;
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { worker_loop(); });
}

Pool::~Pool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  threads_.clear();  // joins
}

Pool& Pool::global() {
  static Pool* pool = new Pool(std::max(1u, std::thread::hardware_concurrency()));
  return *pool;
}

void Pool::worker_loop() {
  for (;;) {
    (void)look_a_while([this] { return queued_.load(std::memory_order_relaxed) > 0; });
    std::shared_ptr<Group> g;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping
      g = std::move(queue_.front());
      queue_.pop_front();
      queued_.store(queue_.size(), std::memory_order_relaxed);
    }
    work_on(*g);
  }
}

void Pool::work_on(Group& g) {
  // Finished calls are counted once, when this thread finds no index left: the map's
  // waiter needs only the moment the last one ends, and by then every index is claimed.
  std::size_t finished = 0;
  for (;;) {
    const std::size_t i = g.next.fetch_add(1, std::memory_order_relaxed);
    if (i >= g.n) break;
    try {
      g.run(g.ctx, i);
    } catch (...) {
      std::lock_guard lock(g.error_mutex);
      if (!g.error || i < g.error_index) {
        g.error = std::current_exception();
        g.error_index = i;
      }
    }
    ++finished;
  }
  if (finished == 0) return;
  if (g.done.fetch_add(finished, std::memory_order_acq_rel) + finished == g.n) {
    // Taking the lock orders this with a waiter's check of `done`, so its wake-up
    // cannot be lost between its check and its sleep.
    { std::lock_guard lock(mutex_); }
    wake_.notify_all();
  }
}

void Pool::execute(std::size_t n, Run run, void* ctx) {
  auto g = std::make_shared<Group>();
  g->n = n;
  g->run = run;
  g->ctx = ctx;
  const std::size_t tickets = std::min(n - 1, threads_.size());
  {
    std::lock_guard lock(mutex_);
    for (std::size_t t = 0; t < tickets; ++t) queue_.push_back(g);
    queued_.store(queue_.size(), std::memory_order_relaxed);
  }
  wake_.notify_all();

  // The tasks run wherever this thread's stack happens to be, and a waiting thread
  // takes on other maps' tasks deeper still: each batch starts under the stack guard.
  grow([&] { work_on(*g); });
  while (g->done.load(std::memory_order_acquire) < n) {
    // Every index is claimed by now; the last tasks are running elsewhere.
    (void)look_a_while([&] {
      return g->done.load(std::memory_order_acquire) == n ||
             queued_.load(std::memory_order_relaxed) > 0;
    });
    std::shared_ptr<Group> other;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock,
                 [&] { return !queue_.empty() || g->done.load(std::memory_order_acquire) == n; });
      if (g->done.load(std::memory_order_acquire) == n) break;
      other = std::move(queue_.front());
      queue_.pop_front();
      queued_.store(queue_.size(), std::memory_order_relaxed);
    }
    grow([&] { work_on(*other); });
  }
  {
    std::lock_guard lock(mutex_);
    std::erase(queue_, g);
    queued_.store(queue_.size(), std::memory_order_relaxed);
  }
  if (g->error) std::rethrow_exception(g->error);
}

}  // namespace morvane::parallel
