/*
 * Works out which files make up a copy, without writing anything. Source::of turns a path into a
 * canonical root, plan gathers the documents below it and renders each one to find what it refers
 * to, and resolve_reference maps such a target to a file below the same root. The result holds the
 * documents first, sorted, then the referenced files in path order, and later steps rely on that
 * order. Containment is decided by comparing path components, so root and file must both be
 * canonical before they are compared.
 */
#include "quarnel/sent/plan.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <system_error>
#include <utility>

#include "quarnel/folder/workspace.hpp"
#include "quarnel/render/render.hpp"
#include "quarnel/sent/manifest.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/paths.hpp"
#include "quarnel/util/sidecar_names.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"
#include "quarnel/site/render_document.hpp"

namespace quarnel::sent {
namespace {

namespace fs = std::filesystem;

std::string shown(const fs::path& p) { return util::utf8::lossy(p.native()); }

util::IoError io_of(const std::error_code& ec) { return util::IoError::from_errno(ec.value()); }

// The components of `file` after those of `root`; nothing when `file` is not below it.
std::optional<std::vector<std::string>> components_below(const fs::path& root,
                                                         const fs::path& file) {
  auto f = file.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++f) {
    if (r->empty()) continue;  // a trailing separator
    // Whole components are compared, not characters, so /w/notes2/a.md is not taken to be below
    // /w/notes.
    if (f == file.end() || r->native() != f->native()) return std::nullopt;
  }
  std::vector<std::string> out;
  for (; f != file.end(); ++f) {
    if (!f->empty()) out.push_back(f->native());
  }
  return out;
}

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool has_scheme(std::string_view t) {
  const std::size_t colon = t.find(':');
  if (colon == t.npos || colon == 0 || !ascii_letter(t[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = t[i];
    if (!ascii_letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
      return false;
  }
  return true;
}

// Asked twice by resolve_reference: for the path as written and for the path the file system
// resolves it to.
bool hidden_from_copy(std::string_view name) {
  return private_part(name) || util::is_review_sidecar(name);
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += '/';
    out += n;
  }
  return out;
}

}  // namespace

// Shared with sync_files, which counts again while it copies, so both stages refuse with the same
// words.
SentError too_many_files() {
  return SentError::refused("too many files to send (more than " + std::to_string(kMaxFiles) +
                            " files)");
}

SentError too_many_bytes() {
  return SentError::refused("too much to send (more than " + std::to_string(kMaxBytes) + " bytes)");
}

// Orders by path in the copy, then by source. The last key only separates entries equal in both,
// and puts the one that is not a document first.
bool plan_less(const Planned& a, const Planned& b) {
  if (a.rel != b.rel) return a.rel < b.rel;
  if (const int c = util::paths::compare(a.source, b.source); c != 0) return c < 0;
  return !a.document && b.document;
}

// Links are resolved before anything else, so root and path are real locations that later
// comparisons can trust to share a prefix. A document gets its parent folder as root, which is
// what lets it refer to files beside it; a folder is its own root.
std::expected<Source, SentError> Source::of(const fs::path& path) {
  std::error_code ec;
  const fs::path canonical = fs::canonical(path, ec);
  if (ec) return std::unexpected(SentError::of_io(io_of(ec)));
  struct stat st {};
  if (::stat(canonical.c_str(), &st) != 0)
    return std::unexpected(SentError::of_io(util::IoError::from_errno(errno)));
  if (S_ISREG(st.st_mode)) {
    const fs::path parent = canonical.parent_path();
    if (parent.empty() || parent == canonical)
      return std::unexpected(SentError::refused("a document needs a folder"));
    return Source{canonical, parent, false};
  }
  if (S_ISDIR(st.st_mode)) return Source{canonical, canonical, true};
  return std::unexpected(SentError::refused(shown(canonical) + " is not a file or folder"));
}

// For root /w and file /w/a/b.md this gives "a/b.md". One component that is private or not valid
// UTF-8 rules out the whole path.
std::optional<std::string> rel_inside(const fs::path& root, const fs::path& file) {
  auto parts = components_below(root, file);
  if (!parts) return std::nullopt;
  for (const auto& p : *parts) {
    if (!util::utf8::is_valid(p) || private_part(p)) return std::nullopt;
  }
  std::string rel = joined(*parts);
  if (!valid_rel_path(rel)) return std::nullopt;
  return rel;
}

// Checks a target twice: first as text, by applying its parts to the document's folder, then on
// disk, after links are followed. The returned rel is the path as written, because the document in
// the copy will look for the file there, while source is the file the links lead to. With root /w,
// document /w/a/n.md and target "../img/p.png?x#y", the names go from [a] to [] to [img, p.png],
// and rel is "img/p.png".
std::optional<Resolved> resolve_reference(const fs::path& root, const fs::path& document,
                                          std::string_view target) {
  std::string_view t = util::text::trim(target, util::text::Space::White);
  if (t.empty() || t.starts_with('#') || t.starts_with('/') || has_scheme(t)) return std::nullopt;
  // Query and fragment are cut off before decoding, so an encoded '?' or '#' stays part of the
  // file name.
  t = t.substr(0, t.find_first_of("?#"));
  const std::string decoded = util::text::percent_decode(t);
  // Looks for a leading slash again, because decoding can produce one that the first check could
  // not see.
  if (decoded.find('\\') != std::string::npos || decoded.starts_with('/')) return std::nullopt;

  fs::path folder = document.parent_path();
  if (folder.empty()) folder = root;
  auto names = components_below(root, folder);
  if (!names) return std::nullopt;
  for (const auto& n : *names) {
    if (!util::utf8::is_valid(n)) return std::nullopt;
  }
  std::size_t start = 0;
  while (start <= decoded.size()) {
    std::size_t slash = decoded.find('/', start);
    if (slash == std::string::npos) slash = decoded.size();
    const std::string_view part(decoded.data() + start, slash - start);
    start = slash + 1;
    // Doubled and trailing slashes give empty parts, which are dropped like ".".
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Nothing left to pop means the target climbs above the root, even if a later part would
      // lead back in.
      if (names->empty()) return std::nullopt;
      names->pop_back();
      continue;
    }
    if (!util::utf8::is_valid(part)) return std::nullopt;
    names->emplace_back(part);
  }
  const std::string rel = joined(*names);
  if (!valid_rel_path(rel)) return std::nullopt;
  // Tested only now, when each ".." has been applied, so a folder that the path enters and leaves
  // again does not count.
  for (const auto& n : *names) {
    if (hidden_from_copy(n)) return std::nullopt;
  }

  std::error_code ec;
  const fs::path canonical = fs::canonical(root / rel, ec);
  if (ec) return std::nullopt;
  struct stat st {};
  if (::stat(canonical.c_str(), &st) != 0) return std::nullopt;
  // A link below the root may lead out of it or into a hidden folder, so the resolved path has to
  // pass the same tests as the written one.
  auto inside = components_below(root, canonical);
  if (!inside || inside->empty()) return std::nullopt;
  for (const auto& n : *inside) {
    if (hidden_from_copy(util::utf8::lossy(n))) return std::nullopt;
  }
  // A file of exactly kReferencedLimit bytes is still accepted. The size is returned so that plan
  // can add up the total without reading the file.
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kReferencedLimit)
    return std::nullopt;
  return Resolved{rel, canonical, static_cast<std::uint64_t>(st.st_size)};
}

