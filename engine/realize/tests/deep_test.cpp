// Content nested a hundred thousand levels deep realizes without running out of stack.

#include <gtest/gtest.h>

#include "morvane/library/introspection/introspector.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/generated/markup.hpp"
#include "morvane/library/generated/model.hpp"
#include "morvane/library/generated/par.hpp"
#include "realize_support.hpp"

namespace morvane::realize {
namespace {

using library::Content;

// Wraps one word kDepth times, alternating a sequence that appends a space and a "y" with a styled
// element whose style list is empty, then realizes the result as a document through the library's
// routine. The outcome has to be one paragraph whose body is a single flat sequence, so the
// nesting must disappear without losing a word or a space.
TEST(Deep, NestedSequencesAndStyledContentRealize) {
  constexpr std::size_t kDepth = 100000;
  auto word = [](const char* t) {
    return Content::make(library::TextElem{library::Str{library::SharedString(t)}});
  };
  Content c = word("x");
  for (std::size_t i = 0; i < kDepth; ++i) {
    // Even steps add two children and odd steps add none: a depth of 4 would give x, space, y,
    // space, y, which is 1 + 2 * 2.
    if (i % 2 == 0) {
      c = Content::make(
          library::SequenceElem{{std::move(c), Content::make(library::SpaceElem{}), word("y")}});
    } else {
      c = Content::make(library::StyledElem{std::move(c), library::Styles()});
    }
  }
  const library::Library& lib = testing::test_library();
  const library::World world;
  library::Sink sink;
  memo::TrackedMut<library::Sink> tracked_sink(sink);
  const library::EmptyIntrospector none;
  const library::Traced traced;
  library::Engine engine(memo::Tracked<library::World>(world), &lib,
                         memo::Tracked<library::Introspector>(none),
                         memo::Tracked<library::Traced>(traced), tracked_sink, library::Route());
  library::SplitLocator locator;
  library::Arenas arenas;
  library::DocumentInfo info;
  const library::StyleChain root;
  auto pairs = lib.routines.realize(library::RealizationKind{library::RealizeDocument{&info}},
                                    engine, locator, arenas, c, root);
  // Both assertions stop the test on failure, because the lines after them index into the pairs.
  ASSERT_TRUE(pairs.has_value());
  // The paragraph between its start and end tags.
  ASSERT_EQ(pairs->size(), 3u);
  ASSERT_TRUE((*pairs)[1].content->is<library::ParElem>());
  const Content& body = (*pairs)[1].content->elem_data<library::ParElem>().body;
  // Every word and the space before each "y".
  EXPECT_EQ(body.elem_data<library::SequenceElem>().children.size(), 1 + 2 * (kDepth / 2));
}

}  // namespace
}  // namespace morvane::realize
