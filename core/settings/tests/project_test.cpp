/*
 * Checks manifest reading in three layers: one file through read_file, the folder search through
 * find, and the name test is_manifest_name. The files are written into scratch folders, so search
 * results depend on the layout each test builds. In a find result, chosen is an index into
 * sources, so its meaning shifts when a source is added in front.
 */
#include <gtest/gtest.h>

#include "quarnel/settings/project.hpp"
#include "scratch.hpp"

namespace quarnel::settings {
namespace {

using settings_tests::Scratch;
namespace fs = std::filesystem;

// For the optional fields, nullopt means no value was found, while an empty string means the key
// was there with nothing after it, as in the gradle.properties case.
struct ReadCase {
  const char* file;
  const char* text;
  std::optional<std::string> name, version, note;
  const char* kind;
};

TEST(ProjectReadFile, EachKindGivesItsFields) {
  // Broken TOML still gives a source with a note. In the pom.xml cases the version inside parent
  // is ignored because its nesting differs, and a&amp;b gives "a" because the reference splits the
  // text and the first piece fills the slot. The trailing 2 is not followed by markup and is
  // dropped, while "1.0<" counts. VERSION uses its first line alone, so a blank first line means
  // no version.
  const ReadCase cases[] = {
      {"Cargo.toml", "[package]\nname = \"app\"\nversion = \"1.2.3\"\n", "app", "1.2.3",
       std::nullopt, "Cargo.toml"},
      {"Cargo.toml", "[package\n", std::nullopt, std::nullopt, "not valid TOML", "Cargo.toml"},
      {"Cargo.toml", "[workspace.package]\nversion = \"3.0.0\"\n", std::nullopt, "3.0.0",
       "workspace version", "Cargo.toml"},
      {"pyproject.toml", "[tool.poetry]\nname = \"p\"\nversion = \"0.4\"\n", "p", "0.4",
       std::nullopt, "pyproject.toml"},
      {"pyproject.toml", "[project]\nname = \"d\"\ndynamic = [1, \"version\"]\n", "d", std::nullopt,
       "dynamic version; the git tag is used", "pyproject.toml"},
      {"package.json", "{\"name\": \"web\", \"version\": 2}", "web", std::nullopt, std::nullopt,
       "package.json"},
      {"package.json", "[1]", std::nullopt, std::nullopt, std::nullopt, "package.json"},
      {"App.xcodeproj/project.pbxproj",
       "a\r\n\t\tMARKETING_VERSION = \"1.5\";;\r\nMARKETING_VERSION = 9;\n", "App", "1.5",
       std::nullopt, "Xcode project"},
      {"App.csproj",
       "<Project><PropertyGroup><AssemblyName>Asm</AssemblyName><Version> 4.1\n</Version>"
       "</PropertyGroup></Project>",
       "Asm", "4.1", std::nullopt, ".csproj"},
      {"Lib.csproj", "<Project><PropertyGroup></PropertyGroup></Project>", "Lib", std::nullopt,
       std::nullopt, ".csproj"},
      {"pom.xml",
       "<?xml version=\"1.0\"?><!-- c --><project xmlns=\"x\"><parent><version>9</version></parent>"
       "<artifactId>core</artifactId></project>",
       "core", std::nullopt, std::nullopt, "pom.xml"},
      {"pom.xml", "<project><m:artifactId>a&amp;b</m:artifactId><version>1.0</version><version>2",
       "a", "1.0", std::nullopt, "pom.xml"},
      {"pom.xml", "<project><artifactId>early</artifactId><version>1.0<", "early", "1.0",
       std::nullopt, "pom.xml"},
      {"Chart.yaml", "name: chart\nversion: 0.1.0\nappVersion: \"1.16\"\n", "chart", "0.1.0",
       "appVersion 1.16", "Chart.yaml"},
      {"gradle.properties", "org.x=1\nno equals\n version = \n", std::nullopt, "", std::nullopt,
       "gradle.properties"},
      {"VERSION", "\n1.0\n", std::nullopt, std::nullopt, std::nullopt, "VERSION"},
      {"VERSION", " 2.0 \r\nnext\n", std::nullopt, "2.0", std::nullopt, "VERSION"},
  };
  for (const auto& c : cases) {
    // Names the failing case, since the same expectations run for every row.
    SCOPED_TRACE(std::string(c.file) + ": " + c.text);
    Scratch s;
    const auto p = s.write(c.file, c.text);
    const auto got = read_file(p);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->name, c.name);
    EXPECT_EQ(got->version, c.version);
    EXPECT_EQ(got->note, c.note);
    EXPECT_EQ(got->kind, c.kind);
    // The returned path is canonical, so the expected one must be resolved too, or a linked
    // temporary folder would make them differ.
    EXPECT_EQ(got->path, fs::canonical(p));
  }
}

TEST(ProjectReadFile, UnreadableOrUnknownGivesNothing) {
  Scratch s;
  EXPECT_FALSE(read_file(s.write("package.json", "{not json")));
  EXPECT_FALSE(read_file(s.write("notes.txt", "1.0")));
  // Reading is stricter than is_manifest_name, which accepts this upper-case extension.
  EXPECT_FALSE(read_file(s.write("App.CSPROJ", "<Project/>")));
  EXPECT_FALSE(read_file(s.dir() / "missing" / "VERSION"));
  // A folder with a manifest's name is not a manifest.
  s.mkdir("dir/VERSION");
  EXPECT_FALSE(read_file(s.dir() / "dir" / "VERSION"));
  // One byte past kManifestLimit is enough for the file to be refused.
  EXPECT_FALSE(read_file(s.write("big/VERSION", std::string(kManifestLimit + 1, '1'))));
  // A manifest name that links to a file of another name is not read.
  s.write("real.txt", "1.0");
  fs::create_symlink(s.dir() / "real.txt", s.dir() / "VERSION");
  EXPECT_FALSE(read_file(s.dir() / "VERSION"));
}

TEST(ProjectReadFile, CargoWorkspaceInheritance) {
  Scratch s;
  // The member asks for the workspace version and also carries a workspace table of its own with
  // 1.4.0, which must not answer the request.
  const char* member =
      "[package]\nname = \"app\"\nversion = { workspace = true }\n"
      "[workspace.package]\nversion = \"1.4.0\"\n";
  const auto p = s.write("ws/tools/app/Cargo.toml", member);
  // No versioned workspace above: its own workspace version is not used.
  auto got = read_file(p);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->version, std::nullopt);
  EXPECT_EQ(got->note, "inherited from the workspace");
  s.write("ws/tools/Cargo.toml", "broken = [");  // passed over
  // Two folders above the member: the climb continues past the broken file between them, and 2.1.0
  // is taken from here.
  s.write("ws/Cargo.toml", "[workspace.package]\nversion = \"2.1.0\"\n");
  got = read_file(p);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->name, "app");
  EXPECT_EQ(got->version, "2.1.0");
  EXPECT_EQ(got->note, "inherited from the workspace");
}

