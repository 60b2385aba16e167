#pragma once
// Walking a workspace folder, telling documents from other files, and turning each
// document into its index entry.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/folder/index.hpp"
#include "quarnel/folder/path_order.hpp"
#include "quarnel/structure/dialect.hpp"
#include "quarnel/site/stamps.hpp"

namespace quarnel::folder::scan {

// No document above this is read into the index.
inline constexpr std::uint64_t kReadLimit = 20 * 1024 * 1024;
// The searchable lines of documents above this are not kept; their headings are.
inline constexpr std::uint64_t kTextLimit = 2 * 1024 * 1024;
// Subfolders are entered while the depth is at most this, so documents lie at most eight
// folders below the start.
inline constexpr unsigned kMaxDepth = 7;

// What the walker hands to a per-document step.
struct Found {
  std::filesystem::path path;   // the document (for a placeholder, the one it stands for)
  std::filesystem::path entry;  // the placeholder file it was found through; else empty
  bool placeholder = false;
  // The open folder that holds the entry and the entry's name in it, for the step's own
  // look at the entry without a walk of its whole path; valid only during the step.
  int folder_fd = -1;
  const char* name = nullptr;
};

// Answers whether the walk goes on. The step may take the paths out of what it is given.
using Step = std::function<bool(Found&)>;

// Walks `folder` in byte order of names, entering subfolders up to the depth limit.
// Every directory entry costs one unit of `budget`, which the whole walk shares. True
// when the walk stopped early (budget used up, or the step said stop).
bool visit(const std::filesystem::path& folder, unsigned depth, Placeholders placeholders,
           std::uint64_t& budget, const Step& step);

// Where the workspace walk puts what it finds.
struct WalkInto {
  PathMap<DocEntry>& docs;
  PathMap<site::FileStamp>& stamps;
  std::uint64_t max_documents = 0;
  Placeholders placeholders = Placeholders::Skip;
  std::filesystem::path scan_root;
  structure::dialect::Dialect dialect;
};

// The workspace walk: every document found is stamped and indexed; a document beyond
// `max_documents` stops the walk. True when the walk stopped early. Documents are read
// and indexed on several threads, and entered in the order the walk found them, so the
// result is the one a walk on one thread would give.
bool walk(const std::filesystem::path& folder, unsigned depth, std::uint64_t& budget,
          const WalkInto& into);

DocEntry read(const std::filesystem::path& scan_root, const std::filesystem::path& path,
              const structure::dialect::Dialect& dialect);
// read, with the document's stamp as site::FileStamp::of(path) gives it, taken from the
// same look at the file.
DocEntry read(const std::filesystem::path& scan_root, const std::filesystem::path& path,
              const structure::dialect::Dialect& dialect, std::optional<site::FileStamp>& stamp);

DocEntry index(const std::filesystem::path& path, std::string rel, std::string stem,
               site::FileTime modified, std::string_view bytes,
               const structure::dialect::Dialect& dialect);

// An entry made from metadata alone; the content is never read (nor downloaded).
DocEntry placeholder_entry(const std::filesystem::path& scan_root,
                           const std::filesystem::path& path,
                           const std::optional<site::FileStamp>& found);

// ".<name>.icloud" beside the document; none when the name is not UTF-8 or no document.
std::optional<std::filesystem::path> placeholder_of(const std::filesystem::path& document);

bool is_document(std::string_view file_name);
bool skip_dir(std::string_view folder_name);
bool excluded(const std::filesystem::path& folder, const std::filesystem::path& path);
bool is_scanned_document(const std::filesystem::path& folder, const std::filesystem::path& path);

// "/"-joined relative to `folder`; the whole path in that form when it lies outside.
std::string rel_path(const std::filesystem::path& folder, const std::filesystem::path& path);

// SipHash-1-3 with zero keys over the byte count (8 bytes, little-endian) and the bytes.
std::uint64_t hash_bytes(std::string_view bytes);

// The index entries of the paths of `lists`, taken in order: a path that is not indexed is
// skipped, and a document already taken is not taken again (the first occurrence wins).
// Paths are matched component by component. Quick open ranks its candidates in this order.
std::vector<const DocEntry*> candidates(
    const PathMap<DocEntry>& docs,
    std::initializer_list<std::span<const std::filesystem::path>> lists);

// The messages of entries that could not be indexed.
inline constexpr std::string_view kTooLargeNote = "too large to index (over 20 MB)";
inline constexpr std::string_view kNotUtf8Note =
    "not valid UTF-8; shown with replacement characters";
inline constexpr std::string_view kCantReadPrefix = "can't read: ";

}  // namespace quarnel::folder::scan
