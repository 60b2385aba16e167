#pragma once
// The raw element's own behaviour: the monospace styles of its output, the lines it is
// shown as, and the preparation of those lines (tab stops, line breaks).

#include <cstdint>
#include <string>
#include <vector>

#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/scope.hpp"
#include "morvane/library/foundations/show_caps.hpp"
#include "morvane/library/text/raw/content.hpp"

namespace morvane::library {

struct RawElem;
struct RawLine;

namespace raw {

// Tabs replaced by spaces up to the next stop of `tab_size` columns, a grapheme cluster
// counting as one column and a line break starting a new line. A size of 0 drops tabs.
std::string expand_tabs(std::string_view text, std::uint64_t tab_size);

// The lines a raw element is shown as, each with its span: a list of lines without tabs
// as it is; else the joined text with tabs expanded, split at line breaks, every line
// with `span`.
std::vector<RawLineText> prepare_lines(const RawContent& text, std::uint64_t tab_size, Span span);

// The element's lines as `raw.line` elements with plain text bodies.
std::vector<Content> plain_lines(const std::vector<RawLineText>& lines);

}  // namespace raw

Scope raw_scope();
Styles raw_show_set(const Content& elem, const StyleChain& styles);

template <>
const ShowSet& capability_of<ShowSet, RawElem>();
template <>
const Synthesize& capability_of<Synthesize, RawElem>();
template <>
const PlainText& capability_of<PlainText, RawElem>();
template <>
const Locatable& capability_of<Locatable, RawElem>();
template <>
const Tagged& capability_of<Tagged, RawElem>();
template <>
const FigureKindMarker& capability_of<FigureKindMarker, RawElem>();
template <>
const PlainText& capability_of<PlainText, RawLine>();
template <>
const Tagged& capability_of<Tagged, RawLine>();

}  // namespace morvane::library