TEST(ProjectReadFile, InfoPlistXmlBinaryAndBuildSetting) {
  Scratch s;
  // The version is a $(...) reference that Xcode fills in at build time, so it is reported as a
  // note and offers_version() is false.
  const auto xml =
      s.write("a/Info.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleName</key>"
              "<string>Viewer</string><key>CFBundleShortVersionString</key>"
              "<string>$(MARKETING_VERSION)</string></dict></plist>");
  auto got = read_file(xml);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->name, "Viewer");
  EXPECT_EQ(got->version, std::nullopt);
  EXPECT_EQ(got->note, "version is a build setting; see the Xcode project");
  EXPECT_FALSE(got->offers_version());

  // Well-formed XML is not enough: a plist whose top value is an array gives nothing.
  EXPECT_FALSE(read_file(s.write("c/Info.plist", "<plist><array/></plist>")));
  EXPECT_FALSE(read_file(s.write("d/Info.plist", "garbage")));
  EXPECT_FALSE(read_file(s.write("e/Info.plist", std::string(kManifestLimit + 1, ' '))));
}

TEST(ProjectFind, SeveralManifestsAndVersionFrom) {
  Scratch s;
  s.write("p/Cargo.toml", "[package]\nname = \"c\"\nversion = \"1.0\"\n");
  const auto pkg = s.write("p/package.json", "{\"version\": \"2.0\"}");
  const auto folder = s.dir() / "p";
  // Start and root are the same folder, so only that folder is searched. Both manifests have a
  // version; the first is used and the warning names the one passed over.
  auto info = settings::find(folder, folder, std::nullopt);
  ASSERT_EQ(info.sources.size(), 2u);
  EXPECT_EQ(info.chosen, 0u);
  ASSERT_EQ(info.warnings.size(), 1u);
  EXPECT_EQ(info.warnings[0],
            "several manifests in " + folder.string() +
                ": using Cargo.toml over package.json; set version_from to choose");

  // An explicit version_from selects among the sources already found, so the list keeps its order,
  // the index moves to 1 and the warning goes away.
  info = settings::find(folder, folder, pkg);
  EXPECT_EQ(info.chosen, 1u);
  EXPECT_TRUE(info.warnings.empty());

  const auto outside = s.write("elsewhere/VERSION", "7.0\n");
  info = settings::find(folder, folder, outside);
  // A version_from file outside the searched folders is added at the front, giving three sources
  // with index 0 chosen.
  ASSERT_EQ(info.sources.size(), 3u);
  EXPECT_EQ(info.chosen, 0u);
  EXPECT_EQ(info.sources[0].version, "7.0");

  const auto notes = s.write("p/notes.txt", "x");
  info = settings::find(folder, folder, notes);
  // An unusable version_from falls back to the normal choice, so its own warning comes first and
  // the one about several manifests returns.
  EXPECT_EQ(info.chosen, 0u);
  ASSERT_EQ(info.warnings.size(), 2u);
  EXPECT_EQ(info.warnings[0],
            "version_from: " + notes.string() + " is not a manifest this app reads");
}

