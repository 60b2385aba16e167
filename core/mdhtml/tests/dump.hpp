#pragma once
// A compact text form of a parse tree for comparing whole trees in one line:
// kind@start-end, a container's name or a text in quotes, children in parentheses.

#include <string>

#include "quarnel/markdown/node.hpp"

namespace quarnel::mdhtml::testing {

inline const char* kind_name(markdown::NodeKind k) {
  using K = markdown::NodeKind;
  switch (k) {
    case K::Document:
      return "doc";
    case K::Paragraph:
      return "p";
    case K::Text:
      return "t";
    case K::HtmlBlock:
      return "html";
    case K::NamedContainer:
      return "box";
    case K::List:
      return "ul";
    case K::Item:
      return "li";
    case K::BlockQuote:
      return "quote";
    case K::Alert:
      return "alert";
    case K::CodeBlock:
      return "code";
    case K::Link:
      return "a";
    case K::SoftBreak:
      return "sb";
    case K::Heading:
      return "h";
    case K::Emphasis:
      return "em";
    case K::FootnoteDefinition:
      return "fndef";
    case K::FootnoteReference:
      return "fnref";
    case K::Raw:
      return "raw";
    default:
      return "?";
  }
}

// With `positions`, every node shows its source position as l:c-l:c.
inline std::string dump(const markdown::Node* n, bool positions = false) {
  std::string out = kind_name(n->kind);
  if (positions) {
    out += '@';
    out += std::to_string(n->pos.start_line) + ':' + std::to_string(n->pos.start_column) + '-' +
           std::to_string(n->pos.end_line) + ':' + std::to_string(n->pos.end_column);
  }
  using K = markdown::NodeKind;
  if (n->kind == K::Text || n->kind == K::NamedContainer || n->kind == K::HtmlBlock ||
      n->kind == K::CodeBlock) {
    std::string lit(n->literal.view());
    while (!lit.empty() && lit.back() == '\n') lit.pop_back();
    out += " \"" + lit + '"';
  }
  if (n->first) {
    out += '(';
    for (const markdown::Node* c = n->first; c; c = c->next) {
      if (c != n->first) out += ' ';
      out += dump(c, positions);
    }
    out += ')';
  }
  return out;
}

}  // namespace quarnel::mdhtml::testing
