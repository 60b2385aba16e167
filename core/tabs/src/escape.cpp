#include "quarnel/tabs/tabs.hpp"

namespace quarnel::tabs {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Whether the "<" at `at` opens or closes a tag named with the program's prefix.
bool prefixed_tag(std::string_view s, std::size_t at) {
  std::size_t p = at + 1;
  if (p < s.size() && s[p] == '/') ++p;
  constexpr std::string_view prefix = "qnv-";
  if (s.size() - p < prefix.size()) return false;
  for (std::size_t k = 0; k < prefix.size(); ++k)
    if (lower(s[p + k]) != prefix[k]) return false;
  return true;
}

}  // namespace

void escape_raw_markers(markdown::Arena& arena, markdown::Node* root) {
  using markdown::NodeKind;
  std::string rebuilt;
  for (markdown::Node* n = root; n; n = markdown::next_preorder(root, n)) {
    if (n->kind != NodeKind::HtmlBlock && n->kind != NodeKind::HtmlInline) continue;
    std::string_view s = n->literal;
    std::size_t at = s.find('<');
    while (at != std::string_view::npos && !prefixed_tag(s, at)) at = s.find('<', at + 1);
    if (at == std::string_view::npos) continue;
    rebuilt.clear();
    std::size_t copied = 0;
    for (; at != std::string_view::npos; at = s.find('<', at + 1)) {
      if (!prefixed_tag(s, at)) continue;
      rebuilt.append(s.substr(copied, at - copied));
      rebuilt += "&lt;";
      copied = at + 1;
    }
    rebuilt.append(s.substr(copied));
    n->literal = arena.intern(rebuilt);
  }
}

bool writes_raw_markers(std::string_view text) {
  // Some texts hold a tag every few lines, but few a "q": each "q" of the prefix is read
  // back to the "<" or "</" before it, rather than each "<" forward.
  for (char q : {'q', 'Q'}) {
    for (std::size_t at = text.find(q, 1); at != std::string_view::npos;
         at = text.find(q, at + 1)) {
      const std::size_t open = at >= 2 && text[at - 1] == '/' ? at - 2 : at - 1;
      if (text[open] == '<' && prefixed_tag(text, open)) return true;
    }
  }
  return false;
}

std::optional<Kind> kind(const markdown::Node* node) {
  if (!node || node->kind != markdown::NodeKind::NamedContainer) return std::nullopt;
  if (node->literal == "qnv-tabs") return Kind::TabGroup;
  if (node->literal == "qnv-tab") return Kind::Tab;
  if (node->literal == "qnv-tab selected") return Kind::SelectedTab;
  return std::nullopt;
}

}  // namespace quarnel::tabs
