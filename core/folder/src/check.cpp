// The check of one document text: the parse's own problems, shortcodes, definition lists,
// node checks, renderer warnings, front-matter table keys and heading levels, in that order.

#include "quarnel/folder/check.hpp"

#include <algorithm>
#include <cstdio>

#include "check_detail.hpp"
#include "quarnel/extras/diagram.hpp"
#include "quarnel/extras/icons.hpp"
#include "quarnel/html/sanitize.hpp"
#include "quarnel/markdown/tree_text.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/render/render.hpp"
#include "quarnel/util/format.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"
#include "quarnel/site/dialect_for.hpp"

namespace quarnel::folder {

namespace {

using markdown::Node;
using markdown::NodeKind;

// The alphabet of a shortcode name. Upper-case letters and spaces are absent, so ordinary prose
// between two colons seldom forms a name.
bool shortcode_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '_';
}
bool ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Tries each colon as the start of `:name:` and adds a problem when neither the emoji nor the icon
// lookup knows the name. `found` is the caller's running count, so the limit covers the whole
// document and not one node.
void shortcodes(const Node* node, std::vector<structure::dialect::Problem>& problems,
                std::size_t& found) {
  const std::string_view text = node->literal.view();
  // True when the literal is as long as its source span on one line, so that an offset in it is
  // also an offset in the source line. Otherwise a problem can only be placed at the start of the
  // node.
  const bool exact = node->pos.start_line == node->pos.end_line &&
                     node->pos.end_column >= node->pos.start_column &&
                     node->pos.end_column - node->pos.start_column + 1 == text.size();
  std::size_t colon = text.find(':');
  while (colon != std::string_view::npos) {
    if (found >= kMaxShortcodeProblems) return;
    std::size_t end = colon + 1;
    while (end < text.size() && end - colon - 1 <= 100 && shortcode_char(text[end])) ++end;
    const std::size_t length = end - colon - 1;
    // The scan above stops after at most 101 characters, so a length of 101 means too long. An
    // empty name, the end of the text or a foreign character also rule this colon out, and the
    // search goes on from the next one.
    if (length < 1 || length > 100 || end >= text.size() || text[end] != ':') {
      colon = text.find(':', colon + 1);
      continue;
    }
    const std::string_view name = text.substr(colon + 1, length);
    const bool icon = name.starts_with("material-") || name.starts_with("fontawesome-") ||
                      name.starts_with("octicons-") || name.starts_with("simple-");
    const bool letter =
        std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    // A name needs a lower-case letter and a hyphen to be reported. That leaves out times and
    // ranges such as the 30 in "10:30:00", and also single words such as ":note:".
    bool skip = !letter || name.find('-') == std::string_view::npos;
    if (!skip && !icon) {
      // Without an icon prefix, a letter, digit or colon touching either outer side suggests the
      // colons belong to something else: "a:foo-bar:" is passed over, "(:foo-bar:)" is looked up.
      // Names with an icon prefix are looked up either way.
      const bool glued_before =
          colon > 0 && (ascii_alnum(text[colon - 1]) || text[colon - 1] == ':');
      const bool glued_after =
          end + 1 < text.size() && (ascii_alnum(text[end + 1]) || text[end + 1] == ':');
      skip = glued_before || glued_after;
    }
    if (skip) {
      // The closing colon may open the next name. In "10:30:material-x:" the 30 is skipped, and
      // its second colon then starts material-x.
      colon = end;
      continue;
    }
    if (!extras::emoji(name) && !extras::is_icon(name)) {
      // The opening colon at offset 0 falls on the node's own start column. The reported column is
      // at least 1, and the length counts both colons, hence the name's size plus 2.
      const std::uint64_t column = exact ? node->pos.start_column + colon : node->pos.start_column;
      problems.push_back({":" + std::string(name) + ": is not a known " +
                              (icon ? "icon" : "icon or emoji") + " name; it shows as text",
                          "unknown-icon", node->pos.start_line, std::max<std::uint64_t>(column, 1),
                          name.size() + 2});
      ++found;
    }
    // A name that was looked up uses up its closing colon, so the search resumes after it.
    colon = text.find(':', end + 1);
  }
}

// Cuts the language off a fence's info string: "mermaid title=x" gives "mermaid". Empty or blank
// input gives an empty view. The result points into `info` and must not outlive it.
std::string_view first_word(std::string_view info) {
  std::size_t start = 0;
  while (start < info.size() && (info[start] == ' ' || info[start] == '\t')) ++start;
  std::size_t end = start;
  while (end < info.size() && info[end] != ' ' && info[end] != '\t') ++end;
  return info.substr(start, end - start);
}

// Looks for a line that begins, after any indentation, with one of the two accessibility keywords.
// Only the prefix is compared, so "accDescr {" and "accTitle: x" both count.
bool mermaid_described(std::string_view code) {
  std::size_t pos = 0;
  while (pos <= code.size()) {
    std::size_t lf = code.find('\n', pos);
    if (lf == std::string_view::npos) lf = code.size();
    std::string_view line = code.substr(pos, lf - pos);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '\r' ||
                             line.front() == '\f' || line.front() == '\v'))
      line.remove_prefix(1);
    if (line.starts_with("accTitle") || line.starts_with("accDescr")) return true;
    // When no newline is left, `lf` equals the size, so this moves `pos` one past it and ends the
    // loop. An empty text gets one pass over an empty line.
    pos = lf + 1;
  }
  return false;
}

