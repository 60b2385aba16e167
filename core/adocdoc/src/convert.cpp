// Blocks of a parsed AsciiDoc document into document-tree blocks.

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <type_traits>

#include "quarnel/adocdoc/convert.hpp"
#include "quarnel/asciidoc/measure.hpp"
#include "quarnel/doc/lower.hpp"
#include "quarnel/doc/walk.hpp"
#include "quarnel/markdown/node.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::adocdoc {

using asciidoc::Block;
using asciidoc::BlockDetails;
using asciidoc::BlockKind;
using asciidoc::Blocks;
using asciidoc::Cell;
using asciidoc::Column;
using asciidoc::Document;
using asciidoc::HAlign;
using asciidoc::Inline;
using asciidoc::InlineKind;
using asciidoc::Inlines;
using asciidoc::ListKind;
using asciidoc::Location;
using asciidoc::MediaKind;
using asciidoc::Row;
using asciidoc::Style;
using asciidoc::Task;
namespace measure = asciidoc::text;

namespace {

using doc::Pos;

doc::Inline text_inline(std::string t, const Pos& pos) {
  return doc::Inline{doc::inl::Text{std::move(t)}, pos};
}

doc::Block make(doc::BlockKind kind, const Pos& pos) {
  return doc::Block{std::move(kind), {}, pos};
}

// A block's title as a paragraph of one strong text, placed before the block.
void title_paragraph(const Block& b, doc::Blocks& out) {
  if (b.title.empty()) return;
  std::string t = strip_tags(b.title);
  // A title made of tags alone strips to nothing and gives no paragraph either.
  if (t.empty()) return;
  const Pos pos = pos_of(b.location);
  doc::inl::Strong strong{{text_inline(std::move(t), pos)}};
  out.push_back(make(doc::block::Paragraph{{doc::Inline{std::move(strong), pos}}}, pos));
}

// The contexts the parser names; a declared style among them decides a raw block's kind.
bool builtin_context(std::string_view s) {
  // The array size must equal the number of names: unfilled places would be empty views, and an
  // empty string would then count as a context.
  static constexpr std::array<std::string_view, 30> names = {
      "admonition", "audio",   "colist",         "comment",    "dlist",
      "document",   "example", "floating_title", "image",      "list_item",
      "listing",    "literal", "olist",          "open",       "page_break",
      "paragraph",  "pass",    "preamble",       "quote",      "section",
      "sidebar",    "stem",    "table",          "table_cell", "thematic_break",
      "toc",        "ulist",   "verse",          "video",      "dlist_item"};
  return std::find(names.begin(), names.end(), s) != names.end();
}

// The context a raw block is treated as. "source" reads as a listing, an abstract paragraph as an
// open block, and another style replaces the parser's context only if it is a context name itself.
// A listing block styled "pass" therefore becomes "pass", while one styled "ruby" stays a listing.
std::string_view effective_context(const Block& b) {
  if (b.style == "source") return "listing";
  if (b.style == "abstract" && b.context == "paragraph") return "open";
  if (!b.style.empty() && builtin_context(b.style)) return b.style;
  return b.context;
}

// Maps an admonition's name to its alert. The comparison is exact, and a name outside the list
// becomes a Note.
doc::AlertType alert_of(std::string_view name) {
  if (name == "tip") return doc::AlertType::Tip;
  if (name == "important") return doc::AlertType::Important;
  if (name == "warning") return doc::AlertType::Warning;
  if (name == "caution") return doc::AlertType::Caution;
  return doc::AlertType::Note;
}

// The title shown when the admonition has none written; it must stay in step with `alert_of`, and
// Note is covered by the default.
std::string_view default_title(doc::AlertType t) {
  switch (t) {
    case doc::AlertType::Tip:
      return "Tip";
    case doc::AlertType::Important:
      return "Important";
    case doc::AlertType::Warning:
      return "Warning";
    case doc::AlertType::Caution:
      return "Caution";
    default:
      return "Note";
  }
}

// White space in the Unicode sense at s[i], with its length; 0 for none.
std::size_t unicode_space(std::string_view s, std::size_t i) {
  // Bytes are read as unsigned, since a plain char may be signed and a lead byte such as 0xE2
  // would then compare as negative.
  const auto u = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = u(i);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  // The multi-byte cases are UTF-8 sequences: U+0085 and U+00A0 here, then U+1680, U+2000 to
  // U+200A, U+2028, U+2029, U+202F, U+205F and U+3000. Each checks the remaining length first, so
  // a sequence cut off at the end of the text counts as no space.
  if (c == 0xC2 && i + 1 < s.size() && (u(i + 1) == 0x85 || u(i + 1) == 0xA0)) return 2;
  if (c == 0xE1 && i + 2 < s.size() && u(i + 1) == 0x9A && u(i + 2) == 0x80) return 3;
  if (c == 0xE2 && i + 2 < s.size()) {
    const unsigned char b1 = u(i + 1), b2 = u(i + 2);
    if (b1 == 0x80 && (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) return 3;
    if (b1 == 0x81 && b2 == 0x9F) return 3;
  }
  if (c == 0xE3 && i + 2 < s.size() && u(i + 1) == 0x80 && u(i + 2) == 0x80) return 3;
  return 0;
}

// A list stays tight unless an item holds a paragraph after its first block (a continued
// paragraph): a tight item drops its paragraphs' breaks and would run the texts together.
bool tight_list(const Block& list) {
  for (const Block& item : list.children) {
    if (item.kind != BlockKind::ListItem) continue;
    // The first block may be a paragraph without loosening the list, so the check starts at the
    // second. An item of a paragraph and a nested list stays tight; one of two paragraphs makes
    // the whole list loose.
    for (std::size_t k = 1; k < item.children.size(); ++k)
      if (item.children[k].kind == BlockKind::Paragraph) return false;
  }
  return true;
}

// A cross reference whose target names another AsciiDoc document ("other.adoc#part"):
// the document's path as written, relative to this one, with the anchor kept.
std::optional<std::string> document_reference(std::string_view target) {
  // Only the part before "#" is tested for the extension, and something must stand before it:
  // "other.adoc#part" counts, while ".adoc" alone and "part" do not.
  const std::string_view path = target.substr(0, target.find('#'));
  for (std::string_view ext : {".adoc", ".asciidoc", ".asc", ".ad"})
    if (path.size() > ext.size() && path.ends_with(ext)) return std::string(target);
  return std::nullopt;
}

// The empty anchor an explicit id of a block or an inline anchor becomes, so that "#id"
// reaches the spot: headings take their ids from the outline instead.
std::string anchor_html(std::string_view id) {
  // The id lands inside a quoted attribute of raw HTML, so it is escaped; a quote mark in it would
  // otherwise end the attribute.
  return "<a id=\"" + util::text::escape_xml(id) + "\"></a>";
}

// Whether a block's explicit id stands before it as an anchor of its own (for a section, at
// the start of its heading, which takes its own anchor from the section-id table). List
// items and preambles make no block.
bool anchors_before(const Block& b) {
  if (!b.id() || b.id()->empty()) return false;
  switch (b.kind) {
    case BlockKind::ListItem:
    case BlockKind::Preamble:
    case BlockKind::AttributeEntry:
      return false;
    default:
      return true;
  }
}

bool has_space(std::string_view s) {
  // Trying every byte offset is enough in UTF-8: a continuation byte never equals one of the lead
  // bytes tested for.
  for (std::size_t i = 0; i < s.size(); ++i)
    if (unicode_space(s, i)) return true;
  return false;
}

// "&#169;", "&#x2014;", "&lt;" and a few other names as their character; none otherwise.
std::optional<std::string> decode_reference(std::string_view ref) {
  // Takes the reference with or without its "&" and ";". Names are tried first, then "#" with
  // decimal digits or "#x" with hexadecimal ones: "&#x2014;" shrinks to "2014", read in base 16 as
  // 8212. On none, the callers keep the reference as written.
  std::string_view body = ref;
  while (body.starts_with('&')) body.remove_prefix(1);
  while (body.ends_with(';')) body.remove_suffix(1);
  static const std::array<std::pair<std::string_view, std::string_view>, 6> names = {
      {{"lt", "<"},
       {"gt", ">"},
       {"amp", "&"},
       {"quot", "\""},
       {"apos", "'"},
       {"nbsp", "\xC2\xA0"}}};
  for (const auto& [name, value] : names)
    if (body == name) return std::string(value);
  if (!body.starts_with('#')) return std::nullopt;
  body.remove_prefix(1);
  int base = 10;
  if (body.starts_with('x') || body.starts_with('X')) {
    base = 16;
    body.remove_prefix(1);
  }
  if (body.starts_with('+')) body.remove_prefix(1);
  // "&#;" and "&#x;" have no digits left at this point and are no reference.
  if (body.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : body) {
    int d = -1;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    if (d < 0) return std::nullopt;
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    // Checked after each digit, not at the end, so that a long run of digits stops at the Unicode
    // limit before the sum can overflow.
    if (v > 0x10FFFF) return std::nullopt;
  }
  // Surrogates are no characters of their own and have no valid UTF-8 form.
  if (v >= 0xD800 && v <= 0xDFFF) return std::nullopt;
  std::string out;
  util::utf8::append(out, static_cast<char32_t>(v));
  return out;
}

}  // namespace

Pos pos_of(const Location& location) {
  std::string_view t = location.text;
  while (!t.empty() && (t.back() == '\r' || t.back() == '\n')) t.remove_suffix(1);
  Pos p;
  p.start_line = location.line;
  p.start_column = location.column;
  // Most texts are one line: the last line feed is looked for first (memrchr), so that they
  // are counted once, not once for line feeds and once for characters.
  const void* feed = t.empty() ? nullptr : memrchr(t.data(), '\n', t.size());
  if (feed == nullptr) {
    const std::uint32_t n = measure::chars(t);
    p.end_line = location.line;
    p.end_column = n == 0 ? location.column : location.column + n - 1;
    return p;
  }
  const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(feed) - t.data());
  p.end_line = location.line + static_cast<std::uint32_t>(measure::line_feeds(t.substr(0, at)) + 1);
  p.end_column = measure::chars(t.substr(at + 1));
  return p;
}