// A problem with a document is an error when that document is all there is to send. In a folder
// the document is skipped and the others go on.
std::expected<std::vector<Planned>, SentError> plan(const Source& source) {
  std::vector<fs::path> documents;
  if (!source.folder) {
    documents.push_back(source.path);
  } else {
    auto ws = folder::Workspace::open(source.root);
    if (!ws) return std::unexpected(SentError::refused(ws.error().message()));
    documents.reserve(ws->docs.size());
    for (const auto& [path, entry] : ws->docs) {
      std::error_code ec;
      // Root is canonical, so each document must be too. One that is a link to somewhere outside
      // the root then fails rel_inside and is left out.
      fs::path canonical = fs::canonical(path, ec);
      if (!ec) documents.push_back(std::move(canonical));
    }
  }

  std::vector<Planned> planned;
  std::map<std::string, Resolved> referenced;
  std::uint64_t text_bytes = 0;
  for (const auto& doc : documents) {
    auto rel = rel_inside(source.root, doc);
    if (!rel) {
      if (!source.folder)
        return std::unexpected(SentError::refused(shown(doc) + " has an unsupported file name"));
      continue;
    }
    auto text = util::fsutil::read_limited_to_string(doc, kDocumentLimit);
    if (!text) {
      if (!source.folder) return std::unexpected(SentError::of_io(std::move(text.error())));
      continue;
    }
    const auto rendered = site::render_document(*text, doc);
    for (const auto& ref : rendered.references) {
      // A plain link does not pull its target into the copy; the other kinds of reference do.
      if (ref.kind == structure::references::ReferenceKind::Link) continue;
      if (auto file = resolve_reference(source.root, doc, ref.target)) {
        std::string key = file->rel;
        // Keyed by path in the copy, so a picture used by ten documents is planned and counted
        // once.
        referenced.insert_or_assign(std::move(key), std::move(*file));
      }
    }
    planned.push_back(Planned{std::move(*rel), doc, true});
    // Checked while gathering too, so that a folder past the limits stops before the
    // rest of its documents are read and rendered.
    if (planned.size() + referenced.size() > kMaxFiles) return std::unexpected(too_many_files());
    text_bytes += text->size();
    if (text_bytes > kMaxBytes) return std::unexpected(too_many_bytes());
  }

  std::stable_sort(planned.begin(), planned.end(), plan_less);
  // A document that another one also refers to stays in the plan as a document only; otherwise its
  // path would be listed twice.
  for (const auto& p : planned) referenced.erase(p.rel);
  if (planned.size() + referenced.size() > kMaxFiles) return std::unexpected(too_many_files());
  // Documents count with the bytes read above, referenced files with the size found when they were
  // resolved. Sidecars are not included here; sync_files adds them to its own count.
  std::uint64_t total = text_bytes;
  for (const auto& [rel, file] : referenced) total += file.size;
  if (total > kMaxBytes) return std::unexpected(too_many_bytes());
  for (auto& [rel, file] : referenced)
    planned.push_back(Planned{rel, std::move(file.source), false});
  return planned;
}

}  // namespace quarnel::sent
