#pragma once
// The text language and region a style chain gives, each with its default; read by the
// term lookup and the smart quotes.

#include "morvane/library/foundations/element_support.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/text/lang.hpp"

namespace morvane::library::text {

inline Locale chain_locale(const StyleChain& styles) {
  Locale out;
  out.lang = gen::from_chain<Lang>(styles, TextElem::elem(), TextElem::k_lang)
                 .value_or(TextElem::default_lang());
  out.region = gen::from_chain<std::optional<Region>>(styles, TextElem::elem(), TextElem::k_region)
                   .value_or(TextElem::default_region());
  return out;
}

}  // namespace morvane::library::text
