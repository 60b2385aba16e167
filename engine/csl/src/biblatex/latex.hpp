#pragma once
// The LaTeX of a BibLaTeX field as rich text: accents composed, dashes and quotes as
// characters, `\emph`, `\textbf` and their kin as formatting, `$…$` as math, braced text
// kept out of case changes. Nesting is walked with a stack, never recursion.

#include <string>
#include <string_view>

#include "morvane/csl/entry.hpp"

namespace morvane::csl::biblatex {

RichText latex_to_rich(std::string_view latex);

// BibTeX titles are written in title case, with braces around what must keep its case;
// styles want sentence case to start from. Lowers each capitalised word ("Art", not "DNA")
// outside nocase text and math, except the first word and the one after a colon.
void to_sentence_case(RichText& text);
std::string latex_to_plain(std::string_view latex);

}  // namespace morvane::csl::biblatex
