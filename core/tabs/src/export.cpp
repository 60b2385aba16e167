#include "quarnel/tabs/export.hpp"

#include <iterator>
#include <vector>

#include <fmt/format.h>

#include "internal.hpp"

namespace quarnel::tabs {

namespace {

using export_group::Panel;

// Elements nest no deeper than the tree allows, far below this; past it an element's
// content is written as it stands rather than by a deeper call.
constexpr int kMaxNesting = 200;

bool blank_text(std::string_view s) {
  for (char c : s)
    if (!blank_char(c)) return false;
  return true;
}

std::string_view open_form(Element e) {
  switch (e) {
    case Element::Grid:
      return "<div class=\"qnv-grid\"{}>";
    case Element::Cards:
      return "<div class=\"qnv-grid qnv-cards\"{}>";
    default:
      return "<div{}>";
  }
}

bool write_one(std::span<const Token> tokens, std::size_t& pos, std::string& out, ExportContext& cx,
               int depth);

// Tokens up to and including the next closing token.
void write(std::span<const Token> tokens, std::size_t& pos, std::string& out, ExportContext& cx,
           int depth) {
  while (pos < tokens.size())
    if (!write_one(tokens, pos, out, cx, depth)) return;
}

// The content of an element past the nesting limit, up to and including its closing token,
// without further calls: every element as a plain div.
void write_flat(std::span<const Token> tokens, std::size_t& pos, std::string& out) {
  std::size_t open = 1;
  while (pos < tokens.size()) {
    const Token& t = tokens[pos++];
    if (t.kind == Token::Kind::Text) {
      out += t.text;
    } else if (t.kind == Token::Kind::Open) {
      fmt::format_to(std::back_inserter(out), fmt::runtime(open_form(t.element)), t.text);
      ++open;
    } else {
      if (--open == 0) return;
      out += "</div>";
    }
  }
}

void element(std::span<const Token> tokens, std::size_t& pos, std::string& out, ExportContext& cx,
             int depth) {
  if (depth >= kMaxNesting)
    write_flat(tokens, pos, out);
  else
    write(tokens, pos, out, cx, depth + 1);
}

// The group whose opening token was just consumed, up to and including its closing token.
void group(std::span<const Token> tokens, std::size_t& pos, std::string_view attributes,
           std::string& out, ExportContext& cx, int depth) {
  const std::size_t g = ++cx.groups;
  std::vector<Panel> panels;
  while (pos < tokens.size()) {
    const Token& t = tokens[pos];
    if (t.kind == Token::Kind::Close) {
      ++pos;
      break;
    }
    if (t.kind == Token::Kind::Text) {
      ++pos;
      if (!blank_text(t.text)) out += t.text;
      continue;
    }
    if (t.element != Element::Tab) {
      // Not a tab: written as it stands, before the group.
      write_one(tokens, pos, out, cx, depth);
      continue;
    }
    ++pos;
    Panel p;
    p.attributes = t.text;
    p.selected = t.text.find(" data-selected=\"\"") != std::string_view::npos;
    while (pos < tokens.size() && tokens[pos].kind == Token::Kind::Text &&
           blank_text(tokens[pos].text))
      ++pos;
    if (pos < tokens.size() && tokens[pos].kind == Token::Kind::Open &&
        tokens[pos].element == Element::TabLabel) {
      ++pos;
      element(tokens, pos, p.label, cx, depth);
    }
    element(tokens, pos, p.content, cx, depth);
    panels.push_back(std::move(p));
  }

  std::size_t shown = 0;
  for (std::size_t k = 0; k < panels.size(); ++k)
    if (panels[k].selected) {
      shown = k;
      break;
    }
  fmt::format_to(std::back_inserter(out), "<div class=\"qnv-tabs qnv-tabs-static\"{}>\n",
                 attributes);
  for (std::size_t k = 0; k < panels.size(); ++k) {
    const std::string base = fmt::format("qnv-tabs-{}-{}", g, k + 1);
    std::string id = base;
    for (std::size_t n = 2; cx.ids.contains(id); ++n) id = fmt::format("{}-{}", base, n);
    cx.ids.insert(id);
    fmt::format_to(std::back_inserter(out),
                   "<input type=\"radio\" class=\"qnv-tab-input\" name=\"qnv-tabs-{}\" id=\"{}\"{}>"
                   "<label class=\"qnv-tab-button\" for=\"{}\">{}</label>\n"
                   "<div class=\"qnv-tab\"{}>{}</div>\n",
                   g, id, k == shown ? " checked" : "", id, panels[k].label, panels[k].attributes,
                   panels[k].content);
  }
  out += "</div>";
}

// Writes the token at `pos` (a whole element for an opening token); false when it was a
// closing token.
bool write_one(std::span<const Token> tokens, std::size_t& pos, std::string& out, ExportContext& cx,
               int depth) {
  const Token& t = tokens[pos++];
  switch (t.kind) {
    case Token::Kind::Text:
      out += t.text;
      return true;
    case Token::Kind::Close:
      return false;
    case Token::Kind::Open:
      break;
  }
  if (t.element == Element::Tabs) {
    group(tokens, pos, t.text, out, cx, depth);
    return true;
  }
  fmt::format_to(std::back_inserter(out), fmt::runtime(open_form(t.element)), t.text);
  element(tokens, pos, out, cx, depth);
  out += "</div>";
  return true;
}

}  // namespace

void export_tokens(std::span<const Token> tokens, std::size_t& pos, std::string& out,
                   ExportContext& context) {
  write(tokens, pos, out, context, 0);
}

void export_page(std::span<const Token> tokens, std::string& out, ExportContext& context) {
  for (std::size_t pos = 0; pos < tokens.size();) export_tokens(tokens, pos, out, context);
}

}  // namespace quarnel::tabs
