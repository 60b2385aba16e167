#pragma once
// What the reader has already seen, kept per user in one folder: the last visit of each
// folder, the last review of each request (two list files) and one snapshot of each document
// as last read. Every call reads the folder afresh; nothing is cached between calls.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/render/blocks.hpp"
#include "quarnel/util/io_error.hpp"

namespace quarnel::history {

struct HistoryError {
  enum class Kind { Io, Format };
  Kind kind = Kind::Io;
  util::IoError io;    // for Io
  std::string detail;  // for Format: the JSON writer's complaint

  static HistoryError from_io(util::IoError e);
  static HistoryError format(std::string detail);

  // "reading history I/O: …" or "reading history format: …".
  std::string message() const;
};

// Permission denied is NoAccess, any other I/O error Io, a format error Format.
util::failure::Failure classify(const HistoryError& e);

struct FolderVisit {
  std::string commit;
  std::uint64_t visited_at = 0;  // seconds since 1970 UTC
  std::uint64_t order = 0;       // sequence number of the recording
  friend bool operator==(const FolderVisit&, const FolderVisit&) = default;
};

struct ReviewedHead {
  std::string commit;
  std::uint64_t reviewed_at = 0;
  std::uint64_t order = 0;
  friend bool operator==(const ReviewedHead&, const ReviewedHead&) = default;
};

// Keys compare by their bytes, which std::string's ordering does.
struct Visits {
  std::uint32_t version = 0;
  std::map<std::string, FolderVisit> visits;
};

struct Reviews {
  std::uint32_t version = 0;
  std::map<std::string, ReviewedHead> reviews;
};

struct Snapshot {
  std::uint32_t version = 1;
  std::string key;
  std::uint64_t viewed_at = 0;
  std::vector<render::Block> blocks;
  std::string text;
  std::optional<std::string> commit;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// One snapshot file found in the folder.
struct Entry {
  std::filesystem::path path;
  std::chrono::system_clock::time_point modified;
  std::uint64_t size = 0;
};

inline constexpr std::size_t kVisitLimit = 500;
inline constexpr std::size_t kReviewLimit = 1000;

// A list file read: absent when the file is of a newer format than this reader knows.
template <class List>
using ReadList = std::optional<List>;

// Whether the path names a snapshot file: a stem of 16 ASCII hex digits (either case) and
// the extension "json" exactly.
bool is_snapshot_file(const std::filesystem::path& path);

// 64-bit FNV-1a of the bytes as 16 lowercase hex digits, the stem of a key's snapshot file.
std::string snapshot_stem(std::string_view key);

// Whole seconds since 1970-01-01 UTC; a time before that gives 0.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point t);

class ReadingHistory {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // The history on `dir`, which must exist for recordings to succeed.
  explicit ReadingHistory(std::filesystem::path dir, Clock clock = {});

  // Creates `dir` and its missing parents first.
  static std::expected<ReadingHistory, HistoryError> create(const std::filesystem::path& dir);

  const std::filesystem::path& dir() const { return dir_; }

  std::expected<void, HistoryError> record_visit(std::string_view key,
                                                 std::string_view commit) const;
  std::expected<void, HistoryError> record_review(std::string_view key,
                                                  std::string_view commit) const;
  std::optional<FolderVisit> last_visit(std::string_view key) const;
  std::optional<ReviewedHead> last_review(std::string_view key) const;

  // The list files as read; never fails (an unreadable or malformed file is an empty list
  // of version 0).
  ReadList<Visits> read_visits() const;
  ReadList<Reviews> read_reviews() const;

  std::expected<void, HistoryError> record_with_commit(
      std::string_view key, std::string_view text, const std::vector<render::Block>& blocks,
      std::optional<std::string_view> commit) const;
  std::optional<Snapshot> last(std::string_view key) const;
  std::expected<void, HistoryError> forget(std::string_view key) const;
  std::expected<void, HistoryError> rename(std::string_view old_key,
                                           std::string_view new_key) const;
  std::filesystem::path file(std::string_view key) const;

  std::expected<std::vector<Entry>, HistoryError> entries() const;
  std::expected<std::uint64_t, HistoryError> size() const;
  // Removes the oldest snapshots until they total at most `max_bytes`; the count removed.
  std::expected<std::uint64_t, HistoryError> prune(std::uint64_t max_bytes) const;
  std::expected<void, HistoryError> clear() const;

 private:
  std::uint64_t now() const;

  std::filesystem::path dir_;
  Clock clock_;
};

}  // namespace quarnel::history
