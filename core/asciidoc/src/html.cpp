// The HTML form of inline nodes, in which titles and attributions are given. Replacements
// are written as their characters, so that a reader that only strips tags keeps them.

#include <charconv>

#include "quarnel/asciidoc/parser.hpp"
#include "text.hpp"

namespace quarnel::asciidoc {

namespace {

// "&#169;", "&#x2014;" or a few named references as UTF-8; anything else as written.
void reference(std::string& out, std::string_view ref) {
  std::string_view body = ref;
  if (body.starts_with('&')) body.remove_prefix(1);
  if (body.ends_with(';')) body.remove_suffix(1);
  // Only numeric references are decoded: "&#x2014;" leaves "x2014" here, then "2014" in base 16,
  // which is U+2014.
  if (body.starts_with('#')) {
    body.remove_prefix(1);
    int base = 10;
    if (body.starts_with('x') || body.starts_with('X')) {
      base = 16;
      body.remove_prefix(1);
    }
    std::uint32_t v = 0;
    auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v, base);
    // The number must use up the whole body, so "&#12a;" stays as written, as does one too large
    // for 32 bits. Zero, surrogates and values past 0x10FFFF are no characters to encode.
    if (ec == std::errc{} && p == body.data() + body.size() && v > 0 && v <= 0x10FFFF &&
        (v < 0xD800 || v > 0xDFFF)) {
      std::string c;
      util::utf8::append(c, static_cast<char32_t>(v));
      // The character is escaped again because "&#60;" decodes to "<", which would otherwise open
      // a tag.
      text::escape_html(out, c);
      return;
    }
  }
  // Unescaped on purpose: escaping would turn "&nbsp;" into "&amp;nbsp;" and show the reference's
  // source.
  out += ref;
}

void write(std::string& out, const Inlines& inlines, unsigned depth);

void write_one(std::string& out, const Inline& n, unsigned depth) {
  const auto wrap = [&](std::string_view open, std::string_view close) {
    out += open;
    write(out, n.children, depth + 1);
    out += close;
  };
  switch (n.kind) {
    case InlineKind::Text:
      text::escape_html(out, n.text);
      break;
    case InlineKind::Replacement:
      if (n.text.starts_with('&'))
        reference(out, n.text);
      else
        text::escape_html(out, n.text);
      break;
    case InlineKind::Passthrough:
      // The parser has already escaped the forms that need it, such as "+a<b+", so escaping here
      // would do it twice; "+++<u>+++" is meant to arrive as markup.
      out += n.text;
      break;
    case InlineKind::Styled:
      switch (n.style) {
        case Style::Strong:
          wrap("<strong>", "</strong>");
          break;
        case Style::Emphasis:
          wrap("<em>", "</em>");
          break;
        case Style::Monospace:
          wrap("<code>", "</code>");
          break;
        case Style::DoubleQuotes:
          wrap("\xE2\x80\x9C", "\xE2\x80\x9D");
          break;
        case Style::SingleQuotes:
          wrap("\xE2\x80\x98", "\xE2\x80\x99");
          break;
        case Style::Mark:
          wrap("<mark>", "</mark>");
          break;
        case Style::Superscript:
          wrap("<sup>", "</sup>");
          break;
        case Style::Subscript:
          wrap("<sub>", "</sub>");
          break;
        default:
          wrap("<span>", "</span>");
          break;
      }
      break;
    case InlineKind::Link:
      out += "<a href=\"";
      // The parser stores the id of "<<intro>>" as "intro", while a target written "#intro" keeps
      // its mark and must not get a second one.
      if (n.xref && !n.target().starts_with('#')) out += '#';
      text::escape_html(out, n.target());
      out += "\">";
      // A bare address or a cross reference without a text has no children and shows its target.
      if (n.children.empty())
        text::escape_html(out, n.target());
      else
        write(out, n.children, depth + 1);
      out += "</a>";
      break;
    case InlineKind::Image:
      out += "<img src=\"";
      text::escape_html(out, n.target());
      out += "\" alt=\"";
      text::escape_html(out, n.alt());
      out += "\">";
      break;
    // A footnote's text is left out along with its children, so it doesn't run into the title.
    case InlineKind::Footnote:
      break;
    case InlineKind::Anchor:
      out += "<a id=\"";
      text::escape_html(out, n.id());
      out += "\"></a>";
      break;
    case InlineKind::UiMacro:
    case InlineKind::IndexTerm:
      // The parser built this text as HTML, with user text escaped. A hidden index term has an
      // empty text and writes nothing.
      out += n.text;
      break;
    case InlineKind::Callout:
      out += "<b>(";
      text::escape_html(out, n.text);
      out += ")</b>";
      break;
    case InlineKind::Stem:
      out += "\\(";
      text::escape_html(out, n.text);
      out += "\\)";
      break;
    case InlineKind::LineBreak:
      out += "<br>";
      break;
  }
}

void write(std::string& out, const Inlines& inlines, unsigned depth) {
  // Bounds the recursion shared with write_one. The parser's own limit keeps its trees within this
  // depth, so none of their content is cut.
  if (depth > kMaxInlineDepth + 1) return;
  for (const Inline& n : inlines) write_one(out, n, depth);
}

}  // namespace

std::string to_html(const Inlines& inlines) {
  std::string out;
  write(out, inlines, 0);
  return out;
}

}  // namespace quarnel::asciidoc
