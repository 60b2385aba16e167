// Resolved links and their relative URIs, the late resolver over a document with paths
// and anchors, and the warning of an anchor that kept changing: what a paged document
// never shows, since none of its locations has an anchor.

#include <gtest/gtest.h>

#include <map>

#include "morvane/library/model/link.hpp"
#include "morvane/library/model/link_resolve.hpp"

namespace morvane::library {
namespace {

using Same = ResolvedLink::SameDocument;
using Cross = ResolvedLink::CrossDocument;

// Checks links from their resolved form to the text written out. A resolved link becomes a
// relative URI; the late resolver first finds a location's path and anchor in an introspector and
// decides between a same-document link, a cross-document link and nothing. The remaining tests
// cover the warning for an anchor that differs from run to run, and the comparison and hashing of
// link targets.
SharedString s(std::string_view v) { return SharedString(v); }

TEST(Link, RelativeUris) {
  struct Row {
    ResolvedLink link;
    std::string uri;
  };
  const Row rows[] = {
      {{Same{s("glossary")}}, "#glossary"},
      {{Same{s("")}}, "#"},
      {{Cross{s("/index.html"), s("/appendix.html"), s("glossary")}}, "appendix.html#glossary"},
      {{Cross{s("/blog/post.html"), s("/index.html"), s("top")}}, "../index.html#top"},
      {{Cross{s("/index.html"), s("/appendix.html"), s("")}}, "appendix.html"},
      {{Cross{s("/a/b/c.html"), s("/a/d/e.html"), s("x")}}, "../d/e.html#x"},
      {{Cross{s("/index.html"), s("/my file\u00fc.html"), s("a b")}}, "my%20file%C3%BC.html#a b"},
      {{Cross{s("/index.html"), s("/q?x#y.html"), s("")}}, "q%3Fx%23y.html"},
  };
  for (const Row& r : rows) {
    const auto uri = r.link.into_relative_uri();
    ASSERT_TRUE(uri.has_value()) << r.uri;
    EXPECT_EQ(*uri, r.uri);
  }
  // "/" names no file to be relative to, so the conversion returns an error instead of a URI.
  const ResolvedLink root{Cross{s("/"), s("/a.html"), s("x")}};
  ASSERT_FALSE(root.into_relative_uri().has_value());
  EXPECT_EQ(root.into_relative_uri().error().view(), "containing document has invalid path");
}

TEST(Link, PercentEncodingKeepsOnlyUnreservedBytes) {
  std::string all;
  // Bytes from 128 up become negative where char is signed, so this also covers an encoder that
  // forgets to go through unsigned char.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  const std::string encoded = percent_encode_path(all);
  std::string kept;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '%') {
      // Skips the two hex digits; the loop's own increment skips the percent sign. Otherwise the
      // digits would count as kept bytes.
      i += 2;
      continue;
    }
    kept += encoded[i];
  }
  // The slash is kept along with the unreserved characters, since it separates the path's
  // segments.
  EXPECT_EQ(kept, "-./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~");
  EXPECT_EQ(percent_encode_path("!\"'`{|}\\^"), "%21%22%27%60%7B%7C%7D%5C%5E");
}

// A document of several files: each location's path and anchor as given.
class Paths final : public EmptyIntrospector {
 public:
  // A present key with an empty value is a location without a path. The lookup treats it like a
  // missing key.
  std::map<std::uint64_t, std::optional<std::string>> paths;
  std::map<std::uint64_t, std::string> anchors;
  std::optional<SharedString> link_anchor(Location l) const override {
    const auto it = anchors.find(l.v.lo);
    if (it == anchors.end()) return std::nullopt;
    return SharedString(it->second);
  }
  std::optional<SharedString> path(Location l) const override {
    const auto it = paths.find(l.v.lo);
    if (it == paths.end() || !it->second) return std::nullopt;
    return SharedString(*it->second);
  }
};

// The number goes into the low half of the hash, which is the half the maps above are keyed by.
Location loc(std::uint64_t n) { return Location{utils::Hash128{n, 0}}; }

std::string shown(const std::optional<ResolvedLink>& r) {
  if (!r) return "nothing";
  auto uri = r->into_relative_uri();
  return uri ? *uri : std::string(uri.error().view());
}

