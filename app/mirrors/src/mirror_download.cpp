#include "quarnel/app/mirror_download.hpp"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <variant>

#include "quarnel/app/mirror_rules.hpp"
#include "quarnel/app/path_folding.hpp"

namespace quarnel::app::mirrors {
namespace {

using forge::ForgeError;
using K = ForgeError::Kind;

struct Gone {};
struct TooLarge {};
using Fetched = std::variant<std::string, Gone, TooLarge, ForgeError>;

struct Planned {
  std::size_t index;  // into the run's entries
  std::vector<std::string> components;
  std::string fold;
  bool replacing;
  std::int64_t old_bytes;  // what the map held for the path when the batch was collected
  std::int64_t new_bytes;  // the listed size; 0 when none was listed
};

// Entries considered together: the limits are checked for them from the listing's sizes
// against the map as it stood before them, and they are applied together, in order.
struct Batch {
  std::size_t begin = 0, end = 0;  // the entries considered, skipped ones included
  std::vector<Planned> items;
  bool capped = false;  // a limit kept one of the considered entries out
  bool same_entries(const Batch& other) const {
    if (begin != other.begin || end != other.end || capped != other.capped ||
        items.size() != other.items.size())
      return false;
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].index != other.items[i].index) return false;
    return true;
  }
};

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  if (b > 0 && a > INT64_MAX - b) return INT64_MAX;
  if (b < 0 && a < INT64_MIN - b) return INT64_MIN;
  return a + b;
}

// A fixed set of workers, each with its own client, fetching entries by index in the order
// they were asked for; an entry is fetched at most once per run, however often it is asked.
class Fetcher {
 public:
  Fetcher(const std::vector<forge::TreeEntry>& entries, const std::string& commit,
          const MirrorDownload::MakeForge& forges, std::size_t workers)
      : entries_(entries), commit_(commit), forges_(forges), most_(workers) {}
  ~Fetcher() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      queue_.clear();
    }
    work_.notify_all();
    workers_.clear();  // joins: the downloads in flight are awaited, their answers dropped
  }

  // Asks for the entries, in order; workers are added first, up to the most allowed, so
  // every client is made before any of these downloads starts.
  void start(const std::vector<std::size_t>& indices) {
    std::vector<std::size_t> fresh;
    std::size_t busy = 0;
    {
      std::lock_guard lock(mutex_);
      for (const std::size_t index : indices)
        if (asked_.insert(index).second) fresh.push_back(index);
      busy = pending_ + fresh.size();
    }
    if (fresh.empty()) return;
    // Clients are made here, on the caller's thread, one per worker.
    while (workers_.size() < most_ && workers_.size() < busy) {
      std::shared_ptr<forge::Forge> client = forges_();
      workers_.emplace_back([this, client = std::move(client)] { work(client); });
    }
    {
      std::lock_guard lock(mutex_);
      queue_.insert(queue_.end(), fresh.begin(), fresh.end());
      pending_ += fresh.size();
    }
    work_.notify_all();
  }

  // Entries asked for but not yet started are forgotten: they may be asked again.
  void drop_waiting() {
    std::lock_guard lock(mutex_);
    for (const std::size_t index : queue_) asked_.erase(index);
    pending_ -= queue_.size();
    queue_.clear();
  }

  // Blocks until every item of the batch has its outcome, or until one of them failed in a
  // way that ends the run; that failure is returned.
  std::optional<ForgeError> wait(const Batch& batch) {
    std::unique_lock lock(mutex_);
    std::optional<ForgeError> failure;
    done_.wait(lock, [&] {
      bool all = true;
      for (const auto& item : batch.items) {
        const auto it = results_.find(item.index);
        if (it == results_.end()) {
          all = false;
        } else if (const auto* error = std::get_if<ForgeError>(&it->second)) {
          failure = *error;
          return true;
        }
      }
      return all;
    });
    return failure;
  }

  Fetched take(std::size_t index) {
    std::lock_guard lock(mutex_);
    const auto it = results_.find(index);
    Fetched out = std::move(it->second);
    results_.erase(it);
    return out;
  }

 private:
  void work(const std::shared_ptr<forge::Forge>& client) {
    while (true) {
      std::size_t index = 0;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        index = queue_.front();
        queue_.pop_front();
      }
      auto got = client ? client->file(commit_, entries_[index].path)
                        : forge::ForgeResult<std::string>(
                              std::unexpected(ForgeError{K::offline, false, {}, {}, 0}));
      Fetched outcome = Gone{};
      if (got) {
        outcome = std::move(*got);
      } else if (got.error().kind == K::not_found) {
        outcome = Gone{};
      } else if (got.error().kind == K::too_large) {
        outcome = TooLarge{};
      } else {
        outcome = got.error();
      }
      {
        std::lock_guard lock(mutex_);
        results_.emplace(index, std::move(outcome));
        --pending_;
      }
      done_.notify_all();
    }
  }

  const std::vector<forge::TreeEntry>& entries_;
  const std::string& commit_;
  const MirrorDownload::MakeForge& forges_;
  const std::size_t most_;

  std::mutex mutex_;  // guards what follows
  std::condition_variable work_, done_;
  std::deque<std::size_t> queue_;
  std::set<std::size_t> asked_;
  std::map<std::size_t, Fetched> results_;
  std::size_t pending_ = 0;  // asked for and not yet answered
  bool stopping_ = false;

  std::vector<std::jthread> workers_;  // last: joined before the state above goes
};

}  // namespace