// Keeps a view, not a copy: `text` must outlive each later `locate` that uses the index.
void Cx::index_lines(std::string_view text) {
  indexed_ = text;
  line_ends_.clear();
  // The offsets are stored in 32 bits. A longer text gets no index, and the empty view makes
  // `locate` count through `pos_of` instead.
  if (text.size() > UINT32_MAX) {
    indexed_ = {};
    return;
  }
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
    line_ends_.push_back(static_cast<std::uint32_t>(at));
}

// `feeds` must be the ascending offsets of the line feeds of this same text, since `locate`
// searches them by bisection.
void Cx::index_lines(std::string_view text, std::vector<std::uint32_t> feeds) {
  indexed_ = text;
  line_ends_ = std::move(feeds);
}

Pos Cx::locate(const Block& b) const {
  // An end line of 0 means that the parser recorded no end, as lines are counted from 1; the end
  // is then worked out from the text.
  if (b.end_line != 0) return {b.location.line, b.location.column, b.end_line, b.end_column};
  return locate(b.location);
}

Pos Cx::locate(const Inline& n) const {
  const Location& l = n.location;
  // A recorded end column puts the end on the inline's first line; 0 means none was recorded.
  if (n.end_column != 0) return {l.line, l.column, l.line, n.end_column};
  return locate(l);
}

Pos Cx::locate(const Location& location) const {
  // Short texts are cheaper to count than to look up.
  constexpr std::size_t kLookup = 256;
  const std::string_view t = location.text;
  // The addresses are compared as integers, because ordering pointers into unrelated arrays is
  // unspecified. A text outside the indexed one, such as a string of its own, is counted directly.
  const auto addr = [](const char* p) { return reinterpret_cast<std::uintptr_t>(p); };
  if (t.size() < kLookup || indexed_.empty() || addr(t.data()) < addr(indexed_.data()) ||
      addr(t.data()) + t.size() > addr(indexed_.data()) + indexed_.size())
    return pos_of(location);
  const std::size_t from = addr(t.data()) - addr(indexed_.data());
  std::size_t to = from + t.size();
  while (to > from && (indexed_[to - 1] == '\r' || indexed_[to - 1] == '\n')) --to;
  const auto first = std::lower_bound(line_ends_.begin(), line_ends_.end(), from);
  const auto last = std::lower_bound(first, line_ends_.end(), to);
  // Without a feed inside, the text is one line, whose end column depends on its start column;
  // `pos_of` handles that case.
  if (first == last) return pos_of(location);
  Pos p;
  p.start_line = location.line;
  p.start_column = location.column;
  p.end_line = location.line + static_cast<std::uint32_t>(last - first);
  const std::size_t line_start = static_cast<std::size_t>(*(last - 1)) + 1;
  p.end_column = measure::chars(indexed_.substr(line_start, to - line_start));
  return p;
}

// Turns a title's HTML into plain text: tags are dropped, then a handful of references decoded.
// The result is not escaped, so whoever writes it into HTML must escape it again.
std::string strip_tags(std::string_view html) {
  // The text between tags is copied a run at a time, and most titles have no tag and no
  // reference at all.
  std::string s;
  s.reserve(html.size());
  for (std::size_t i = 0; i < html.size();) {
    const std::size_t open = html.find('<', i);
    s.append(html.substr(i, open == std::string_view::npos ? std::string_view::npos : open - i));
    if (open == std::string_view::npos) break;
    const std::size_t close = html.find('>', open);
    // A "<" with no ">" after it ends the copying: the text before it is kept, the rest dropped.
    if (close == std::string_view::npos) break;
    i = close + 1;
  }
  // Tags go before references are decoded. In the other order, "a &lt;b&gt; c" would grow a tag of
  // its own and lose the "b".
  if (s.find('&') == std::string::npos) return s;
  const auto replace_all = [&s](std::string_view from, std::string_view to) {
    if (s.find(from) == std::string::npos) return;
    std::string out;
    out.reserve(s.size());
    std::size_t at = 0;
    // Searching goes on after the replaced piece, so what was just put in is not matched again, as
    // "&" would be if `to` contained `from`.
    for (std::size_t k = s.find(from); k != std::string::npos; k = s.find(from, at)) {
      out.append(s, at, k - at);
      out += to;
      at = k + from.size();
    }
    out.append(s, at);
    s = std::move(out);
  };
  replace_all("&amp;", "&");
  replace_all("&lt;", "<");
  replace_all("&gt;", ">");
  replace_all("&quot;", "\"");
  replace_all("&#8217;", "\xE2\x80\x99");
  return s;
}

// Tells addresses that leave the document set from the rest by their scheme, in lower case as
// written. Other targets get no stored address here; the callers keep it in the link's url.
doc::LinkTarget link_target(std::string_view url) {
  if (url.starts_with("http://") || url.starts_with("https://") || url.starts_with("mailto:"))
    return {doc::LinkTarget::Kind::External, std::string(url)};
  return {doc::LinkTarget::Kind::Other, {}};
}

