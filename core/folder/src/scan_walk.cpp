// Walking a folder and the workspace walk that indexes what it finds.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <system_error>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quarnel/folder/scan.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::workspace::scan {
namespace fs = std::filesystem;
namespace {

enum class EntryType : unsigned char { Regular, Directory, Other, Unknown };

struct Entry {
  std::string name;  // bytes as the system gives them
  EntryType type = EntryType::Unknown;
};

EntryType type_of(unsigned char d_type) {
  switch (d_type) {
    case DT_REG: return EntryType::Regular;
    case DT_DIR: return EntryType::Directory;
    case DT_UNKNOWN: return EntryType::Unknown;
    default: return EntryType::Other;  // links are never followed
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
        e.type = S_ISREG(st.st_mode) ? EntryType::Regular
                 : S_ISDIR(st.st_mode) ? EntryType::Directory
                                       : EntryType::Other;
      }
    }
    entries.push_back(std::move(e));
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

constexpr std::string_view kCloudSuffix = ".icloud";

bool visit_open(const OpenDir& dir, const fs::path& folder, unsigned depth, Placeholders placeholders,
                std::uint64_t& budget, const Step& step) {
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
    const std::string_view name = utf8::is_valid(e.name) ? std::string_view(e.name) : (repaired = utf8::lossy(e.name));
    if (e.type == EntryType::Regular) {
      if (is_document(name)) {
        fs::path path = folder / e.name;
        if (!step(Found{path, path, false})) return true;
      } else if (placeholders == Placeholders::Include && e.name.size() >= 8 && e.name.front() == '.' &&
                 e.name.ends_with(kCloudSuffix)) {
        const std::string_view inner =
            std::string_view(e.name).substr(1, e.name.size() - 1 - kCloudSuffix.size());
        if (is_document(utf8::lossy(inner)) && !has_name(inner)) {
          if (!step(Found{folder / inner, folder / e.name, true})) return true;
        }
      }
    } else if (e.type == EntryType::Directory && depth <= kMaxDepth && !skip_dir(name)) {
      // Opened relative to this folder and refusing a link: a folder swapped for a link
      // after the listing cannot lead the walk outside.
      OpenDir sub(::openat(dir.fd(), e.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.get() == nullptr) continue;  // an unlistable folder is skipped
      if (visit_open(sub, folder / e.name, depth + 1, placeholders, budget, step)) return true;
    }
  }
  return false;
}

// One document the walk found, to be read (or made from metadata) and entered.
struct Job {
  fs::path path;
  std::optional<listing::FileStamp> stamp;
  bool placeholder = false;
};

DocEntry run(const Job& job, const WalkInto& into) {
  if (job.placeholder) return placeholder_entry(into.scan_root, job.path, job.stamp);
  return read(into.scan_root, job.path, into.dialect);
}

// Parsing dominates an open, so documents are indexed on several threads; each result
// lands in its own slot and is entered in walk order afterwards.
std::vector<DocEntry> run_all(const std::vector<Job>& jobs, const WalkInto& into) {
  std::vector<DocEntry> out(jobs.size());
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t threads = std::min<std::size_t>({hardware, 8, (jobs.size() + 15) / 16});
  if (threads <= 1) {
    for (std::size_t k = 0; k < jobs.size(); ++k) out[k] = run(jobs[k], into);
    return out;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  auto work = [&] {
    for (;;) {
      const std::size_t k = next.fetch_add(1);
      if (k >= jobs.size() || failed.load()) return;
      try {
        out[k] = run(jobs[k], into);
      } catch (...) {
        // Handed to the caller's thread, as if the walk had run there.
        if (!failed.exchange(true)) failure = std::current_exception();
        return;
      }
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(threads - 1);
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads than hoped; the caller's thread still works through all
    }
  }
  work();
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
  return out;
}

}  // namespace

bool visit(const fs::path& folder, unsigned depth, Placeholders placeholders, std::uint64_t& budget,
           const Step& step) {
  OpenDir dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() == nullptr) return false;
  return visit_open(dir, folder, depth, placeholders, budget, step);
}

bool walk(const fs::path& folder, unsigned depth, std::uint64_t& budget, const WalkInto& into) {
  std::vector<Job> jobs;
  // Paths this walk will add that the index does not hold yet: the cap counts them as if
  // each had been entered when found.
  PathMap<bool> pending;
  const bool stopped = visit(folder, depth, into.placeholders, budget, [&](const Found& found) {
    const bool known = into.docs.contains(found.path) || pending.contains(found.path);
    if (!known && into.docs.size() + pending.size() >= into.max_documents) return false;
    std::optional<listing::FileStamp> stamp = listing::FileStamp::of(found.entry);
    if (stamp) {
      into.stamps.insert_or_assign(found.path, *stamp);
    } else {
      into.stamps.erase(found.path);
    }
    bool placeholder = false;
    if (into.placeholders == Placeholders::Include) placeholder = found.placeholder || (stamp && stamp->dataless);
    if (!into.docs.contains(found.path)) pending.emplace(found.path, true);
    jobs.push_back(Job{found.path, std::move(stamp), placeholder});
    return true;
  });
  std::vector<DocEntry> entries = run_all(jobs, into);
  for (std::size_t k = 0; k < jobs.size(); ++k) into.docs.insert_or_assign(jobs[k].path, std::move(entries[k]));
  return stopped;
}

}  // namespace quarnel::workspace::scan
