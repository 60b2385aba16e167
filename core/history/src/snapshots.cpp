// One snapshot file per document, named by a hash of its key, and the housekeeping of the
// folder: listing, measuring, pruning to a budget and clearing.

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "history_json.hpp"
#include "path_locks.hpp"
#include "quarnel/history/reading_history.hpp"
#include "quarnel/util/fsutil.hpp"

namespace quarnel::history {

namespace fs = std::filesystem;

namespace {

// Accepts both cases, although snapshot_stem writes lower-case digits, so a file with an
// upper-case stem is still listed, measured and deleted as a snapshot.
bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::unexpected<HistoryError> io_error(int err) {
  return std::unexpected(HistoryError::from_io(util::IoError::from_errno(err)));
}

// Removes a file; a file that is not there counts as removed when `missing_ok`.
std::expected<void, HistoryError> remove_file(const fs::path& path, bool missing_ok) {
  if (::unlink(path.c_str()) == 0) return {};
  // errno is copied at once, before another call can overwrite it.
  const int err = errno;
  // ENOTDIR means that a part of the path is not a folder, so the file cannot exist there either.
  if (missing_ok && (err == ENOENT || err == ENOTDIR)) return {};
  return io_error(err);
}

// A failed read, content that does not parse and a mismatch all come back as the same empty
// result, so callers cannot tell a damaged snapshot from a missing one.
std::optional<Snapshot> read_snapshot_file(const fs::path& path, std::string_view key) {
  auto bytes = util::fsutil::read_limited(path, util::fsutil::kHistoryLimit);
  if (!bytes) return std::nullopt;
  auto s = json::read_snapshot(*bytes);
  // Another format version, or the snapshot of another key with the same hash.
  if (!s || s->version != 1 || s->key != key) return std::nullopt;
  return s;
}

std::expected<void, HistoryError> write_snapshot_file(const fs::path& path, const Snapshot& s) {
  auto bytes = json::write(s);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (auto w = util::fsutil::atomic_write(path, *bytes); !w)
    return std::unexpected(HistoryError::from_io(std::move(w.error())));
  return {};
}

// The comparison is made before the addition, so the sum cannot wrap: max - 1 plus 5 gives max.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

// The folder's entries one by one, in the order the system lists them.
template <class Visit>
std::expected<void, HistoryError> list_folder(const fs::path& dir, Visit&& visit) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return io_error(ec.value());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return io_error(ec.value());
    // The visitor's first error ends the listing and is handed back as it is, with the entries
    // after it unvisited.
    if (auto r = visit(it->path()); !r) return r;
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops and its error
  // has to be picked up here.
  if (ec) return io_error(ec.value());
  return {};
}

}  // namespace

// This test decides what prune and clear may delete. The stem must have exactly 16 hex digits,
// which keeps reviews.json (a stem of 7 characters) and visits.json out.
bool is_snapshot_file(const fs::path& path) {
  if (path.extension().native() != ".json") return false;
  const std::string stem = path.stem().native();
  return stem.size() == 16 && std::all_of(stem.begin(), stem.end(), is_hex);
}

// 64-bit FNV-1a: XOR the byte in, then multiply, with unsigned wrap-around. The result names files
// on disk, so a change to it would leave existing snapshots unreachable under their keys.
std::string snapshot_stem(std::string_view key) {
  std::uint64_t h = 14695981039346656037ULL;
  // Taken as unsigned char so that bytes above 0x7F are not sign-extended into the upper bits of
  // the hash.
  for (unsigned char c : key) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(16, '0');
  // Digits are filled from the last place backwards, lowest four bits first, so leading zeros
  // stay: 0x1F would become 000000000000001f.
  for (int i = 15; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = kHex[h & 0xF];
    h >>= 4;
  }
  return out;
}

fs::path ReadingHistory::file(std::string_view key) const {
  return dir_ / (snapshot_stem(key) + ".json");
}

std::expected<void, HistoryError> ReadingHistory::record_with_commit(
    std::string_view key, std::string_view text, const std::vector<render::Block>& blocks,
    std::optional<std::string_view> commit) const {
  Snapshot s;
  s.version = 1;
  s.key = std::string(key);
  s.viewed_at = now();
  s.blocks = blocks;
  s.text = std::string(text);
  if (commit) s.commit = std::string(*commit);
  // Keys with the same hash share this path, so the later record replaces the earlier one, and
  // last() then returns nothing for the replaced key.
  const fs::path path = file(key);
  PathLock lock(path);
  return write_snapshot_file(path, s);
}

