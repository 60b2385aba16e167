/*
 * Builds one EPUB from a folder's pages. A first pass reads, hashes, renders and splits the pages
 * and records where their links lead; a second pass writes the chapter files, because a page may
 * link to one that comes later. A page that can't be read becomes a short message in the book and
 * does not fail the export. The diagram listing goes through the same pages with the same reader
 * and dialect, so both see the same text.
 */
#include <algorithm>
#include <system_error>
#include <unordered_set>

#include <fmt/format.h>

#include "quarnel/export/epub.hpp"
#include "quarnel/export/epub_book.hpp"
#include "quarnel/export/job.hpp"
#include "quarnel/folder/book.hpp"
#include "quarnel/folder/path_order.hpp"
#include "quarnel/folder/tree.hpp"
#include "quarnel/folder/workspace.hpp"
#include "quarnel/render/render.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::exports {

namespace fs = std::filesystem;

namespace epub {

// Returns the page's bytes, or a message meant for the book's reader. Failure is a value here, so
// one bad page does not stop the whole export.
std::variant<std::string, PageMessage> read_page(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  std::uint64_t size = 0;
  // Asking for the size of something that isn't a regular file can set an error of its own. Size 0
  // passes the limit check below and leaves the outcome to the read itself.
  if (!ec) size = fs::is_regular_file(status) ? fs::file_size(path, ec) : 0;
  if (ec) return PageMessage{fmt::format("This page could not be read: {}.", ec.message())};
  if (size > kMaxPageBytes)
    return PageMessage{
        fmt::format("This page is too large to include ({:.1f} MB; the limit is {} MB).",
                    static_cast<double>(size) / 1048576.0, kMaxPageBytes / 1048576)};
  // The limit is given again because the file may have grown since its size was taken.
  auto bytes = util::fsutil::read_limited(path, kMaxPageBytes);
  if (!bytes)
    return PageMessage{fmt::format("This page could not be read: {}.", bytes.error().message)};
  return std::move(*bytes);
}

}  // namespace epub

