// Full-text search of an open folder, and the newest documents under a set of folders.

#include <limits>
#include <mutex>
#include <utility>

#include "convert.hpp"
#include "ffi_bodies.hpp"
#include "quarnel/ffi/errors.hpp"
#include "quarnel/ffi/workspace.hpp"
#include "quarnel/folder/update.hpp"

namespace quarnel::ffi::workspace {

namespace fs = std::filesystem;
namespace core = ::quarnel::folder;

namespace {

// Excerpts are at most 160 characters, so an offset never reaches the top of 32 bits.
std::uint32_t offset32(std::uint64_t v) { return static_cast<std::uint32_t>(v); }

SearchResults converted(core::search::SearchResult found) {
  SearchResults out;
  out.truncated = found.truncated;
  out.files.reserve(found.files.size());
  for (auto& file : found.files) {
    SearchFile f;
    f.path = convert::path_text(file.path);
    f.title = std::move(file.title);
    f.hits.reserve(file.hits.size());
    for (auto& hit : file.hits) {
      SearchHit h;
      h.line = hit.line;
      h.section = std::move(hit.section);
      h.excerpt = std::move(hit.excerpt);
      h.ranges.reserve(hit.ranges.size());
      for (const auto& [start, end] : hit.ranges)
        h.ranges.push_back({offset32(start), offset32(end)});
      f.hits.push_back(std::move(h));
    }
    out.files.push_back(std::move(f));
  }
  return out;
}

}  // namespace

Result<SearchResults> Workspace::search(std::string query, bool case_sensitive, bool whole_word,
                                        bool regex) {
  return guarded([&]() -> Result<SearchResults> {
    std::expected<core::search::SearchResult, core::search::SearchError> found;
    {
      std::lock_guard lock(mutex_);
      found = core_.search(query, case_sensitive, whole_word, regex);
    }
    if (!found) return std::unexpected(make_error(Error::Case::Search, found.error().message));
    return converted(std::move(*found));
  });
}

}  // namespace quarnel::ffi::workspace

namespace quarnel::ffi::misc {

std::vector<NewestDocument> newest_documents(std::vector<std::string> folders,
                                             std::uint32_t limit) {
  const std::vector<std::filesystem::path> roots(folders.begin(), folders.end());
  std::vector<NewestDocument> out;
  try {
    for (auto& doc : ::quarnel::folder::scan::newest_documents(roots, limit)) {
      // Callers sort and show these as times since 1970; a date before it has no such reading.
      const double modified = doc.modified.seconds < 0
                                  ? 0.0
                                  : static_cast<double>(doc.modified.seconds) +
                                        static_cast<double>(doc.modified.nanoseconds) / 1e9;
      out.push_back({convert::path_text(doc.path), convert::path_text(doc.root), modified});
    }
  } catch (...) {
    // A list the caller can show without these is better than none.
    return {};
  }
  return out;
}

}  // namespace quarnel::ffi::misc
