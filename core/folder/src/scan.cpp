// Document names, skipped folders, reading and indexing one document.

#include "quarnel/folder/scan.hpp"

#include <cstring>
#include <unordered_set>
#include <vector>

#include <sys/stat.h>

#include "extract.hpp"
#include "quarnel/structure/frontmatter.hpp"
#include "quarnel/util/format.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/paths.hpp"
#include "quarnel/util/sidecar_names.hpp"
#include "quarnel/util/siphash.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::folder::scan {
namespace fs = std::filesystem;
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the last extension goes: "notes.v2.md" gives "notes.v2". This is the title when a document
// offers no better one.
std::string lossy_stem(const fs::path& path) { return util::utf8::lossy(path.stem().native()); }

site::FileTime time_of(const struct stat& st) {
  return site::FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                        static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
}

// An unreadable or oversized document still gets an entry, titled by its stem and with the reason
// in `note`; its headings, lines and hash stay at their defaults.
DocEntry problem_entry(const fs::path& path, std::string rel, std::string stem,
                       site::FileTime modified, std::string note) {
  DocEntry e;
  e.path = path;
  e.rel = std::move(rel);
  e.title = std::move(stem);
  e.note = std::move(note);
  e.modified = modified;
  return e;
}

// The walk saw a regular file; a link put in its place since must not pull a file from
// elsewhere into the index, so the file is opened without following one. What that open
// saw also dates the entry and, when asked, stamps it: each look at the file by name costs
// a walk of its path, and a folder holds thousands.
DocEntry read_stamped(const fs::path& scan_root, const fs::path& path,
                      const structure::dialect::Dialect& dialect,
                      std::optional<site::FileStamp>* stamp) {
  std::string rel = rel_path(scan_root, path);
  std::string stem = lossy_stem(path);
  std::optional<util::fsutil::OpenedFile> opened;
  auto bytes = util::fsutil::read_limited(path, kReadLimit, util::fsutil::Links::Refuse, opened);
  site::FileTime modified;
  bool too_large = false;
  if (opened) {
    modified = site::FileTime{opened->modified_seconds, opened->modified_nanoseconds};
    too_large = opened->size > kReadLimit;
    if (stamp != nullptr) *stamp = site::FileStamp::of(*opened);
  } else {
    // Not opened (a link, or gone): the entry is dated by what the name leads to.
    struct stat st {};
    // `stat` follows a link, but only for the date and size; the contents behind it are not read.
    if (::stat(path.c_str(), &st) == 0) {
      modified = time_of(st);
      too_large = static_cast<std::uint64_t>(st.st_size) > kReadLimit;
    }
    if (stamp != nullptr) *stamp = site::FileStamp::of(path);
  }
  // Tested before `bytes`, so an oversized file gets the size note rather than a read error.
  if (too_large)
    return problem_entry(path, std::move(rel), std::move(stem), modified,
                         std::string(kTooLargeNote));
  if (!bytes) {
    return problem_entry(path, std::move(rel), std::move(stem), modified,
                         std::string(kCantReadPrefix) + bytes.error().message);
  }
  return index(path, std::move(rel), std::move(stem), modified, *bytes, dialect);
}

}  // namespace

// Lower-casing comes first, so both the sidecar and the extension tests ignore ASCII case:
// "Notes.MD" is tested as "md". Hidden names and names without a dot are refused.
bool is_document(std::string_view file_name) {
  if (file_name.empty() || file_name.front() == '.') return false;
  std::string lower(file_name);
  for (char& c : lower) c = ascii_lower(c);
  if (util::is_review_sidecar(lower)) return false;
  const std::size_t dot = lower.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return util::format::is_document_extension(std::string_view(lower).substr(dot + 1));
}

// Names are compared exactly, case included: "build" is skipped, "Build" is not.
bool skip_dir(std::string_view name) {
  if (name.empty()) return false;
  if (name.front() == '.') return true;
  for (std::string_view skipped :
       {"dist", "site", "build", "target", "vendor", "node_modules", "__pycache__"}) {
    if (name == skipped) return true;
  }
  return false;
}

// Applies the walk's folder rules to a path that did not come from the walk, by looking at the
// names alone. The folder itself is not excluded; a path outside it is.
bool excluded(const fs::path& folder, const fs::path& path) {
  if (!path_starts_with(path, folder)) return true;
  const std::vector<std::string_view> outer = util::paths::components(folder.native());
  const std::vector<std::string_view> inner = util::paths::components(path.native());
  // The folders between `folder` and the file: the path's components after the folder's
  // own, without the file name.
  if (inner.size() <= outer.size()) return false;
  const std::size_t between = inner.size() - outer.size() - 1;
  // The walk opens subfolders from depth 0 up to and including `kMaxDepth`, so its deepest files
  // have `kMaxDepth + 1` folders between; the two limits must change together.
  if (between > kMaxDepth + 1) return true;
  for (std::size_t k = outer.size(); k + 1 < inner.size(); ++k) {
    const std::string_view c = inner[k];
    // A ".." could lead back out of the folder although the path starts with it.
    if (c == "." || c == ".." || c == "/") return true;
    if (skip_dir(util::utf8::lossy(c))) return true;
  }
  return false;
}

