#pragma once
// What the version sources of remote copies fetched, kept for the life of the process so
// that switching comparisons, reopening a sheet or asking for a longer history does not ask
// the service again. One operation at a time: every call takes the cache's lock, and no
// service request is ever made while holding it. Failures are never stored.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/mirror_forge.hpp"

namespace quarnel::app::model {

class ForgeVersionCache {
 public:
  using Clock = std::function<WallTime()>;
  static constexpr std::int64_t kSharedTextBytes = 33'554'432;
  // A merge base is asked for again once it is this old.
  static constexpr std::chrono::seconds kBaseLifetime{600};

  explicit ForgeVersionCache(std::int64_t max_text_bytes, Clock now = {});
  ForgeVersionCache(const ForgeVersionCache&) = delete;
  ForgeVersionCache& operator=(const ForgeVersionCache&) = delete;

  // The process's cache, on the system clock with a 32 MiB text budget.
  static ForgeVersionCache& shared();

  // The copy's host and project, then the parts, joined by U+001F: copies of one project
  // share what the parts agree on.
  static std::string key(const MirrorCopy& copy, std::initializer_list<std::string_view> parts);

  // Texts: the oldest stored goes first once the budget is passed; the one just stored
  // stays even when it alone is over it.
  void set_text(std::string text, const std::string& key);
  std::optional<std::string> text(const std::string& key) const;

  // Histories also gather every entry ever seen of a file, once per id.
  void set_history(std::vector<ForgeHistoryEntry> list, const std::string& key,
                   const std::string& file);
  std::optional<std::vector<ForgeHistoryEntry>> history(const std::string& key) const;
  // The first gathered entry of the file whose id begins with `id`.
  std::optional<ForgeHistoryEntry> entry(const std::string& file, std::string_view id) const;

  std::optional<std::vector<std::string>> branch_list(const std::string& key) const;
  void set_branch_list(const std::string& key, std::vector<std::string> names);

  // None once the stored base is kBaseLifetime old.
  std::optional<std::string> base(const std::string& key) const;
  void set_base(const std::string& key, std::string base);

  std::optional<ReviewProgress> progress(const std::string& key) const;
  void set_progress(const std::string& key, ReviewProgress progress);

  std::int64_t text_bytes() const;
  std::vector<std::string> text_order() const;

 private:
  WallTime now() const;

  const std::int64_t max_text_bytes_;
  const Clock now_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> texts_;
  std::vector<std::string> text_order_;
  std::int64_t text_bytes_ = 0;
  std::map<std::string, std::vector<ForgeHistoryEntry>, std::less<>> histories_;
  std::map<std::string, std::vector<ForgeHistoryEntry>, std::less<>> entries_;
  std::map<std::string, std::vector<std::string>, std::less<>> branch_lists_;
  std::map<std::string, std::pair<std::string, WallTime>, std::less<>> bases_;
  std::map<std::string, ReviewProgress, std::less<>> progresses_;
};

}  // namespace quarnel::app::model