TEST(ProjectFind, SearchBoundsAndOrder) {
  Scratch s;
  s.write("r/Cargo.toml", "[package]\nname = \"top\"\nversion = \"5.0\"\n");
  s.write("r/a/b/package.json", "{\"name\": \"web\"}");
  s.write("r/a/b/Two.csproj", "<Project/>");
  s.write("r/a/b/One.csproj", "<Project/>");
  const auto start = s.dir() / "r/a/b";
  // Inside a repository every folder up to the root is searched.
  auto info = settings::find(start, s.dir() / "r", std::nullopt);
  // The order is nearest folder first: package.json, One, Two, then the root's Cargo.toml. The two
  // .csproj files come in name order although Two was written first.
  ASSERT_EQ(info.sources.size(), 4u);
  EXPECT_EQ(info.sources[1].name, "One");
  EXPECT_EQ(info.sources[2].name, "Two");
  ASSERT_TRUE(info.chosen);
  // The nearer sources have no version, so the choice passes over them to the farthest one.
  EXPECT_EQ(info.sources[*info.chosen].name, "top");
  EXPECT_TRUE(info.warnings.empty());
  // Outside one only the start and its parent.
  info = settings::find(start, std::nullopt, std::nullopt);
  // Only r/a/b and r/a are searched now, which leaves out Cargo.toml and with it the only version.
  EXPECT_EQ(info.sources.size(), 3u);
  EXPECT_FALSE(info.chosen);
  s.write("r/a/VERSION", "1.1");
  info = settings::find(start, std::nullopt, std::nullopt);
  ASSERT_TRUE(info.chosen);
  EXPECT_EQ(info.sources[*info.chosen].kind, "VERSION");
}

TEST(ProjectFind, XcodeProjectBeatsBuildSettingPlist) {
  Scratch s;
  s.write("x/App.xcodeproj/project.pbxproj", "MARKETING_VERSION = 2.4;\n");
  s.write("x/Info.plist",
          "<plist><dict><key>CFBundleShortVersionString</key><string>$(V)</string></dict></plist>");
  // The plist's version is only a reference, so one source offers a version and there is no
  // competition to warn about.
  const auto info = settings::find(s.dir() / "x", s.dir() / "x", std::nullopt);
  ASSERT_EQ(info.sources.size(), 2u);
  EXPECT_EQ(info.chosen, 0u);
  EXPECT_EQ(info.sources[0].version, "2.4");
  EXPECT_TRUE(info.warnings.empty());
}

// Names match by exact case, except that the .csproj extension matches in either case.
// project.pbxproj fails on its bare name, though read_file accepts it inside an .xcodeproj folder.
TEST(ProjectNames, ManifestNames) {
  EXPECT_TRUE(is_manifest_name("Cargo.toml"));
  EXPECT_TRUE(is_manifest_name("App.CSPROJ"));
  EXPECT_TRUE(is_manifest_name("a.csproj"));
  EXPECT_TRUE(is_manifest_name(".csproj"));
  EXPECT_FALSE(is_manifest_name("a.cspro"));
  EXPECT_FALSE(is_manifest_name("project.pbxproj"));
  EXPECT_FALSE(is_manifest_name("cargo.toml"));
}

}  // namespace
}  // namespace quarnel::settings