// Compares the name exactly, so it matches lower-case spellings.
bool is_blocked_tag(std::string_view tag) {
  static constexpr std::string_view kTags[] = {
      "form",   "link",   "meta",   "base",   "style",  "frame",    "embed",   "script",
      "iframe", "object", "applet", "button", "select", "frameset", "textarea"};
  return std::find(std::begin(kTags), std::end(kTags), tag) != std::end(kTags);
}

// Gathers what the raw HTML contains into one message, or returns nothing when no tag or attribute
// matches. Each finding is named once, in order of first appearance: two script tags and an
// onclick give "<script>, onclick handler".
std::optional<std::string> removed_html(std::string_view raw) {
  std::vector<std::string> seen;
  auto add = [&](std::string d) {
    if (std::find(seen.begin(), seen.end(), d) == seen.end()) seen.push_back(std::move(d));
  };
  for (const auto& [tag, attrs] : html::raw_tags(raw)) {
    if (is_blocked_tag(tag)) add("<" + tag + ">");
    for (const auto& attr : attrs) {
      if (attr.name.size() > 1 && attr.name.starts_with("on")) {
        add(attr.name + " handler");
      } else if (attr.name == "style") {
        add("inline style");
      } else {
        // Leading whitespace is dropped and ASCII capitals are lowered on a copy, so "
        // JavaScript:x" is recognised too. The value is tested whatever the attribute is called.
        std::string value(attr.value);
        const std::size_t lead = value.find_first_not_of(" \t\n\r\f\v");
        value.erase(0, lead == std::string::npos ? value.size() : lead);
        for (char& c : value)
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (value.size() > 10 && value.starts_with("javascript:")) add("javascript: URL");
      }
    }
  }
  if (seen.empty()) return std::nullopt;
  std::string message = "raw HTML is removed for safety and will not show or run: ";
  for (std::size_t i = 0; i < seen.size(); ++i) {
    if (i > 0) message += ", ";
    message += seen[i];
  }
  return message;
}

// A link to an anchor of the document itself: its diagnostic, kept unless the render's HTML
// has the id.
struct OwnAnchor {
  // An index, not a pointer, because the list may reallocate while it grows. It stays right as
  // long as entries are only appended until the anchors have been looked up.
  std::size_t at;  // in the diagnostics
  std::string id;
};

