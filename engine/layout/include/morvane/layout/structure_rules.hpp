#pragma once
// The paged rules of lists, term lists, headings, titles, quotes, links, figures and
// dividers, equations, references and footnotes (`rules/lists.cpp`, `rules/quote.cpp`,
// `rules/links.cpp`, `rules/figures.cpp`, `rules/equation.cpp`, `rules/notes.cpp`,
// `rules/outline.cpp`).

#include <optional>
#include <span>

#include "morvane/layout/rules.hpp"

namespace morvane::layout::rules {

// Tight lists are pulled to the leading distance from a paragraph just above them.
RuleResult LIST_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult ENUM_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
// A stack of items, each a strong term, the separator and the description, padded on the
// text's start side and pulled back there by the hanging indent.
RuleResult TERMS_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
// Inline quotes in quotation marks; block quotes padded, with an end-aligned attribution.
RuleResult QUOTE_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
// The heading's body in a block, after its number and a weak 0.3em space when numbered;
// lines after the first hang by the indent (by default the number's width and the space).
RuleResult HEADING_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
// Whether a show rule of the chain could change how a lone text, or an element of the kinds
// `also` names, is realized.
bool rules_may_reach_text(const StyleChain& styles,
                          std::span<const library::ContentVtable* const> also);
// A style list that turns line numbering off: what is only measured needs no line-number
// marker, which has no width.
const library::Styles& unnumbered_lines();
// The width of the frame that a lone text element laid out in an unbounded region would
// have, found without laying it out; none when a show rule of the chain could reach the
// text, when it is empty or breaks a line, or when its lines carry numbering markers.
std::optional<library::SourceResult<library::Abs>> lone_text_width(Engine& engine,
                                                                   const Content& text,
                                                                   const StyleChain& styles);
// The frame of the one line that a lone text element laid out as inline content in an
// unbounded region makes, committed as paragraph layout commits it, found without
// realizing the text again; none where `lone_text_width` gives none or the text makes
// more than one line. `chain`, when given, is the hash of `styles`, known to a caller
// that lays out many texts under one chain.
std::optional<library::SourceResult<library::Frame>> lone_text_line(
    Engine& engine, const Content& text, const StyleChain& styles, const library::Locator& locator,
    std::optional<utils::Hash128> chain = std::nullopt);
// The resolved title in a block, or the error that no title was set.
RuleResult TITLE_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
// The body marked as linked to the resolved destination, with its alternative text.
RuleResult LINK_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult LINK_MARKER_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
// The body linked to the location.
RuleResult DIRECT_LINK_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
// The body and the caption on the caption's side with the gap between, in a block that a
// placement floats.
RuleResult FIGURE_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
// The caption's supplement, number, separator and body in a block.
RuleResult CAPTION_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
// A line with every field unset, so line set rules shape dividers.
RuleResult DIVIDER_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
// A block equation as a block laid out over regions; an inline one as an inline element.
// A reference as its target's linked number or page, a citation or a footnote marker.
RuleResult REF_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
// A footnote as its linked number in a superscript.
RuleResult FOOTNOTE_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
// An entry as its indent, its superscript number and its note.
RuleResult FOOTNOTE_ENTRY_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
// The title heading and the entries.
RuleResult OUTLINE_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
// A link to the listed element around its indented prefix, body, fill and page.
RuleResult OUTLINE_ENTRY_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
// Nothing: the record is there only for the introspection of the next attempt.
RuleResult PREFIX_INFO_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult EQUATION_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
// Bibliographies, citation groups and the two formattings of citation styles
// (`rules/bibliography.cpp`).
RuleResult BIBLIOGRAPHY_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult CITE_GROUP_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult CSL_LIGHT_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult CSL_INDENT_RULE(const Content& elem, Engine& engine, const StyleChain& styles);

}  // namespace morvane::layout::rules
