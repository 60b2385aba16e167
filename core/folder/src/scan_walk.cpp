// Walking a folder and the workspace walk that indexes what it finds.

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quarnel/folder/scan.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::folder::scan {
namespace fs = std::filesystem;
namespace {

enum class EntryType : unsigned char { Regular, Directory, Other, Unknown };

struct Entry {
  std::string name;  // bytes as the system gives them
  EntryType type = EntryType::Unknown;
};

EntryType type_of(unsigned char d_type) {
  switch (d_type) {
    case DT_REG:
      return EntryType::Regular;
    case DT_DIR:
      return EntryType::Directory;
    case DT_UNKNOWN:
      return EntryType::Unknown;
    default:
      return EntryType::Other;  // links are never followed
  }
}

// An open folder; closed on every way out.
class OpenDir {
 public:
  explicit OpenDir(int fd) : dir_(fd >= 0 ? ::fdopendir(fd) : nullptr) {
    if (dir_ == nullptr && fd >= 0) ::close(fd);
  }
  OpenDir(const OpenDir&) = delete;
  OpenDir& operator=(const OpenDir&) = delete;
  ~OpenDir() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  DIR* get() const { return dir_; }
  int fd() const { return ::dirfd(dir_); }

 private:
  DIR* dir_;
};

// The entries of a folder in byte order of their names (a name that is a prefix of
// another sorts first). An entry whose type cannot be read stays Unknown: it still costs
// its unit of the budget, and is then passed over.
std::vector<Entry> list(const OpenDir& dir) {
  std::vector<Entry> entries;
  for (;;) {
    const dirent* d = ::readdir(dir.get());
    if (d == nullptr) break;
    const char* name = d->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    Entry e{name, type_of(d->d_type)};
    if (e.type == EntryType::Unknown) {
      // Some file systems do not fill the type in; ask without following a link.
      struct stat st {};
      if (::fstatat(dir.fd(), name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        e.type = S_ISREG(st.st_mode)   ? EntryType::Regular
                 : S_ISDIR(st.st_mode) ? EntryType::Directory
                                       : EntryType::Other;
      }
    }
    entries.push_back(std::move(e));
  }
  // Names in one folder are distinct, so no order among equals needs keeping.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

// `folder / name` as one string, parsed into a path once.
fs::path join(const fs::path& folder, std::string_view name) {
  const std::string& head = folder.native();
  std::string out;
  out.reserve(head.size() + 1 + name.size());
  out = head;
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return fs::path(std::move(out));
}

constexpr std::string_view kCloudSuffix = ".icloud";

bool visit_open(const OpenDir& dir, const fs::path& folder, unsigned depth,
                Placeholders placeholders, std::uint64_t& budget, const Step& step) {
  const std::vector<Entry> entries = list(dir);
  // Sorted by name already, so the names of this folder are searched in place.
  auto has_name = [&](std::string_view name) {
    auto it = std::lower_bound(entries.begin(), entries.end(), name,
                               [](const Entry& e, std::string_view n) { return e.name < n; });
    return it != entries.end() && it->name == name;
  };
  for (const Entry& e : entries) {
    if (budget == 0) return true;
    --budget;
    std::string repaired;
    const std::string_view name = util::utf8::is_valid(e.name)
                                      ? std::string_view(e.name)
                                      : (repaired = util::utf8::lossy(e.name));
    if (e.type == EntryType::Regular) {
      if (is_document(name)) {
        Found found{join(folder, e.name), {}, false, dir.fd(), e.name.c_str()};
        if (!step(found)) return true;
      } else if (placeholders == Placeholders::Include && e.name.size() >= 8 &&
                 e.name.front() == '.' && e.name.ends_with(kCloudSuffix)) {
        const std::string_view inner =
            std::string_view(e.name).substr(1, e.name.size() - 1 - kCloudSuffix.size());
        if (is_document(util::utf8::lossy(inner)) && !has_name(inner)) {
          Found found{join(folder, inner), join(folder, e.name), true, dir.fd(), e.name.c_str()};
          if (!step(found)) return true;
        }
      }
    } else if (e.type == EntryType::Directory && depth <= kMaxDepth && !skip_dir(name)) {
      // Opened relative to this folder and refusing a link: a folder swapped for a link
      // after the listing cannot lead the walk outside.
      OpenDir sub(
          ::openat(dir.fd(), e.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.get() == nullptr) continue;  // an unlistable folder is skipped
      if (visit_open(sub, join(folder, e.name), depth + 1, placeholders, budget, step)) return true;
    }
  }
  return false;
}

// One document the walk found: stamped, read (or made from metadata) and indexed on a
// worker, then entered by the walk's own thread. The worker also makes the map nodes the
// results go into, so entering them allocates and copies nothing.
struct Job {
  Found found;
  PathMap<site::FileStamp>::node_type stamp;  // empty when the file could not be stamped
  PathMap<DocEntry>::node_type doc;
};

template <class Value>
typename PathMap<Value>::node_type node_of(std::filesystem::path path, Value value) {
  PathMap<Value> one;
  one.emplace(std::move(path), std::move(value));
  return one.extract(one.begin());
}

void run(Job& job, const WalkInto& into) {
  std::optional<site::FileStamp> stamp;
  DocEntry entry;
  if (into.placeholders == Placeholders::Include) {
    stamp = site::FileStamp::of(job.found.entry.empty() ? job.found.path : job.found.entry);
    const bool placeholder = job.found.placeholder || (stamp && stamp->dataless);
    entry = placeholder ? placeholder_entry(into.scan_root, job.found.path, stamp)
                        : read(into.scan_root, job.found.path, into.dialect);
  } else {
    entry = read(into.scan_root, job.found.path, into.dialect, stamp);
  }
  if (stamp) job.stamp = node_of(job.found.path, *stamp);
  job.doc = node_of(std::move(job.found.path), std::move(entry));
}

// Parsing dominates an open, so documents are indexed on worker threads while the walk is
// still listing folders. Each job keeps its slot, so the results can be entered in walk
// order; the walk's thread enters each run of finished jobs while the workers go on with
// the rest. A worker is added for every sixteen documents, up to eight.
class Indexing {
 public:
  explicit Indexing(const WalkInto& into)
      : into_(into),
        max_workers_(std::min(8u, std::max(1u, std::thread::hardware_concurrency()))) {}
  Indexing(const Indexing&) = delete;
  Indexing& operator=(const Indexing&) = delete;
  ~Indexing() { stop(); }

  void add(const Found& found) {
    Found job{found.path, found.entry, found.placeholder};
    {
      const std::lock_guard lock(mutex_);
      jobs_.push_back(Slot{Job{std::move(job), {}, {}}, false});
    }
    ready_.notify_one();
    if (workers_.size() < max_workers_ && jobs_.size() > 16 * workers_.size()) {
      try {
        workers_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        max_workers_ = workers_.size();  // fewer workers than hoped; the walk's thread helps
      }
    }
  }

  // Hands every job to `enter` in walk order once it is done, helping with the jobs no
  // worker has taken when the next one is not done yet; a worker's failure is raised here,
  // on the walk's thread, and nothing after it is entered.
  template <class Enter>
  void finish(Enter&& enter) {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    ready_.notify_all();
    std::size_t k = 0;
    std::unique_lock lock(mutex_);
    while (k < jobs_.size() && !failed_) {
      if (jobs_[k].done) {
        std::size_t end = k + 1;
        while (end < jobs_.size() && jobs_[end].done) ++end;
        lock.unlock();
        for (; k < end; ++k) enter(jobs_[k].job);
        lock.lock();
      } else if (next_ < jobs_.size()) {
        Slot& slot = jobs_[next_++];
        lock.unlock();
        const bool ran = run_caught(slot.job);
        lock.lock();
        slot.done = ran;
      } else {
        entering_waits_ = true;
        entered_.wait(lock, [&] { return jobs_[k].done || failed_; });
        entering_waits_ = false;
      }
    }
    lock.unlock();
    stop();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  struct Slot {
    Job job;
    bool done = false;  // under the mutex
  };

  // False when the job failed; the first failure is kept and every thread stops taking jobs.
  bool run_caught(Job& job) {
    try {
      run(job, into_);
      return true;
    } catch (...) {
      {
        const std::lock_guard lock(mutex_);
        if (!failed_) failure_ = std::current_exception();
        failed_ = true;
      }
      ready_.notify_all();
      entered_.notify_all();
      return false;
    }
  }

  void work() {
    for (;;) {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return next_ < jobs_.size() || done_ || failed_; });
      if (failed_ || next_ >= jobs_.size()) return;
      // A deque keeps its elements in place as it grows, so the job is worked on unlocked.
      Slot& slot = jobs_[next_++];
      lock.unlock();
      if (!run_caught(slot.job)) return;
      lock.lock();
      slot.done = true;
      const bool wake = entering_waits_;
      lock.unlock();
      if (wake) entered_.notify_one();
    }
  }

  void stop() {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
  }

  const WalkInto& into_;
  std::size_t max_workers_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable entered_;
  std::deque<Slot> jobs_;
  std::size_t next_ = 0;
  bool done_ = false;
  bool failed_ = false;
  bool entering_waits_ = false;
  std::exception_ptr failure_;
};

}  // namespace

bool visit(const fs::path& folder, unsigned depth, Placeholders placeholders, std::uint64_t& budget,
           const Step& step) {
  OpenDir dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() == nullptr) return false;
  return visit_open(dir, folder, depth, placeholders, budget, step);
}

bool walk(const fs::path& folder, unsigned depth, std::uint64_t& budget, const WalkInto& into) {
  Indexing indexing(into);
  // Paths the walk adds that the index does not hold yet: the cap counts them as if each
  // had been entered when found. A walk finds every path once.
  std::size_t added = 0;
  const bool stopped = visit(folder, depth, into.placeholders, budget, [&](const Found& found) {
    const bool known = into.docs.contains(found.path);
    if (!known && into.docs.size() + added >= into.max_documents) return false;
    if (!known) ++added;
    indexing.add(found);
    return true;
  });
  // The walk goes in path order, so each entry lands right after the one before.
  auto stamp_at = into.stamps.end();
  auto doc_at = into.docs.end();
  indexing.finish([&](Job& job) {
    if (job.stamp) {
      const auto at = into.stamps.insert(stamp_at, std::move(job.stamp));
      if (job.stamp) at->second = job.stamp.mapped();  // the path was stamped before
      stamp_at = std::next(at);
    } else {
      into.stamps.erase(job.doc.key());
      stamp_at = into.stamps.upper_bound(job.doc.key());
    }
    const auto at = into.docs.insert(doc_at, std::move(job.doc));
    if (job.doc) at->second = std::move(job.doc.mapped());
    doc_at = std::next(at);
  });
  return stopped;
}

}  // namespace quarnel::folder::scan
