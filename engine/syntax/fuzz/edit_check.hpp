#pragma once
// The property the edit fuzz target checks, shared with the tests: a source made from
// another by `edited` has the tree a fresh parse of its text makes, node for node (kinds,
// lengths, texts, diagnostics) and line for line. Its numbers keep the order of the
// nodes, each unique, inside the interval of every ancestor and found again by span;
// the nodes a paragraph break keeps from the edit keep their spans; and where its hash
// is the fresh source's, so are all its spans.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/syntax/source.hpp"

namespace morvane::syntax::fuzz {

// Both trees walked in step, every node compared (spans too when `spans`); the walk
// keeps its own stack.
inline bool same_tree(const SyntaxNode& a, const SyntaxNode& b, bool spans = true) {
  std::vector<std::pair<const SyntaxNode*, const SyntaxNode*>> stack{{&a, &b}};
  while (!stack.empty()) {
    const auto [x, y] = stack.back();
    stack.pop_back();
    if (x->kind() != y->kind() || x->len() != y->len() || (spans && x->span() != y->span()) ||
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

// Where a diagnostic's span points in `source`: its byte range.
inline std::optional<ByteRange> resolved(const Source& source, DiagSpan span) {
  const auto r = span.get();
  if (const auto* n = std::get_if<DiagSpan::Number>(&r))
    return source.range(n->number, n->sub_range);
  if (const auto* g = std::get_if<DiagSpan::Range>(&r)) return ByteRange{g->start, g->end};
  return std::nullopt;
}

// The same messages, pointing at the same bytes, whatever the numbers.
inline bool same_diagnostics(const Source& a, const Source& b) {
  const auto x = a.root().errors_and_warnings(), y = b.root().errors_and_warnings();
  auto same = [&](const std::vector<SyntaxDiagnostic>& p, const std::vector<SyntaxDiagnostic>& q) {
    if (p.size() != q.size()) return false;
    for (std::size_t i = 0; i < p.size(); ++i)
      if (p[i].message.view() != q[i].message.view() ||
          resolved(a, p[i].span) != resolved(b, q[i].span))
        return false;
    return true;
  };
  return same(x.errors, y.errors) && same(x.warnings, y.warnings);
}

// Whether the numbers of `root`'s tree, read in source order, are numbered spans of
// `id` and rise strictly, each node's whole subtree below its upper end.
inline bool numbered_in_order(const SyntaxNode& root, FileId id) {
  struct Seen {
    std::uint64_t number, upper, descendants;
  };
  std::vector<Seen> order;
  std::vector<const SyntaxNode*> stack{&root};
  while (!stack.empty()) {
    const SyntaxNode* n = stack.back();
    stack.pop_back();
    if (n->span().is_detached() || n->span().is_range() || n->span().id() != id) return false;
    order.push_back({n->span().number(), n->upper(), n->descendants()});
    const auto kids = n->children();
    for (std::size_t i = kids.size(); i-- > 0;) stack.push_back(&kids[i]);
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && order[i].number <= order[i - 1].number) return false;
    const std::size_t end = i + order[i].descendants;
    if (end > order.size()) return false;
    if (order[i].upper != 0 && order[end - 1].number >= order[i].upper) return false;
  }
  return true;
}

// Whether every node of the source is found at its own bytes by its span, and every
// few nodes (a linked search walks siblings one by one) also as itself.
inline bool found_by_span(const Source& source) {
  struct At {
    const SyntaxNode* node;
    std::uint64_t offset;
  };
  std::vector<At> stack{{&source.root(), 0}};
  for (std::size_t seen = 0; !stack.empty(); ++seen) {
    const auto [n, offset] = stack.back();
    stack.pop_back();
    const ByteRange want{offset, offset + n->len()};
    if (source.span_range(n->span()) != want) return false;
    if (seen % 61 == 0 || stack.empty()) {
      const auto linked = source.find(n->span());
      if (!linked || &linked->get() != n) return false;
    }
    const auto kids = n->children();
    for (std::size_t i = kids.size(); i-- > 0;)
      stack.push_back({&kids[i], offset + n->child_offset(i)});
  }
  return true;
}

// Whether the top-level nodes of `old` that a paragraph break keeps from the edit
// ([start, old_end) of its text) have the same spans in `edited`.
inline bool kept_spans(const Source& old, const Source& edited, std::size_t start,
                       std::size_t old_end) {
  const auto a = old.root().children(), b = edited.root().children();
  std::vector<std::uint64_t> at(a.size() + 1, 0);
  for (std::size_t k = 0; k < a.size(); ++k) at[k + 1] = at[k] + a[k].len();
  std::size_t before = 0, after = a.size();
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k].kind() != SyntaxKind::Parbreak) continue;
    if (at[k + 1] < start) before = k;  // the children before this break
    if (at[k] > old_end && after == a.size()) after = k + 1;
  }
  if (b.size() + after < a.size() || before > b.size()) return false;
  for (std::size_t k = 0; k < before; ++k)
    if (a[k].span() != b[k].span()) return false;
  for (std::size_t k = after; k < a.size(); ++k)
    if (a[k].span() != b[k + b.size() - a.size()].span()) return false;
  return true;
}

