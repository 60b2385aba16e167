/*
 * Builds small site trees in a scratch folder and checks what detect_site reports: the folder to
 * scan, the site if one applies, and the error if its configuration cannot be used. When the
 * opened folder holds the configuration, the scan moves to an existing docs folder; when it lies
 * inside the docs folder, the scan stays where it was opened. Two further tests cover the stamp
 * map that config_stamps starts and with_site_config extends, and the path form that normalize
 * gives.
 */
#include "quarnel/site/detect_site.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixture.hpp"

namespace quarnel::site {
namespace {

using testing::Scratch;
namespace fs = std::filesystem;

TEST(DetectSiteTest, SiteInTheOpenedFolder) {
  Scratch s;
  s.write("site/mkdocs.yml", "site_name: S\n");
  // docs does not exist yet, so the scan stays at the opened folder, though the site is still
  // reported.
  auto missing_docs = detect_site(s.root() / "site");
  EXPECT_EQ(missing_docs.scan_root, s.root() / "site");
  ASSERT_TRUE(missing_docs.site);
  EXPECT_EQ(missing_docs.site->name, "S");
  EXPECT_EQ(missing_docs.site_error, std::nullopt);

  s.dir("site/docs/guide");
  auto with_docs = detect_site(s.root() / "site");
  EXPECT_EQ(with_docs.scan_root, s.root() / "site/docs");
  ASSERT_TRUE(with_docs.site);
  EXPECT_EQ(with_docs.site->config, s.root() / "site/mkdocs.yml");

  // A docs folder that is a file is no folder to scan.
  s.write("other/zensical.toml", "[project]\ndocs_dir = \"notes.md\"\n");
  s.write("other/notes.md", "# x\n");
  auto file_docs = detect_site(s.root() / "other");
  EXPECT_EQ(file_docs.scan_root, s.root() / "other");
  EXPECT_TRUE(file_docs.site);
}

TEST(DetectSiteTest, SiteInAnAncestor) {
  Scratch s;
  s.write("site/mkdocs.yml", "site_name: S\n");
  s.dir("site/docs/guide/deep");
  s.dir("site/overrides");
  auto inside = detect_site(s.root() / "site/docs/guide");
  EXPECT_EQ(inside.scan_root, s.root() / "site/docs/guide");
  ASSERT_TRUE(inside.site);
  EXPECT_EQ(inside.site->docs_dir, s.root() / "site/docs");

  // overrides lies beside docs, so the site above does not apply to it, and that is no error.
  auto outside = detect_site(s.root() / "site/overrides");
  EXPECT_EQ(outside.scan_root, s.root() / "site/overrides");
  EXPECT_FALSE(outside.site);
  EXPECT_FALSE(outside.site_error);

  auto none = detect_site(s.root());
  EXPECT_EQ(none.scan_root, s.root());
  EXPECT_FALSE(none.site || none.site_error);
}

TEST(DetectSiteTest, UnusableConfigurations) {
  Scratch s;
  s.dir("elsewhere");
  s.write("site/mkdocs.yml", "docs_dir: ../elsewhere\n");
  auto outside = detect_site(s.root() / "site");
  EXPECT_EQ(outside.scan_root, s.root() / "site");
  EXPECT_FALSE(outside.site);
  EXPECT_EQ(outside.site_error,
            "mkdocs.yml: docs_dir is outside the site's folder; showing the folder instead");

  // A FIFO in place of the file: found, read without waiting for a writer, reported.
  fs::path fifo = s.root() / "pipe/mkdocs.yml";
  s.dir("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto piped = detect_site(s.root() / "pipe");
  ASSERT_TRUE(piped.site);
  EXPECT_EQ(piped.site->problem, "mkdocs.yml: not a regular file");
  EXPECT_EQ(piped.scan_root, s.root() / "pipe");

  // Broken YAML still makes a site: its problem is shown and the defaults apply.
  s.write("broken/mkdocs.yml", "nav: [a.md\n");
  s.dir("broken/docs");
  auto broken = detect_site(s.root() / "broken");
  ASSERT_TRUE(broken.site && broken.site->problem);
  EXPECT_TRUE(broken.site->problem->starts_with("mkdocs.yml:")) << *broken.site->problem;
  EXPECT_EQ(broken.scan_root, s.root() / "broken/docs");
}

TEST(DetectSiteTest, WithSiteConfigKeepsTheFirstStamp) {
  Scratch s;
  auto cfg = s.write("mkdocs.yml", "a: 1\n");
  s.dir("docs/sub");
  auto stamps = config_stamps(s.root() / "docs/sub");
  EXPECT_EQ(with_site_config(stamps, std::nullopt), stamps);
  auto once = with_site_config(stamps, cfg);
  // Three candidate names in docs/sub plus the configuration two folders up make four entries.
  ASSERT_EQ(once.size(), 4u);
  EXPECT_EQ(once.at(cfg), FileStamp::of(cfg));
  auto first = once.at(cfg);

  // The text grows from 5 to 10 bytes, so the new stamp differs in size even if the modification
  // time does not.
  s.write("mkdocs.yml", "a: 1\nb: 2\n");
  // A doubled slash spells the same file, so it must find the existing key and keep the stamp
  // taken before the edit; a second key would make five entries.
  auto twice = with_site_config(once, fs::path(s.root().native() + "//mkdocs.yml"));
  EXPECT_EQ(twice.size(), 4u);
  EXPECT_EQ(twice.at(cfg), first);
  EXPECT_NE(FileStamp::of(cfg), first);

  // A missing file is still entered, with an empty stamp in place of a real one.
  auto missing = with_site_config({}, s.root() / "gone.yml");
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing.begin()->second, std::nullopt);
}

TEST(DetectSiteTest, Normalize) {
  Scratch s;
  auto f = s.write("real/a.md", "x");
  // alias stands for the folder real, and link.md for a.md. The cases below show that a link among
  // the folders is resolved, while one in the last place is not.
  fs::create_directory_symlink(s.root() / "real", s.root() / "alias");
  fs::create_symlink(f, s.root() / "real/link.md");
  struct Case {
    fs::path in, want;
  };
  const Case cases[] = {
      {s.root() / "alias/a.md", f},  // canonical
      {s.root() / "alias/./a.md", f},
      {s.root() / "alias/link.md", s.root() / "real/link.md"},  // a link keeps its name
      {s.root() / "alias/gone.md", s.root() / "real/gone.md"},  // so does a missing file
      {s.root() / "nowhere/gone.md", s.root() / "nowhere/gone.md"},
      {"gone-relative.md", "gone-relative.md"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace quarnel::site
