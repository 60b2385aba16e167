#pragma once
// The title element: its body, which falls back to the document's title, and its styles.

#include "morvane/library/diag.hpp"
#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/styles.hpp"

namespace morvane::library {

struct TitleElem;

// The body set on the element, else the chain's, else the document's title; without
// any, "document title was not set" with its two hints.
HintedStrResult<Content> title_resolve_body(const TitleElem& title, const StyleChain& styles);

// Bold at 1.7em, 1.125em above and 0.75em below, sticking to what follows.
Styles title_show_set(const Content& elem, const StyleChain& styles);

}  // namespace morvane::library
