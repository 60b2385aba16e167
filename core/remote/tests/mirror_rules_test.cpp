/*
 * Pins down which paths a mirror wants and which it lists as documents, which names count as
 * configuration, how an INHERIT line becomes a path and what a document's review file is called.
 * The rules work on names and text alone, so the tests lay out no files. One test compares them
 * name by name with the folder scan and the manifest reader, which have to give the same answers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarnel/folder/scan.hpp"
#include "quarnel/remote/mirror_rules.hpp"
#include "quarnel/settings/project.hpp"

namespace remote = quarnel::remote;
using remote::Images;

namespace {

// Gives the path components that wanted and is_listed_document take. An empty path yields one
// empty component, not none, so the empty list is passed as `{}` further down.
std::vector<std::string> split(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find('/', start);
    out.emplace_back(path.substr(start, end == path.npos ? path.npos : end - start));
    if (end == path.npos) return out;
    start = end + 1;
  }
}

TEST(MirrorRules, WantedAndListed) {
  struct Case {
    std::string_view path;
    bool wanted;
    bool wanted_with_images;
    bool listed;
  };
  // Eight folders above a document are allowed and nine are not. A skipped folder name excludes at
  // any depth, as `docs/site/x.md` shows, but only as a folder: `site.md` is listed. The names
  // with a leading dot are out except `.qnstudio.toml`, and the review file is wanted without
  // being listed.
  const Case cases[] = {
      {"a/b/c/d/e/f/g/h/doc.md", true, true, true},
      {"a/b/c/d/e/f/g/h/i/doc.md", false, false, false},
      {"node_modules/README.md", false, false, false},
      {"dist/x.md", false, false, false},
      {"docs/site/x.md", false, false, false},
      {".github/mkdocs.yml", false, false, false},
      {"build/data.csv", false, false, false},
      {"site.md", true, true, true},
      {"README.MD", true, true, true},
      {"notes/Notes.review.md", true, true, false},
      {".hidden.md", false, false, false},
      {"data/table.CSV", true, true, false},
      {"data/t.tsv", true, true, false},
      {"data/t.json", true, true, false},
      {"logo.PNG", false, true, false},
      {"img/photo.jpeg", false, true, false},
      {"logo.psd", false, false, false},
      {"csv", false, false, false},
      {".qnstudio.toml", true, true, false},
      {".env.csv", false, false, false},
      {"mkdocs.yml", true, true, false},
      {"MKDOCS.YML", false, false, false},
      {"cargo.toml", false, false, false},
      {"src/App.CSPROJ", true, true, false},
      {"guide.adoc", true, true, true},
      {"x.markdown", true, true, true},
  };
  for (const Case& c : cases) {
    const auto rel = split(c.path);
    EXPECT_EQ(remote::wanted(rel, Images::Skip), c.wanted) << c.path;
    // Want adds images to what Skip already accepts and still leaves `logo.psd` out.
    EXPECT_EQ(remote::wanted(rel, Images::Want), c.wanted_with_images) << c.path;
    EXPECT_EQ(remote::is_listed_document(rel), c.listed) << c.path;
  }
  EXPECT_FALSE(remote::wanted({}, Images::Want));
  EXPECT_FALSE(remote::is_listed_document({}));
}

TEST(MirrorRules, ConfigurationNames) {
  // Case matters for whole names such as VERSION, but not for the csproj ending, which needs its
  // dot.
  for (std::string_view yes :
       {"mkdocs.yml", "mkdocs.yaml", "zensical.toml", "quarnel.yml", ".qnstudio.toml", "pom.xml",
        "VERSION", "Cargo.toml", "Chart.yaml", "Info.plist", "package.json", "pyproject.toml",
        "gradle.properties", "App.CSPROJ", "a.csproj"})
    EXPECT_TRUE(remote::is_config(yes)) << yes;
  for (std::string_view no :
       {"MKDOCS.YML", "cargo.toml", "version", "mkdocs.yml.bak", "csproj", ""})
    EXPECT_FALSE(remote::is_config(no)) << no;
}

// The mirror and the folder scan must agree on every name, or a mirrored folder would
// show other documents than the same folder opened from disk.
TEST(MirrorRules, AgreeWithTheFolderScanAndTheManifestReader) {
  const std::string_view names[] = {"a.md",        "A.MD",         ".a.md",
                                    "x.review.md", "X.REVIEW.MD",  "a.adoc",
                                    "a.asciidoc",  "a.mdown",      "a.mkd",
                                    "a.mkdn",      "a.txt",        ".md",
                                    "md",          "a.md.txt",     "",
                                    "build",       "Build",        "target",
                                    "vendor",      "node_modules", "dist",
                                    "__pycache__", "site",         ".git",
                                    "docs",        "Cargo.toml",   "cargo.toml",
                                    "VERSION",     "x.csproj",     "X.CsProj",
                                    "Info.plist",  "pom.xml",      "gradle.properties",
                                    "Chart.yaml",  ".review.md"};
  for (std::string_view n : names) {
    EXPECT_EQ(remote::is_document_name(n), quarnel::folder::scan::is_document(n)) << n;
    EXPECT_EQ(remote::is_skipped_folder(n), quarnel::folder::scan::skip_dir(n)) << n;
    // Names with a leading dot and mkdocs.yml are left out of this comparison; ConfigurationNames
    // holds `.qnstudio.toml` and `mkdocs.yml` to fixed answers instead.
    if (!n.starts_with('.') && n != "mkdocs.yml") {
      EXPECT_EQ(remote::is_config(n), quarnel::settings::is_manifest_name(n)) << n;
    }
  }
}

TEST(MirrorRules, InheritedConfiguration) {
  struct Case {
    std::string_view config;
    std::string_view text;
    std::optional<std::string> want;
  };
  // The value is taken relative to the folder of the config file: `docs` with `../base.yml` gives
  // `base.yml`, and one more `..` would leave the root, so the answer is nullopt. A leading slash
  // still stays below that folder. The first INHERIT counts, in capitals and at the start of its
  // line. A matching pair of quotes is removed, a mismatched one kept. Blanks trimmed around the
  // value include U+3000 and U+00A0.
  const Case cases[] = {
      {"docs/mkdocs.yml", "site_name: x\nINHERIT: ../base.yml\n", "base.yml"},
      {"docs/mkdocs.yml", "INHERIT: \"../../base.yml\"", std::nullopt},
      {"mkdocs.yml", "INHERIT: 'shared/base.yml'\r\nINHERIT: other.yml", "shared/base.yml"},
      {"mkdocs.yml", "  INHERIT: base.yml", std::nullopt},
      {"mkdocs.yml", "inherit: base.yml", std::nullopt},
      {"mkdocs.yml", "INHERIT:", std::nullopt},
      {"mkdocs.yml", "INHERIT: ./", std::nullopt},
      {"a/b/mkdocs.yml", "INHERIT: /x//./y.yml", "a/b/x/y.yml"},
      {"a/mkdocs.yml", "INHERIT: \"x.yml'", "a/\"x.yml'"},
      {"a/mkdocs.yml",
       "INHERIT:\t\xE3\x80\x80"
       "base.yml \xC2\xA0",
       "a/base.yml"},
      {"../../mkdocs.yml", "INHERIT: etc/passwd", std::nullopt},
      {"a/../../mkdocs.yml", "INHERIT: x.yml", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(remote::inherited(c.config, c.text), c.want) << c.config << " " << c.text;
}

TEST(MirrorRules, ReviewSidecar) {
  // Only the last extension is replaced, so `report.tar.md` keeps its `.tar`; guide.md and
  // guide.adoc in one folder would share a review file.
  EXPECT_EQ(remote::review_sidecar("docs/guide.md"), "docs/guide.review.md");
  EXPECT_EQ(remote::review_sidecar("guide.adoc"), "guide.review.md");
  EXPECT_EQ(remote::review_sidecar("a/report.tar.md"), "a/report.tar.review.md");
  EXPECT_EQ(remote::review_sidecar("a.txt"), std::nullopt);
  EXPECT_EQ(remote::review_sidecar("a/.hidden.md"), std::nullopt);
  EXPECT_EQ(remote::review_sidecar("a/x.review.md"), std::nullopt);
  // The byte FF is never valid in UTF-8, and even in a folder name it refuses the whole path.
  EXPECT_EQ(remote::review_sidecar("\xFF/a.md"), std::nullopt);
  EXPECT_EQ(remote::review_sidecar(""), std::nullopt);
}

}  // namespace