namespace {

using epub::chapters::Chapter;

struct Page {
  std::vector<Chapter> chapters;  // empty for a message page
  std::optional<std::string> message;
  // Hash over the page's relative path, title and content (or message), mixed into the book's
  // identity later.
  std::uint64_t identity = 0;
};

// Resolves symlinks and dot segments so that different spellings of one path give one key. When
// that fails, for instance because the file is missing, the path is used as it stands.
fs::path page_key(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  return ec ? path : canonical;
}

// Paths under the root are made relative, so the hash built from them doesn't depend on where the
// folder lies on disk.
std::string relative_text(const fs::path& path, const fs::path& root) {
  if (folder::path_starts_with(path, root)) {
    const fs::path rel = path.lexically_relative(root);
    if (!rel.empty()) return util::utf8::lossy(rel.native());
  }
  return util::utf8::lossy(path.native());
}

// A site name made of white space alone counts as no name, and the folder's own name is used.
std::string book_title(const folder::Workspace& ws) {
  const auto tree = ws.tree();
  if (tree.site_name && std::any_of(tree.site_name->begin(), tree.site_name->end(), [](char c) {
        return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v';
      }))
    return *tree.site_name;
  return util::utf8::lossy(ws.root.filename().native());
}

// The site's dialect applies when the book's root lies in or below the directory of the site's
// config. With a config in /a, the root /a/docs gets it and /b gets the default.
structure::dialect::Dialect book_dialect(const folder::Workspace& ws) {
  if (ws.site && folder::path_starts_with(ws.root, ws.site->config.parent_path()))
    return ws.site->dialect;
  return structure::dialect::Dialect{};
}

std::expected<std::string, ExportError> book_job(const folder::Workspace& ws,
                                                 const ExportOptions& options) {
  // Just the verdict is used here; the dialect comes from the workspace, not from the checked job.
  if (auto checked = Job::checked(options); !checked) return std::unexpected(checked.error());
  const auto sources = ws.book_sources();
  if (sources.size() > epub::kMaxBookPages)
    return std::unexpected(ExportError::refused(
        fmt::format("a book holds at most 2,000 pages; this folder has {}", sources.size())));
  // An empty spine is no book at all; readers and checkers reject it.
  if (sources.empty())
    return std::unexpected(ExportError::refused("a book needs at least one page"));
  const structure::dialect::Dialect dialect = book_dialect(ws);

  std::vector<Page> pages(sources.size());
  epub::PageMap links;
  for (std::size_t n = 0; n < sources.size(); ++n) {
    const auto& source = sources[n];
    const std::string prefix = fmt::format("p{}-", n + 1);
    auto read = epub::read_page(source.path);
    std::uint64_t hash = epub::detail::fnv1a(relative_text(source.path, ws.root));
    // A zero byte parts the fields, so path "ab" with title "c" hashes differently from "a" with
    // "bc". The explicit length is needed because a view built from the bare literal would be
    // empty.
    hash = epub::detail::fnv1a(std::string_view("\0", 1), hash);
    hash = epub::detail::fnv1a(source.title, hash);
    hash = epub::detail::fnv1a(std::string_view("\0", 1), hash);
    epub::PageLinks own;
    if (auto* message = std::get_if<epub::PageMessage>(&read)) {
      pages[n].identity = epub::detail::fnv1a(message->text, hash);
      pages[n].message = std::move(message->text);
      // A message page has one file. This name must match the one pushed in the second pass: the
      // third page gives "p3-1.xhtml" in both.
      own.first_file = prefix + "1.xhtml";
    } else {
      const std::string& bytes = std::get<std::string>(read);
      pages[n].identity = epub::detail::fnv1a(bytes, hash);
      const std::string text = util::utf8::lossy(bytes);
      auto rendered =
          render::render_styled(text, util::format::of(source.path), dialect, render::Style::Epub);
      pages[n].chapters = epub::split(rendered.html, rendered.outline, true);
      own = epub::page_links(pages[n].chapters, prefix);
    }
    links.insert_or_assign(page_key(source.path), std::move(own));
  }

  epub::BookParts parts;
  // One image store serves the whole book, so the budget counts over the pages together and not
  // for each page.
  parts.images.budget = epub::kBookImageBudget;
  std::string identity;
  identity.reserve(sources.size() * 8);
  for (std::size_t n = 0; n < sources.size(); ++n) {
    const auto& source = sources[n];
    // Eight bytes per page, lowest first, so the string doesn't depend on the machine's byte
    // order. Pages go in book order, so moving a page changes the identity too.
    for (int b = 0; b < 8; ++b)
      identity.push_back(static_cast<char>((pages[n].identity >> (8 * b)) & 0xFF));
    const std::string prefix = fmt::format("p{}-", n + 1);
    std::vector<epub::package::ChapterFile> files;
    if (pages[n].message) {
      files.push_back(
          {prefix + "1.xhtml",
           {},
           fmt::format("<p><em>{}</em></p>\n", util::text::escape_xml(*pages[n].message)),
           false,
           source.depth});
    } else {
      const auto own = links.find(page_key(source.path));
      files = epub::chapter_files(pages[n].chapters, prefix, own->second, links,
                                  source.path.parent_path(), options.diagrams, source.depth,
                                  parts.images);
      // Gives the rendered chapters back as soon as their files exist, so the book isn't held in
      // memory twice.
      pages[n].chapters.clear();
      pages[n].chapters.shrink_to_fit();
    }
    // The page's first file takes its title and depth from the folder's tree, whatever its own
    // heading said. `files` must not be empty here.
    files.front().title = source.title;
    files.front().level = source.depth;
    const std::size_t sections = source.sections.size();
    // Section headings sit on the levels just above the page. A page at depth 2 under two new
    // sections gives them levels 0 and 1; with more sections than depth, counting starts at 0.
    unsigned level = source.depth >= sections ? static_cast<unsigned>(source.depth - sections) : 0u;
    // `parts.chapters.size()` is the index of this page's first file only until the files are
    // appended, so the headings must be pushed before that.
    for (const auto& title : source.sections)
      parts.headings.push_back(
          {title, parts.chapters.size(), static_cast<std::uint8_t>(std::min(level++, 255u))});
    std::move(files.begin(), files.end(), std::back_inserter(parts.chapters));
    // Checked after each page, so an oversized book stops early.
    if (parts.images.over_budget)
      return std::unexpected(ExportError::refused("a book holds at most 200 MB of images"));
  }

  const settings::Settings settings = options.settings;
  std::optional<std::string> lang;
  if (const auto it = settings.values.find("lang"); it != settings.values.end()) lang = it->second;
  return epub::book(book_title(ws), settings, epub::language(lang), options.timestamp,
                    std::move(parts), identity);
}

}  // namespace

// Lists the diagrams of the folder's pages in book order. Pages that can't be read are skipped,
// since the export shows a message in their place.
std::vector<diagrams::DiagramSource> book_diagram_sources(const folder::Workspace& ws) {
  const structure::dialect::Dialect dialect = book_dialect(ws);
  std::vector<diagrams::DiagramSource> out;
  std::unordered_set<std::string> seen;
  for (const auto& source : ws.book_sources()) {
    auto read = epub::read_page(source.path);
    const auto* bytes = std::get_if<std::string>(&read);
    if (!bytes) continue;
    for (auto& d :
         diagrams::diagram_sources_with(util::utf8::lossy(*bytes), util::format::of(source.path),
                                        source.path.parent_path(), dialect))
      if (seen.insert(d.hash).second) out.push_back(std::move(d));
  }
  return out;
}

std::expected<std::string, ExportError> epub_book(const folder::Workspace& workspace,
                                                  const ExportOptions& options) {
  return on_export_stack([&] { return book_job(workspace, options); });
}

}  // namespace quarnel::exports
