// The listing of realized pairs.

#include "morvane/realize/describe.hpp"

#include <optional>
#include <string_view>
#include <unordered_map>

#include "morvane/library/foundations/ops.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/introspection/tag.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/markup.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/generated/model.hpp"
#include "morvane/library/generated/enum.hpp"
#include "morvane/library/generated/figure.hpp"
#include "morvane/library/generated/link.hpp"
#include "morvane/library/generated/heading.hpp"
#include "morvane/library/model/supplement.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/list.hpp"
#include "morvane/library/model/link_resolve.hpp"
#include "morvane/library/model/enum.hpp"
#include "morvane/library/model/list.hpp"
#include "morvane/library/model/quote.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/generated/quote.hpp"
#include "morvane/library/generated/terms.hpp"

namespace morvane::realize {

namespace {

using library::Content;
using library::Style;
using library::StyleChain;
using library::Styles;

// Nesting deeper than this prints as "..".
constexpr int kMaxDepth = 64;

// Each (element, field) once, the innermost value, in the order first set.
std::string properties(const Styles& map) {
  std::string out;
  const auto& list = map.list;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const library::Property* p = list[i].property();
    if (p == nullptr) continue;
    bool later = false;
    for (std::size_t j = i + 1; j < list.size() && !later; ++j) {
      const library::Property* q = list[j].property();
      later = q != nullptr && q->elem == p->elem && q->field == p->field;
    }
    if (later) continue;
    out += out.empty() ? " {" : ", ";
    out += std::string(p->elem.name()) + "." +
           std::string(library::style_field_name(p->elem, p->field)) + ": " + p->value.debug();
  }
  if (!out.empty()) out += "}";
  return out;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The elements whose start tags a listing has shown, by location, so that an end tag
// names its element too and the nesting of tags can be read off.
struct LocationHash {
  std::size_t operator()(const utils::Hash128& h) const { return h.lo ^ (h.hi * 31); }
};
using TagNames = std::unordered_map<utils::Hash128, std::string_view, LocationHash>;

// What synthesis stored on the element a start tag carries.
std::string synthesized(const Content& elem) {
  if (!elem.is<library::HeadingElem>()) return "";
  const auto& h = elem.elem_data<library::HeadingElem>();
  std::string out;
  if (h.level && h.level->is_custom()) out += " level " + std::to_string(h.level->custom_value().v);
  if (h.numbers) out += " numbers " + quoted(h.numbers->text.view());
  const library::Refable* refable = library::refable_of(elem);
  if (refable != nullptr)
    out += " supplement " + (quoted)(library::plain_text(refable->supplement(elem)));
  return out;
}

std::string tag_head(const library::Tag& tag, TagNames& names) {
  if (tag.kind == library::Tag::Kind::Start) {
    const std::string_view name = tag.element.elem().name();
    if (const auto loc = tag.element.location()) names.emplace(loc->v, name);
    return " start " + std::string(name) + synthesized(tag.element);
  }
  const auto it = names.find(tag.location.v);
  return it == names.end() ? " end" : " end " + std::string(it->second);
}

// The element and the fields that tell its kind apart in a listing.
std::string head(const Content& c, TagNames& names) {
  std::string out(c.elem().name());
  if (c.is<library::TextElem>())
    out += " " + quoted(c.elem_data<library::TextElem>().text.text.view());
  if (c.is<library::TagElem>()) out += tag_head(c.elem_data<library::TagElem>().tag, names);
  if (c.is<library::PagebreakElem>()) {
    const auto& p = c.elem_data<library::PagebreakElem>();
    if (p.weak.value_or(false)) out += " weak";
    if (p.boundary.value_or(false)) out += " boundary";
  }
  if (c.is<library::ListElem>())
    out += c.elem_data<library::ListElem>().tight.value_or(true) ? " tight" : " loose";
  if (c.is<library::EnumElem>())
    out += c.elem_data<library::EnumElem>().tight.value_or(true) ? " tight" : " loose";
  if (c.is<library::TermsElem>())
    out += c.elem_data<library::TermsElem>().tight.value_or(true) ? " tight" : " loose";
  if (c.label()) out += " <label>";
  return out;
}

// What the walk knows beside the content: the chain down to it, and the engine that
// resolves markers and numbers as list layout will (none: they are not shown).
struct Walk {
  library::Engine* engine = nullptr;
  const StyleChain* chain = nullptr;
  TagNames* names = nullptr;
};

void content_lines(const Content& c, int depth, std::string& out, const Walk& w);

void children_lines(const std::vector<Content>& children, int depth, std::string& out,
                    const Walk& w) {
  for (const Content& child : children) content_lines(child, depth, out, w);
}

std::string shown(const Content& c) {
  if (c.is<library::TextElem>()) return quoted(c.elem_data<library::TextElem>().text.text.view());
  return library::repr(library::Value(c));
}

// The marker of a bullet list at its depth, or the error resolving it gave.
std::string list_marker(const Content& c, const Walk& w) {
  if (w.engine == nullptr || !c.is<library::ListElem>()) return "";
  const auto& list = c.elem_data<library::ListElem>();
  const std::size_t d = library::ListElem::get_depth(*w.chain).v;
  auto marker = list.get_marker(*w.chain).resolve(*w.engine, *w.chain, d);
  if (!marker) return " marker error: " + std::string(marker.error()[0].message.view());
  const library::Length gap =
      library::list_item_gap(list.get_tight(*w.chain), list.get_spacing(*w.chain), *w.chain);
  return " depth " + std::to_string(d) + " marker " + shown(*marker) + " gap " +
         library::repr(library::Value(gap));
}

// The numbers a numbered list's items show, as its layout computes them.
std::string enum_numbers(const Content& c, const Walk& w,
                         std::optional<library::EnumNumbers>& numbers) {
  if (w.engine == nullptr || !c.is<library::EnumElem>()) return "";
  auto r =
      library::enum_item_numbers(*w.engine, c.elem_data<library::EnumElem>(), *w.chain, c.span());
  if (!r) return " numbers error: " + std::string(r.error()[0].message.view());
  std::string out = " numbers";
  for (const Content& n : r->shown) out += " " + shown(n);
  numbers = std::move(*r);
  return out;
}

// A term list's separator, hanging indent and gap, as its layout reads them.
std::string terms_settings(const Content& c, const Walk& w) {
  if (w.engine == nullptr || !c.is<library::TermsElem>()) return "";
  const auto& t = c.elem_data<library::TermsElem>();
  const library::Length gap =
      library::list_item_gap(t.get_tight(*w.chain), t.get_spacing(*w.chain), *w.chain);
  return " separator " + library::repr(library::Value(t.get_separator(*w.chain))) + " hanging " +
         library::repr(library::Value(t.get_hanging_indent(*w.chain))) + " gap " +
         library::repr(library::Value(gap));
}

// A quote's kind and the marks its chain chooses; its body counts one quote deeper.
std::string quote_settings(const Content& c, const Walk& w) {
  if (w.engine == nullptr || !c.is<library::QuoteElem>()) return "";
  const auto& q = c.elem_data<library::QuoteElem>();
  auto [open, close] = library::quote_marks(*w.chain);
  std::string out = q.get_block(*w.chain) ? " block" : " inline";
  return out + " marks " + realize::quoted(open) + " " + realize::quoted(close);
}

// At the start of a link marker: its alternative text, and for a link to a location the
// relative URI an export that writes links as references would give it, or why there is
// none.
std::string link_settings(const Content& tag, const Walk& w) {
  if (!tag.is<library::TagElem>()) return "";
  const library::Tag& t = tag.elem_data<library::TagElem>().tag;
  if (t.kind != library::Tag::Kind::Start || !t.element.is<library::LinkMarker>()) return "";
  const Content& c = t.element;
  const auto& m = c.elem_data<library::LinkMarker>();
  std::string out;
  if (m.alt && *m.alt) out += " alt " + realize::quoted((*m.alt)->text.view());
  if (w.engine == nullptr) return out;
  const auto dest = library::LinkElem::get_current(*w.chain);
  const auto* target = dest ? std::get_if<library::Location>(&dest->v) : nullptr;
  if (target == nullptr) return out;
  const library::EarlyLinkResolver resolver{c.location().value_or(library::Location{}), c.span()};
  auto resolved = resolver.resolve(*w.engine, *target);
  if (!resolved) return out + " uri error: " + std::string(resolved.error().view());
  auto uri = resolved->into_relative_uri();
  if (!uri) return out + " uri error: " + std::string(uri.error().view());
  return out + " uri " + realize::quoted(*uri);
}

// At the start of a figure: its kind, numbering and supplement as synthesis found them;
// of a caption, its separator.
std::string figure_settings(const Content& tag) {
  if (!tag.is<library::TagElem>()) return "";
  const library::Tag& t = tag.elem_data<library::TagElem>().tag;
  if (t.kind != library::Tag::Kind::Start) return "";
  const Content& c = t.element;
  if (c.is<library::FigureCaption>()) {
    const auto& sep = c.elem_data<library::FigureCaption>().separator;
    if (!sep || !sep->is_custom()) return "";
    return " separator " + shown(sep->custom_value());
  }
  if (!c.is<library::FigureElem>()) return "";
  const auto& f = c.elem_data<library::FigureElem>();
  std::string out;
  if (f.kind && f.kind->is_custom())
    out +=
        " kind " + library::repr(library::Cast<library::FigureKind>::into(f.kind->custom_value()));
  const auto& numbering = f.numbering ? *f.numbering : library::FigureElem::default_numbering();
  out += " numbering " + library::repr(numbering ? numbering->into_value() : library::Value());
  if (f.supplement && f.supplement->is_custom()) {
    const auto& s = f.supplement->custom_value();
    const Content* content = s ? std::get_if<Content>(&s->v) : nullptr;
    out += " supplement " + (content ? shown(*content) : std::string("none"));
  }
  return out;
}

// An equation's synthesized supplement and locale.
std::string equation_settings(const Content& c, const Walk& w) {
  if (!c.is<library::EquationElem>()) return "";
  const auto& e = c.elem_data<library::EquationElem>();
  std::string out;
  if (e.supplement) {
    out += " supplement " +
           library::repr(library::Cast<library::SupplementSetting>::into(*e.supplement));
  }
  if (e.locale) out += " locale " + e.locale->rfc_3066();
  (void)w;
  return out;
}

// An item body as list layout styles it: one level deeper, or inside a term list.
Styles deeper(const Content& c) {
  Styles s;
  if (c.is<library::ListElem>())
    s.list.push_back(library::ListElem::style_depth(library::Depth{1}));
  if (c.is<library::TermsElem>()) s.list.push_back(library::TermsElem::style_inside_terms(true));
  if (c.is<library::QuoteElem>())
    s.list.push_back(library::QuoteElem::style_depth(library::Depth{1}));
  return s;
}

void content_lines(const Content& c, int depth, std::string& out, const Walk& w) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  if (depth > kMaxDepth) {
    out += indent + "..\n";
    return;
  }
  if (c.is<library::SequenceElem>()) {
    children_lines(c.elem_data<library::SequenceElem>().children, depth, out, w);
    return;
  }
  if (c.is<library::StyledElem>()) {
    const auto& st = c.elem_data<library::StyledElem>();
    out += indent + "styled" + properties(st.styles) + " [\n";
    const StyleChain inner = w.chain->chain(st.styles);
    content_lines(st.child, depth + 1, out, Walk{w.engine, &inner, w.names});
    out += indent + "]\n";
    return;
  }
  std::optional<library::EnumNumbers> numbers;
  out += indent + head(c, *w.names) + list_marker(c, w) + enum_numbers(c, w, numbers) +
         terms_settings(c, w) + quote_settings(c, w) + link_settings(c, w) + figure_settings(c) +
         equation_settings(c, w);
  const std::vector<Content>* inner = nullptr;
  std::optional<Content> body;
  std::optional<Content> second;
  if (c.is<library::ParElem>()) body = c.elem_data<library::ParElem>().body;
  if (c.is<library::ListItem>()) body = c.elem_data<library::ListItem>().body;
  if (c.is<library::QuoteElem>()) body = c.elem_data<library::QuoteElem>().body;
  if (c.is<library::EnumItem>()) body = c.elem_data<library::EnumItem>().body;
  if (c.is<library::TermItem>()) {
    body = c.elem_data<library::TermItem>().term;
    second = c.elem_data<library::TermItem>().description;
  }
  // A block that lays an element out shows that element, as its layout will read it.
  if (c.is<library::BlockElem>()) {
    const auto& b = c.elem_data<library::BlockElem>().body;
    if (b && *b) {
      if (const auto* multi = std::get_if<library::BlockMultiCallback>(&(*b)->v))
        body = multi->captured;
      if (const auto* single = std::get_if<library::BlockSingleCallback>(&(*b)->v))
        body = single->captured;
    }
  }
  if (c.is<library::ListElem>()) inner = &c.elem_data<library::ListElem>().children;
  if (c.is<library::EnumElem>()) inner = &c.elem_data<library::EnumElem>().children;
  if (c.is<library::TermsElem>()) inner = &c.elem_data<library::TermsElem>().children;
  if (c.is<library::CiteGroupElem>()) inner = &c.elem_data<library::CiteGroupElem>().children;
  if (!inner && !body) {
    out += "\n";
    return;
  }
  out += " [\n";
  const Styles below_body = deeper(c);
  const StyleChain body_chain = w.chain->chain(below_body);
  const Walk body_walk{w.engine, c.is<library::QuoteElem>() ? &body_chain : w.chain, w.names};
  if (body) content_lines(*body, depth + 1, out, body_walk);
  if (second) content_lines(*second, depth + 1, out, w);
  if (inner && numbers) {
    // Each item's body sees its own number after the enclosing ones.
    for (std::size_t i = 0; i < inner->size(); ++i) {
      Styles down;
      down.list.push_back(
          library::EnumElem::style_parents(library::EnumParents{{numbers->values[i]}}));
      const StyleChain below = w.chain->chain(down);
      content_lines((*inner)[i], depth + 1, out, Walk{w.engine, &below, w.names});
    }
  } else if (inner) {
    const Styles down = deeper(c);
    const StyleChain below = w.chain->chain(down);
    children_lines(*inner, depth + 1, out, Walk{w.engine, &below, w.names});
  }
  out += indent + "]\n";
}

// A representation on one line: line breaks and their indents become one space, and
// the comma before a closing parenthesis goes.
std::string flat(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') {
      out += text[i];
      continue;
    }
    while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
    if (i + 1 < text.size() && text[i + 1] == ')') {
      if (!out.empty() && out.back() == ',') out.pop_back();
    } else if (!out.empty() && out.back() != '(') {
      out += ' ';
    }
  }
  return out;
}