// Visits every node in document order and appends to `out`. Other links are settled here through
// check_url, but links to the document's own anchors are written down as broken and listed in
// `own_anchors`; the caller drops those whose id the render produced.
void node_checks(Node* root, const std::optional<std::filesystem::path>& document, LinkRoots& roots,
                 std::vector<Diagnostic>& out, std::vector<OwnAnchor>& own_anchors) {
  for (Node* node = root; node != nullptr; node = markdown::next_preorder(root, node)) {
    const std::uint64_t line = node->pos.start_line;
    const std::uint64_t column = node->pos.start_column;
    auto warn = [&](std::string message, std::string_view code, std::uint64_t length) {
      out.push_back(
          {std::move(message), std::string(code), line, column, length, Severity::Warning});
    };
    switch (node->kind) {
      case NodeKind::CodeBlock: {
        const std::string_view word = first_word(node->code.info);
        if (word == "mermaid" && !mermaid_described(node->literal.view())) {
          warn(
              "Mermaid diagram has no accTitle or accDescr; screen readers and exports get only \"Mermaid diagram\"",
              "missing-diagram-description", 3);
        } else if ((word == "vegalite" || word == "vega-lite") &&
                   !extras::chart_description(node->literal.view())) {
          warn("chart has no title or description; screen readers and exports get only \"Chart\"",
               "missing-diagram-description", 3);
        }
        break;
      }
      case NodeKind::HtmlBlock:
      case NodeKind::HtmlInline:
        if (auto message = removed_html(node->literal.view()))
          warn(std::move(*message), "removed-html", 1);
        break;
      case NodeKind::Link:
      case NodeKind::Image: {
        const bool image = node->kind == NodeKind::Image;
        // Columns are inclusive, so 5 to 12 on one line gives 8. A link that spans lines, or whose
        // end lies before its start, gets length 1.
        const std::uint64_t length = node->pos.start_line == node->pos.end_line &&
                                             node->pos.end_column >= node->pos.start_column
                                         ? node->pos.end_column - node->pos.start_column + 1
                                         : 1;
        const std::string_view url = node->link.url();
        // Alt text of nothing but whitespace counts as none.
        if (image &&
            util::text::trim(markdown::plain_text(node), util::text::Space::White).empty()) {
          warn("image " + util::text::quoted(url) +
                   " has no alt text; screen readers announce only \"image\"",
               "missing-alt", length);
        }
        // A lone "#" names no anchor; it goes to check_url, which reports nothing for an empty
        // path.
        if (url.size() > 1 && url.front() == '#') {
          const std::string_view written = url.substr(1);
          // Must run before the push below, since the current size is the index the new diagnostic
          // will get. The id is decoded for the lookup, while the message shows the link as
          // written.
          own_anchors.push_back({out.size(), util::text::percent_decode(written)});
          out.push_back({"no heading or anchor #" + std::string(written) + " in this document",
                         "broken-anchor", line, column, length, Severity::Error});
        } else {
          detail::check_url(url, image, {line, column, length}, document, roots, out);
        }
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

std::string_view name(Severity severity) {
  return severity == Severity::Error ? "error" : "warning";
}

namespace detail {}  // namespace detail

std::vector<Diagnostic> check(std::string_view text,
                              const std::optional<std::filesystem::path>& document) {
  // A fresh cache for each call, so a file changed between two checks is seen anew. To share
  // lookups between documents, use check_with_roots.
  LinkRoots roots;
  return check_with_roots(text, document, roots);
}

// `roots` is filled along the way and may serve many documents, but what it holds isn't refreshed,
// so it should live no longer than one run of checks.
std::vector<Diagnostic> check_with_roots(std::string_view text,
                                         const std::optional<std::filesystem::path>& document,
                                         LinkRoots& roots) {
  // Text without a path is checked as Markdown in the default dialect. check_url then reports
  // nothing, as there is no folder to resolve links against.
  const structure::dialect::Dialect dialect =
      document ? site::dialect_for(*document) : structure::dialect::Dialect{};
  const util::format::Format fmt =
      document ? util::format::of(*document) : util::format::Format::Markdown;

  markdown::Arena arena;
  std::vector<structure::dialect::Problem> problems;
  // Only the reporting parse fills `problems`; for AsciiDoc the list starts out empty.
  Node* root = fmt == util::format::Format::AsciiDoc
                   ? render::parse::parse_as(arena, text, fmt, dialect)
                   : render::parse::parse_reporting(arena, text, dialect, problems);
  if (root != nullptr && (dialect.icons || dialect.emoji)) {
    // Counts over all text nodes together. The loop condition and the test inside shortcodes both
    // stop at the limit.
    std::size_t found = 0;
    for (Node* node = root; node != nullptr && found < kMaxShortcodeProblems;
         node = markdown::next_preorder(root, node)) {
      if (node->kind == NodeKind::Text &&
          node->literal.view().find(':') != std::string_view::npos &&
          !extras::in_image_or_autolink(node))
        shortcodes(node, problems, found);
    }
  }

  std::vector<Diagnostic> out;
  out.reserve(problems.size());
  for (auto& p : problems)
    out.push_back(
        {std::move(p.message), std::move(p.code), p.line, p.column, p.length, Severity::Warning});

  // The count is taken from the text and not the tree, because above the limit the parse has made
  // no definition lists to look at.
  if (fmt == util::format::Format::Markdown) {
    const std::uint64_t markers = render::parse::definition_markers(text);
    if (markers > render::parse::kMaxDefinitionMarkers) {
      out.push_back(
          {std::to_string(markers) + " lines start with `: ` or `~ `, more than " +
               std::to_string(render::parse::kMaxDefinitionMarkers) +
               "; definition lists are off for this document, so those lines show as text (split it to "
               "get them back)",
           "definition-lists-off", 1, 1, 0, Severity::Warning});
    }
  }

  std::vector<OwnAnchor> own_anchors;
  if (root != nullptr) node_checks(root, document, roots, out, own_anchors);

  // The render takes over the tree the checks above have read (its steps change it), and
  // writes its HTML only when an anchor of the document's own must be looked up. A render
  // reads a text that is not UTF-8 through its lossy decoding, so such a text is parsed
  // again in that form.
  markdown::Arena decoded_arena;
  std::string decoded;
  Node* render_root = root;
  markdown::Arena* render_arena = &arena;
  std::string_view render_text = text;
  if (root == nullptr || !util::utf8::is_valid(text)) {
    decoded = util::utf8::lossy(text);
    render_text = decoded;
    render_arena = &decoded_arena;
    render_root = render::parse::parse_as(decoded_arena, render_text, fmt, dialect);
  }
  render::TreeRender rendered(*render_arena, render_root, render_text, fmt, dialect,
                              render::Style::Preview);
  if (!own_anchors.empty()) {
    const std::set<std::string, std::less<>> own_ids = html_ids(rendered.html());
    // One flag for each diagnostic so far. A set flag means the anchor exists after all and its
    // provisional error goes; diagnostics of other kinds are never flagged.
    std::vector<bool> found(out.size(), false);
    for (const OwnAnchor& a : own_anchors) found[a.at] = own_ids.contains(a.id);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (found[i]) continue;
      // Closes the gaps in place and keeps the order. The test avoids moving an element onto
      // itself while nothing has been dropped yet.
      if (kept != i) out[kept] = std::move(out[i]);
      ++kept;
    }
    out.resize(kept);
  }

  for (const auto& w : rendered.warnings())
    out.push_back({w.message, "duplicate-anchor", w.line.value_or(1), 1, 0, Severity::Warning});

  for (auto& p : structure::tables::front_matter(text).second)
    out.push_back({std::move(p.message), "front-matter-tables", p.line, p.column, p.length,
                   Severity::Warning});

  const auto& outline = rendered.outline();
  // Starts at the second heading, so the first may have any level and an outline of none or one
  // does nothing.
  for (std::size_t i = 1; i < outline.size(); ++i) {
    const auto& before = outline[i - 1];
    const auto& later = outline[i];
    // Only going deeper by more than one level counts: 2 to 4 is reported, 2 to 3 and 4 to 2 are
    // not.
    if (later.level > before.level + 1) {
      out.push_back({"heading level jumps from " + std::to_string(before.level) + " to " +
                         std::to_string(later.level) + " (\"" + later.text +
                         "\"); screen-reader navigation expects no gaps",
                     "heading-skip", later.line, 1, 0, Severity::Warning});
    }
  }

  // The sort must be stable: diagnostics at the same line and column stay in the order in which
  // the steps above added them.
  std::stable_sort(out.begin(), out.end(), [](const Diagnostic& a, const Diagnostic& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  return out;
}

}  // namespace quarnel::folder
