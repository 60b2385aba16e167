#include "morvane/syntax/source.hpp"
#include "morvane/syntax/edit.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "chars.hpp"
#include "morvane/syntax/parser.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::syntax {
namespace {

std::atomic<std::size_t> g_incremental{0};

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

// Whether `c` sits at a line's start in `text`: after a line terminator.
bool after_newline(std::string_view text, std::size_t at) {
  return at > 0 && (text[at - 1] == '\n' || text[at - 1] == '\r');
}

bool list_like(SyntaxKind k) {
  return k == SyntaxKind::ListItem || k == SyntaxKind::EnumItem || k == SyntaxKind::TermItem;
}

// The tree of `text` from `root`, the tree of `old`, when the edit that made one from the
// other ([start, old_end) in `old`, [start, new_end) in `text`) stays inside a stretch of
// top-level markup between paragraph breaks: only that stretch is parsed, from the
// line start after the break before it to the end of the break after it, and the
// rest of the children are kept. A stretch parsed alone reads as it does in place:
// it starts at a line's start with no indentation (so no list item before it can take
// it in), and ends on the same break, read the same (so its last token saw the same
// text after it), with no list item before the break that could take in what follows.
// Nothing when any of that does not hold or the stretch has an error; the caller then
// parses the whole text.
struct Reparsed {
  SyntaxNode root;
  // Children [first, old_last) of the old root were replaced by [first, new_last).
  std::size_t first, old_last, new_last;
};

std::optional<Reparsed> reparse_markup(const SyntaxNode& root, std::string_view old,
                                       std::string_view text, std::size_t start,
                                       std::size_t old_end, std::size_t new_end) {
  if (root.kind() != SyntaxKind::Markup) return std::nullopt;
  const auto kids = root.children();
  std::vector<std::uint64_t> at(kids.size() + 1, 0);
  for (std::size_t k = 0; k < kids.size(); ++k) at[k + 1] = at[k] + kids[k].len();
  if (at.back() != old.size()) return std::nullopt;
  std::size_t first = 0;
  for (std::size_t k = 0; k < kids.size() && at[k + 1] < start; ++k)
    if (kids[k].kind() == SyntaxKind::Parbreak) first = k + 1;
  std::size_t last = kids.size();
  bool closed = false;
  for (std::size_t k = first; k < kids.size(); ++k) {
    if (kids[k].kind() == SyntaxKind::Parbreak && at[k] > old_end) {
      last = k + 1;
      closed = true;
      break;
    }
  }
  const std::size_t from = at[first];
  if (first > 0) {
    if (!after_newline(old, from) || from >= old.size()) return std::nullopt;
    if (old[from] == ' ' || old[from] == '\t') return std::nullopt;
  }
  const std::size_t to = at[last] - old_end + new_end;
  if (to < from || to > text.size()) return std::nullopt;
  SyntaxNode piece = parse(text.substr(from, to - from));
  if (piece.kind() != SyntaxKind::Markup || piece.erroneous()) return std::nullopt;
  const auto made = piece.children();
  if (closed) {
    if (made.empty() || made.back().kind() != SyntaxKind::Parbreak ||
        made.back().leaf_text() != kids[last - 1].leaf_text())
      return std::nullopt;
    if (made.size() >= 2 && list_like(made[made.size() - 2].kind())) return std::nullopt;
  }
  std::vector<SyntaxNode> children;
  children.reserve(first + made.size() + (kids.size() - last));
  children.insert(children.end(), kids.begin(), kids.begin() + static_cast<std::ptrdiff_t>(first));
  children.insert(children.end(), made.begin(), made.end());
  children.insert(children.end(), kids.begin() + static_cast<std::ptrdiff_t>(last), kids.end());
  return Reparsed{SyntaxNode::inner(SyntaxKind::Markup, std::move(children)), first, last,
                  first + made.size()};
}

}  // namespace

std::size_t incremental_parses() { return g_incremental.load(std::memory_order_relaxed); }

