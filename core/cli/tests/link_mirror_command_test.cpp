// quarnel link and quarnel mirror, run in process.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "commands.hpp"
#include "quarnel/testing/scratch.hpp"

namespace quarnel::cli {
namespace {

struct Ran {
  int code;
  std::string out, err;
};

Ran run_with(std::vector<std::string_view> args) {
  std::ostringstream out, err;
  const int code = run(args, out, err);
  return {code, out.str(), err.str()};
}

TEST(LinkCommand, ReadsRemoteAndDeepLinks) {
  auto r = run_with({"link", "https://Git.Example.com:8443/g/p/-/blob/feature/x/a.md",
                     "--gitlab-host", "git.example.COM:8443", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["forge"], "gitLab");
  EXPECT_EQ(j["host"], "git.example.com:8443");
  EXPECT_EQ(j["project"], "g/p");
  EXPECT_EQ(j["kind"], "blob");
  EXPECT_EQ(j["refAndPath"], nlohmann::json::parse(R"(["feature","x","a.md"])"));
  EXPECT_EQ(j["refCandidates"][1],
            nlohmann::json::parse(R"({"gitRef":"feature/x","path":"a.md"})"));

  r = run_with({"link", "quarnel-view://show?path=/a%20b.md#Intro", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(
      nlohmann::json::parse(r.out),
      nlohmann::json::parse(
          R"({"type":"deepLink","case":"show","path":"/a b.md","anchor":"Intro","broad":false})"));

  r = run_with({"link", "quarnel-studio://show?path=rel.md"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "quarnel: not an absolute path: \"rel.md\"\n");

  // A control character in the anchor refuses the link as one in the path does.
  for (const char* link :
       {"quarnel-studio://show?path=/a.md&anchor=x%1B%5B2J",
        "quarnel-studio://show?path=/a.md#x%00", "quarnel-studio://show?path=/a%0A.md"}) {
    r = run_with({"link", link});
    EXPECT_EQ(r.code, 1) << link;
    EXPECT_EQ(r.err, "quarnel: the link names no path\n") << link;
    EXPECT_EQ(r.out, "") << link;
  }
}

TEST(LinkCommand, NeverShowsAPassword) {
  auto r = run_with({"link", "https://me:hunter2@github.com/o/r"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ((r.out + r.err).find("hunter2"), std::string::npos);

  r = run_with({"link", "quarnel-studio://open?url=https://me:hunter2@example.org/x", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["url"], "https://example.org/x");

  r = run_with({"link", "--format", "url", "https://me:hunter2@example.org/"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ((r.out + r.err).find("hunter2"), std::string::npos);
}

TEST(LinkCommand, FormatsLinks) {
  auto r = run_with({"link", "--format", "show", "/a b/c.md", "--anchor", "x y"});
  EXPECT_EQ(r.out, "quarnel-studio://show?path=/a%20b/c.md&anchor=x%20y\n");
  r = run_with({"link", "--format", "open", "/d", "--broad"});
  EXPECT_EQ(r.out, "quarnel-studio://open?path=/d&broad=1\n");
  r = run_with({"link", "--format", "url", "https://example.org/a?b"});
  EXPECT_EQ(r.out, "quarnel-studio://open?url=https%3A//example.org/a%3Fb\n");
  EXPECT_EQ(run_with({"link", "--format", "edit", "/d"}).code, 2);
  EXPECT_EQ(run_with({"link"}).code, 2);
}

TEST(MirrorCommand, ListsTheRulesAndTheProvenance) {
  testing::Scratch s;
  s.write(
      "m/qnstudio-remote.json",
      R"({"version": 1, "commit": "ABCDEF0123", "ref": "main", "host": "u:p@github.com", "project": "o/r"})");
  s.write("m/tree/README.md", "# R\n");
  s.write("m/tree/docs/mkdocs.yml", "INHERIT: ../base.yml\n");
  s.write("m/tree/logo.png", "");
  s.write("m/tree/node_modules/x.md", "");
  auto r = run_with({"mirror", (s.root() / "m").string(), "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["provenance"]["remote"], "github.com/o/r");
  EXPECT_EQ(j["provenance"]["commit"], "abcdef0123");
  EXPECT_EQ(j["provenance"]["branch"], "main");
  ASSERT_EQ(j["files"].size(), 4u);
  EXPECT_EQ(j["files"][0]["path"], "README.md");
  EXPECT_EQ(j["files"][0]["listed"], true);
  EXPECT_EQ(j["files"][0]["sidecar"], "README.review.md");
  EXPECT_EQ(j["files"][1]["path"], "docs/mkdocs.yml");
  EXPECT_EQ(j["files"][1]["inherits"], "base.yml");
  EXPECT_EQ(j["files"][2]["path"], "logo.png");
  EXPECT_EQ(j["files"][2]["wanted"], false);
  EXPECT_EQ(j["files"][2]["wantedWithImages"], true);
  EXPECT_EQ(j["files"][3]["wanted"], false);

  r = run_with({"mirror", (s.root() / "m/tree").string()});
  ASSERT_EQ(r.code, 0);
  EXPECT_TRUE(r.out.starts_with("mirror of github.com/o/r at abcdef0123 (main)\n")) << r.out;
  EXPECT_EQ(r.out.find("u:p"), std::string::npos);

  EXPECT_EQ(run_with({"mirror", (s.root() / "missing").string()}).code, 1);
}

TEST(MirrorCommand, FollowsNoLinkAndStopsAtTheDepthLimit) {
  testing::Scratch s;
  s.write("outside/secret.md", "");
  s.write("t/a/b/c/d/e/f/g/h/deep.md", "");
  s.write("t/a/b/c/d/e/f/g/h/i/deeper.md", "");
  std::filesystem::create_directory_symlink(s.root() / "outside", s.root() / "t/out");
  auto r = run_with({"mirror", (s.root() / "t").string(), "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  std::vector<std::string> paths;
  for (const auto& f : j["files"]) paths.push_back(f["path"]);
  EXPECT_EQ(paths, (std::vector<std::string>{"a/b/c/d/e/f/g/h/deep.md", "out"}));
  EXPECT_EQ(j["provenance"], nullptr);
}

}  // namespace
}  // namespace quarnel::cli
