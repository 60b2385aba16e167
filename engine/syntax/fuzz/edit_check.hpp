#pragma once
// The property the edit fuzz target checks, shared with the tests: a source made from
// another by `edited` is the one a fresh parse of its text makes, node for node (kinds,
// lengths, texts, spans, number intervals, diagnostics) and line for line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/syntax/source.hpp"

namespace morvane::syntax::fuzz {

// Both trees walked in step, every node compared; the walk keeps its own stack.
inline bool same_tree(const SyntaxNode& a, const SyntaxNode& b) {
  std::vector<std::pair<const SyntaxNode*, const SyntaxNode*>> stack{{&a, &b}};
  while (!stack.empty()) {
    const auto [x, y] = stack.back();
    stack.pop_back();
    if (x->kind() != y->kind() || x->len() != y->len() || x->span() != y->span() ||
        x->erroneous() != y->erroneous() || x->warned() != y->warned() ||
        x->descendants() != y->descendants() || x->leaf_text() != y->leaf_text() ||
        x->own_warnings().size() != y->own_warnings().size())
      return false;
    const auto xs = x->children(), ys = y->children();
    if (xs.size() != ys.size()) return false;
    for (std::size_t i = xs.size(); i-- > 0;) stack.push_back({&xs[i], &ys[i]});
  }
  return true;
}

inline bool same_diagnostics(const SyntaxNode& a, const SyntaxNode& b) {
  const auto x = a.errors_and_warnings(), y = b.errors_and_warnings();
  if (x.errors.size() != y.errors.size() || x.warnings.size() != y.warnings.size()) return false;
  for (std::size_t i = 0; i < x.errors.size(); ++i)
    if (x.errors[i].message.view() != y.errors[i].message.view() ||
        x.errors[i].span != y.errors[i].span)
      return false;
  return true;
}

// Whether `base` edited into `text` is `Source(id, text)`. The base's tree is walked
// first, as evaluating it would, so that records shared by equal subtrees have given
// their children spans of their own.
inline bool check_edit(std::string_view base, std::string_view text) {
  const FileId id = FileId::from_raw(1);
  const Source old(id, std::string(base));
  std::vector<const SyntaxNode*> walk{&old.root()};
  while (!walk.empty()) {
    const SyntaxNode* n = walk.back();
    walk.pop_back();
    for (const SyntaxNode& k : n->children()) walk.push_back(&k);
  }
  const Source edited = old.edited(std::string(text));
  const Source fresh(id, std::string(text));
  if (edited.text() != fresh.text() || edited.hash128() != fresh.hash128()) return false;
  if (!same_tree(edited.root(), fresh.root()) || !same_diagnostics(edited.root(), fresh.root()))
    return false;
  if (edited.lines().entries() != fresh.lines().entries()) return false;
  // Columns read the stops of long lines: every few bytes, and the text's end.
  for (std::size_t b = 0; b <= text.size(); b += b < 64 ? 1 : 7)
    if (edited.lines().byte_to_column(b) != fresh.lines().byte_to_column(b)) return false;
  if (edited.lines().byte_to_column(text.size()) != fresh.lines().byte_to_column(text.size()))
    return false;
  // The base is left as it was.
  return same_tree(old.root(), Source(id, std::string(base)).root());
}

// An input as a base and an edit of it: the first byte picks where, the second how much
// is taken out, the rest (up to a NUL) is put in; after the NUL comes the base.
inline bool check_edit_input(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return true;
  const std::string_view all(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::size_t nul = all.find('\0');
  const std::string_view insert = all.substr(0, nul);
  const std::string base(nul == std::string_view::npos ? all : all.substr(nul + 1));
  const std::size_t at = base.empty() ? 0 : data[0] * base.size() / 256;
  const std::size_t cut = std::min<std::size_t>(data[1] % 64, base.size() - at);
  std::string text = base;
  text.replace(at, cut, insert);
  return check_edit(base, text);
}

}  // namespace morvane::syntax::fuzz
