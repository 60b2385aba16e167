#pragma once
// The core's per-user reading history and its deep-link parser, as the front end sees them.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::app::core_api {

struct CoreError;
struct Block;

// What the reader last saw of a document.
struct Snapshot {
  std::uint64_t viewed_at = 0;
  std::vector<Block> blocks;
  std::string text;
  std::optional<std::string> commit;
};

struct FolderVisit {
  std::string commit;
  std::uint64_t visited_at = 0;
  friend bool operator==(const FolderVisit&, const FolderVisit&) = default;
};

struct ReviewedHead {
  std::string commit;
  std::uint64_t reviewed_at = 0;
  friend bool operator==(const ReviewedHead&, const ReviewedHead&) = default;
};

enum class ParsedDeepLinkKind { show, open, open_url };

// A deep link as the core parsed it: a path with an anchor and the broad-folder flag for
// show and open, the remote URL for open_url.
struct ParsedDeepLink {
  ParsedDeepLinkKind kind = ParsedDeepLinkKind::show;
  std::string path;
  std::optional<std::string> anchor;
  bool broad = false;
  std::string url;
  friend bool operator==(const ParsedDeepLink&, const ParsedDeepLink&) = default;
};

// The core's reading history kept in one folder: what was last seen of each document,
// folder and review request, under the front end's keys. Shared by reference; every call
// may come from any thread.
class ReadingHistory {
 public:
  virtual ~ReadingHistory() = default;
  virtual std::optional<Snapshot> last(const std::string& key) = 0;
  virtual std::optional<FolderVisit> last_visit(const std::string& key) = 0;
  virtual std::optional<ReviewedHead> last_review(const std::string& key) = 0;
  virtual std::expected<void, CoreError> record(const std::string& key, const std::string& text,
                                                const std::vector<Block>& blocks,
                                                const std::optional<std::string>& commit) = 0;
  virtual std::expected<void, CoreError> record_visit(const std::string& key,
                                                      const std::string& commit) = 0;
  virtual std::expected<void, CoreError> record_review(const std::string& key,
                                                       const std::string& commit) = 0;
  virtual std::expected<void, CoreError> rename(const std::string& old_key,
                                                const std::string& new_key) = 0;
  // Trims the stored history to at most `max_bytes`; answers what the core removed.
  virtual std::expected<std::uint64_t, CoreError> prune(std::uint64_t max_bytes) = 0;
  virtual std::expected<std::uint64_t, CoreError> size() = 0;
  virtual std::expected<void, CoreError> clear() = 0;
};

}  // namespace quarnel::app::core_api