// Reads without taking the PathLock that the writing methods hold; the key check in
// read_snapshot_file guards against a file that belongs to another key.
std::optional<Snapshot> ReadingHistory::last(std::string_view key) const {
  return read_snapshot_file(file(key), key);
}

std::expected<void, HistoryError> ReadingHistory::forget(std::string_view key) const {
  const fs::path path = file(key);
  PathLock lock(path);
  // A missing file counts as success, so forgetting a key twice, or one that was never recorded,
  // is no error.
  return remove_file(path, true);
}

// Both paths go into one PathLock, held from the read to the removal. With no usable snapshot
// under the old key there is nothing to move, and that is reported as success.
std::expected<void, HistoryError> ReadingHistory::rename(std::string_view old_key,
                                                         std::string_view new_key) const {
  const fs::path from = file(old_key);
  const fs::path to = file(new_key);
  PathLock lock(from, to);
  auto s = read_snapshot_file(from, old_key);
  if (!s) return {};
  s->key = std::string(new_key);
  // The new file is written before the old one is removed, so a failed write leaves the old
  // snapshot in place.
  if (auto w = write_snapshot_file(to, *s); !w) return w;
  if (from == to) return {};  // that one file now holds the moved snapshot
  return remove_file(from, true);
}

std::expected<std::vector<Entry>, HistoryError> ReadingHistory::entries() const {
  std::vector<Entry> out;
  auto listed = list_folder(dir_, [&](const fs::path& path) -> std::expected<void, HistoryError> {
    if (!is_snapshot_file(path)) return {};
    struct stat st {};
    // lstat describes the entry itself, so a symbolic link is measured and dated as a link and not
    // as its target.
    if (::lstat(path.c_str(), &st) != 0) return io_error(errno);
    const auto since =
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    out.push_back(Entry{path,
                        std::chrono::system_clock::time_point(
                            std::chrono::duration_cast<std::chrono::system_clock::duration>(since)),
                        static_cast<std::uint64_t>(st.st_size)});
    return {};
  });
  if (!listed) return std::unexpected(std::move(listed.error()));
  return out;
}

std::expected<std::uint64_t, HistoryError> ReadingHistory::size() const {
  auto list = entries();
  if (!list) return std::unexpected(std::move(list.error()));
  std::uint64_t total = 0;
  for (const Entry& e : *list) total = saturating_add(total, e.size);
  for (const char* name : {"reviews.json", "visits.json"}) {
    std::error_code ec;
    // Either file may be absent; an error just means it adds nothing. prune leaves both out of its
    // total, so a folder pruned to a budget can still measure more than that here.
    const auto n = fs::file_size(dir_ / name, ec);
    if (!ec) total = saturating_add(total, n);
  }
  return total;
}

// Deletes the oldest snapshots until the rest fit. With sizes 40, 30 and 50 from oldest to newest
// and a budget of 90, the total of 120 drops to 80 after the first removal and the result is 1. If
// a removal fails, the earlier ones stand but their count is not returned.
std::expected<std::uint64_t, HistoryError> ReadingHistory::prune(std::uint64_t max_bytes) const {
  auto list = entries();
  if (!list) return std::unexpected(std::move(list.error()));
  std::uint64_t total = 0;
  for (const Entry& e : *list) total = saturating_add(total, e.size);
  std::stable_sort(list->begin(), list->end(),
                   [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
  std::uint64_t removed = 0;
  for (const Entry& e : *list) {
    if (total <= max_bytes) break;
    if (auto r = remove_file(e.path, false); !r) return std::unexpected(std::move(r.error()));
    // The total may have been capped by saturating_add and so be smaller than the true sum; min
    // keeps the subtraction from wrapping below zero.
    total -= std::min(total, e.size);
    ++removed;
  }
  return removed;
}

// Stops at the first failure, so the two named files go only after the snapshots have been
// removed. Files with other names stay in the folder.
std::expected<void, HistoryError> ReadingHistory::clear() const {
  auto listed = list_folder(dir_, [&](const fs::path& path) -> std::expected<void, HistoryError> {
    if (!is_snapshot_file(path)) return {};
    return remove_file(path, false);
  });
  if (!listed) return listed;
  if (auto r = remove_file(dir_ / "reviews.json", true); !r) return r;
  return remove_file(dir_ / "visits.json", true);
}

}  // namespace quarnel::history
