/*
 * Checks the naming rule for review sidecars from both sides: building the name from a document's
 * path and recognising it by its ending.
 */
#include "quarnel/util/sidecar_names.hpp"

#include <gtest/gtest.h>

namespace {

using quarnel::util::is_review_sidecar;
using quarnel::util::review_path;

// Only the last extension is replaced, so "a.b.md" keeps "a.b", and the leading dot of ".hidden"
// starts a name, not an extension.
TEST(SidecarNames, PathBesideTheDocument) {
  struct Case {
    std::string document, sidecar;
  };
  const Case cases[] = {
      {"notes/guide.md", "notes/guide.review.md"},
      {"notes/guide.adoc", "notes/guide.review.md"},
      {"notes/a.b.md", "notes/a.b.review.md"},
      {"notes/README", "notes/README.review.md"},
      {"notes/.hidden", "notes/.hidden.review.md"},
      {"/abs/x.md", "/abs/x.review.md"},
      {"guide.md", "guide.review.md"},
      {"notes/caf\xFF.md", "notes/caf\xEF\xBF\xBD.review.md"},
      {"notes/", "notes/.review.md"},
      {"", ".review.md"},
      {"notes/..", "notes/../.review.md"},
  };
  for (const Case& c : cases) EXPECT_EQ(review_path(c.document).native(), c.sidecar) << c.document;
}

// Letter case is ignored, but the dot before "review" is required: ".review.md" passes and
// "review.md" does not.
TEST(SidecarNames, Recognition) {
  for (const char* yes : {"Guide.REVIEW.MD", ".review.md", "a/b/guide.review.md", "x.Review.Md"}) {
    EXPECT_TRUE(is_review_sidecar(yes)) << yes;
  }
  for (const char* no : {"review.md", "guide.review.markdown", "guide.md", "", "guide.review.md ",
                         "guide.r\xC3\xA9view.md"}) {
    EXPECT_FALSE(is_review_sidecar(no)) << no;
  }
}

}  // namespace
