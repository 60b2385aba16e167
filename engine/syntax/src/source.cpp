#include "morvane/syntax/source.hpp"

#include <algorithm>

#include "chars.hpp"
#include "morvane/syntax/parser.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::syntax {
namespace {

struct Found {
  std::uint64_t offset;
  std::uint64_t len;
};

// Descends by number intervals: an inner node numbered n covers [n, upper).
std::optional<Found> find_number(const SyntaxNode& root, std::uint64_t number) {
  const SyntaxNode* node = &root;
  std::uint64_t offset = 0;
  while (true) {
    if (node->span().number() == number && !node->span().is_detached())
      return Found{offset, node->len()};
    // Children are numbered in increasing order: only the last one numbered at or
    // below `number` can hold it.
    const auto kids = node->children();
    const auto after = std::upper_bound(
        kids.begin(), kids.end(), number,
        [](std::uint64_t n, const SyntaxNode& kid) { return n < kid.span().number(); });
    const SyntaxNode* next = nullptr;
    std::uint64_t child_offset = offset;
    if (after != kids.begin()) {
      const auto i = static_cast<std::size_t>(after - kids.begin()) - 1;
      child_offset += node->child_offset(i);
      const SyntaxNode& child = kids[i];
      if (child.span().number() == number) return Found{child_offset, child.len()};
      if (child.upper() != 0 && number < child.upper()) next = &child;
    }
    if (next == nullptr) return std::nullopt;
    node = next;
    offset = child_offset;
  }
}

// Lines, hashing and the tree all read the text as UTF-8: each maximal ill-formed subpart
// becomes U+FFFD, as a decoder reading it would show it.
std::string well_formed(std::string text) {
  if (utils::valid_utf8(text)) return text;
  return utils::lossy_utf8(text);
}

}  // namespace

Source::Source(FileId id, std::string raw) {
  std::string text = well_formed(std::move(raw));
  SyntaxNode root = parse(text);
  if (!root.numberize(id, Span::kNumberLow, Span::kNumberHigh)) {
    // Keeps every byte and reports the failure where the syntax errors are read; a
    // single node always gets a number.
    root = SyntaxNode::error(SharedString("the source is too large to give every node a span"),
                             SharedString(text));
    (void)root.numberize(id, Span::kNumberLow, Span::kNumberHigh);
  }
  inner_ = std::make_shared<const utils::LazyHash<Inner>>(
      Inner{id, std::move(root), Lines(std::move(text))});
}

std::optional<ByteRange> Source::range(std::uint64_t number, std::optional<SubRange> sub) const {
  const auto found = find_number(inner()->root, number);
  if (!found) return std::nullopt;
  ByteRange r{found->offset, found->offset + found->len};
  if (sub) {
    // A sub-range reaching past its node names no bytes of it.
    if (sub->start > sub->end || found->offset + sub->end > r.end) return std::nullopt;
    r = ByteRange{found->offset + sub->start, found->offset + sub->end};
  }
  return r;
}

std::optional<ByteRange> Source::span_range(Span span) const {
  if (span.is_detached() || span.id() != inner()->id) return std::nullopt;
  if (span.is_range()) {
    const std::uint64_t raw = span.number();
    return ByteRange{(raw >> 23) & Span::kRangeMax, raw & Span::kRangeMax};
  }
  return range(span.number());
}

std::optional<LinkedNode> Source::find(Span span) const {
  if (span.is_detached() || span.id() != inner()->id) return std::nullopt;
  const LinkedNode root(inner()->root);
  if (span.is_range()) {
    const std::uint64_t raw = span.number();
    return root.find_range((raw >> 23) & Span::kRangeMax, raw & Span::kRangeMax);
  }
  return root.find_number(span.number());
}

// A source is only ever made by parsing its whole text and numbering the tree afresh,
// both deterministic, so the identifier and the text determine the tree and its spans:
// hashing them names the tree without walking it (a walk costs about as much as the
// evaluation of a file of many small calls).
void Source::Inner::hash(utils::StableHasher& h) const {
  h.write_u16(id.into_raw());
  h.write_str(lines.text());
}

}  // namespace morvane::syntax
