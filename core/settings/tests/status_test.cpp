/*
 * Checks the version report for a document: which manifests were seen, which one was used, and
 * whether the front matter disagrees. Each test lays out real manifests in a Scratch folder but
 * replaces the repository lookup with repo or outside, so no git repository is needed. The
 * document's text is passed to status_using directly; the file on disk stays empty and serves for
 * its place in the tree.
 */
#include <gtest/gtest.h>

#include "scratch.hpp"
#include "status_using.hpp"

namespace quarnel::settings {
namespace {

namespace fs = std::filesystem;
using settings_tests::Scratch;

// The first lookup finds nothing and the second answers with the same dirty provenance for any
// path. The lambda holds its own copy of p, because it outlives this function.
settings::ProvenanceSources repo(const fs::path& root) {
  history::Provenance p;
  p.root = root;
  p.describe = "abc";
  p.branch = "main";
  p.dirty = true;
  auto nothing = [](const fs::path&) { return std::optional<history::Provenance>(); };
  return {nothing, [p](const fs::path&) { return std::optional<history::Provenance>(p); }};
}

settings::ProvenanceSources outside() {
  auto nothing = [](const fs::path&) { return std::optional<history::Provenance>(); };
  return {nothing, nothing};
}

TEST(DocumentStatus, DriftAndSourceLines) {
  Scratch d;
  const auto doc = d.write("web/doc.md", "");
  d.write("web/package.json", "{\"name\": \"web\", \"version\": \"2.0\"}");
  d.write("pyproject.toml", "[project]\ndynamic = [\"version\"]\n");
  struct Case {
    const char* front;
    // 2.1 against 2.0 is drift; V2.0 is not, as a leading V does not count in the comparison,
    // though it is reported as written. A blank version counts as none.
    std::optional<std::string> version, drift;
  } cases[] = {
      {"---\nversion: 2.1\n---\n", "2.1",
       "The front matter says version 2.1, but package.json says 2.0. Exports use 2.1 (front matter wins)."},
      {"---\nversion: V2.0\n---\n", "V2.0", std::nullopt},
      {"---\nversion: \"  \"\n---\n", std::nullopt, std::nullopt},
      {"no front matter", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.front);
    const auto st = status_using(repo(d.dir()), doc.string(), c.front);
    EXPECT_EQ(st.front_matter_version, c.version);
    EXPECT_EQ(st.drift, c.drift);
    // Sources run from the document's folder upwards, so web/package.json comes first and is used,
    // while the root's pyproject.toml is still listed.
    EXPECT_EQ(st.sources, (std::vector<std::string>{
                              "package.json web/package.json: 2.0 (used)",
                              "pyproject.toml pyproject.toml: dynamic version; the git tag "
                              "is used"}));
    EXPECT_EQ(st.version_source, "package.json (web/package.json)");
    EXPECT_EQ(st.branch, "main");
    EXPECT_TRUE(st.dirty);
    // The repository's dirty flag does not carry over to the document's own.
    EXPECT_FALSE(st.file_dirty);
  }
  const auto st = status_using(repo(d.dir()), doc.string(), "---\nversion: 3\n---\n");
  EXPECT_EQ(st.project_name, "web");
  EXPECT_EQ(st.project_version, "2.0");
}

TEST(DocumentStatus, DynamicChosenAndOutsideRepository) {
  Scratch d;
  const auto doc = d.write("tools/doc.md", "");
  d.write("tools/pyproject.toml", "[project]\ndynamic = [\"version\"]\n");
  d.write("tools/package.json", "{}");
  auto st = status_using(repo(d.dir()), doc.string(), "---\nversion: 9\n---\n");
  // The chosen manifest leaves its version to the git tag, so front matter 9 has no manifest
  // version to drift from; the project version is the describe text, abc.
  EXPECT_EQ(st.drift, std::nullopt);
  EXPECT_EQ(st.sources,
            (std::vector<std::string>{
                "pyproject.toml tools/pyproject.toml: dynamic version; the git tag is used (used)",
                "package.json tools/package.json: no version"}));
  EXPECT_EQ(st.project_version, "abc");

  // With no repository there is no root to shorten paths against, so the source line shows the
  // full path, and no tag to fill in the dynamic version.
  st = status_using(outside(), doc.string(), "");
  EXPECT_EQ(st.branch, std::nullopt);
  EXPECT_FALSE(st.dirty);
  ASSERT_EQ(st.sources.size(), 2u);
  EXPECT_EQ(st.sources[1],
            "package.json " + (d.dir() / "tools/package.json").string() + ": no version");
  EXPECT_EQ(st.project_version, std::nullopt);
}

TEST(DocumentStatus, NoManifest) {
  Scratch d;
  const auto doc = d.write("doc.md", "");
  const auto st = status_using(repo(d.dir()), doc.string(), "");
  EXPECT_TRUE(st.sources.empty());
  // The version still comes from the repository's describe text, but without a manifest no source
  // is named.
  EXPECT_EQ(st.version_source, std::nullopt);
  EXPECT_EQ(st.project_version, "abc");
}

}  // namespace
}  // namespace quarnel::settings