// The offsets where two texts start and stop differing: [start, old_end) of `a`.
inline std::pair<std::size_t, std::size_t> differing(std::string_view a, std::string_view b) {
  std::size_t start = 0;
  while (start < a.size() && start < b.size() && a[start] == b[start]) ++start;
  std::size_t suffix = 0;
  while (suffix < a.size() - start && suffix < b.size() - start &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
    ++suffix;
  return {start, a.size() - suffix};
}

// Whether `edited`, made from `old` by `Source::edited`, holds to the property above
// against `fresh`, the fresh parse of its text.
inline bool edited_like_fresh(const Source& old, const Source& edited, const Source& fresh,
                              bool incremental) {
  if (edited.text() != fresh.text()) return false;
  if (!same_tree(edited.root(), fresh.root(), false) || !same_diagnostics(edited, fresh))
    return false;
  if (edited.hash128() == fresh.hash128() &&
      (!same_tree(edited.root(), fresh.root()) || !same_diagnostics(edited.root(), fresh.root())))
    return false;
  if (!numbered_in_order(edited.root(), edited.id()) || !found_by_span(edited)) return false;
  if (incremental) {
    const auto [start, old_end] = differing(old.text(), edited.text());
    if (!kept_spans(old, edited, start, old_end)) return false;
  }
  if (edited.lines().entries() != fresh.lines().entries()) return false;
  // Columns read the stops of long lines: every few bytes, and the text's end.
  const std::string_view text = edited.text();
  for (std::size_t b = 0; b <= text.size(); b += b < 64 ? 1 : 7)
    if (edited.lines().byte_to_column(b) != fresh.lines().byte_to_column(b)) return false;
  return edited.lines().byte_to_column(text.size()) == fresh.lines().byte_to_column(text.size());
}

// Whether `base` edited into `text` holds to the property above. The base's tree is
// walked first, as evaluating it would, so that records shared by equal subtrees have
// given their children spans of their own.
inline bool check_edit(std::string_view base, std::string_view text) {
  const FileId id = FileId::from_raw(1);
  const Source old(id, std::string(base));
  std::vector<const SyntaxNode*> walk{&old.root()};
  while (!walk.empty()) {
    const SyntaxNode* n = walk.back();
    walk.pop_back();
    for (const SyntaxNode& k : n->children()) walk.push_back(&k);
  }
  const std::size_t before = incremental_parses();
  const Source edited = old.edited(std::string(text));
  const Source fresh(id, std::string(text));
  if (!edited_like_fresh(old, edited, fresh, incremental_parses() != before)) return false;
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