TEST(Link, LateResolverNeverFails) {
  Paths doc;
  doc.paths = {{1, "/index.html"}, {2, "/appendix.html"}, {3, std::nullopt}};
  doc.anchors = {{1, "top"}, {2, "glossary"}, {3, "loose"}};
  const LateLinkResolver from_index{&doc, SharedString("/index.html")};
  EXPECT_EQ(shown(from_index.resolve(loc(1))), "#top");
  EXPECT_EQ(shown(from_index.resolve(loc(2))), "appendix.html#glossary");
  // Location 3 has an anchor but no path, so a document that has a path cannot point to it.
  // Location 4 is in neither map.
  EXPECT_EQ(shown(from_index.resolve(loc(3))), "nothing");
  EXPECT_EQ(shown(from_index.resolve(loc(4))), "nothing");
  const LateLinkResolver pathless{&doc, std::nullopt};
  // With no path on either side both count as the same document, so the anchor alone is enough.
  // Location 1 has a path, and there is no base to make it relative to.
  EXPECT_EQ(shown(pathless.resolve(loc(3))), "#loose");
  EXPECT_EQ(shown(pathless.resolve(loc(1))), "nothing");
  // A single paged document: no location has an anchor.
  const LateLinkResolver paged{&EmptyIntrospector::get(), std::nullopt};
  EXPECT_EQ(shown(paged.resolve(loc(1))), "nothing");
}

TEST(Link, AnchorWarningListsSixAnswers) {
  Paths final_doc;
  History<LinkAnchorIntrospection::Answer> history;
  for (std::size_t i = 0; i < kHistoryLength; ++i) {
    LinkAnchorIntrospection::Answer a;
    // The first answer stays empty, to be listed as "(no anchor)"; the later ones are a1 to a5,
    // each different from the one before.
    if (i > 0) a = SharedString("a" + std::to_string(i));
    history.entries[i].emplace(
        History<LinkAnchorIntrospection::Answer>::Entry{&final_doc, std::move(a)});
  }
  const LinkAnchorIntrospection q{loc(1), Span::detached()};
  const SourceDiagnostic w = q.diagnose(history);
  EXPECT_EQ(w.severity, Severity::Warning);
  EXPECT_EQ(w.message.view(), "link anchor assigned to the destination element did not stabilize");
  ASSERT_EQ(w.hints.size(), 1u);
  EXPECT_EQ(w.hints[0].text.view(),
            "the following anchors were observed:\n- run 1: (no anchor)\n- run 2: a1\n"
            "- run 3: a2\n- run 4: a3\n- run 5: a4\n- final: a5");
  // The last two answers, a4 and a5, still differ.
  EXPECT_FALSE(
      (history_converged<LinkAnchorIntrospection::Answer, LinkAnchorIntrospection>(history)));
}

TEST(Link, TargetsCompareAndHashByKind) {
  const auto hash = [](const LinkTarget& t) {
    utils::StableHasher h;
    hash_value(h, t);
    return h.finish128();
  };
  const LinkTarget url{Destination{*Url::checked("u")}};
  const LinkTarget label{LabelValue{utils::PicoStr::intern("u")}};
  const LinkTarget at{Destination{loc(7)}};
  EXPECT_FALSE(url == label);
  // The same text "u" as a URL and as a label must hash differently, so the kind of target has to
  // enter the hash.
  EXPECT_NE(hash(url), hash(label));
  EXPECT_TRUE(at == (LinkTarget{Destination{loc(7)}}));
  EXPECT_NE(hash(at), hash(LinkTarget{Destination{loc(8)}}));
  const LinkTarget pos{Destination{PagedPosition{2, Point{Abs::pt(1), Abs::pt(2)}}}};
  EXPECT_TRUE(pos == (LinkTarget{Destination{PagedPosition{2, Point{Abs::pt(1), Abs::pt(2)}}}}));
  EXPECT_FALSE(pos == (LinkTarget{Destination{PagedPosition{3, Point{Abs::pt(1), Abs::pt(2)}}}}));
}

}  // namespace
}  // namespace morvane::library
