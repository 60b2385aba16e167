#pragma once
// The AsciiDoc parser. It runs in the secure safe mode only: `include::` is never read (it
// shows as a link to its target), and no attribute comes from the system or the
// environment. Never fails: what it cannot read shows as text.

#include <cstddef>
#include <string_view>

#include "quarnel/asciidoc/document.hpp"

namespace quarnel::asciidoc {

// Blocks nest at most this deep (lists, delimited blocks, list continuations); deeper
// content stays as verbatim text, so every walk over the tree is bounded.
inline constexpr unsigned kMaxBlockDepth = 64;
// Inline formatting nests at most this deep; deeper marks stay as text.
inline constexpr unsigned kMaxInlineDepth = 32;
// A document attribute's value is cut at this many bytes, and the text that attribute
// references add to a document at this many bytes more than the source has, so that
// values built from other values cannot grow without bound.
inline constexpr std::size_t kMaxAttributeValue = 64 * 1024;
inline constexpr std::size_t kMaxExpansion = 4 * 1024 * 1024;

Document parse(std::string_view text);
// The same, but the document views into `text` itself where it needs no repair (valid
// UTF-8 without NUL or CR LF, as most text is) instead of a copy: `text` must then outlive
// the document.
Document parse_borrowing(std::string_view text);

// The HTML form of inline nodes, as titles and attributions are given.
std::string to_html(const Inlines& inlines);

}  // namespace quarnel::asciidoc
