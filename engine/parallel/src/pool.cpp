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
  // Changed when the last call ends and when the sleeping caller is handed a ticket.
  std::atomic<std::uint32_t> signal{0};
};

namespace {

// How long a thread that ran out of work keeps looking before it sleeps. A compile maps
// several times in quick succession (the paragraphs, the page runs, the pages placed)
// and every map ends with the caller waiting for the last few tasks: a thread put to
// sleep and woken again waits for a processor, which on a busy machine took up to half
// a millisecond, as long as several page runs. The first stretch spins, which a
// sleeping processor cannot match; then looking means yielding, so a loaded machine's
// other threads run meanwhile. Either ends at once when the pool is destroyed.
constexpr auto kSpin = std::chrono::microseconds(30);
constexpr auto kLookBeforeSleep = std::chrono::microseconds(200);
// Reading the clock costs more than a pause: it is read once every so many.
constexpr int kPausesPerClockRead = 32;

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Looks until `ready` holds or the time is up; whether it held.
template <class Ready>
bool look_a_while(Ready ready) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    for (int k = 0; k < kPausesPerClockRead; ++k) {
      if (ready()) return true;
      pause();
    }
    if (std::chrono::steady_clock::now() - start >= kSpin) break;
  }
  while (!ready()) {
    if (std::chrono::steady_clock::now() - start >= kLookBeforeSleep) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace

Pool::Pool(std::size_t workers, bool lazily)
    : thread_count_(std::max<std::size_t>(workers, 1) - 1) {
  sleeping_.reserve(thread_count_ + 1);
  if (!lazily) std::call_once(started_, [this] { start_threads(); });
}

void Pool::start_threads() {
  threads_.reserve(thread_count_);
  for (std::size_t i = 0; i < thread_count_; ++i) threads_.emplace_back([this] { worker_loop(); });
}

Pool::~Pool() {
  std::vector<Sleeper> woken;
  {
    std::lock_guard lock(mutex_);
    stopping_.store(true);
    wake_locked(sleeping_.size(), woken);
  }
  notify(woken);
  threads_.clear();  // joins
}

Pool& Pool::global() {
  static Pool* pool = new Pool(std::max(1u, std::thread::hardware_concurrency()), true);
  return *pool;
}

std::shared_ptr<Pool::Group> Pool::take_locked() {
  std::shared_ptr<Group> g = std::move(queue_.front());
  queue_.pop_front();
  queued_.store(queue_.size(), std::memory_order_relaxed);
  return g;
}

void Pool::wake_locked(std::size_t count, std::vector<Sleeper>& woken) {
  // The most recent sleeper first: its processor is the least likely to have gone into a
  // deep idle state, and its caches are the warmest.
  for (; count > 0 && !sleeping_.empty(); --count) {
    woken.push_back(std::move(sleeping_.back()));
    sleeping_.pop_back();
    woken.back().word->fetch_add(1);
    ++woken_;
    ++wake_ups_;
  }
}

Pool::Counts Pool::counts() {
  std::lock_guard lock(mutex_);
  return {wake_ups_, sleeping_.size()};
}

void Pool::notify(std::vector<Sleeper>& woken) {
  for (Sleeper& s : woken) s.word->notify_one();
  woken.clear();
}

void Pool::worker_loop() {
  std::atomic<std::uint32_t> word{0};
  // A worker looks for more work only after it had some: a fresh or idle pool has no
  // thread spinning.
  bool worked = false;
  for (;;) {
    if (worked) {
      looking_.fetch_add(1, std::memory_order_relaxed);
      (void)look_a_while([this] {
        return queued_.load(std::memory_order_relaxed) > 0 ||
               stopping_.load(std::memory_order_relaxed);
      });
    }
    std::shared_ptr<Group> g;
    {
      std::unique_lock lock(mutex_);
      if (worked) looking_.fetch_sub(1, std::memory_order_relaxed);
      while (queue_.empty() && !stopping_.load(std::memory_order_relaxed)) {
        const std::uint32_t seen = word.load();
        sleeping_.push_back({&word, nullptr});
        lock.unlock();
        word.wait(seen);
        lock.lock();
        --woken_;  // only a waker changes a worker's word, and it took it off the list
      }
      if (queue_.empty()) return;  // stopping
      g = take_locked();
    }
    work_on(*g);
    worked = true;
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
  if (g.done.fetch_add(finished) + finished == g.n) {
    // The waiter reads `signal` before it checks `done` and sleeps only while `signal`
    // is unchanged, so this cannot be lost between its check and its sleep.
    g.signal.fetch_add(1);
    g.signal.notify_one();
  }
}

void Pool::execute(std::size_t n, Run run, void* ctx) {
  auto g = std::make_shared<Group>();
  g->n = n;
  g->run = run;
  g->ctx = ctx;
  std::call_once(started_, [this] { start_threads(); });
  const std::size_t tickets = std::min(n - 1, threads_.size());
  // Reused by the thread's later maps: a map allocates no list of whom it woke.
  thread_local std::vector<Sleeper> woken;
  {
    std::lock_guard lock(mutex_);
    for (std::size_t t = 0; t < tickets; ++t) queue_.push_back(g);
    queued_.store(queue_.size(), std::memory_order_relaxed);
    // Tickets already spoken for by threads on their way to the queue need no wake-up.
    const std::size_t coming = looking_.load(std::memory_order_relaxed) + woken_;
    const std::size_t unserved = queue_.size() > coming ? queue_.size() - coming : 0;
    wake_locked(std::min(tickets, unserved), woken);
  }
  notify(woken);

  // The tasks run wherever this thread's stack happens to be, and a waiting thread
  // takes on other maps' tasks deeper still: each batch starts under the stack guard.
  grow([&] { work_on(*g); });
  // Whether this thread was woken for a ticket it has not taken: its map may end first,
  // and the ticket is then passed on rather than left waiting for a thread to free up.
  bool owes_ticket = false;
  while (g->done.load(std::memory_order_acquire) < n) {
    // Every index is claimed by now; the last tasks are running elsewhere.
    (void)look_a_while([&] {
      return g->done.load(std::memory_order_acquire) == n ||
             queued_.load(std::memory_order_relaxed) > 0;
    });
    std::shared_ptr<Group> other;
    {
      std::unique_lock lock(mutex_);
      if (g->done.load(std::memory_order_acquire) == n) break;
      if (queue_.empty()) {
        const std::uint32_t seen = g->signal.load();
        if (g->done.load() == n) break;
        // Asleep, this thread is a sleeper like the workers: a map with tickets to give
        // may wake it, and so does the last of its own calls ending.
        sleeping_.push_back({&g->signal, g});
        lock.unlock();
        g->signal.wait(seen);
        lock.lock();
        const auto self = std::find_if(sleeping_.begin(), sleeping_.end(),
                                       [&](const Sleeper& s) { return s.word == &g->signal; });
        if (self != sleeping_.end()) {
          sleeping_.erase(self);  // woken by its own map's end
        } else {
          --woken_;
          owes_ticket = true;
        }
        continue;
      }
      other = take_locked();
      owes_ticket = false;
    }
    grow([&] { work_on(*other); });
  }
  {
    std::lock_guard lock(mutex_);
    std::erase(queue_, g);
    queued_.store(queue_.size(), std::memory_order_relaxed);
    if (owes_ticket && !queue_.empty()) wake_locked(1, woken);
  }
  notify(woken);
  if (g->error) std::rethrow_exception(g->error);
}

}  // namespace morvane::parallel
