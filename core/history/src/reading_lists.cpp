// The two list files, "visits.json" and "reviews.json": one entry per key, the oldest
// recordings evicted past a fixed count.

#include <algorithm>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "history_json.hpp"
#include "path_locks.hpp"
#include "quarnel/history/reading_history.hpp"
#include "quarnel/util/fsutil.hpp"

namespace quarnel::history {

namespace fs = std::filesystem;

HistoryError HistoryError::from_io(util::IoError e) {
  return HistoryError{Kind::Io, std::move(e), {}};
}

HistoryError HistoryError::format(std::string detail) {
  return HistoryError{Kind::Format, {}, std::move(detail)};
}

std::string HistoryError::message() const {
  if (kind == Kind::Format) return "reading history format: " + detail;
  return "reading history I/O: " + io.message;
}

util::failure::Failure classify(const HistoryError& e) {
  if (e.kind == HistoryError::Kind::Format) return util::failure::Failure::Format;
  return util::failure::of_io(e.io);
}

std::uint64_t unix_seconds(std::chrono::system_clock::time_point t) {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

ReadingHistory::ReadingHistory(fs::path dir, Clock clock)
    : dir_(std::move(dir)), clock_(std::move(clock)) {}

std::expected<ReadingHistory, HistoryError> ReadingHistory::create(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(HistoryError::from_io(util::IoError::from_errno(ec.value())));
  return ReadingHistory(dir);
}

std::uint64_t ReadingHistory::now() const {
  return unix_seconds(clock_ ? clock_() : std::chrono::system_clock::now());
}

namespace {

// What sets one list file apart from the other.
template <class List>
struct ListKind;

template <>
struct ListKind<Visits> {
  static constexpr std::string_view file = "visits.json";
  static constexpr std::size_t limit = kVisitLimit;
  static auto& map(Visits& v) { return v.visits; }
  static std::optional<Visits> read(std::string_view text) { return json::read_visits(text); }
  static FolderVisit entry(std::string_view commit, std::uint64_t at, std::uint64_t order) {
    return FolderVisit{std::string(commit), at, order};
  }
};

template <>
struct ListKind<Reviews> {
  static constexpr std::string_view file = "reviews.json";
  static constexpr std::size_t limit = kReviewLimit;
  static auto& map(Reviews& r) { return r.reviews; }
  static std::optional<Reviews> read(std::string_view text) { return json::read_reviews(text); }
  static ReviewedHead entry(std::string_view commit, std::uint64_t at, std::uint64_t order) {
    return ReviewedHead{std::string(commit), at, order};
  }
};

bool starts_afresh(const util::IoError& e) {
  // A missing file, or one past the size limit: the history begins again. Any other
  // failure may pass (a permission fixed, a disk back) and must not cost the history.
  if (e.kind == util::IoErrorKind::NotFound) return true;
  return e.kind == util::IoErrorKind::InvalidData && e.code == 0 &&
         e.message.starts_with("larger than");
}

// The list file as read; none when it is of a newer format. A read failure that is not
// a reason to start afresh is an error.
template <class List>
std::expected<std::optional<List>, util::IoError> load(const fs::path& path) {
  auto bytes = util::fsutil::read_limited(path, util::fsutil::kHistoryLimit);
  if (!bytes) {
    if (starts_afresh(bytes.error())) return List{};
    return std::unexpected(std::move(bytes.error()));
  }
  const auto version = json::read_version(*bytes);
  if (!version || *version == 0) return List{};
  if (*version > 1) return std::optional<List>{};
  auto list = ListKind<List>::read(*bytes);
  if (!list) return List{};
  return std::move(*list);
}

template <class List>
ReadList<List> read_quietly(const fs::path& path) {
  auto loaded = load<List>(path);
  if (!loaded) return List{};
  return std::move(*loaded);
}

// Drops the entries with the smallest order (the first key among equals) until `limit` remain.
template <class Map>
void evict(Map& map, std::size_t limit) {
  if (map.size() <= limit) return;
  std::vector<typename Map::iterator> all;
  all.reserve(map.size());
  for (auto it = map.begin(); it != map.end(); ++it) all.push_back(it);
  // The map iterates in key order, so a stable sort by order breaks ties by key.
  std::stable_sort(all.begin(), all.end(),
                   [](auto a, auto b) { return a->second.order < b->second.order; });
  const std::size_t drop = map.size() - limit;
  for (std::size_t i = 0; i < drop; ++i) map.erase(all[i]);
}

template <class List>
std::expected<void, HistoryError> record(const fs::path& path, std::string_view key,
                                         std::string_view commit, std::uint64_t now) {
  using Kind = ListKind<List>;
  PathLock lock(path);
  auto loaded = load<List>(path);
  if (!loaded) return std::unexpected(HistoryError::from_io(std::move(loaded.error())));
  if (!*loaded) return {};  // a newer format: left as it is
  List list = std::move(**loaded);
  auto& map = Kind::map(list);

  std::uint64_t order = 0;
  if (!map.empty()) {
    std::uint64_t largest = 0;
    for (const auto& [k, e] : map) largest = std::max(largest, e.order);
    // Saturates rather than wrapping, which would make the new entry the first evicted.
    order = largest == std::numeric_limits<std::uint64_t>::max() ? largest : largest + 1;
  }
  map.insert_or_assign(std::string(key), Kind::entry(commit, now, order));
  evict(map, Kind::limit);

  list.version = 1;
  auto bytes = json::write(list);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (auto w = util::fsutil::atomic_write(path, *bytes); !w)
    return std::unexpected(HistoryError::from_io(std::move(w.error())));
  return {};
}

template <class List>
auto lookup(const fs::path& path, std::string_view key) {
  using Record =
      typename std::decay_t<decltype(ListKind<List>::map(std::declval<List&>()))>::mapped_type;
  std::optional<Record> out;
  auto list = read_quietly<List>(path);
  if (!list) return out;
  auto& map = ListKind<List>::map(*list);
  if (auto it = map.find(std::string(key)); it != map.end()) out = std::move(it->second);
  return out;
}

}  // namespace

ReadList<Visits> ReadingHistory::read_visits() const {
  return read_quietly<Visits>(dir_ / "visits.json");
}

ReadList<Reviews> ReadingHistory::read_reviews() const {
  return read_quietly<Reviews>(dir_ / "reviews.json");
}

std::expected<void, HistoryError> ReadingHistory::record_visit(std::string_view key,
                                                               std::string_view commit) const {
  return record<Visits>(dir_ / ListKind<Visits>::file, key, commit, now());
}

std::expected<void, HistoryError> ReadingHistory::record_review(std::string_view key,
                                                                std::string_view commit) const {
  return record<Reviews>(dir_ / ListKind<Reviews>::file, key, commit, now());
}

std::optional<FolderVisit> ReadingHistory::last_visit(std::string_view key) const {
  return lookup<Visits>(dir_ / ListKind<Visits>::file, key);
}

std::optional<ReviewedHead> ReadingHistory::last_review(std::string_view key) const {
  return lookup<Reviews>(dir_ / ListKind<Reviews>::file, key);
}

}  // namespace quarnel::history