// Joins the text of a tree of inlines. Containers are walked recursively, text and code give their
// characters, and either kind of break gives one space, so words on two lines do not run together.
// Other leaves, such as raw HTML and math, add nothing.
std::string plain(const doc::Inlines& inlines) {
  std::string out;
  for (const doc::Inline& in : inlines) {
    if (const doc::Inlines* children = doc::children(in)) {
      out += plain(*children);
      continue;
    }
    std::visit(
        [&](const auto& held) {
          const auto& k = doc::payload(held);
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, doc::inl::Text> || std::is_same_v<K, doc::inl::Code>) {
            out += k.text;
          } else if constexpr (std::is_same_v<K, doc::inl::SoftBreak> ||
                               std::is_same_v<K, doc::inl::LineBreak>) {
            out += ' ';
          }
        },
        in.kind);
  }
  return out;
}

// The plain text of a code span's content. Most hold text alone, whose line breaks
// become spaces; any other goes through the document tree, as every inline does.
template <class Convert>
std::string code_text(const Inlines& children, const Convert& converted) {
  // The conversion is passed as a call and run only if some child is not plain text. It may number
  // footnotes and count their uses, so it must not run merely to be thrown away.
  if (!std::all_of(children.begin(), children.end(),
                   [](const Inline& c) { return c.kind == InlineKind::Text; }))
    return plain(converted());
  std::string out;
  for (const Inline& c : children) out += c.text;
  // Gives the same result as the longer route, where a line feed becomes a soft break and `plain`
  // makes that a space: "a\nb" becomes "a b" on both.
  std::replace(out.begin(), out.end(), '\n', ' ');
  return out;
}

// Puts the marks and the content into one span, so that a quotation stays a single inline. The
// reserve allows for the two marks.
doc::Inline quoted(std::string_view open, doc::Inlines inlines, std::string_view close,
                   const Pos& pos) {
  doc::inl::Span span;
  span.children.reserve(inlines.size() + 2);
  span.children.push_back(text_inline(std::string(open), pos));
  for (doc::Inline& in : inlines) span.children.push_back(std::move(in));
  span.children.push_back(text_inline(std::string(close), pos));
  return doc::Inline{std::move(span), pos};
}

// Finds a code block's language. The named attribute wins over the second positional value, and
// that over the first, which counts only when it is not the block style itself. "[source,cpp]"
// gives "cpp" from the second place, and "[ruby]" gives "ruby" from the first.
std::string language(const Block& b) {
  if (!b.attributes().present) return {};
  std::optional<std::string> candidate;
  if (const std::string* style = b.attributes().at(1);
      style && *style != "source" && *style != "listing" && *style != "literal")
    candidate = *style;
  if (const std::string* lang = b.attributes().get("language"))
    candidate = *lang;
  else if (const std::string* second = b.attributes().at(2))
    candidate = *second;
  // A value with a space in it would be cut apart in a fence's info string, where the language is
  // the first word, so it counts as no language.
  if (!candidate || candidate->empty() || has_space(*candidate)) return {};
  return *candidate;
}

doc::block::Code code_block(std::string_view lang, std::string_view code) {
  doc::block::Code c;
  c.lang = lang;
  c.info = lang;
  c.code = code;
  // The code ends in exactly the feed it had, or in one added: "x" becomes "x\n", and an empty
  // block holds a single line feed. `code_node` keeps the same rule.
  if (!c.code.ends_with('\n')) c.code += '\n';
  c.fenced = true;
  return c;
}

namespace {

// An "a" cell's text without its specifier: only the specifier's "a" and "|" go, so a
// cell that begins with the letter keeps it.
std::string_view asciidoc_cell_text(const Cell& c) {
  const std::string_view written = c.location.text;
  // The difference of the two pointers is where the content starts within the cell as written, so
  // `source` must be a view into the same text. An empty cell has no such place, and its whole
  // text counts as specifier.
  const std::size_t content_at = c.source.empty()
                                     ? written.size()
                                     : static_cast<std::size_t>(c.source.data() - written.data());
  // Stops at the content even if that begins with one of these characters: of "a|apple" the first
  // two go, and "apple" keeps its "a".
  std::size_t k = 0;
  while (k < std::min(content_at, written.size()) && (written[k] == '|' || written[k] == 'a')) ++k;
  return quarnel::util::text::trim(written.substr(k), quarnel::util::text::Space::Blank);
}

// A section's own heading, without its content.
doc::Block section_heading(const Cx& cx, const Block& b) {
  const std::string title = strip_tags(b.title);
  doc::block::Heading h;
  // Sections count from 0 and headings from 1, and a heading goes no deeper than 6: level 1 gives
  // 2, level 7 gives 6.
  h.level = static_cast<std::uint8_t>(std::min<std::uint32_t>(b.level + 1, 6));
  const Pos title_pos = pos_of(b.details().title_location);
  h.inlines.push_back(text_inline(title, title_pos));
  // The table is filled by `collect_ids`, which must have run before. A section without an
  // explicit id takes the slug of its title.
  const auto it = b.id() ? cx.section_ids.find(*b.id()) : cx.section_ids.end();
  h.id = it != cx.section_ids.end() ? it->second : structure::outline::slugify(title);
  return make(std::move(h), title_pos);
}

// A section's heading. Its id, explicit or made from the title as asciidoctor makes it,
// leads the heading as an anchor when it is not the heading's own: a reference from another
// document names the id as written, and lands there too. Inside the heading, the anchor
// goes wherever the heading goes (a chapter of a book) and adds nothing to its text.
template <class Take>
void section_start(const Cx& cx, const Block& b, Take&& take) {
  doc::Block heading = section_heading(cx, b);
  auto& h = std::get<doc::block::Heading>(heading.kind);
  if (anchors_before(b) && *b.id() != h.id)
    h.inlines.insert(h.inlines.begin(),
                     doc::Inline{doc::inl::Html{anchor_html(*b.id())}, heading.pos});
  // The heading is handed over by move, after the anchor was put in; nothing may use `h` past this
  // point, as it refers into the moved block.
  take(std::move(heading));
}

}  // namespace

// Walks the blocks in document order, a section before its subsections, so among equal titles the
// earlier section is the first to be given an anchor. Blocks that are not sections are entered
// too, for sections may lie inside them.
void Cx::collect_ids(const Block& b) {
  if (b.kind == BlockKind::Section) {
    std::string title = strip_tags(b.title);
    auto [anchor, duplicate] = anchors.assign(title);
    (void)duplicate;
    // The first section of a title answers a reference by that title.
    section_titles.try_emplace(std::move(title), anchor);
    // Unlike the titles, a repeated id goes to its last section, since the entry is overwritten.
    // The anchor is moved only here, after the title table has taken its copy.
    if (b.id()) section_ids.insert_or_assign(*b.id(), std::move(anchor));
  }
  // Most blocks are leaves that are not sections: they are passed without a call.
  for (const Block& c : b.children)
    if (c.kind == BlockKind::Section || !c.children.empty()) collect_ids(c);
}

namespace {

// Frees a parsed block once it is converted, when the tree is the conversion's to free.
template <class ParsedBlock>
void release(ParsedBlock& b) {
  // For a const block this compiles to nothing, so the same conversion code serves callers that
  // keep their tree.
  if constexpr (!std::is_const_v<ParsedBlock>) b.release();
}

}  // namespace

template <class ParsedBlocks>
void Cx::convert_all(ParsedBlocks& blocks, doc::Blocks& out) {
  for (auto& c : blocks) {
    convert(c, out);
    release(c);
  }
}

// Tries the readings in a fixed order: another document, then an explicit id, then a title.
// "#intro" and "intro" are the same target. An unknown one still yields a "#" link, but of kind
// Other, so that it is not taken for a known anchor.
Cx::Xref Cx::xref(std::string_view target) const {
  while (target.starts_with('#')) target.remove_prefix(1);
  if (std::optional<std::string> other = document_reference(target)) {
    doc::LinkTarget kind = link_target(*other);
    return {std::move(kind), std::move(*other)};
  }
  auto it = section_ids.find(target);
  if (it == section_ids.end()) {
    // A reference by a section's title, when no id is written so.
    it = section_titles.find(target);
    if (it == section_titles.end())
      return {{doc::LinkTarget::Kind::Other, {}}, "#" + std::string(target)};
  }
  return {{doc::LinkTarget::Kind::Anchor, it->second}, "#" + it->second};
}

