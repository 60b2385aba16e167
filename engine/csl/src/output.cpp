/*
 * Writes rendered pieces as bare text, as HTML or as an indented tree. The HTML path has two
 * passes: runs() flattens the nested pieces into a list, merging neighbouring text of equal
 * formatting, and html() then writes each run with its wrappers. Transparent pieces have no words
 * of their own: the Supplement callback provides them by item number, and without a callback text
 * and HTML get nothing for them, while the tree prints just the number.
 */
#include "morvane/csl/output.hpp"

#include <string_view>

namespace morvane::csl {

// Fills in just the properties that are still Unset, so an inner setting wins and calls have to
// run from the innermost formatting outwards. An explicit Normal counts as set and holds against
// an outer italic.
void Formatting::inherit(const Formatting& outer) {
  if (font_style == FontStyle::Unset) font_style = outer.font_style;
  if (font_variant == FontVariant::Unset) font_variant = outer.font_variant;
  if (font_weight == FontWeight::Unset) font_weight = outer.font_weight;
  if (text_decoration == TextDecoration::Unset) text_decoration = outer.text_decoration;
  if (vertical_align == VerticalAlign::Unset) vertical_align = outer.vertical_align;
}

namespace {

void plain(const std::vector<Piece>& pieces, const Supplement& sup, std::string& out) {
  for (const Piece& p : pieces) {
    switch (p.kind) {
      case Piece::Kind::Element:
        plain(p.children, sup, out);
        break;
      case Piece::Kind::Transparent:
        if (sup && p.item) out += sup(*p.item);
        break;
      // Text, math and links all give their text; a link's address is dropped.
      default:
        out += p.text;
    }
  }
}

// The double quote is escaped too because the result also goes into an href attribute.
void escape(std::string_view s, std::string& out) {
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

// The wrappers of a formatting, outermost first, each with its closing tag.
void formatted(const Formatting& f, std::string_view body, std::string& out) {
  std::string open, close;
  // Opening tags are appended and closing tags put in front, which keeps them nested: italic and
  // bold open as i, b and close as b, i.
  const auto wrap = [&](std::string_view o, std::string_view c) {
    open += o;
    close.insert(0, c);
  };
  if (f.font_style == FontStyle::Italic || f.font_style == FontStyle::Oblique) wrap("<i>", "</i>");
  if (f.font_variant == FontVariant::SmallCaps)
    wrap("<span style=\"font-variant:small-caps;\">", "</span>");
  if (f.font_weight == FontWeight::Bold) wrap("<b>", "</b>");
  if (f.font_weight == FontWeight::Light) wrap("<span style=\"font-weight:lighter;\">", "</span>");
  if (f.text_decoration == TextDecoration::Underline)
    wrap("<span style=\"text-decoration:underline;\">", "</span>");
  if (f.vertical_align == VerticalAlign::Superscript) wrap("<sup>", "</sup>");
  if (f.vertical_align == VerticalAlign::Subscript) wrap("<sub>", "</sub>");
  out += open;
  out += body;
  out += close;
}

std::string_view display_class(Display d) {
  switch (d) {
    case Display::Block:
      return "csl-block";
    case Display::LeftMargin:
      return "csl-left-margin";
    case Display::RightInline:
      return "csl-right-inline";
    case Display::Indent:
      return "csl-indent";
    case Display::None:
      return "";
  }
  return "";
}

// Runs of text with one formatting, and the blocks of display modes between them.
struct Run {
  Formatting formatting;
  std::string body;  // escaped
  std::string url;   // a link's address
  // Set for runs that later text may join. Links and block edges leave it false, so nothing is
  // merged into them.
  bool text = false;
  std::string_view open_div;
  bool close_div = false;
};

// An element without a display mode dissolves into its surroundings, and text on both sides of its
// edge can still merge. One with a mode becomes an opening run, its children's runs and a closing
// run; that order alone carries the nesting.
void runs(const std::vector<Piece>& pieces, const Supplement& sup, std::vector<Run>& out) {
  for (const Piece& p : pieces) {
    Run r;
    switch (p.kind) {
      case Piece::Kind::Text:
      case Piece::Kind::Math:
        if (p.text.empty()) continue;
        r.text = true;
        escape(p.text, r.body);
        break;
      case Piece::Kind::Link:
        escape(p.text, r.body);
        r.url = p.url;
        break;
      case Piece::Kind::Transparent:
        if (sup && p.item) escape(sup(*p.item), r.body);
        // With no callback, no item or no words there is no run at all, so the texts before and
        // after can join.
        if (r.body.empty()) continue;
        r.text = true;
        break;
      case Piece::Kind::Element:
        if (p.display == Display::None) {
          runs(p.children, sup, out);
          continue;
        }
        r.open_div = display_class(p.display);
        out.push_back(r);
        runs(p.children, sup, out);
        // The values follow Run's field order, with close_div last; a new field placed before it
        // would shift the true onto the wrong member.
        out.push_back(Run{{}, {}, {}, false, {}, true});
        continue;
    }
    r.formatting = p.formatting;
    // Text next to text of the same formatting joins it.
    if (r.text && !out.empty() && out.back().text && out.back().formatting == r.formatting) {
      out.back().body += r.body;
      continue;
    }
    out.push_back(std::move(r));
  }
}

void html(const std::vector<Piece>& pieces, const Supplement& sup, std::string& out) {
  std::vector<Run> rs;
  runs(pieces, sup, rs);
  for (const Run& r : rs) {
    if (!r.open_div.empty()) {
      out += "<div class=\"";
      out += r.open_div;
      out += "\">";
    } else if (r.close_div) {
      out += "</div>";
    } else if (!r.url.empty() || !r.text) {
      // A run that is neither a block edge nor text is a link, even when its address is empty. The
      // address is escaped here, the body already was in runs().
      std::string body;
      formatted(r.formatting, r.body, body);
      out += "<a href=\"";
      escape(r.url, out);
      out += "\">" + body + "</a>";
    } else {
      formatted(r.formatting, r.body, out);
    }
  }
}

void describe(const Formatting& f, std::string& out) {
  if (f.font_style == FontStyle::Italic) out += " italic";
  if (f.font_style == FontStyle::Oblique) out += " oblique";
  if (f.font_style == FontStyle::Normal) out += " upright";
  if (f.font_variant == FontVariant::SmallCaps) out += " small-caps";
  if (f.font_weight == FontWeight::Bold) out += " bold";
  if (f.font_weight == FontWeight::Light) out += " light";
  if (f.text_decoration == TextDecoration::Underline) out += " underline";
  if (f.vertical_align == VerticalAlign::Superscript) out += " superscript";
  if (f.vertical_align == VerticalAlign::Subscript) out += " subscript";
  if (f.vertical_align == VerticalAlign::Baseline) out += " baseline";
}

// Newlines are written as an escape, so a piece's text stays on its one line of the tree.
void quoted(std::string_view s, std::string& out) {
  out += '"';
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  out += '"';
}

void tree(const std::vector<Piece>& pieces, int depth, std::string& out) {
  for (const Piece& p : pieces) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    switch (p.kind) {
      case Piece::Kind::Text:
        out += "text";
        describe(p.formatting, out);
        out += ' ';
        quoted(p.text, out);
        break;
      case Piece::Kind::Math:
        out += "math ";
        quoted(p.text, out);
        break;
      case Piece::Kind::Link:
        out += "link";
        describe(p.formatting, out);
        out += ' ';
        quoted(p.text, out);
        out += " -> ";
        quoted(p.url, out);
        break;
      case Piece::Kind::Transparent:
        out += "transparent item " + std::to_string(p.item.value_or(0));
        describe(p.formatting, out);
        break;
      case Piece::Kind::Element:
        out += "element";
        if (p.display != Display::None) {
          out += " display ";
          // Drops the four characters of "csl-", so "csl-left-margin" shows as "left-margin". The
          // class isn't empty here, since None was excluded above.
          out += display_class(p.display).substr(4);
        }
        if (p.item) out += " item " + std::to_string(*p.item);
        if (p.citation_number) out += " citation-number";
        break;
    }
    out += '\n';
    if (p.kind == Piece::Kind::Element) tree(p.children, depth + 1, out);
  }
}

}  // namespace

std::string plain_text(const std::vector<Piece>& pieces, const Supplement& supplement) {
  std::string out;
  plain(pieces, supplement, out);
  return out;
}

std::string to_html(const std::vector<Piece>& pieces, const Supplement& supplement) {
  std::string out;
  html(pieces, supplement, out);
  return out;
}

std::string to_tree(const std::vector<Piece>& pieces) {
  std::string out;
  tree(pieces, 0, out);
  return out;
}

}  // namespace morvane::csl