Source::Source(FileId id, SyntaxNode root, Lines lines, std::optional<utils::Hash128> lineage)
    : inner_(std::make_shared<const utils::LazyHash<Inner>>(
          Inner{id, std::move(root), std::move(lines), lineage})) {}

namespace {

// The stretch where two texts differ: [start, old_end) of the one, [start, new_end) of
// the other; compared a block at a time, as most of two long texts is the same.
struct Difference {
  std::size_t start = 0, old_end = 0, new_end = 0;
};

Difference difference(std::string_view old, std::string_view raw) {
  constexpr std::size_t kBlock = 64;
  const std::size_t common = std::min(old.size(), raw.size());
  std::size_t start = 0;
  while (start + kBlock <= common &&
         std::memcmp(old.data() + start, raw.data() + start, kBlock) == 0)
    start += kBlock;
  while (start < common && old[start] == raw[start]) ++start;
  const std::size_t most = common - start;
  std::size_t suffix = 0;
  while (suffix + kBlock <= most &&
         std::memcmp(old.data() + old.size() - suffix - kBlock,
                     raw.data() + raw.size() - suffix - kBlock, kBlock) == 0)
    suffix += kBlock;
  while (suffix < most && old[old.size() - 1 - suffix] == raw[raw.size() - 1 - suffix]) ++suffix;
  return {start, old.size() - suffix, raw.size() - suffix};
}

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Whether `raw` is well-formed, given that `old` is and that they differ only in `d`:
// the bytes they share, cut where `old` has whole characters, are well-formed already.
bool valid_after(std::string_view old, std::string_view raw, const Difference& d) {
  std::size_t from = d.start;
  while (from > 0 && from < old.size() && continuation(old[from])) --from;
  // Where the shared suffix starts in `raw` and in `old`.
  std::size_t to = d.new_end;
  while (to < raw.size() && continuation(old[old.size() - (raw.size() - to)])) ++to;
  return utils::valid_utf8(raw.substr(from, to - from));
}

}  // namespace

bool valid_edit(const Source& base, std::string_view text) {
  const std::string_view old = base.text();
  return valid_after(old, text, difference(old, text));
}

Source Source::edited(std::string raw) const {
  const std::string_view old = text();
  if (raw == old) return *this;
  const Difference d = difference(old, raw);
  if (!valid_after(old, raw, d)) return Source(id(), std::move(raw));
  const std::size_t start = d.start, old_end = d.old_end, new_end = d.new_end;
  auto re = reparse_markup(inner()->root, old, raw, start, old_end, new_end);
  if (!re) return Source(id(), std::move(raw));
  // Only the reparsed children get new numbers, so the spans of the rest stay: what
  // was computed for them is found again by span.
  const auto numbered =
      number_edited(re->root, inner()->root, id(), re->first, re->old_last, re->new_last,
                    Span::kNumberLow, Span::kNumberHigh, !inner()->lineage);
  if (!numbered) return Source(id(), std::move(raw));
  // Numbers that a fresh parse would not give depend on the edits that led here, which
  // this source's hash names by the hash of the one it was edited from.
  std::optional<utils::Hash128> lineage;
  if (!numbered->fresh) lineage = hash128();
  Lines lines = inner()->lines.edited(std::move(raw), start, old_end, new_end);
  g_incremental.fetch_add(1, std::memory_order_relaxed);
  return Source(id(), std::move(re->root), std::move(lines), lineage);
}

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
      Inner{id, std::move(root), Lines(std::move(text)), std::nullopt});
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

// A source is made by parsing its whole text and numbering the tree afresh, or by
// `edited`, which makes that same tree with numbers that follow from the source it was
// edited from and the new text; both are deterministic, so the identifier and the text,
// with the hash of that source where the numbers are not the fresh ones, determine the
// tree and its spans: hashing them names the tree without walking it (a walk costs
// about as much as the evaluation of a file of many small calls).
void Source::Inner::hash(utils::StableHasher& h) const {
  h.write_u16(id.into_raw());
  h.write_str(lines.text());
  if (lineage) h.write_u128(*lineage);
}

}  // namespace morvane::syntax