// One body for both kinds of tree: with a const block it only reads, with a mutable one each child
// is released once its blocks are made. The block itself is left to the caller, so its position,
// title and details stay readable to the end. `emit` makes the common kinds a second time as
// nodes, and a change here must be matched there.
template <class ParsedBlock>
void Cx::convert(ParsedBlock& b, doc::Blocks& out) {
  const Pos pos = locate(b);
  // Sections are left out because `section_start` puts their anchor inside the heading; a block
  // before it would give the id twice.
  if (b.kind != BlockKind::Section && anchors_before(b))
    out.push_back(make(doc::block::Html{anchor_html(*b.id())}, pos));
  switch (b.kind) {
    case BlockKind::Paragraph:
      title_paragraph(b, out);
      if (b.verbatim)
        out.push_back(make(doc::Box<doc::block::Code>(code_block(language(b), b.source)), pos));
      else
        out.push_back(make(doc::block::Paragraph{inlines(b.inlines)}, pos));
      return;
    case BlockKind::Media: {
      doc::Inline in;
      in.pos = pos;
      if (b.media == MediaKind::Image) {
        // The alternative text is the named "alt", else the first positional value, else the
        // title. It is stored both as `alt` and as the image's child text.
        std::string alt;
        if (const std::string* a = b.attributes().get("alt"))
          alt = *a;
        else if (const std::string* first = b.attributes().at(1))
          alt = *first;
        else
          alt = strip_tags(b.title);
        doc::inl::Image img;
        img.url = b.details().target;
        img.alt = alt;
        img.children.push_back(text_inline(alt, pos));
        in.kind = doc::Box<doc::inl::Image>(std::move(img));
      } else {
        // Media other than images become a plain link whose text is the target itself.
        doc::inl::Link link;
        link.target = link_target(b.details().target);
        link.url = b.details().target;
        link.children.push_back(text_inline(b.details().target, pos));
        in.kind = doc::Box<doc::inl::Link>(std::move(link));
      }
      out.push_back(make(doc::block::Paragraph{{std::move(in)}}, pos));
      return;
    }
    case BlockKind::Section: {
      section_start(*this, b, [&](doc::Block&& made) { out.push_back(std::move(made)); });
      // The section's content follows its heading in the same list: the document tree has no
      // section block, and nesting shows only in the heading levels.
      convert_all(b.children, out);
      return;
    }
    case BlockKind::List: {
      title_paragraph(b, out);
      doc::block::List list;
      list.ordered = b.list != ListKind::Unordered;
      const std::optional<std::int64_t>& start = b.details().start;
      // The start must be tested before the cast, as -3 would turn into a huge unsigned number. An
      // ordered list with no start or a negative one begins at 1, while 0 is kept.
      list.start = b.list == ListKind::Ordered && start && *start >= 0
                       ? static_cast<std::uint64_t>(*start)
                       : 1;
      list.tight = tight_list(b);
      for (auto& item : b.children) {
        if (item.kind != BlockKind::ListItem) continue;
        doc::Item it;
        convert_all(item.children, it.blocks);
        it.pos = locate(item);
        it.task = item.task == Task::Open   ? doc::Task::Open
                  : item.task == Task::Done ? doc::Task::Done
                                            : doc::Task::None;
        list.items.push_back(std::move(it));
        release(item);
      }
      out.push_back(make(std::move(list), pos));
      return;
    }
    case BlockKind::Definitions: {
      title_paragraph(b, out);
      doc::block::Definitions defs;
      for (auto& item : b.children) {
        if (item.kind != BlockKind::ListItem) continue;
        doc::DefinitionItem entry;
        entry.pos = locate(item);
        const BlockDetails& details = item.details();
        if (details.marker && !details.marker->empty()) {
          entry.term = inlines(*details.marker);
          entry.term_pos = pos_of(details.marker_location);
        } else {
          entry.term_pos = entry.pos;
        }
        // A term without content gets no definition at all, rather than an empty one.
        if (!item.children.empty()) {
          doc::Definition d;
          convert_all(item.children, d.blocks);
          // Tight means exactly one block came out. The made blocks are counted, not the parsed
          // ones, because a child may give none or several.
          d.tight = d.blocks.size() == 1;
          if (d.blocks.empty()) {
            d.pos = entry.pos;
          } else {
            // The definition reaches from the start of its first block to the end of its last;
            // with no blocks it takes the entry's position.
            d.pos = {d.blocks.front().pos.start_line, d.blocks.front().pos.start_column,
                     d.blocks.back().pos.end_line, d.blocks.back().pos.end_column};
          }
          entry.definitions.push_back(std::move(d));
        }
        defs.items.push_back(std::move(entry));
        release(item);
      }
      out.push_back(make(std::move(defs), pos));
      return;
    }
    case BlockKind::ListItem:
    case BlockKind::Preamble:
      convert_all(b.children, out);
      return;
    case BlockKind::Raw: {
      title_paragraph(b, out);
      const std::string_view context = effective_context(b);
      // A passthrough goes out as raw HTML, unescaped. A comment leaves no block for its text, and
      // whatever else is raw becomes code.
      if (context == "pass")
        out.push_back(make(doc::block::Html{std::string(b.source)}, pos));
      else if (context != "comment")
        out.push_back(make(doc::Box<doc::block::Code>(code_block(language(b), b.source)), pos));
      return;
    }
    case BlockKind::Compound: {
      doc::Blocks inner;
      // The title goes inside the container, so that it stays with its content; for lists, tables
      // and raw blocks it stands in front.
      title_paragraph(b, inner);
      convert_all(b.children, inner);
      if (b.context == "example" || b.context == "open")
        out.push_back(make(doc::block::Group{std::move(inner)}, pos));
      else
        out.push_back(make(doc::block::Quote{std::move(inner)}, pos));
      return;
    }
    case BlockKind::Admonition: {
      doc::block::Admonition a;
      a.alert = alert_of(b.details().name);
      // The admonition's own text comes first, as a paragraph, and its nested blocks follow;
      // either part may be absent.
      if (!b.inlines.empty())
        a.blocks.push_back(make(doc::block::Paragraph{inlines(b.inlines)}, pos));
      convert_all(b.children, a.blocks);
      const std::string written = b.title.empty() ? std::string() : strip_tags(b.title);
      if (!b.title.empty()) {
        a.title = written;
        // `given_title` is filled only when the source has a title, so a reader can tell a written
        // "Note" from the default one.
        a.given_title = written;
      } else {
        a.title = default_title(a.alert);
      }
      a.open = doc::Open::NotCollapsible;
      out.push_back(make(doc::Box<doc::block::Admonition>(std::move(a)), pos));
      return;
    }
    case BlockKind::Quote: {
      doc::block::Quote q;
      title_paragraph(b, q.blocks);
      if (!b.inlines.empty()) {
        doc::Inlines own = inlines(b.inlines);
        // In a verse the line ends are part of the text: its soft breaks, which may be shown as
        // spaces, become hard ones.
        if (b.context == "verse" || b.style == "verse")
          for (doc::Inline& in : own)
            if (std::holds_alternative<doc::inl::SoftBreak>(in.kind))
              in.kind = doc::inl::LineBreak{};
        q.blocks.push_back(make(doc::block::Paragraph{std::move(own)}, pos));
      }
      convert_all(b.children, q.blocks);
      if (const std::string& by = b.details().attribution; !by.empty())
        q.blocks.push_back(
            make(doc::block::Paragraph{{text_inline("\xE2\x80\x94 " + strip_tags(by), pos)}}, pos));
      out.push_back(make(std::move(q), pos));
      return;
    }
    case BlockKind::Table: {
      title_paragraph(b, out);
      doc::block::Table t;
      if (!b.table) return;
      for (const Column& c : b.table->columns)
        t.alignments.push_back(c.halign == HAlign::Center  ? doc::Align::Center
                               : c.halign == HAlign::Right ? doc::Align::Right
                                                           : doc::Align::None);
      // `pos` is the table's own position and stands in for a row without cells.
      const auto row_of = [&](const Row& r, bool header) {
        doc::Row row;
        row.header = header;
        row.pos = pos;
        for (const Cell& c : r.cells) {
          doc::Cell cell;
          cell.pos = pos_of(c.location);
          // The content of an "a" cell is AsciiDoc itself; it is kept as written, as one text,
          // instead of being parsed into blocks.
          if (c.asciidoc) {
            cell.inlines.push_back(text_inline(std::string(asciidoc_cell_text(c)), cell.pos));
          } else {
            cell.inlines = inlines(c.inlines);
          }
          row.cells.push_back(std::move(cell));
        }
        if (!row.cells.empty()) row.pos = row.cells.front().pos;
        return row;
      };
      if (b.table->header) t.rows.push_back(row_of(*b.table->header, true));
      for (const Row& r : b.table->body) t.rows.push_back(row_of(r, false));
      if (b.table->footer) t.rows.push_back(row_of(*b.table->footer, false));
      // A Markdown table has a header row, so when none is declared the first row takes that part;
      // a lone footer row would too.
      if (!b.table->header && !t.rows.empty()) t.rows.front().header = true;
      out.push_back(make(std::move(t), pos));
      return;
    }
    case BlockKind::Break:
      out.push_back(make(doc::block::Rule{}, pos));
      return;
    case BlockKind::AttributeEntry:
      return;
  }
}