// The paragraph settings the pair's chain gives that differ from the defaults, as
// paragraph layout will read them (folding settings folded).
std::string par_settings(const Content& c, const StyleChain& chain) {
  if (!c.is<library::ParElem>()) return "";
  std::string out;
  for (const library::FieldVtable& f : library::ParElem::table().fields) {
    if (f.default_value == nullptr) continue;
    const auto v = f.get_with_styles(c, chain);
    const auto d = f.default_value();
    if (!v || (d && library::ops::equal(*v, *d))) continue;
    out += out.empty() ? " (" : ", ";
    out += std::string(f.name) + ": " + flat(library::repr(*v));
  }
  if (library::TermsElem::get_inside_terms(chain))
    out += out.empty() ? " (inside terms" : ", inside terms";
  return out.empty() ? out : out + ")";
}

}  // namespace

std::string describe(const std::vector<library::RealizedPair>& pairs,
                     const std::function<std::string(library::Span)>& place,
                     library::Engine* engine) {
  std::string out;
  TagNames names;
  for (const auto& p : pairs) {
    const Content& c = *p.content;
    std::string first;
    content_lines(c, 0, first, Walk{engine, &p.styles, &names});
    // The pair's own line carries its place and styles; what it holds follows.
    const auto eol = first.find('\n');
    std::string line = first.substr(0, eol);
    const bool opens = line.ends_with(" [");
    if (opens) line.resize(line.size() - 2);
    line += par_settings(c, p.styles);
    const std::string at = place(c.span());
    if (!at.empty()) line += " @ " + at;
    line += properties(p.styles.to_map());
    if (opens) line += " [";
    out += line + "\n" + first.substr(eol + 1);
  }
  return out;
}

}  // namespace morvane::realize