// The name tests run first, so the file system is asked only about plausible documents. `lstat`
// does not follow a link at the final name, so a link to a document is not one itself.
bool is_scanned_document(const fs::path& folder, const fs::path& path) {
  if (!path.has_filename()) return false;
  if (!is_document(util::utf8::lossy(path.filename().native()))) return false;
  if (excluded(folder, path)) return false;
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// With folder "/docs", "/docs/a/b.md" gives "a/b.md"; a path outside the folder is given whole.
// Invalid UTF-8 is repaired, so the result is for display and matching text, not for opening the
// file.
std::string rel_path(const fs::path& folder, const fs::path& path) {
  if (!path_starts_with(path, folder)) return util::paths::slash_path(path);
  const std::vector<std::string_view> outer = util::paths::components(folder.native());
  const std::vector<std::string_view> inner = util::paths::components(path.native());
  std::string out;
  for (std::size_t k = outer.size(); k < inner.size(); ++k) {
    if (!out.empty()) out += '/';
    out += util::utf8::lossy(inner[k]);
  }
  return out;
}

std::uint64_t hash_bytes(std::string_view bytes) {
  util::siphash::Hasher h(util::siphash::kSip13, 0, 0);
  // The length goes first, little-endian, as the hash of a byte sequence is defined.
  char length[8];
  std::uint64_t n = bytes.size();
  // For 300 bytes, 0x12C, this writes 2C 01 and then six zero bytes, whatever the machine's byte
  // order.
  for (char& b : length) {
    b = static_cast<char>(n & 0xFF);
    n >>= 8;
  }
  h.write(std::string_view(length, sizeof length));
  h.write(bytes);
  return h.finish();
}

// Maps "/n/a.md" to "/n/.a.md.icloud", the reverse of the name the walk strips to find the
// document. A name that is not valid UTF-8 or not a document has no placeholder.
std::optional<fs::path> placeholder_of(const fs::path& document) {
  if (!document.has_filename()) return std::nullopt;
  const fs::path file = document.filename();
  const std::string& name = file.native();
  if (!util::utf8::is_valid(name) || !is_document(name)) return std::nullopt;
  return document.parent_path() / ("." + name + ".icloud");
}

// `path` is the document's own path, not the placeholder's, so the entry keeps its key once the
// file arrives. Nothing is read; without a stamp the time stays at its default.
DocEntry placeholder_entry(const fs::path& scan_root, const fs::path& path,
                           const std::optional<site::FileStamp>& found) {
  DocEntry e;
  e.path = path;
  e.rel = rel_path(scan_root, path);
  e.title = lossy_stem(path);
  if (found && found->modified) e.modified = *found->modified;
  e.downloaded = false;
  return e;
}

DocEntry read(const fs::path& scan_root, const fs::path& path,
              const structure::dialect::Dialect& dialect) {
  return read_stamped(scan_root, path, dialect, nullptr);
}

// Stamp and contents come from the same open when it succeeds, so the stamp describes the file
// that was indexed.
DocEntry read(const fs::path& scan_root, const fs::path& path,
              const structure::dialect::Dialect& dialect, std::optional<site::FileStamp>& stamp) {
  return read_stamped(scan_root, path, dialect, &stamp);
}

// The title is the front matter's, else the first non-empty level 1 heading reached by the rule
// below, else the stem.
DocEntry index(const fs::path& path, std::string rel, std::string stem, site::FileTime modified,
               std::string_view bytes, const structure::dialect::Dialect& dialect) {
  DocEntry e;
  e.path = path;
  e.rel = std::move(rel);
  e.modified = modified;
  // Hashed before any repair, so the hash stands for the bytes on disk.
  e.hash = hash_bytes(bytes);
  std::string repaired;
  std::string_view text = bytes;
  if (!util::utf8::is_valid(bytes)) {
    repaired = util::utf8::lossy(bytes);
    // `text` now views `repaired`, which therefore has to live until the end of the function.
    text = repaired;
    e.note = std::string(kNotUtf8Note);
  }
  const util::format::Format fmt = util::format::of(path);
  // The limit counts the original bytes; a document above it keeps its headings but has no
  // searchable lines.
  text::Extracted found = text::extract(text, fmt, dialect, bytes.size() <= kTextLimit);
  e.headings = std::move(found.headings);
  e.lines = std::move(found.lines);

  if (fmt == util::format::Format::Markdown) {
    if (auto block = structure::frontmatter::block(text)) {
      const auto keys = structure::frontmatter::parse(*block);
      if (auto it = keys.find("title"); it != keys.end()) {
        const std::string_view title =
            quarnel::util::text::trim(it->second, quarnel::util::text::Space::White);
        // A title of white space alone counts as none and leaves the choice to the headings.
        if (!title.empty()) e.title = std::string(title);
      }
    }
  }
  if (e.title.empty()) {
    for (const IndexedHeading h : e.headings) {
      if (h.level == 1) {
        e.title = std::string(h.text);
        break;
      }
    }
  }
  if (e.title.empty()) e.title = std::move(stem);
  return e;
}

// Lists are taken in turn and a document keeps its first place: {b} then {a, b, c} gives b, a, c.
// Paths not in `docs` are dropped. The pointers lead into `docs`, so they hold only while those
// entries stay there.
std::vector<const DocEntry*> candidates(const PathMap<DocEntry>& docs,
                                        std::initializer_list<std::span<const fs::path>> lists) {
  std::vector<const DocEntry*> out;
  std::unordered_set<const DocEntry*> taken;
  for (std::span<const fs::path> list : lists) {
    for (const fs::path& path : list) {
      auto it = docs.find(path);
      if (it == docs.end() || !taken.insert(&it->second).second) continue;
      out.push_back(&it->second);
    }
  }
  return out;
}

}  // namespace quarnel::folder::scan