// The block is const here, so `convert` is built in its reading form and frees nothing.
void Cx::block(const Block& b, doc::Blocks& out) { convert(b, out); }

// A named rvalue reference is an lvalue, so this picks the mutable form of `convert`, which
// releases the children.
void Cx::block(Block&& b, doc::Blocks& out) { convert(b, out); }

// Counts a use and, on a label's first use, stores the note with its converted text and position.
// Two references labelled "a" give number 1 with occurrence 1, then number 1 with occurrence 2. It
// changes the context, so each reference must pass through it once, in document order.
Cx::NoteUse Cx::use_note(const Inline& n, const Pos& pos) {
  NoteUse use;
  // A footnote without an id is labelled by the number it is about to get: after two notes it
  // becomes "note-3".
  use.label = n.id().empty() ? "note-" + std::to_string(note_count + 1) : std::string(n.id());
  use.occurrence = ++note_uses[use.label];
  if (auto it = notes.find(use.label); it != notes.end()) {
    use.number = it->second.number;
  } else {
    // The number is taken before the note's text is converted: a footnote inside that text then
    // gets the next number, not the same one.
    use.number = ++note_count;
    notes.emplace(use.label, Note{use.number, inlines(n.children), pos});
  }
  return use;
}

doc::Inlines Cx::inlines(const Inlines& nodes) {
  doc::Inlines out;
  out.reserve(nodes.size());
  add_inlines(nodes, out);
  return out;
}

void Cx::add_inlines(const Inlines& nodes, doc::Inlines& out) {
  for (const Inline& n : nodes) add_inline(n, out);
}

void Cx::add_inline(const Inline& n, doc::Inlines& out) {
  const Pos pos = locate(n);
  switch (n.kind) {
    case InlineKind::Text: {
      std::string_view t = n.text;
      while (true) {
        // Splits the text at its line feeds and makes no empty texts: "a\n\nb" gives "a", a break,
        // a break, "b". An empty text gives nothing.
        const std::size_t nl = t.find('\n');
        if (nl != 0 && !t.empty()) out.push_back(text_inline(std::string(t.substr(0, nl)), pos));
        if (nl == std::string_view::npos) break;
        out.push_back(doc::Inline{doc::inl::SoftBreak{}, pos});
        t.remove_prefix(nl + 1);
      }
      return;
    }
    case InlineKind::Replacement: {
      // A single character needs no decoding. Anything longer is tried as a reference and kept as
      // written if it is not one.
      if (measure::chars(n.text) == 1)
        out.push_back(text_inline(std::string(n.text), pos));
      else
        out.push_back(text_inline(decode_reference(n.text).value_or(std::string(n.text)), pos));
      return;
    }
    case InlineKind::Passthrough:
      out.push_back(doc::Inline{doc::inl::Html{std::string(n.text)}, pos});
      return;
    case InlineKind::Styled: {
      doc::Inlines children = inlines(n.children);
      switch (n.style) {
        case Style::Strong:
          out.push_back(doc::Inline{doc::inl::Strong{std::move(children)}, pos});
          return;
        case Style::Emphasis:
          out.push_back(doc::Inline{doc::inl::Emphasis{std::move(children)}, pos});
          return;
        case Style::Monospace:
          // A code span holds a string, not inlines, so markup inside it is flattened; `code_text`
          // must give the same string on the node road.
          out.push_back(doc::Inline{doc::inl::Code{plain(children)}, pos});
          return;
        case Style::DoubleQuotes:
          out.push_back(quoted("\xE2\x80\x9C", std::move(children), "\xE2\x80\x9D", pos));
          return;
        case Style::SingleQuotes:
          out.push_back(quoted("\xE2\x80\x98", std::move(children), "\xE2\x80\x99", pos));
          return;
        default:
          out.push_back(doc::Inline{doc::inl::Span{std::move(children)}, pos});
          return;
      }
    }
    case InlineKind::Link: {
      doc::inl::Link link;
      link.children = inlines(n.children);
      std::string_view target = n.target();
      if (n.xref) {
        Xref to = xref(target);
        link.target = std::move(to.target);
        link.url = std::move(to.url);
      } else {
        link.url = n.target();
        link.target = link_target(n.target());
      }
      // A link without text shows its target as written, less leading "#" marks. A reference to
      // "#intro" shows "intro", even where the url leads to a section's anchor of another name.
      if (link.children.empty()) {
        std::string_view shown = n.target();
        while (shown.starts_with('#')) shown.remove_prefix(1);
        link.children.push_back(text_inline(std::string(shown), pos));
      }
      out.push_back(doc::Inline{doc::Box<doc::inl::Link>(std::move(link)), pos});
      return;
    }
    case InlineKind::Image: {
      doc::inl::Image img;
      img.url = n.target();
      img.alt = n.alt();
      img.children.push_back(text_inline(std::string(n.alt()), pos));
      out.push_back(doc::Inline{doc::Box<doc::inl::Image>(std::move(img)), pos});
      return;
    }
    case InlineKind::Footnote: {
      NoteUse use = use_note(n, pos);
      out.push_back(doc::Inline{
          doc::inl::FootnoteRef{std::move(use.label), use.number, use.occurrence}, pos});
      return;
    }
    case InlineKind::Anchor:
      if (!n.id().empty()) out.push_back(doc::Inline{doc::inl::Html{anchor_html(n.id())}, pos});
      return;
    case InlineKind::UiMacro:
    case InlineKind::IndexTerm: {
      std::string t = strip_tags(n.text);
      if (!t.empty()) out.push_back(text_inline(std::move(t), pos));
      return;
    }
    case InlineKind::Callout:
      out.push_back(text_inline("(" + std::string(n.text) + ")", pos));
      return;
    case InlineKind::Stem:
      out.push_back(doc::Inline{doc::inl::Math{std::string(n.text), false, true}, pos});
      return;
    case InlineKind::LineBreak:
      out.push_back(doc::Inline{doc::inl::LineBreak{}, pos});
      return;
  }
}

