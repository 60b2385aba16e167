// Quotation marks by nesting depth and the attribution line, where scripts cannot look.

#include <gtest/gtest.h>

#include "morvane/library/generated/text.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/markup.hpp"
#include "morvane/library/generated/model.hpp"
#include "morvane/library/generated/quote.hpp"
#include "morvane/library/model/quote.hpp"

namespace morvane::library {
namespace {

// Checks the content built for quotes: the marks around a quoted body, the attribution line and
// the styles of block quotes. Quoting wraps its result in styles that raise the depth, and a quote
// nested inside reads that depth from the chain to pick its marks.
Content text(std::string_view s) { return Content::make(TextElem{Str{SharedString(s)}}); }

// The reference points into the given content, so keep that content in a variable for as long as
// the parts are used.
const std::vector<Content>& parts(const Content& c) { return c.elem_data<SequenceElem>().children; }

TEST(Quote, MarksAlternateWithTheDepth) {
  const Content once = quote_quoted(text("a"), StyleChain());
  // Styled one level deeper, around the marks, two holes and the body.
  ASSERT_TRUE(once.is<StyledElem>());
  const Content& seq = once.elem_data<StyledElem>().child;
  ASSERT_EQ(parts(seq).size(), 5u);
  EXPECT_EQ(plain_text(parts(seq).front()), "\u201c");
  EXPECT_EQ(plain_text(parts(seq).back()), "\u201d");
  // The chain a nested quote would see: depth 1, hence single marks.
  const StyleChain one(once.elem_data<StyledElem>().styles);
  EXPECT_EQ(quote_marks(one).first, "\u2018");
  Styles deeper;
  deeper.list.push_back(QuoteElem::style_depth(Depth{1}));
  // Depths add up along the chain: 1 + 1 = 2, which is even again and brings back the double
  // marks.
  EXPECT_EQ(quote_marks(one.chain(deeper)).first, "\u201c");
}

TEST(Quote, AttributionLines) {
  const Content line = Attribution{text("Ann")}.realize(Span::detached());
  ASSERT_EQ(parts(line).size(), 3u);
  EXPECT_EQ(plain_text(parts(line)[0]), "\u2014");
  EXPECT_TRUE(parts(line)[1].is<SpaceElem>());
  EXPECT_EQ(plain_text(parts(line)[2]), "Ann");
  const Content cited = Attribution{LabelValue{}}.realize(Span::detached());
  // A label in place of content becomes a citation, still in third place after dash and space.
  EXPECT_TRUE(parts(cited)[2].is<CiteElem>());
  // A label never equals content; the default is one shared none.
  EXPECT_NE(Attribution{LabelValue{}}, Attribution{text("Ann")});
  EXPECT_EQ(&quote_default_attribution(), &quote_default_attribution());
  EXPECT_FALSE(quote_default_attribution().has_value());
}

TEST(Quote, OnlyBlockQuotesHaveStyles) {
  QuoteElem q;
  q.body = text("a");
  // With block left unset the quote counts as inline.
  EXPECT_TRUE(quote_show_set(Content::make(q), StyleChain()).list.empty());
  q.block = true;
  EXPECT_EQ(quote_show_set(Content::make(q), StyleChain()).list.size(), 4u);
}

}  // namespace
}  // namespace morvane::library
