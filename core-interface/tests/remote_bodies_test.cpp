// Forge links, deep links and mirror rules through the operation bodies: the records carry
// the core's answers, and a deep link read and written again is the same link.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ffi_bodies.hpp"

namespace {

namespace misc = quarnel::ffi::misc;
using quarnel::ffi::ParsedDeepLink;
using quarnel::ffi::RemoteForge;
using quarnel::ffi::RemoteLinkKind;

TEST(RemoteBody, ForgeLinksBecomeRecords) {
  const auto blob =
      misc::parse_remote_link("https://github.com/owner/repo/blob/main/docs/a.md", {});
  ASSERT_TRUE(blob);
  EXPECT_EQ(blob->forge, RemoteForge::gitHub);
  EXPECT_EQ(blob->host, "github.com");
  EXPECT_EQ(blob->project, "owner/repo");
  EXPECT_EQ(blob->kind, RemoteLinkKind::blob);
  EXPECT_EQ(blob->refAndPath, (std::vector<std::string>{"main", "docs", "a.md"}));
  EXPECT_FALSE(blob->request);

  const auto request = misc::parse_remote_link(
      "https://git.example.org/group/sub/proj/-/merge_requests/12", {"git.example.org"});
  ASSERT_TRUE(request);
  EXPECT_EQ(request->forge, RemoteForge::gitLab);
  EXPECT_EQ(request->project, "group/sub/proj");
  EXPECT_EQ(request->kind, RemoteLinkKind::request);
  EXPECT_EQ(request->request, 12u);

  // The same link is not a forge link when the user has not named the host.
  EXPECT_FALSE(
      misc::parse_remote_link("https://git.example.org/group/sub/proj/-/merge_requests/12", {}));
  EXPECT_FALSE(misc::parse_remote_link("not a link", {}));
}

TEST(RemoteBody, RefCandidatesAndHosts) {
  const auto got = misc::remote_ref_candidates({"feature", "x", "a.md"});
  // The longest ref first, the whole list included (a link to the ref's root).
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].gitRef, "feature/x/a.md");
  EXPECT_EQ(got[0].path, "");
  EXPECT_EQ(got[1].gitRef, "feature/x");
  EXPECT_EQ(got[1].path, "a.md");
  EXPECT_EQ(got[2].gitRef, "feature");
  EXPECT_EQ(got[2].path, "x/a.md");
  EXPECT_EQ(misc::normalize_host("Host:8080"), "host:8080");
  EXPECT_EQ(misc::normalize_host("host:443"), "host");
  EXPECT_FALSE(misc::normalize_host("user@host"));
}

TEST(RemoteBody, DeepLinksRoundTrip) {
  const std::vector<ParsedDeepLink> links = {
      {ParsedDeepLink::Show{"/a b/c.md", "intro", true}},
      {ParsedDeepLink::Open{"/docs", std::nullopt, false}},
      {ParsedDeepLink::OpenUrl{"https://example.org/x?y=1"}},
  };
  for (const auto& link : links) {
    const std::string written = misc::format_deep_link(link);
    EXPECT_TRUE(written.starts_with("quarnel-studio://")) << written;
    EXPECT_EQ(misc::parse_deep_link(written), link) << written;
  }
  EXPECT_FALSE(misc::parse_deep_link("quarnel-studio://show?path=relative.md"));
  EXPECT_FALSE(misc::parse_deep_link("https://example.org/"));
}

TEST(RemoteBody, MirrorRules) {
  EXPECT_TRUE(misc::mirror_is_config("mkdocs.yml"));
  EXPECT_FALSE(misc::mirror_is_config("notes.md"));
  EXPECT_TRUE(misc::mirror_wants_file({"docs", "a.md"}, false));
  EXPECT_EQ(misc::mirror_wants_file({"docs", "a.png"}, true), true);
  EXPECT_EQ(misc::mirror_wants_file({"docs", "a.png"}, false), false);
  EXPECT_FALSE(misc::mirror_wants_file({".git", "config"}, true));
}

}  // namespace
