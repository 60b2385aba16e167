// What a send plans: documents first, then the local files they reference inside the folder.
#include "quarnel/sent/plan.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "sent_fixture.hpp"

namespace quarnel::sent {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Keeps the order of the plan, so the tests also check that documents come before files.
std::vector<std::string> rels(const std::vector<Planned>& p) {
  std::vector<std::string> out;
  for (const auto& e : p) out.push_back((e.document ? "doc " : "file ") + e.rel);
  return out;
}

// An error becomes a list with one "error: " entry, so a single comparison covers both outcomes.
std::vector<std::string> plan_of(const fs::path& path) {
  auto source = Source::of(path);
  if (!source) return {"error: " + source.error().message()};
  auto p = plan(*source);
  if (!p) return {"error: " + p.error().message()};
  return rels(*p);
}

TEST(SendPlan, ReferencesResolveInsideTheFolderOnly) {
  TempDir dir;
  // Several of these exist only to be left out, such as .git/config, a.png and the sidecar. Since
  // they are on disk, their absence from the plan comes from a rule and not from a missing file.
  for (const char* f : {"images/a.png", "shared/a.png", "a.png", ".images/a.png", "notes.review.md",
                        "img/a:b.png", "data/d.csv", ".git/config", ".Git/HEAD", "linked.png"}) {
    testing::write(dir / f, "png");
  }
  testing::write(
      dir / "index.md",
      "![](images/a.png?raw=1#top)\n![](../shared/a.png)\n![](%2e%2e/a.png)\n![](a\\b.png)\n"
      "![](C:/a.png)\n![](file:a.png)\n![](https://x/a.png)\n![](#a)\n![](.git/config)\n"
      "![](.Git/HEAD)\n![](notes.review.md)\n![](.images/a.png)\n[link](a.png)\n![]( img/a:b.png )\n");
  // The same "../shared/a.png" that leaves the root in index.md stays inside from notes/, while
  // "../../outside.png" climbs one level too far.
  testing::write(dir / "notes/x.md", "![](../shared/a.png)\n![](../../outside.png)\n");
  // The query and fragment are cut from images/a.png, and the spaces around img/a:b.png are
  // dropped. Its colon comes after a slash, so it is not taken for a scheme as in "file:a.png". A
  // plain link to a.png is not followed, only images are.
  EXPECT_EQ(
      plan_of(dir.path()),
      (std::vector<std::string>{"doc index.md", "doc notes/x.md", "file .images/a.png",
                                "file images/a.png", "file img/a:b.png", "file shared/a.png"}));
  // From the root, "../shared" would leave the folder.
  EXPECT_EQ(plan_of(dir / "index.md"),
            (std::vector<std::string>{"doc index.md", "file .images/a.png", "file images/a.png",
                                      "file img/a:b.png"}));
}

TEST(SendPlan, LinksInsideStayAndLinksOutAreLeftOut) {
  TempDir dir, outside;
  testing::write(dir / "real/pic.png", "p");
  testing::write(outside / "secret.png", "s");
  fs::create_symlink(dir / "real/pic.png", dir / "inside.png");
  fs::create_symlink(outside / "secret.png", dir / "out.png");
  testing::write(dir / "doc.md", "![](inside.png) ![](out.png)");
  auto source = Source::of(dir / "doc.md");
  ASSERT_TRUE(source);
  auto p = plan(*source);
  ASSERT_TRUE(p);
  ASSERT_EQ(p->size(), 2u);
  // The entry keeps the name the document uses, while its source is the file behind the link, so
  // the copy gets real bytes under the referenced name.
  EXPECT_EQ((*p)[1].rel, "inside.png");
  EXPECT_EQ((*p)[1].source, dir / "real/pic.png");
}

TEST(SendPlan, ADocumentReferencedByAnotherIsPlannedOnceAsADocument) {
  TempDir dir;
  // "p.png" and "./p.png" are one file, and b.md is already planned as a document, so neither
  // appears twice.
  testing::write(dir / "a.md", "![](b.md) ![](p.png) ![](./p.png)");
  testing::write(dir / "b.md", "![](p.png)");
  testing::write(dir / "p.png", "p");
  EXPECT_EQ(plan_of(dir.path()), (std::vector<std::string>{"doc a.md", "doc b.md", "file p.png"}));
}

TEST(SendPlan, TheTenMebibyteBoundary) {
  TempDir dir;
  testing::write(dir / "doc.md", "![](exact.png) ![](over.png)");
  // The comma expression creates the empty file first and then yields its path, as resize_file
  // needs an existing file.
  fs::resize_file((testing::write(dir / "exact.png", ""), dir / "exact.png"), kReferencedLimit);
  fs::resize_file((testing::write(dir / "over.png", ""), dir / "over.png"), kReferencedLimit + 1);
  // A referenced file one byte over the limit is left out without an error. An oversized document
  // is refused instead.
  EXPECT_EQ(plan_of(dir / "doc.md"), (std::vector<std::string>{"doc doc.md", "file exact.png"}));
}

TEST(SendPlan, RefusalsOfWhatIsSent) {
  TempDir dir;
  testing::write(dir / "a\\b.md", "x");
  EXPECT_EQ(plan_of(dir / "a\\b.md"),
            (std::vector<std::string>{"error: " + (dir / "a\\b.md").string() +
                                      " has an unsupported file name"}));
  // The name that is an error when sent by itself is passed over when its folder is planned.
  EXPECT_EQ(plan_of(dir.path()), std::vector<std::string>{});
  // A pipe is neither a file nor a folder. It is made after the folder was planned, so it plays no
  // part in that result.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(plan_of(dir / "pipe"), (std::vector<std::string>{"error: " + (dir / "pipe").string() +
                                                             " is not a file or folder"}));
  auto missing = Source::of(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, SentError::Kind::Io);
  fs::resize_file((testing::write(dir / "big.md", ""), dir / "big.md"), kDocumentLimit + 1);
  EXPECT_EQ(plan_of(dir / "big.md"), (std::vector<std::string>{"error: larger than 20 MB"}));
}

TEST(SendPlan, RelInsideAndPrivateNames) {
  const fs::path root = "/r";
  EXPECT_EQ(rel_inside(root, "/r/a/b.md"), "a/b.md");
  EXPECT_EQ(rel_inside(root, "/r"), std::nullopt);
  EXPECT_EQ(rel_inside(root, "/other/a.md"), std::nullopt);
  // "/rr" starts with the same characters as "/r" but is another folder, so whole path parts must
  // be compared.
  EXPECT_EQ(rel_inside(root, "/rr/a.md"), std::nullopt);
  EXPECT_EQ(rel_inside(root, "/r/.GIT/x"), std::nullopt);
  EXPECT_EQ(rel_inside(root, "/r/a\\b"), std::nullopt);
  EXPECT_EQ(rel_inside(root, "/r/\xff.md"), std::nullopt);
  // A sidecar has a valid path here. Leaving it out of the plan is decided elsewhere.
  EXPECT_EQ(rel_inside(root, "/r/x.review.md"), "x.review.md");
  for (const char* p : {".git", ".GiT", ".qnv-sent.json", ".QNV-SENT.JSON"})
    EXPECT_TRUE(private_part(p)) << p;
  // The whole name must match, so a longer name such as ".gitx" is not private.
  for (const char* p : {"git", ".gitx", ".qnv-sent.jsonx", ""}) EXPECT_FALSE(private_part(p)) << p;
}

}  // namespace
}  // namespace quarnel::sent