// Batches are decided one after another, each from the map as the previous one left it; the
// downloads do not wait for that. While a batch downloads, the next ones are collected
// ahead on the assumption that every file in flight will be written at its listed size,
// and their files start as soon as a download slot is free. When a batch has been applied
// the next is collected again from the real map: when it differs, the guesses after it are
// dropped and the real one taken. So what is written, skipped and capped is what strict
// batches give, while six downloads stay busy; a guessed file that turns out not to be
// wanted may have been fetched for nothing, which only happens near the limits.
forge::ForgeResult<std::vector<std::string>> MirrorDownload::run(const Run& r,
                                                                 const MakeForge& forges) const {
  std::vector<std::string> written;
  if (r.entries.empty()) return written;
  std::map<std::string, std::string> folds;
  for (const auto& [path, file] : r.blobs.files)
    if (!r.freeing.contains(path)) folds[files::folded_path(path)] = path;

  std::deque<Batch> batches;  // collected and not applied; the first one is exact

  // The next batch from entry `from`, against the map as it stands plus what the first
  // `ahead` batches of `batches` are expected to add.
  const auto collect = [&](std::size_t from, std::size_t ahead) {
    Batch batch;
    batch.begin = from;
    std::int64_t used_files = static_cast<std::int64_t>(r.blobs.files.size());
    std::int64_t used_bytes = r.blobs.bytes();
    for (std::size_t b = 0; b < ahead; ++b)
      for (const auto& p : batches[b].items) {
        if (!p.replacing) ++used_files;
        used_bytes = saturating_add(used_bytes, p.new_bytes - p.old_bytes);
      }
    // The latest expectation of a path or a fold key wins over the map's.
    const auto expected = [&](auto&& match) -> const Planned* {
      for (std::size_t b = ahead; b-- > 0;)
        for (auto p = batches[b].items.rbegin(); p != batches[b].items.rend(); ++p)
          if (match(*p)) return &*p;
      return nullptr;
    };
    bool room = used_files < limits.files;
    std::size_t next = from;
    while (next < r.entries.size() && batch.items.size() < batch_size) {
      const std::size_t index = next++;
      const forge::TreeEntry& e = r.entries[index];
      auto components = MirrorRules::components(e.path);
      if (!components) continue;
      std::string fold = files::folded_path(e.path);
      if (const Planned* p = expected([&](const Planned& q) { return q.fold == fold; })) {
        if (r.entries[p->index].path != e.path) continue;
      } else if (const auto f = folds.find(fold); f != folds.end() && f->second != e.path) {
        continue;
      }
      bool twin = false;
      for (const auto& p : batch.items) twin = twin || p.fold == fold;
      if (twin) continue;
      std::int64_t old_bytes = 0;
      bool replacing = false;
      if (const Planned* p =
              expected([&](const Planned& q) { return r.entries[q.index].path == e.path; })) {
        replacing = true;
        old_bytes = p->new_bytes;
      } else if (const auto held = r.blobs.files.find(e.path); held != r.blobs.files.end()) {
        replacing = true;
        old_bytes = held->second.bytes;
      }
      if (!replacing && !room) {
        batch.capped = true;
        continue;
      }
      std::int64_t new_bytes = 0;
      if (e.size) {
        if (*e.size > max_file_bytes || *e.size < 0 ||
            saturating_add(used_bytes - old_bytes, *e.size) > limits.bytes) {
          batch.capped = true;
          continue;
        }
        used_bytes += *e.size - old_bytes;
        new_bytes = *e.size;
      } else {
        // Unknown until read: the checks after the download decide.
        new_bytes = old_bytes;
      }
      if (!replacing) ++used_files;
      batch.items.push_back(
          {index, std::move(*components), std::move(fold), replacing, old_bytes, new_bytes});
      room = used_files < limits.files;
    }
    batch.end = next;
    return batch;
  };

  Fetcher fetcher(r.entries, r.commit, forges, batch_size);
  const auto start = [&](const Batch& batch) {
    std::vector<std::size_t> indices;
    for (const auto& p : batch.items) indices.push_back(p.index);
    fetcher.start(indices);
  };
  // Guesses go at most this many batches past the one being applied, which bounds the
  // answers held in memory.
  constexpr std::size_t most_batches = 3;
  std::size_t next = 0;

  batches.push_back(collect(0, 0));
  next = batches.back().end;
  start(batches.back());
  while (!batches.empty()) {
    // Keep the download slots fed with the files of the batches that follow.
    while (next < r.entries.size() && batches.size() < most_batches) {
      batches.push_back(collect(next, batches.size()));
      next = batches.back().end;
      start(batches.back());
    }
    Batch& current = batches.front();
    if (current.capped) r.capped = true;
    if (const auto failure = fetcher.wait(current)) return std::unexpected(*failure);

    // Apply it in batch order.
    for (const Planned& p : current.items) {
      const forge::TreeEntry& e = r.entries[p.index];
      const Fetched outcome = fetcher.take(p.index);
      if (std::holds_alternative<Gone>(outcome)) {
        r.missing.push_back(e.path);
        continue;
      }
      if (std::holds_alternative<TooLarge>(outcome)) {
        r.capped = true;
        continue;
      }
      const std::string& data = std::get<std::string>(outcome);
      const std::int64_t length = static_cast<std::int64_t>(data.size());
      std::int64_t base = r.blobs.bytes();
      if (const auto held = r.blobs.files.find(e.path); held != r.blobs.files.end()) {
        base -= held->second.bytes;
      } else if (static_cast<std::int64_t>(r.blobs.files.size()) >= limits.files) {
        r.capped = true;
        continue;
      }
      if (saturating_add(base, length) > limits.bytes) {
        r.capped = true;
        continue;
      }
      if (!write(r.tree, p.components, data)) continue;
      r.blobs.files[e.path] =
          MirrorBlobs::File{e.blob.empty() ? MirrorRules::git_blob_id(data) : e.blob, length};
      folds[p.fold] = e.path;
      written.push_back(e.path);
    }
    batches.pop_front();

    // The batch after it, as the real map decides it.
    if (!batches.empty()) {
      Batch exact = collect(batches.front().begin, 0);
      if (!exact.same_entries(batches.front())) {
        batches.clear();
        fetcher.drop_waiting();
        next = exact.end;
        start(exact);
      }
      if (batches.empty())
        batches.push_back(std::move(exact));
      else
        batches.front() = std::move(exact);
    } else if (next < r.entries.size()) {
      batches.push_back(collect(next, 0));
      next = batches.back().end;
      start(batches.back());
    }
  }
  return written;
}

}  // namespace quarnel::app::mirrors
