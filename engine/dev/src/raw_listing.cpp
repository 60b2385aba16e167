/*
 * Prints what the highlighter makes of raw text, either as styled pieces of finished lines or as
 * tokens with their scopes. The first form walks each line's content tree, carrying the style
 * chain and three flags down to the text leaves. The second prepares the lines afresh from the
 * element and picks a route by language tag: a syntax applied line by line, or a tokenizer run
 * over the whole joined text, whose offsets are then mapped back to lines.
 */
#include "raw_listing.hpp"

#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/generated/emph.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/raw.hpp"
#include "morvane/library/generated/strong.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/text/raw/elem.hpp"
#include "morvane/library/visualize/color.hpp"

namespace morvane::dev {

namespace {

using library::Content;
using library::StyleChain;
using library::TextElem;

struct Flags {
  bool bold = false, italic = false, underline = false;
};

// The body of a line is shallow: the highlighter wraps a text in at most a style and
// three elements. Deeper content (a script's own body) is cut off, not recursed into.
void pieces(std::ostream& out, const Content& c, const StyleChain& chain, Flags flags, int depth) {
  // A line's body starts at depth 0, so levels 0 to 32 are walked and the next one prints as two
  // dots.
  if (depth > 32) {
    out << "  ..\n";
    return;
  }
  if (c.is<library::SequenceElem>()) {
    for (const Content& child : c.elem_data<library::SequenceElem>().children)
      pieces(out, child, chain, flags, depth + 1);
  } else if (c.is<library::StyledElem>()) {
    const auto& s = c.elem_data<library::StyledElem>();
    // The extended chain is a temporary that lives until this call returns, so nothing below may
    // keep a reference to it.
    pieces(out, s.child, chain.chain(s.styles), flags, depth + 1);
  } else if (c.is<library::StrongElem>()) {
    // The flags are passed by value: bold reaches this subtree but not the siblings that follow.
    flags.bold = true;
    pieces(out, c.elem_data<library::StrongElem>().body, chain, flags, depth + 1);
  } else if (c.is<library::EmphElem>()) {
    flags.italic = true;
    pieces(out, c.elem_data<library::EmphElem>().body, chain, flags, depth + 1);
  } else if (c.is<library::UnderlineElem>()) {
    flags.underline = true;
    pieces(out, c.elem_data<library::UnderlineElem>().body, chain, flags, depth + 1);
  } else if (c.is<TextElem>()) {
    out << "  " << TextElem::get_source_offset(chain).v << ' '
        << library::repr_str(c.elem_data<TextElem>().text.text.view());
    // Asking the chain first keeps a text without a fill of its own from printing a default. A
    // fill that is not a plain color prints nothing.
    if (chain.find(TextElem::elem(), TextElem::k_fill) != nullptr) {
      const library::Paint fill = TextElem::get_fill(chain);
      if (const auto* color = std::get_if<library::Color>(&fill.v))
        out << " fill " << library::color_to_rgb(*color).to_hex();
    }
    if (flags.bold) out << " bold";
    if (flags.italic) out << " italic";
    if (flags.underline) out << " underline";
    out << '\n';
  } else {
    out << "  " << c.elem().name() << '\n';
  }
}

}  // namespace

void list_raw_lines(std::ostream& out, const std::vector<Content>& lines) {
  for (const Content& c : lines) {
    // The element kind is not tested here, so callers must pass raw lines only.
    const auto& line = c.elem_data<library::RawLine>();
    out << "line " << line.number << '/' << line.count << ' '
        << library::repr_str(line.text.text.view()) << '\n';
    pieces(out, line.body, StyleChain(), Flags{}, 0);
  }
}

void list_raw_scopes(std::ostream& out, const Content& raw) {
  const auto& e = raw.elem_data<library::RawElem>();
  const auto lines = library::raw::prepare_lines(e.text, e.get_tab_size(StyleChain()), raw.span());
  const std::string tag = library::raw::language_tag(e.get_lang(StyleChain()));
  if (tag != "mrv" && tag != "morvane" && tag != "mrvc" && tag != "mrvm") {
    const auto syntax = library::raw::find_syntax(e.get_syntaxes(StyleChain()).derived, tag);
    if (!syntax) {
      for (std::size_t i = 0; i < lines.size(); ++i)
        out << i + 1 << ":0 " << library::repr_str(lines[i].text.text.view()) << '\n';
      return;
    }
    // One highlighter takes all lines in order, so what it keeps from one line is there for the
    // next.
    highlight::LineHighlighter h(syntax);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string_view text = lines[i].text.text.view();
      for (const auto& t : h.line(text)) {
        out << i + 1 << ':' << t.start << ' '
            << library::repr_str(text.substr(t.start, t.end - t.start));
        for (const auto& s : t.scopes) out << ' ' << s;
        out << '\n';
      }
    }
    return;
  }
  std::string code;
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) code += '\n';
    starts.push_back(code.size());
    code += lines[i].text.text.view();
  }
  // Moves only forward, so tokens must come in order of their start. A token across a line break
  // is listed once, under the line it starts in.
  std::size_t line = 0;
  for (const auto& token : library::raw::markup_tokens(code, tag)) {
    while (line + 1 < starts.size() && starts[line + 1] <= token.start) ++line;
    out << line + 1 << ':' << token.start - starts[line] << ' '
        << library::repr_str(std::string_view(code).substr(token.start, token.end - token.start));
    for (const auto& s : token.scopes) out << ' ' << s;
    out << '\n';
  }
}

}  // namespace morvane::dev