namespace {

using markdown::NodeKind;

markdown::SourcePos node_pos(const Pos& p) {
  return {p.start_line, p.start_column, p.end_line, p.end_column};
}

markdown::Node* fresh(markdown::Arena& arena, NodeKind kind, const Pos& pos) {
  return arena.make(kind, node_pos(pos));
}

// Callers pass temporaries, such as the result of `strip_tags`, so the text goes into the arena; a
// plain view would dangle once the call is over.
markdown::Node* with_text(markdown::Arena& arena, NodeKind kind, const Pos& pos,
                          std::string_view text) {
  markdown::Node* n = fresh(arena, kind, pos);
  n->literal = arena.intern(text);
  return n;
}

// The blocks that take the long way, lowered as the parse road lowers every block.
void lower_into(markdown::Arena& arena, markdown::Node* parent, doc::Blocks& blocks) {
  for (const doc::Block& b : blocks)
    markdown::append_child(parent, doc::lower::lower_block(arena, b));
  // Emptied because `emit` uses one list for the anchor and then the title; anything left in it
  // would be lowered twice.
  blocks.clear();
}

// Caps at the largest 32-bit value instead of wrapping: 5000000000 becomes 4294967295, not a small
// number that looks valid.
std::uint32_t narrow(std::uint64_t v) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, UINT32_MAX));
}

}  // namespace

namespace {

// A code block as lowering makes one of `code_block(lang, code)`: the code is copied into
// the arena once, with the line feed it must end in.
markdown::Node* code_node(markdown::Arena& arena, const Pos& pos, std::string_view lang,
                          std::string_view code) {
  markdown::Node* n = fresh(arena, NodeKind::CodeBlock, pos);
  if (code.ends_with('\n')) {
    n->literal = arena.intern(code);
  } else {
    // One byte more than the code, for the feed. Writing both into a single array avoids building
    // a joined string first.
    char* text = arena.make_array<char>(code.size() + 1);
    // An empty code block's view may hold no pointer at all.
    if (!code.empty()) std::memcpy(text, code.data(), code.size());
    text[code.size()] = '\n';
    n->literal = std::string_view(text, code.size() + 1);
  }
  // NUL characters of the info string as U+FFFD, as the parser gives them.
  std::string info;
  info.reserve(lang.size());
  for (char c : lang) {
    if (c == '\0')
      info += "\uFFFD";
    else
      info += c;
  }
  n->code.info = arena.intern(info);
  n->code.fenced = true;
  n->code.fence_length = 3;
  n->code.fence_char = '`';
  n->code.fence_offset = 0;
  return n;
}

}  // namespace

void Cx::emit_children(Blocks& blocks, markdown::Arena& arena, markdown::Node* parent) {
  for (Block& c : blocks) emit(c, arena, parent);
}

