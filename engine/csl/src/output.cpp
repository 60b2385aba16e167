#include "morvane/csl/output.hpp"

namespace morvane::csl {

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
      default:
        out += p.text;
    }
  }
}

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

void html(const std::vector<Piece>& pieces, const Supplement& sup, std::string& out) {
  for (const Piece& p : pieces) {
    std::string body;
    switch (p.kind) {
      case Piece::Kind::Text:
      case Piece::Kind::Math:
        escape(p.text, body);
        formatted(p.formatting, body, out);
        break;
      case Piece::Kind::Link: {
        std::string text;
        escape(p.text, text);
        formatted(p.formatting, text, body);
        out += "<a href=\"";
        escape(p.url, out);
        out += "\">" + body + "</a>";
        break;
      }
      case Piece::Kind::Transparent:
        if (sup && p.item) escape(sup(*p.item), body);
        formatted(p.formatting, body, out);
        break;
      case Piece::Kind::Element:
        if (p.display != Display::None) {
          out += "<div class=\"";
          out += display_class(p.display);
          out += "\">";
          html(p.children, sup, out);
          out += "</div>";
        } else {
          html(p.children, sup, out);
        }
        break;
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
