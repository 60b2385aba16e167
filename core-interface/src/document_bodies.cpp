// Questions about one document's text: its outline, titles, sections, speech, links.

#include <filesystem>
#include <utility>

#include "convert.hpp"
#include "ffi_bodies.hpp"
#include "quarnel/docbuild/speech.hpp"
#include "quarnel/ffi/errors.hpp"
#include "quarnel/folder/fuzzy.hpp"
#include "quarnel/render/section.hpp"
#include "quarnel/review/prompt.hpp"
#include "quarnel/review/share.hpp"
#include "quarnel/structure/outline.hpp"
#include "quarnel/structure/references.hpp"
#include "quarnel/util/format.hpp"
#include "quarnel/util/fsutil.hpp"
#include "text_tools.hpp"

namespace quarnel::ffi::misc {

namespace fs = std::filesystem;

OutlineTree outline_tree(std::vector<OutlineEntry> entries) {
  std::vector<::quarnel::structure::outline::OutlineEntry> list;
  list.reserve(entries.size());
  for (auto& e : entries) list.push_back(convert::to_core(std::move(e)));
  // The answer carries only the roots and children, not the entries, so the caller has to keep its
  // own list to go with them.
  auto tree = ::quarnel::structure::outline::outline_tree(list);
  return {std::move(tree.roots), std::move(tree.children)};
}

std::optional<std::string> section_markdown(std::string markdown, std::string heading,
                                            std::optional<std::string> document) {
  // Only the dialect of the document path matters here; its format is not passed on.
  auto cut = quarnel::render::section_with(markdown, heading, convert::kind_of(document).dialect);
  if (!cut) return std::nullopt;
  return std::move(cut->markdown);
}

std::string document_title(std::string markdown, std::string file_name) {
  const fs::path name(file_name);
  // The stem drops the folder and the last extension: "notes/guide.md" gives "guide". It is empty
  // for a name ending in a slash, such as "notes/", and the whole name is then used. An empty name
  // leaves the fallback empty.
  std::string fallback = convert::path_text(name.stem());
  if (fallback.empty()) fallback = convert::path_text(name);
  return ::quarnel::review::share::share_title(markdown, fallback);
}

std::vector<std::uint32_t> rank_headings(std::vector<std::string> titles, std::string query) {
  std::vector<std::uint32_t> out;
  // The order that rank gives is kept. Narrowing an index to 32 bits loses nothing while there are
  // no more than 4,294,967,296 titles.
  for (const std::size_t i : ::quarnel::folder::rank(query, titles))
    out.push_back(static_cast<std::uint32_t>(i));
  return out;
}

std::optional<LocalTarget> resolve_local_target(std::string document, std::string target) {
  auto t = structure::references::resolve_target(fs::path(document), target);
  if (!t) return std::nullopt;
  return LocalTarget{convert::path_text(t->path), std::move(t->anchor)};
}

std::string resolve_code_ref(std::string document, std::string path) {
  const auto found = ::quarnel::review::prompt::resolve_code_ref(fs::path(document), path);
  // The operation names existing files only; the reference's place alone is no answer.
  if (!found) return {};
  // With an error code the check does not throw on a file system error, it answers false. So a
  // path that cannot be examined gives the same empty string as a folder or a reference that was
  // not found. Symbolic links are followed, so a link to a regular file passes.
  std::error_code ec;
  if (!fs::is_regular_file(*found, ec)) return {};
  return convert::path_text(*found);
}

Result<std::string> read_document_text(std::string path) {
  return guarded([&]() -> Result<std::string> {
    auto text = util::fsutil::read_document(fs::path(path));
    // A failed read comes back as the error value built by io_error, not as an exception.
    if (!text) return std::unexpected(io_error(text.error()));
    return std::move(*text);
  });
}

bool is_asciidoc(std::string path) {
  return util::format::of(fs::path(path)) == util::format::Format::AsciiDoc;
}

std::vector<std::string> document_extensions() {
  // The entries are lower case and have no leading dot, whereas std::filesystem's extension()
  // includes it. The list is separate from util::format::of, which is_asciidoc asks, so adding an
  // entry here does not change how a path is judged there.
  return {"md", "markdown", "mdown", "mkd", "mkdn", "adoc", "asciidoc"};
}

std::vector<std::string> data_extensions() { return {"csv", "tsv", "json"}; }

std::vector<std::string> image_extensions() {
  // Both spellings of one type, such as jpg and jpeg, are entries of their own.
  return {"png",  "jpg",  "jpeg", "gif", "webp", "svg", "avif",
          "heic", "heif", "bmp",  "ico", "tif",  "tiff"};
}

Result<std::vector<SpeechSegment>> speech_script(std::string markdown, bool read_code,
                                                 bool skip_tables,
                                                 std::optional<std::string> document) {
  return guarded([&]() -> Result<std::vector<SpeechSegment>> {
    // The path sets both the format and the dialect, so without one the text is handled as
    // Markdown in the default dialect.
    auto kind = convert::kind_of(document);
    docbuild::Options options;
    options.read_code = read_code;
    options.skip_tables = skip_tables;
    options.format = kind.format;
    options.dialect = kind.dialect;
    std::vector<SpeechSegment> out;
    for (auto& s : docbuild::speech_script(markdown, options)) {
      // The kind goes out as text and not as an enumerator, so callers depend on the exact
      // spelling that docbuild::name gives.
      out.push_back({std::string(docbuild::name(s.kind)), std::move(s.text), s.level, s.start_line,
                     s.end_line});
    }
    return out;
  });
}

std::string spoken_title(std::string title) {
  return ::quarnel::review::share::spoken_title(title);
}

std::string safe_file_name(std::string raw) { return util::format::safe_file_name(raw); }

}  // namespace quarnel::ffi::misc
