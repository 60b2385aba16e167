/*
 * Writes the text parts of an EPUB from a filled `Package`: the package document, the navigation
 * page, the chapter pages and the stylesheet. The functions build strings and touch no files. File
 * names, chapter order and language come from the one `Package`, which keeps manifest, spine and
 * contents in step. Titles and names are escaped on the way out, while chapter bodies go in as
 * they are and must be well-formed XML beforehand.
 */
#include "quarnel/export/epub_package.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "quarnel/export/keywords.hpp"
#include "quarnel/themes/tokens.hpp"
#include "quarnel/util/text.hpp"
#include "resources.hpp"

namespace quarnel::exports::epub {

namespace {

using util::text::escape_xml;

// Namespace names are identifiers that XML readers compare character by character; they are not
// fetched, and any change to them breaks the book.
constexpr std::string_view kXhtmlNs = "http://www.w3.org/1999/xhtml";
constexpr std::string_view kOpsNs = "http://www.idpf.org/2007/ops";
constexpr std::string_view kOpfNs = "http://www.idpf.org/2007/opf";
constexpr std::string_view kDcNs = "http://purl.org/dc/elements/1.1/";

// The epub prefix must be declared here because the navigation page uses `epub:type`, and an
// undeclared prefix is an XML error. The language is given twice, once for XML and once for HTML.
std::string html_start(const package::Package& p) {
  const std::string lang = escape_xml(p.language);
  return fmt::format(
      "<html xmlns=\"{}\" xmlns:epub=\"{}\" xml:lang=\"{}\" lang=\"{}\" data-theme=\"light\">\n",
      kXhtmlNs, kOpsNs, lang, lang);
}

std::string head(std::string_view title) {
  return fmt::format(
      "<head><meta charset=\"utf-8\"/><title>{}</title><link rel=\"stylesheet\" href=\"style.css\"/></head>\n",
      escape_xml(title));
}

// One line of the contents. The views point into the `Package`, so an entry must not outlive it.
// Without an href it is a section heading that can't be followed.
struct Entry {
  std::string_view title;
  std::optional<std::string_view> href;
  std::uint8_t level = 0;
};

// Merges headings and chapters into one list in reading order: before chapter i come the headings
// not yet placed whose `before_chapter` is at most i.
std::vector<Entry> toc_entries(const package::Package& p) {
  std::vector<Entry> all;
  std::vector<bool> added(p.headings.size(), false);
  // All headings below this index are already placed, so later chapters needn't scan them again.
  std::size_t first_pending = 0;
  // With sorted headings the scan can stop at the first one meant for a later chapter. Otherwise
  // it has to look at the rest as well.
  const bool sorted = std::is_sorted(
      p.headings.begin(), p.headings.end(),
      [](const auto& a, const auto& b) { return a.before_chapter < b.before_chapter; });
  for (std::size_t i = 0; i < p.chapters.size(); ++i) {
    for (std::size_t j = first_pending; j < p.headings.size(); ++j) {
      if (p.headings[j].before_chapter > i) {
        if (sorted) break;
        continue;
      }
      if (added[j]) continue;
      added[j] = true;
      all.push_back({p.headings[j].title, std::nullopt, p.headings[j].level});
    }
    while (first_pending < added.size() && added[first_pending]) ++first_pending;
    const auto& c = p.chapters[i];
    // A chapter without a title gets no line in the contents but stays in the spine.
    if (!c.title.empty()) all.push_back({c.title, c.file, c.level});
  }
  // A section heading stays only when something deeper follows it.
  std::vector<Entry> kept;
  // Walking backwards means `kept.back()` is the next surviving entry in reading order. Headings
  // at levels 0 and 1 before a chapter at level 2 both stay: the chapter keeps the second, which
  // keeps the first. A heading at level 0 straight before a chapter at level 0 goes.
  for (std::size_t i = all.size(); i-- > 0;) {
    if (all[i].href || (!kept.empty() && kept.back().level > all[i].level)) kept.push_back(all[i]);
  }
  return {kept.rbegin(), kept.rend()};
}

}  // namespace

namespace package {

// The `bookid` in the package's `unique-identifier` must match the id of the `dc:identifier`
// element, since that is how readers find the book's identity.
std::string opf(const Package& p) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += fmt::format(
      "<package xmlns=\"{}\" version=\"3.0\" unique-identifier=\"bookid\" xml:lang=\"{}\">\n",
      kOpfNs, escape_xml(p.language));
  out += fmt::format("<metadata xmlns:dc=\"{}\">\n", kDcNs);
  out += fmt::format("<dc:identifier id=\"bookid\">{}</dc:identifier>\n", escape_xml(p.identifier));
  out += fmt::format("<dc:title>{}</dc:title>\n", escape_xml(p.title));
  out += fmt::format("<dc:language>{}</dc:language>\n", escape_xml(p.language));
  if (p.author) out += fmt::format("<dc:creator>{}</dc:creator>\n", escape_xml(*p.author));
  for (const auto& k : p.keywords)
    out += fmt::format("<dc:subject>{}</dc:subject>\n", escape_xml(k));
  out += fmt::format("<meta property=\"dcterms:modified\">{}</meta>\n", p.modified);
  out +=
      "<meta property=\"schema:accessMode\">textual</meta>\n"
      "<meta property=\"schema:accessMode\">visual</meta>\n"
      "<meta property=\"schema:accessModeSufficient\">textual</meta>\n"
      "<meta property=\"schema:accessibilityFeature\">tableOfContents</meta>\n"
      "<meta property=\"schema:accessibilityFeature\">structuralNavigation</meta>\n"
      "<meta property=\"schema:accessibilityFeature\">alternativeText</meta>\n"
      "<meta property=\"schema:accessibilityHazard\">none</meta>\n"
      "<meta property=\"schema:accessibilitySummary\">Headings, a table of contents and text alternatives for "
      "images and diagrams.</meta>\n";
  out += fmt::format("<meta name=\"generator\" content=\"Quarnel Studio {}\"/>\n", kVersion);
  out += "</metadata>\n<manifest>\n";
  out +=
      "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n";
  out += "<item id=\"css\" href=\"style.css\" media-type=\"text/css\"/>\n";
  // The spine refers to these ids, so both loops must number chapters alike. EPUB wants the `svg`
  // property on pages that hold inline SVG.
  for (std::size_t n = 0; n < p.chapters.size(); ++n)
    out += fmt::format("<item id=\"ch{}\" href=\"{}\" media-type=\"application/xhtml+xml\"{}/>\n",
                       n + 1, escape_xml(p.chapters[n].file),
                       p.chapters[n].has_svg ? " properties=\"svg\"" : "");
  for (std::size_t m = 0; m < p.images.size(); ++m)
    out += fmt::format("<item id=\"img{}\" href=\"{}\" media-type=\"{}\"/>\n", m + 1,
                       escape_xml(p.images[m].name), p.images[m].media_type);
  out += "</manifest>\n<spine>\n";
  // Spine order is reading order, and it follows `p.chapters`.
  for (std::size_t n = 0; n < p.chapters.size(); ++n)
    out += fmt::format("<itemref idref=\"ch{}\"/>\n", n + 1);
  out += "</spine>\n</package>\n";
  return out;
}

std::string nav(const Package& p) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n";
  out += html_start(p);
  out += head(p.title);
  out += "<body>\n<nav epub:type=\"toc\" id=\"toc\"><h1>Contents</h1>\n";
  const auto entries = toc_entries(p);
  // Levels may skip numbers but list nesting may not, so levels become depths by counting the open
  // ancestors. Levels 0, 2, 2, 1 give depths 0, 1, 1, 1.
  std::vector<std::uint8_t> stack;
  std::vector<std::size_t> depths;
  depths.reserve(entries.size());
  for (const auto& e : entries) {
    while (!stack.empty() && stack.back() >= e.level) stack.pop_back();
    depths.push_back(stack.size());
    stack.push_back(e.level);
  }
  out += "<ol>\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) {
      // Depth grows by one at most, so one `<ol>` is enough. The previous `<li>` is still open at
      // this point, because a nested list has to sit inside its parent's item.
      if (depths[i] > depths[i - 1]) {
        out += "\n<ol>\n";
      } else {
        out += "</li>\n";
        // Each step up closes a list and the item around it. Going from depth 2 to 0 writes the
        // pair twice.
        for (std::size_t d = depths[i]; d < depths[i - 1]; ++d) out += "</ol>\n</li>\n";
      }
    }
    const auto& e = entries[i];
    if (e.href)
      out += fmt::format("<li><a href=\"{}\">{}</a>", escape_xml(*e.href), escape_xml(e.title));
    else
      out += fmt::format("<li><span>{}</span>", escape_xml(e.title));
  }
  if (!entries.empty()) {
    out += "</li>\n";
    // Closes what the last entry left open, by the same rule as in the loop.
    for (std::size_t d = 0; d < depths.back(); ++d) out += "</ol>\n</li>\n";
  } else if (!p.chapters.empty()) {
    // The contents list must not be empty, so a book without any entry links to its first chapter
    // under the book's title.
    out += fmt::format("<li><a href=\"{}\">{}</a></li>\n", escape_xml(p.chapters.front().file),
                       escape_xml(p.title));
  }
  out += "</ol>\n</nav>\n</body>\n</html>\n";
  return out;
}

