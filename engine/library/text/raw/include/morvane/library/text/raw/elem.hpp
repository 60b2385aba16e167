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
#include "morvane/library/text/raw/syntax.hpp"
#include "morvane/library/text/raw/theme.hpp"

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
// The list whose lines preparation keeps as they are, spans included (one without tabs);
// null when every prepared line takes the element's span.
const std::vector<RawLineText>* kept_lines(const RawContent& text);

// The element's lines as `raw.line` elements with plain text bodies.
std::vector<Content> plain_lines(const std::vector<RawLineText>& lines);

// One leaf of the engine's own markup ("mrv", "morvane"), code ("mrvc") or math
// ("mrvm"): its bytes, never across a line break, and the scopes of its highlighting tags
// from the outermost.
struct MarkupToken {
  std::size_t start = 0;
  std::size_t end = 0;
  std::vector<std::string> scopes;
};
std::vector<MarkupToken> markup_tokens(std::string_view code, std::string_view tag);

// The language a raw element is highlighted as: its `lang` lower-cased, "txt" without.
std::string language_tag(const std::optional<Str>& lang);

// One highlighted piece at byte `offset` of its line: text with a fill where its colour is
// not the theme's `foreground`, inside strong, emphasis and underline as the style says.
Content styled(std::string_view text, highlight::Color foreground, const highlight::Style& style,
               Span span, std::size_t offset);

// What of the chain the lines of a raw element depend on.
struct RawLineSettings {
  std::uint64_t tab_size = 2;
  std::string tag;
  RawThemeSetting theme;
  RawSyntaxes syntaxes;
};

// The raw element's lines under the chain: its theme and language chosen, highlighted.
// Memoised by the element's text and its settings; each place gets the lines with its
// own spans.
std::vector<Content> highlight_lines(const Content& elem, const StyleChain& styles);
// How often the lines were made rather than taken from the memo.
std::size_t highlight_runs();
// How often the lines were taken from the memo, each with its place's spans.
std::size_t highlight_respans();
// How often the engine's own markup was parsed and styled for lines rather than taken
// from the memo of short texts (keyed on the text and language).
std::size_t markup_token_runs();

}  // namespace raw

Scope raw_scope();
SourceResult<Content> raw_construct(Engine& engine, Args& args);
SourceResult<Styles> raw_set(Engine& engine, Args& args);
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