// Makes the common kinds straight into nodes and sends the others through `convert` and lowering.
// Both roads must give the same tree, so each case keeps the order `convert` has: anchor, title,
// then the block. Whatever a case needs from `b` is read before `release`.
void Cx::emit(Block& b, markdown::Arena& arena, markdown::Node* parent) {
  doc::Blocks made;
  // The kinds made here directly; the others go through `convert`, which places the anchor.
  switch (b.kind) {
    case BlockKind::Paragraph:
    case BlockKind::List:
    case BlockKind::Definitions:
    case BlockKind::Raw:
    case BlockKind::Table:
      // A section's anchor goes into its heading below, and `convert` adds one itself, so placing
      // it for every kind would repeat the id.
      if (anchors_before(b)) {
        made.push_back(make(doc::block::Html{anchor_html(*b.id())}, locate(b)));
        lower_into(arena, parent, made);
      }
      break;
    default:
      break;
  }
  switch (b.kind) {
    case BlockKind::Paragraph: {
      const Pos pos = locate(b);
      title_paragraph(b, made);
      lower_into(arena, parent, made);
      if (b.verbatim) {
        markdown::append_child(parent, code_node(arena, pos, language(b), b.source));
        b.release();
        return;
      }
      markdown::Node* n = fresh(arena, NodeKind::Paragraph, pos);
      emit_inlines(b.inlines, arena, n);
      markdown::append_child(parent, n);
      b.release();
      return;
    }
    case BlockKind::Section: {
      // The heading as lowering makes it: its anchor is the outline's to give.
      const Pos title_pos = pos_of(b.details().title_location);

      markdown::Node* heading = fresh(arena, NodeKind::Heading, title_pos);
      heading->heading = {static_cast<std::uint8_t>(std::min<std::uint32_t>(b.level + 1, 6)),
                          false};
      if (anchors_before(b)) {
        const auto it = section_ids.find(*b.id());
        const std::string own =
            it != section_ids.end() ? it->second : structure::outline::slugify(strip_tags(b.title));
        // The same test as in `section_start`: the explicit id needs an anchor only when it
        // differs from the heading's own. `own` serves this comparison alone and is not stored in
        // the node.
        if (own != *b.id())
          markdown::append_child(
              heading, with_text(arena, NodeKind::HtmlInline, title_pos, anchor_html(*b.id())));
      }
      markdown::append_child(heading,
                             with_text(arena, NodeKind::Text, title_pos, strip_tags(b.title)));
      markdown::append_child(parent, heading);
      // Appended to the heading's parent, not to the heading, so sections stay flat here too.
      emit_children(b.children, arena, parent);
      b.release();
      return;
    }
    case BlockKind::ListItem:
    case BlockKind::Preamble:
      emit_children(b.children, arena, parent);
      b.release();
      return;
    case BlockKind::List: {
      const Pos pos = locate(b);
      title_paragraph(b, made);
      lower_into(arena, parent, made);
      markdown::ListData data{};
      data.type =
          b.list != ListKind::Unordered ? markdown::ListType::Ordered : markdown::ListType::Bullet;
      data.delim = markdown::ListDelim::Period;
      data.bullet = '-';
      data.tight = tight_list(b);
      // One item with a task makes the whole list a task list; its other items remain plain ones.
      data.task_list = std::any_of(b.children.begin(), b.children.end(), [](const Block& item) {
        return item.kind == BlockKind::ListItem && item.task != Task::None;
      });
      const std::optional<std::int64_t>& start = b.details().start;
      // The same rule as in `convert`, with the start also cut to 32 bits.
      data.start = b.list == ListKind::Ordered && start && *start >= 0
                       ? narrow(static_cast<std::uint64_t>(*start))
                       : 1;
      markdown::Node* list = fresh(arena, NodeKind::List, pos);
      list->list = data;
      for (Block& item : b.children) {
        if (item.kind != BlockKind::ListItem) continue;
        markdown::Node* n = fresh(
            arena, item.task == Task::None ? NodeKind::Item : NodeKind::TaskItem, locate(item));
        // Each item carries a copy of the list's data, so `data` must be complete before the first
        // item is made.
        n->list = data;
        if (item.task == Task::Done) n->small = 'x';
        emit_children(item.children, arena, n);
        markdown::append_child(list, n);
        item.release();
      }
      markdown::append_child(parent, list);
      b.release();
      return;
    }
    case BlockKind::Definitions: {
      const Pos pos = locate(b);
      title_paragraph(b, made);
      lower_into(arena, parent, made);
      markdown::Node* list = fresh(arena, NodeKind::DescriptionList, pos);
      for (Block& item : b.children) {
        if (item.kind != BlockKind::ListItem) continue;
        const Pos entry_pos = locate(item);
        const BlockDetails& details = item.details();
        const bool term_given = details.marker && !details.marker->empty();
        const Pos term_pos = term_given ? pos_of(details.marker_location) : entry_pos;
        markdown::Node* term = fresh(arena, NodeKind::DescriptionTerm, term_pos);
        markdown::Node* para = fresh(arena, NodeKind::Paragraph, term_pos);
        if (term_given) emit_inlines(*details.marker, arena, para);
        markdown::append_child(term, para);
        // A term without content still becomes an entry, holding the term alone.
        if (item.children.empty()) {
          markdown::Node* entry = fresh(arena, NodeKind::DescriptionItem, entry_pos);
          markdown::append_child(entry, term);
          markdown::append_child(list, entry);
          item.release();
          continue;
        }
        // The definition spans its blocks, known once they are made.
        markdown::Node* definition = fresh(arena, NodeKind::DescriptionDetails, entry_pos);
        emit_children(item.children, arena, definition);
        std::size_t count = 0;
        for (const markdown::Node* c = definition->first; c != nullptr; c = c->next) ++count;
        // Until a block is found the definition keeps the entry's position, set when it was made,
        // and reading `first` here would go through a null pointer.
        if (count > 0)
          definition->pos = {definition->first->pos.start_line, definition->first->pos.start_column,
                             definition->last->pos.end_line, definition->last->pos.end_column};
        // The entry spans term and definition: it starts where the term starts and ends where the
        // definition ends.
        markdown::SourcePos at = definition->pos;
        at.start_line = term_pos.start_line;
        at.start_column = term_pos.start_column;
        markdown::Node* entry = arena.make(NodeKind::DescriptionItem, at);
        // Marks the entry as tight for a single block, as `d.tight` does in `convert`.
        entry->small = count == 1 ? 1 : 0;
        markdown::append_child(entry, term);
        markdown::append_child(entry, definition);
        markdown::append_child(list, entry);
        item.release();
      }
      markdown::append_child(parent, list);
      b.release();
      return;
    }
    case BlockKind::Raw: {
      const Pos pos = locate(b);
      title_paragraph(b, made);
      lower_into(arena, parent, made);
      const std::string_view context = effective_context(b);
      if (context == "pass") {
        markdown::Node* n = with_text(arena, NodeKind::HtmlBlock, pos, b.source);
        n->small = 7;
        markdown::append_child(parent, n);
      } else if (context != "comment") {
        markdown::append_child(parent, code_node(arena, pos, language(b), b.source));
      }
      b.release();
      return;
    }
    case BlockKind::Table: {
      const Pos pos = locate(b);
      title_paragraph(b, made);
      lower_into(arena, parent, made);
      // The title is out already; without a parsed table nothing more follows.
      if (!b.table) {
        b.release();
        return;
      }
      const asciidoc::Table& t = *b.table;
      const std::size_t columns = t.columns.size();
      // At least one place is asked for, so a table with no columns does not request an empty
      // array.
      auto* aligns = arena.make_array<markdown::Alignment>(std::max<std::size_t>(columns, 1));
      for (std::size_t i = 0; i < columns; ++i)
        aligns[i] = t.columns[i].halign == HAlign::Center  ? markdown::Alignment::Center
                    : t.columns[i].halign == HAlign::Right ? markdown::Alignment::Right
                                                           : markdown::Alignment::None;
      // Counted ahead because the table's data is set before its rows are added. Header and footer
      // count as rows: with both and three body rows the result is 5.
      const std::size_t rows = (t.header ? 1 : 0) + t.body.size() + (t.footer ? 1 : 0);
      markdown::Node* table = fresh(arena, NodeKind::Table, pos);
      table->table = {aligns, narrow(columns), narrow(rows)};
      const auto add_row = [&](const Row& r, bool header) {
        markdown::Node* row = fresh(arena, NodeKind::TableRow, pos);
        row->small = header ? 1 : 0;
        for (const Cell& c : r.cells) {
          const Pos cell_pos = pos_of(c.location);
          markdown::Node* cell = fresh(arena, NodeKind::TableCell, cell_pos);
          if (c.asciidoc)
            markdown::append_child(
                cell, with_text(arena, NodeKind::Text, cell_pos, asciidoc_cell_text(c)));
          else
            emit_inlines(c.inlines, arena, cell);
          markdown::append_child(row, cell);
        }
        // A row stands where its first cell does.
        if (row->first != nullptr) row->pos = row->first->pos;
        markdown::append_child(table, row);
      };
      if (t.header) add_row(*t.header, true);
      for (const Row& r : t.body) add_row(r, false);
      if (t.footer) add_row(*t.footer, false);
      // The first row becomes the header after all rows are in, whether it came from the body or
      // the footer.
      if (!t.header && table->first != nullptr) table->first->small = 1;
      markdown::append_child(parent, table);
      b.release();
      return;
    }
    default:
      break;
  }
  // The children are freed during the conversion and `b` right after it, before lowering makes the
  // nodes, so the parsed block and its nodes do not take up memory together.
  convert(b, made);
  b.release();
  lower_into(arena, parent, made);
}

void Cx::emit_inlines(const Inlines& nodes, markdown::Arena& arena, markdown::Node* parent) {
  for (const Inline& n : nodes) emit_inline(n, arena, parent);
}