std::string chapter_xhtml(const Package& p, const ChapterFile& chapter) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n";
  out += html_start(p);
  out += head(chapter.title.empty() ? p.title : chapter.title);
  out += "<body>\n<main class=\"qnv-document\">\n";
  // The extra 32 bytes cover the 24 bytes of closing tags, so neither append below has to
  // reallocate.
  out.reserve(out.size() + chapter.body.size() + 32);
  // Inserted without escaping, since it is markup already. One broken tag in it would make the
  // page unreadable as XML.
  out += chapter.body;
  out += "</main>\n</body>\n</html>\n";
  return out;
}

}  // namespace package

std::string stylesheet() {
  std::string out = ::quarnel::themes::css();
  out += "\n";
  out += resources::reading_stylesheet();
  // These rules come last so that they win over earlier ones of equal specificity. Pages have no
  // sideways scrolling to rely on, so long code lines and table cells wrap.
  out +=
      "\npre, pre code { white-space: pre-wrap; word-wrap: break-word; }\n"
      "table { display: table; max-width: 100%; }\n"
      "td, th { word-break: break-word; }\n"
      ".qnv-image-missing { font-style: italic; color: var(--qnv-muted); }\n"
      "svg { max-width: 100%; height: auto; }\n";
  return out;
}

namespace xhtml {

// Tells whether an HTML element has no content and so no closing tag. Case doesn't matter: "BR"
// matches "br".
bool is_void(std::string_view name) {
  static constexpr std::string_view kVoid[] = {"area",   "base",  "br",    "col",  "embed",
                                               "hr",     "img",   "input", "link", "meta",
                                               "source", "track", "wbr"};
  // The longest name in the table has six letters, so longer ones are turned away before the copy
  // is made.
  if (name.empty() || name.size() > 6) return false;
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  for (const auto v : kVoid)
    if (v == lower) return true;
  return false;
}

}  // namespace xhtml

}  // namespace quarnel::exports::epub
