/*
 * Runs the whole settings resolution on scratch folders with provenance supplied by the test, so
 * no real repository is needed. Each test varies a layer, such as front matter, preset, project
 * file, user presets or overrides, and checks the merged values and the warnings. Warnings are
 * often compared as a complete list, so a new or reordered one fails these tests.
 */
#include <gtest/gtest.h>

#include "provenance_sources.hpp"
#include "quarnel/settings/settings.hpp"
#include "scratch.hpp"

namespace quarnel::settings {
namespace {

namespace fs = std::filesystem;
using settings_tests::Scratch;

// Both lookups answer with an empty optional, which stands for a document outside any repository.
ProvenanceSources none() {
  auto nothing = [](const fs::path&) { return std::optional<history::Provenance>(); };
  return {nothing, nothing};
}

// Only the second lookup answers, and it gives the same provenance for whatever path it is asked
// about. The lambda holds a copy of p, since the local is gone when it runs.
ProvenanceSources git_at(const fs::path& root, bool dirty) {
  history::Provenance p;
  p.root = root;
  p.commit = std::string(40, 'a');
  p.short_id = std::string(10, 'a');
  // In the form git describe uses, this is two commits past tag v1.0. No tag is set here, so
  // git.tag is expected to be empty.
  p.describe = "v1.0-2-gaaaaaaa";
  p.branch = "main";
  p.remote = "example.org/team/repo";
  p.file_time = 1709596800;  // 2024-03-05
  p.dirty = dirty;
  p.notes = {"z note"};
  auto nothing = [](const fs::path&) { return std::optional<history::Provenance>(); };
  return {nothing, [p](const fs::path&) { return std::optional<history::Provenance>(p); }};
}

// Supplies defaults for the later arguments, so a test spells out only the layer it is about.
Settings resolve(const ProvenanceSources& src, const std::optional<fs::path>& doc,
                 std::string_view md, const std::optional<std::string>& preset = std::nullopt,
                 const std::vector<Override>& overrides = {},
                 const std::optional<std::string>& user = std::nullopt) {
  return resolve_using(src, doc, md, preset, overrides, user);
}

TEST(Resolve, DefaultsWithoutDocument) {
  const Settings s = resolve(none(), std::nullopt, "---\ntitle: T\nversion: 2\n---\nbody");
  // With no document there is no file or git data, only defaults and front matter. {page} and
  // {pages} are not among the values, yet they cause no warning.
  EXPECT_EQ(s.values, (Values{{"footer.right", "{page} / {pages}"},
                              {"paper", "letter"},
                              {"theme", "technical"},
                              {"title", "T"},
                              {"version", "2"}}));
  EXPECT_TRUE(s.warnings.empty());
  EXPECT_EQ(s.presets, (std::vector<std::string>{"draft", "client", "confidential"}));
  EXPECT_FALSE(s.preset);
}

TEST(Resolve, FrontMatterPresetClientAndGitValues) {
  Scratch d;
  const auto doc = d.write("doc.md", "");
  const Settings s = resolve(git_at(d.dir(), false), doc, "---\npreset: client\n---\n");
  EXPECT_EQ(s.preset, "client");
  // The provenance has a remote, but under the client preset the value comes out empty.
  EXPECT_EQ(s.values.at("git.remote"), "");
  EXPECT_EQ(s.values.at("git.branch"), "main");
  EXPECT_EQ(s.values.at("git.tag"), "");
  EXPECT_EQ(s.values.at("file.date"), "2024-03-05");
  EXPECT_EQ(s.values.at("git.dirty"), "");
  // No manifest exists, so the git description serves as the project version, and version in turn
  // takes it because the front matter has none.
  EXPECT_EQ(s.values.at("project.version"), "v1.0-2-gaaaaaaa");
  EXPECT_EQ(s.values.at("version"), "v1.0-2-gaaaaaaa");
  // The preset key selects a preset and is not kept as a value.
  EXPECT_FALSE(s.values.contains("preset"));
  EXPECT_EQ(s.warnings,
            (std::vector<std::string>{
                "footer uses {company}, which has no value; it prints as empty", "z note"}));
}

TEST(Resolve, PresetChoiceAndPool) {
  Scratch d;
  const auto doc = d.write("a/doc.md", "");
  d.write("a/.qnstudio.toml",
          "preset = \"draft\"\n[presets.weekly]\nfooter.left = \"project\"\n"
          "[presets.both]\nk = \"project\"\n");
  const std::string user =
      "[presets.draft]\nwatermark = \"PRIVATE\"\n[presets.both]\nk = \"user\"\nj = \"user\"\n";
  Settings s = resolve(none(), doc, "", std::nullopt, {}, user);
  EXPECT_EQ(s.preset, "draft");
  // The user's draft table changes the built-in preset of that name.
  EXPECT_EQ(s.values.at("watermark"), "PRIVATE");
  // Built-in names come first in fixed order, then the others sorted. draft appears once although
  // the user text defines it too.
  EXPECT_EQ(s.presets,
            (std::vector<std::string>{"draft", "client", "confidential", "both", "weekly"}));

  // An empty preset argument means no preset at all and beats both the front matter's client and
  // the project file's draft.
  s = resolve(none(), doc, "---\npreset: client\n---\n", std::string(""));
  EXPECT_FALSE(s.preset);
  EXPECT_FALSE(s.values.contains("watermark"));

  s = resolve(none(), doc, "", std::string("both"), {}, user);
  // Presets of the same name merge key by key: k is in both and the project file wins, while j
  // survives from the user text.
  EXPECT_EQ(s.values.at("k"), "project");
  EXPECT_EQ(s.values.at("j"), "user");
  EXPECT_TRUE(s.warnings.empty());

  s = resolve(none(), doc, "", std::string("weekly"));
  EXPECT_EQ(s.values.at("footer.left"), "project");
  EXPECT_TRUE(s.warnings.empty());

  s = resolve(none(), doc, "", std::string("Draft"));
  // Preset names are case-sensitive. The unknown name is still reported as the preset, but it adds
  // no values.
  EXPECT_EQ(s.preset, "Draft");
  EXPECT_FALSE(s.values.contains("watermark"));
  EXPECT_EQ(
      s.warnings,
      (std::vector<std::string>{
          "unknown preset \"Draft\" (built in: draft, client, confidential; or [presets.Draft] in "
          ".qnstudio.toml)"}));
}

TEST(Resolve, ProjectFileLookups) {
  Scratch d;
  const auto doc = d.write("top/sub/doc.md", "");
  d.write("top/.qnstudio.toml", "company = \"far\"\n");
  d.write("top/sub/.qnview.toml", "company = \"near\"\n");
  Settings s = resolve(none(), doc, "");
  // The nearest folder decides before the file name does, so the old name close by beats the new
  // name one folder up.
  EXPECT_EQ(s.values.at("company"), "near");
  EXPECT_EQ(
      s.warnings,
      (std::vector<std::string>{(d.dir() / "top/sub/.qnview.toml").string() +
                                ": .qnview.toml is the old name of the project config; rename "
                                "it to .qnstudio.toml"}));
  d.write("top/sub/.qnstudio.toml", "company = \"new\"\n");
  s = resolve(none(), doc, "");
  // Within one folder the new name wins, and the ignored file is left out of sources.
  EXPECT_EQ(s.values.at("company"), "new");
  ASSERT_EQ(s.warnings.size(), 1u);
  EXPECT_EQ(s.warnings[0],
            (d.dir() / "top/sub/.qnstudio.toml").string() + " and " +
                (d.dir() / "top/sub/.qnview.toml").string() +
                " are both present; using .qnstudio.toml and ignoring .qnview.toml (remove it)");
  EXPECT_EQ(s.sources, (std::vector<fs::path>{d.dir() / "top/sub/.qnstudio.toml"}));
}

TEST(Resolve, BadProjectFiles) {
  Scratch d;
  const auto doc = d.write("x/doc.md", "");
  d.mkdir("x/.qnstudio.toml");  // a folder of that name is no project file
  d.write(".qnstudio.toml", "a = \nb = 1\n");
  Settings s = resolve(none(), doc, "");
  // The search passes the folder and goes on to the parent, whose file has the syntax error. That
  // file is not listed as a source.
  ASSERT_EQ(s.warnings.size(), 1u);
  EXPECT_TRUE(s.warnings[0].starts_with((d.dir() / ".qnstudio.toml").string() + ": "))
      << s.warnings[0];
  EXPECT_NE(s.warnings[0].find("line 1"), std::string::npos) << s.warnings[0];
  EXPECT_TRUE(s.sources.empty());

  // 256 KB is 262144 bytes, so this is one byte over the limit.
  d.write(".qnstudio.toml", std::string(262145, '#'));
  s = resolve(none(), doc, "");
  EXPECT_EQ(s.warnings, (std::vector<std::string>{(d.dir() / ".qnstudio.toml").string() +
                                                  ": larger than 256 KB"}));

  s = resolve(none(), doc, "", std::nullopt, {}, std::string("[broken\n"));
  // The oversized project file is still there, so its warning comes first and the user preset
  // error second.
  ASSERT_EQ(s.warnings.size(), 2u);
  EXPECT_TRUE(s.warnings[1].starts_with("user presets: ")) << s.warnings[1];
  s = resolve(none(), doc, "", std::nullopt, {}, std::string(" \n\t"));
  // User text of white space alone counts as no presets; the one warning left is about the file
  // size.
  EXPECT_EQ(s.warnings.size(), 1u);
}

TEST(Resolve, MirrorRootBoundsTheSearches) {
  Scratch d;
  const auto doc = d.write("above/mirror/docs/doc.md", "");
  d.write("above/.qnstudio.toml", "company = \"above\"\n");
  d.write("above/quarnel.yml", "company_name: above\n");
  d.write("above/VERSION", "9.9\n");
  ProvenanceSources src = none();
  history::Provenance p;
  // The root lies one folder below the three files just written, so all of them are out of bounds
  // and none may supply a value.
  p.root = d.dir() / "above/mirror";
  src.mirror = [p](const fs::path&) { return std::optional<history::Provenance>(p); };
  Settings s = resolve(src, doc, "");
  EXPECT_FALSE(s.values.contains("company"));
  EXPECT_TRUE(s.sources.empty());
  EXPECT_TRUE(s.project.sources.empty());
  d.write("above/mirror/quarnel.yml",
          "company_name: inside\nprimary_color: \"#zzzzzz\"\nwatermark:\n  text: Internal\n");
  s = resolve(src, doc, "");
  // Keys of quarnel.yml arrive under other names: company_name as company, and watermark.text as
  // watermark. primary_color feeds accent, where a malformed color is dropped with a warning.
  EXPECT_EQ(s.values.at("company"), "inside");
  EXPECT_EQ(s.values.at("watermark"), "Internal");
  EXPECT_EQ(s.warnings,
            (std::vector<std::string>{"accent \"#zzzzzz\" is not a #rrggbb color; ignored"}));
}

TEST(Resolve, DirtyValues) {
  Scratch d;
  const auto doc = d.write("doc.md", "");
  EXPECT_EQ(resolve(git_at(d.dir(), true), doc, "").values.at("git.dirty"), "-dirty");
  // Three outcomes for one dirty repository: the default marker, a marker overridden to empty, and
  // git.dirty set directly, which is kept as given.
  EXPECT_EQ(resolve(git_at(d.dir(), true), doc, "", std::nullopt, {{"dirty_marker", ""}})
                .values.at("git.dirty"),
            "");
  EXPECT_EQ(resolve(git_at(d.dir(), true), doc, "", std::nullopt, {{"git.dirty", "kept"}})
                .values.at("git.dirty"),
            "kept");
  // refuse makes refusal() return a text, while warn only adds a warning. Without provenance
  // nothing is known to be dirty, so refuse has no effect.
  Settings s = resolve(git_at(d.dir(), true), doc, "", std::nullopt, {{"dirty", "refuse"}});
  EXPECT_EQ(s.refusal(), std::string(kRefusal));
  s = resolve(git_at(d.dir(), true), doc, "", std::nullopt, {{"dirty", "warn"}});
  EXPECT_EQ(s.refusal(), std::nullopt);
  EXPECT_EQ(s.warnings,
            (std::vector<std::string>{"the repository has uncommitted changes", "z note"}));
  EXPECT_EQ(resolve(none(), doc, "", std::nullopt, {{"dirty", "refuse"}}).refusal(), std::nullopt);
}

TEST(Resolve, ChecksSortAndDeduplicate) {
  const Settings s = resolve(none(), std::nullopt, "", std::nullopt,
                             {{"theme", "fancy"},
                              {"footer.left", "{x} {company:upper}"},
                              {"footer.right", "{x}"},
                              {"header.left", "{title}{empty}"},
                              {"empty", ""}});
  // {x} is used in both footers but reported once. The list is in sorted order, so {company:upper}
  // precedes {x} and the theme comes last.
  EXPECT_EQ(s.warnings, (std::vector<std::string>{
                            "footer uses {company:upper}, which has no value; it prints as empty",
                            "footer uses {x}, which has no value; it prints as empty",
                            "unknown theme \"fancy\"; using technical"}));
}

TEST(Resolve, VersionFromAgainstTheProjectFileFolder) {
  Scratch d;
  const auto doc = d.write("p/docs/doc.md", "");
  d.write("p/.qnstudio.toml", "version_from = \"VERSION\"\n");
  d.write("p/VERSION", "4.2\n");
  d.write("p/docs/VERSION", "0.0\n");
  const Settings s = resolve(none(), doc, "");
  ASSERT_TRUE(s.project.chosen);
  // version_from is relative to the folder of the project file, not of the document. Otherwise the
  // 0.0 file beside the document would be used.
  EXPECT_EQ(s.project.sources[*s.project.chosen].path, d.dir() / "p/VERSION");
  EXPECT_EQ(s.values.at("project.version"), "4.2");
  EXPECT_EQ(s.values.at("version"), "4.2");
}

TEST(Resolve, BareFileNameGetsOnlyProvenance) {
  Scratch d;
  // A bare name has no folder to search from, so manifests are not looked for, and project.version
  // stays unset even though the provenance has a description.
  const Settings s = resolve(git_at(d.dir(), false), fs::path("doc.md"), "");
  EXPECT_TRUE(s.provenance);
  EXPECT_TRUE(s.project.sources.empty());
  EXPECT_FALSE(s.values.contains("project.version"));
}

TEST(Resolve, AncestorsWithin) {
  Scratch d;
  d.mkdir("r/a/b");
  // The list runs from the folder up to the root and includes both ends.
  EXPECT_EQ(ancestors_within(d.dir() / "r/a/b", d.dir() / "r"),
            (std::vector<fs::path>{d.dir() / "r/a/b", d.dir() / "r/a", d.dir() / "r"}));
  // The result is empty when the root is not above the folder, and also when the folder does not
  // exist. With no root given, the climb goes on to "/".
  EXPECT_TRUE(ancestors_within(d.dir() / "r", d.dir() / "r/a").empty());
  EXPECT_TRUE(ancestors_within(d.dir() / "missing", d.dir()).empty());
  EXPECT_EQ(ancestors_within("/x/y", std::nullopt), (std::vector<fs::path>{"/x/y", "/x", "/"}));
}

}  // namespace
}  // namespace quarnel::settings