// The node form of `add_inline`, case by case: the same splits, fallbacks and order, but the texts
// go straight into the arena. Cross references and footnotes use the same helpers, so numbers and
// urls agree between both roads.
void Cx::emit_inline(const Inline& n, markdown::Arena& arena, markdown::Node* parent) {
  const Pos pos = locate(n);
  const auto add = [parent](markdown::Node* c) { markdown::append_child(parent, c); };
  switch (n.kind) {
    case InlineKind::Text: {
      std::string_view t = n.text;
      while (true) {
        const std::size_t nl = t.find('\n');
        if (nl != 0 && !t.empty()) add(with_text(arena, NodeKind::Text, pos, t.substr(0, nl)));
        if (nl == std::string_view::npos) break;
        add(fresh(arena, NodeKind::SoftBreak, pos));
        t.remove_prefix(nl + 1);
      }
      return;
    }
    case InlineKind::Replacement: {
      if (measure::chars(n.text) == 1) {
        add(with_text(arena, NodeKind::Text, pos, n.text));
      } else {
        const std::optional<std::string> decoded = decode_reference(n.text);
        add(with_text(arena, NodeKind::Text, pos, decoded ? std::string_view(*decoded) : n.text));
      }
      return;
    }
    case InlineKind::Passthrough:
      add(with_text(arena, NodeKind::HtmlInline, pos, n.text));
      return;
    case InlineKind::Styled: {
      // A style without a node kind of its own, quotes included, stays a Document node, which
      // serves as a bare container for its children.
      NodeKind kind = NodeKind::Document;
      switch (n.style) {
        case Style::Strong:
          kind = NodeKind::Strong;
          break;
        case Style::Emphasis:
          kind = NodeKind::Emphasis;
          break;
        case Style::Monospace:
          // Most spans are one text on one line: its bytes are the span's.
          if (n.children.size() == 1 && n.children[0].kind == InlineKind::Text &&
              n.children[0].text.find('\n') == std::string_view::npos)
            add(with_text(arena, NodeKind::Code, pos, n.children[0].text));
          else
            add(with_text(arena, NodeKind::Code, pos,
                          code_text(n.children, [&] { return inlines(n.children); })));
          return;
        default:
          break;
      }
      // Quotes are a span of the marks around the content.
      const bool dquote = n.style == Style::DoubleQuotes, squote = n.style == Style::SingleQuotes;
      markdown::Node* s = fresh(arena, kind, pos);
      if (dquote || squote)
        markdown::append_child(
            s, with_text(arena, NodeKind::Text, pos, dquote ? "\xE2\x80\x9C" : "\xE2\x80\x98"));
      emit_inlines(n.children, arena, s);
      if (dquote || squote)
        markdown::append_child(
            s, with_text(arena, NodeKind::Text, pos, dquote ? "\xE2\x80\x9D" : "\xE2\x80\x99"));
      add(s);
      return;
    }
    case InlineKind::Link: {
      markdown::Node* link = fresh(arena, NodeKind::Link, pos);
      emit_inlines(n.children, arena, link);
      std::string url;
      std::string_view target = n.target();
      if (n.xref) {
        url = xref(target).url;
      } else {
        url = n.target();
      }
      // Tested only after the children are in: the target is shown when they produced no node,
      // which also covers children that give nothing, such as an anchor without an id.
      if (link->first == nullptr) {
        std::string_view shown = n.target();
        while (shown.starts_with('#')) shown.remove_prefix(1);
        markdown::append_child(link, with_text(arena, NodeKind::Text, pos, shown));
      }
      link->link = markdown::LinkData::of(arena.intern(url), arena.intern(std::string_view("")));
      add(link);
      return;
    }
    case InlineKind::Image: {
      markdown::Node* img = fresh(arena, NodeKind::Image, pos);
      img->link =
          markdown::LinkData::of(arena.intern(n.target()), arena.intern(std::string_view("")));
      markdown::append_child(img, with_text(arena, NodeKind::Text, pos, n.alt()));
      add(img);
      return;
    }
    case InlineKind::Footnote: {
      const NoteUse use = use_note(n, pos);
      markdown::Node* ref = fresh(arena, NodeKind::FootnoteReference, pos);
      ref->footnote_ref = {arena.intern(use.label), use.number, use.occurrence};
      add(ref);
      return;
    }
    case InlineKind::Anchor:
      if (!n.id().empty()) add(with_text(arena, NodeKind::HtmlInline, pos, anchor_html(n.id())));
      return;
    case InlineKind::UiMacro:
    case InlineKind::IndexTerm: {
      const std::string t = strip_tags(n.text);
      if (!t.empty()) add(with_text(arena, NodeKind::Text, pos, t));
      return;
    }
    case InlineKind::Callout:
      add(with_text(arena, NodeKind::Text, pos, "(" + std::string(n.text) + ")"));
      return;
    case InlineKind::Stem: {
      markdown::Node* m = with_text(arena, NodeKind::Math, pos, n.text);
      m->math = {false, true};
      add(m);
      return;
    }
    case InlineKind::LineBreak:
      add(fresh(arena, NodeKind::LineBreak, pos));
      return;
  }
}

namespace {

using Take = std::function<void(doc::Block&&)>;

// Converts `b` and hands on what it makes. A section (or the preamble) is not converted
// whole: its heading goes first, then each of its blocks in turn, so that a caller lowering
// them holds one converted block at a time, and the memory of one is used again for the
// next. A mutable block is freed once converted, before what it made is handed on, so
// that one large block is not held in both trees while it is lowered; a const one is read.
template <class ParsedBlock>
void convert_each(Cx& cx, ParsedBlock& b, doc::Blocks& made, const Take& take) {
  // Only these two kinds are opened up. The recursion ends at any other block, which is converted
  // as a whole, with all that it contains.
  if (b.kind == BlockKind::Section || b.kind == BlockKind::Preamble) {
    if (b.kind == BlockKind::Section) section_start(cx, b, take);
    for (ParsedBlock& c : b.children) convert_each(cx, c, made, take);
  } else {
    if constexpr (std::is_const_v<ParsedBlock>)
      cx.block(b, made);
    else
      cx.block(std::move(b), made);
  }
  release(b);
  // `made` is shared by the whole walk and has to be empty again on return, or the next block
  // would hand these on once more. For a section it is empty here already, as its children have
  // cleared it.
  for (doc::Block& m : made) take(std::move(m));
  made.clear();
}

// The document title's heading, its anchor taken first.
void title_block(Cx& cx, const Document& d, const Take& take) {
  if (!d.header.title.empty()) {
    const std::string title = strip_tags(d.header.title);
    // Without a recorded location the heading keeps the default position.
    const Pos pos = d.header.title_location ? pos_of(*d.header.title_location) : Pos{};
    doc::block::Heading h;
    h.level = 1;
    // Sections take theirs later from the same `anchors`, so the title is served first when a
    // section bears the same name. It is entered in neither section table, so a reference by title
    // does not find it there.
    h.id = cx.anchors.assign(title).first;
    h.inlines.push_back(text_inline(title, pos));
    take(make(std::move(h), pos));
  }
}

// One footnote block per footnote, by number.
void note_blocks(Cx& cx, const Take& take) {
  std::vector<std::pair<std::uint32_t, const std::string*>> order;
  for (const auto& [label, note] : cx.notes) order.emplace_back(note.number, &label);
  // The map is ordered by label, not by use: if "z" is used first and "a" second, the map gives
  // "a", "z" and sorting by number gives "z", "a".
  std::sort(order.begin(), order.end());
  for (const auto& [number, label] : order) {
    // The text is moved out of the note, so this can run only once per context, after every block
    // has been converted.
    Note& note = cx.notes.find(*label)->second;
    doc::block::Footnote f;
    f.name = *label;
    const auto uses = cx.note_uses.find(*label);
    // By now the counter holds the total number of references to this label, that is, the
    // occurrence of the last one.
    f.references = uses == cx.note_uses.end() ? 1 : uses->second;
    f.blocks.push_back(make(doc::block::Paragraph{std::move(note.inlines)}, note.pos));
    take(make(std::move(f), note.pos));
  }
}

// Each block in turn; those of a mutable document are freed once converted.
template <class ParsedDocument>
void each_block(ParsedDocument& d, const Take& take) {
  Cx cx;
  cx.index_lines(d.source);
  title_block(cx, d, take);
  // All sections are registered before the first block is converted, since a reference may name a
  // section that comes later.
  for (const Block& b : d.blocks) cx.collect_ids(b);
  doc::Blocks made;
  for (auto& b : d.blocks) convert_each(cx, b, made, take);
  // Must come last: notes are stored as their references are met, and the use counts are final
  // only after the last block.
  note_blocks(cx, take);
}

}  // namespace

doc::Blocks document_blocks(const Document& d) {
  doc::Blocks out;
  each_block(d, [&](doc::Block&& b) { out.push_back(std::move(b)); });
  return out;
}

void document_blocks(Document&& d, const std::function<void(doc::Block&&)>& take) {
  each_block(d, take);
  // The blocks were released one at a time; this drops the emptied shells.
  d.blocks.clear();
}

void document_nodes(Document&& d, markdown::Arena& arena, markdown::Node* parent) {
  // The title and the footnotes are made as document-tree blocks and lowered one by one; only the
  // blocks between them go through `emit`.
  const Take lower = [&](doc::Block&& b) {
    markdown::append_child(parent, doc::lower::lower_block(arena, b));
  };
  Cx cx;
  // An empty list may mean that no feeds were recorded, so the text is searched; if it truly has
  // none, that search finds none and the result is the same.
  if (d.line_feeds.empty())
    cx.index_lines(d.source);
  else
    cx.index_lines(d.source, std::move(d.line_feeds));
  title_block(cx, d, lower);
  // Needs the whole tree, so it is a pass of its own: `emit` frees each block as it goes, and a
  // later section could not be looked up from an earlier one otherwise.
  for (const Block& b : d.blocks) cx.collect_ids(b);
  for (Block& b : d.blocks) cx.emit(b, arena, parent);
  note_blocks(cx, lower);
  d.blocks.clear();
}

}  // namespace quarnel::adocdoc
