// The listing of realized pairs.

#include "morvane/realize/describe.hpp"

#include <optional>
#include <string_view>

#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/introspection/tag.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/markup.hpp"
#include "morvane/library/generated/model.hpp"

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

// The element and the fields that tell its kind apart in a listing.
std::string head(const Content& c) {
  std::string out(c.elem().name());
  if (c.is<library::TextElem>())
    out += " " + quoted(c.elem_data<library::TextElem>().text.text.view());
  if (c.is<library::TagElem>())
    out +=
        c.elem_data<library::TagElem>().tag.kind == library::Tag::Kind::Start ? " start" : " end";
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

void content_lines(const Content& c, int depth, std::string& out);

void children_lines(const std::vector<Content>& children, int depth, std::string& out) {
  for (const Content& child : children) content_lines(child, depth, out);
}

void content_lines(const Content& c, int depth, std::string& out) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  if (depth > kMaxDepth) {
    out += indent + "..\n";
    return;
  }
  if (c.is<library::SequenceElem>()) {
    children_lines(c.elem_data<library::SequenceElem>().children, depth, out);
    return;
  }
  if (c.is<library::StyledElem>()) {
    const auto& st = c.elem_data<library::StyledElem>();
    out += indent + "styled" + properties(st.styles) + " [\n";
    content_lines(st.child, depth + 1, out);
    out += indent + "]\n";
    return;
  }
  out += indent + head(c);
  const std::vector<Content>* inner = nullptr;
  std::optional<Content> body;
  std::optional<Content> second;
  if (c.is<library::ParElem>()) body = c.elem_data<library::ParElem>().body;
  if (c.is<library::ListItem>()) body = c.elem_data<library::ListItem>().body;
  if (c.is<library::EnumItem>()) body = c.elem_data<library::EnumItem>().body;
  if (c.is<library::TermItem>()) {
    body = c.elem_data<library::TermItem>().term;
    second = c.elem_data<library::TermItem>().description;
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
  if (body) content_lines(*body, depth + 1, out);
  if (second) content_lines(*second, depth + 1, out);
  if (inner) children_lines(*inner, depth + 1, out);
  out += indent + "]\n";
}

}  // namespace

std::string describe(const std::vector<library::RealizedPair>& pairs,
                     const std::function<std::string(library::Span)>& place) {
  std::string out;
  for (const auto& p : pairs) {
    const Content& c = *p.content;
    std::string first;
    content_lines(c, 0, first);
    // The pair's own line carries its place and styles; what it holds follows.
    const auto eol = first.find('\n');
    std::string line = first.substr(0, eol);
    const bool opens = line.ends_with(" [");
    if (opens) line.resize(line.size() - 2);
    const std::string at = place(c.span());
    if (!at.empty()) line += " @ " + at;
    line += properties(p.styles.to_map());
    if (opens) line += " [";
    out += line + "\n" + first.substr(eol + 1);
  }
  return out;
}

}  // namespace morvane::realize
