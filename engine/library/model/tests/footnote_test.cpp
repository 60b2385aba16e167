// The alternative text of a footnote's marker: the localized term and the number.

#include "morvane/library/model/footnote.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/text/lang.hpp"

namespace {

using namespace morvane::library;
using text::Lang;

TEST(FootnoteAltText, FollowsTheLocaleFromOneFootnoteToTheNext) {
  const StyleChain root;
  Styles german;
  german.set(TextElem::elem(), TextElem::k_lang, Lang::parse("de").value());
  const StyleChain de = root.chain(german);
  // Alternating locales: the term of one footnote's locale never carries over to the next.
  const struct {
    const StyleChain* chain;
    std::string_view number;
    std::string_view want;
  } cases[] = {
      {&root, "1", "Footnote 1"}, {&de, "2", "Fußnote 2"},   {&de, "3", "Fußnote 3"},
      {&root, "4", "Footnote 4"}, {&de, "iv", "Fußnote iv"},
  };
  for (const auto& c : cases) EXPECT_EQ(footnote_alt_text(*c.chain, c.number), c.want);
}

}  // namespace
