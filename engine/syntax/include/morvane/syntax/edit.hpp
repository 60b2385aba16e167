#pragma once
// Reading an edited text against the source it was edited from.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>

#include "morvane/syntax/node.hpp"
#include "morvane/syntax/source.hpp"

namespace morvane::syntax {

// Whether `text` is well-formed UTF-8, read only where it differs from the text of
// `base` (which always is).
bool valid_edit(const Source& base, std::string_view text);

// Which children of an edited node `number_edited` numbered: [first, last), or the
// whole node afresh; `fresh` when the numbers are those `numberize` gives the new node.
struct Renumbered {
  std::size_t first = 0, last = 0;
  bool whole = false;
  bool fresh = false;
};

// Numbers `node`, made from `old` (numbered within [low, high), as `numberize` numbers
// it when `fresh`) by putting new children [first, new_last) in the place of the old
// children [first, old_last), the others copied with their spans. Only the new children
// are numbered, within the numbers their neighbours leave, so that every other node keeps
// its span: at the stride a fresh numbering gives when the edit keeps the number of
// nodes of a freshly numbered node, else at most at the stride a fresh numbering of the
// new node would give, closer when they no longer fit so. Where the gap is too small, ever wider
// ranges of children around the new ones are numbered, at last the whole node within [low, high).
std::expected<Renumbered, Unnumberable> number_edited(SyntaxNode& node, const SyntaxNode& old,
                                                      FileId id, std::size_t first,
                                                      std::size_t old_last, std::size_t new_last,
                                                      std::uint64_t low, std::uint64_t high,
                                                      bool fresh);

}  // namespace morvane::syntax
