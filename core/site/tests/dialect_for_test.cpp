#include "quarnel/site/dialect_for.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "fixture.hpp"

namespace quarnel::site {
namespace {

using structure::dialect::Dialect;
using testing::Scratch;
namespace fs = std::filesystem;

// A Material-style site: extensions in every written form, a docs_dir, nested folders.
const char* const kMkdocs =
    "site_name: Handbook\n"
    "docs_dir: documentation\n"
    "theme:\n"
    "  name: material\n"
    "markdown_extensions:\n"
    "  - admonition\n"
    "  - attr_list\n"
    "  - md_in_html\n"
    "  - pymdownx.details\n"
    "  - pymdownx.superfences:\n"
    "      custom_fences:\n"
    "        - name: mermaid\n"
    "          class: mermaid\n"
    "          format: !!python/name:pymdownx.superfences.fence_code_format\n"
    "  - pymdownx.tabbed: {alternate_style: true}\n"
    "  - pymdownx.emoji:\n"
    "      emoji_index: !!python/name:material.extensions.emoji.twemoji\n"
    "      emoji_generator: !!python/name:material.extensions.emoji.to_svg\n"
    "  - toc:\n"
    "      permalink: true\n";

void set_mtime(const fs::path& p, long seconds) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

TEST(DialectForTest, MaterialSite) {
  Scratch s;
  auto cfg = s.write("handbook/mkdocs.yml", kMkdocs);
  auto page = s.write("handbook/documentation/guide/deep/page.md", "# Page\n");
  auto readme = s.write("handbook/README.md", "# Readme\n");
  Dialect want;
  want.tabbed = want.details = want.emoji = want.icons = want.attr_list = want.md_in_html = true;
  want.superfences = want.highlight = want.site = true;

  std::uint64_t loads = cache::loads();
  EXPECT_EQ(dialect_for(page), want);
  EXPECT_EQ(cache::loads(), loads + 1);
  // Unchanged: no read; a document not yet written is placed by its folder.
  EXPECT_EQ(dialect_for(page), want);
  EXPECT_EQ(dialect_for(s.root() / "handbook/documentation/new.md"), want);
  EXPECT_EQ(dialect_for(s.root() / "handbook/documentation/guide/../guide/deep/page.md"), want);
  EXPECT_EQ(cache::loads(), loads + 1);
  EXPECT_EQ(dialect_for(readme), Dialect{});  // beside the configuration, outside its docs
  EXPECT_EQ(cache::loads(), loads + 1);

  // An edit is seen on the next lookup; a touch reloads once.
  s.write("handbook/mkdocs.yml", "docs_dir: documentation\nmarkdown_extensions: [pymdownx.keys]\n");
  set_mtime(cfg, 1000);
  Dialect keys;
  keys.keys = keys.site = true;
  EXPECT_EQ(dialect_for(page), keys);
  EXPECT_EQ(cache::loads(), loads + 2);
  set_mtime(cfg, 2000);
  EXPECT_EQ(dialect_for(page), keys);
  EXPECT_EQ(dialect_for(page), keys);
  EXPECT_EQ(cache::loads(), loads + 3);

  // A configuration that fails to load: the default dialect, not retried until it changes.
  s.dir("elsewhere");
  s.write("handbook/mkdocs.yml", "docs_dir: ../elsewhere\n");
  set_mtime(cfg, 3000);
  EXPECT_EQ(dialect_for(page), Dialect{});
  EXPECT_EQ(dialect_for(page), Dialect{});
  EXPECT_EQ(cache::loads(), loads + 4);
  s.write("handbook/mkdocs.yml", "docs_dir: documentation\n");
  set_mtime(cfg, 4000);
  Dialect site_only;
  site_only.site = true;
  EXPECT_EQ(dialect_for(page), site_only);

  // A broken file still makes a site: documents in "docs" get the site anchors.
  auto broken = s.write("broken/mkdocs.yml", "markdown_extensions: [keys\n");
  auto doc = s.write("broken/docs/a.md", "x");
  EXPECT_EQ(dialect_for(doc), site_only);
  // A FIFO named mkdocs.yml does not hang the lookup.
  fs::remove(broken);
  ASSERT_EQ(::mkfifo(broken.c_str(), 0600), 0);
  EXPECT_EQ(dialect_for(doc), site_only);
  EXPECT_EQ(dialect_for(s.root() / "no-site/x.md"), Dialect{});
}

TEST(DialectForTest, FullCacheIsEmptied) {
  Scratch s;
  auto site = [&](std::size_t i) {
    std::string name = "s" + std::to_string(i);
    s.write(name + "/mkdocs.yml", "markdown_extensions: [keys]\n");
    return s.write(name + "/docs/a.md", "x");
  };
  // Other tests share the process-wide cache: fill it with fresh sites until it is full.
  std::vector<fs::path> docs;
  for (std::size_t i = 0; cache::size() < cache::kMaxEntries && i < 2 * cache::kMaxEntries; ++i) {
    docs.push_back(site(i));
    dialect_for(docs.back());
  }
  ASSERT_EQ(cache::size(), cache::kMaxEntries);
  fs::path extra = site(1000);
  dialect_for(extra);
  EXPECT_EQ(cache::size(), 1u);
  std::uint64_t loads = cache::loads();
  EXPECT_TRUE(dialect_for(extra).keys);
  EXPECT_EQ(cache::loads(), loads);
  EXPECT_TRUE(dialect_for(docs.back()).keys);
  EXPECT_EQ(cache::loads(), loads + 1);
}

TEST(DialectForTest, ThreadsLoadOnce) {
  Scratch s;
  s.write("t/mkdocs.yml", kMkdocs);
  auto page = s.write("t/documentation/p.md", "x");
  std::uint64_t loads = cache::loads();
  std::vector<std::thread> threads;
  std::vector<Dialect> seen(8);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] { seen[static_cast<std::size_t>(i)] = dialect_for(page); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(cache::loads(), loads + 1);
  for (const Dialect& d : seen) EXPECT_TRUE(d.tabbed && d.site);
}

}  // namespace
}  // namespace quarnel::site
