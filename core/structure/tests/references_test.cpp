/*
 * Checks how link targets are sorted into local files and everything else, and how a local one
 * becomes a path and an anchor relative to the document that holds it.
 */
#include <gtest/gtest.h>

#include "quarnel/structure/references.hpp"

namespace quarnel::structure::references {
namespace {

TEST(ReferencesTest, LocalTargets) {
  struct Case {
    const char* target;
    bool local;
    std::optional<std::string> path;
    std::optional<std::string> anchor;
  };
  // One letter before a colon is no scheme, so `C:\notes.md` is a relative file name. Percent
  // escapes are decoded in path and anchor, and an empty fragment gives no anchor. `?raw` counts
  // as local but has no path to resolve.
  const Case cases[] = {
      {"guide.md#Install", true, "/docs/a/guide.md", "Install"},
      {"../img/logo%20big.png", true, "/docs/img/logo big.png", std::nullopt},
      {"file:///Users/x/n.md", true, "/Users/x/n.md", std::nullopt},
      {"file://localhost/Users/x/n.md", true, "/Users/x/n.md", std::nullopt},
      {"FILE:/tmp/x.md", true, "/tmp/x.md", std::nullopt},
      {"https://example.org/x", false, std::nullopt, std::nullopt},
      {"#section", false, std::nullopt, std::nullopt},
      {"//host/x.js", false, std::nullopt, std::nullopt},
      {"C:\\notes.md", true, "/docs/a/C:\\notes.md", std::nullopt},
      {"?raw", true, std::nullopt, std::nullopt},
      {"notes.md#", true, "/docs/a/notes.md", std::nullopt},
      {"  guide.md#caf%C3%A9  ", true, "/docs/a/guide.md", "café"},
      {"", false, std::nullopt, std::nullopt},
      {"mailto:a@b.c", false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(is_local(c.target), c.local);
    auto r = resolve_target("/docs/a/readme.md", c.target);
    // Stops the test on a mismatch, so `*c.path` below is read only when it holds a value.
    ASSERT_EQ(r.has_value(), c.path.has_value());
    if (r) {
      EXPECT_EQ(r->path.native(), *c.path);
      EXPECT_EQ(r->anchor, c.anchor);
    }
  }
}

TEST(ReferencesTest, Schemes) {
  // A scheme keeps its letter case, starts with a letter and has at least two characters. A slash
  // before the colon rules it out, so `docs/a.md#x:y` stays a path.
  EXPECT_EQ(scheme("HTTPS://x"), "HTTPS");
  EXPECT_EQ(scheme("a+b-c.d:x"), "a+b-c.d");
  EXPECT_EQ(scheme("c:x"), std::nullopt);
  EXPECT_EQ(scheme(":x"), std::nullopt);
  EXPECT_EQ(scheme("1a:x"), std::nullopt);
  EXPECT_EQ(scheme("a b:x"), std::nullopt);
  EXPECT_EQ(scheme("none"), std::nullopt);
  EXPECT_EQ(scheme("ab:"), "ab");
  EXPECT_EQ(scheme("a/b:x"), std::nullopt);
  EXPECT_EQ(scheme("docs/a.md#x:y"), std::nullopt);
  EXPECT_EQ(scheme(""), std::nullopt);
  // A document path without a folder resolves against the root.
  EXPECT_EQ(resolve_target("readme.md", "x/../y.md")->path.native(), "/y.md");
}

}  // namespace
}  // namespace quarnel::structure::references
