#pragma once
// Show rules whose selector is a text or regular expression: found in a run's text (or,
// in math, a single text or symbol), applied to the matched part only.

#include <optional>
#include <span>
#include <string_view>

#include "state.hpp"

namespace morvane::realize {

// The leftmost non-empty match of the chain's text rules in `text`; at one offset the
// inner rule wins, and a rule revoked in the chain never matches. A search past the
// matcher's bounds fails at the rule.
SourceResult<std::optional<RegexMatch>> find_regex_match_in_str(std::string_view text,
                                                                const StyleChain& styles);
// The shared list revoking one text rule, when `head` (a chain link's entries) is the whole
// of one; a run under it alone can take the list itself as its styles.
const Styles* shared_revocation(std::span<const library::Style> head);
// Whether the chain holds any text rule, revoked or not: without one no text matches.
bool has_regex_rule(const StyleChain& styles);

// Visits `pieces` with the match's part replaced by its rule's output, which is visited
// with that rule revoked. Pieces taken from the sink (`placed`) that the match leaves
// whole go back without a second look for show rules. A failing rule ends realization
// at once.
SourceResult<void> visit_regex_match(State& s, std::span<const RealizedPair> pieces,
                                     const RegexMatch& m, bool placed = false);

}  // namespace morvane::realize
