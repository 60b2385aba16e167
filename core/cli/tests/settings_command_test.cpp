// quarnel settings and quarnel facts, run in process.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands.hpp"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;

class SettingsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // `mkdtemp` writes the folder's name over the six X's, so it needs a mutable string.
    // `canonical` resolves symbolic links in the temporary path, so that paths built from `dir_`
    // match those the command prints.
    std::string pattern = (fs::temp_directory_path() / "qnv-settings-cli-XXXXXX").string();
    dir_ = fs::canonical(::mkdtemp(pattern.data()));
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path write(const std::string& rel, std::string_view text) {
    fs::path p = dir_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // The views are not copied into strings: a temporary passed by a test lives until the end of the
  // full expression, which covers the call.
  int run_with(std::vector<std::string_view> args) {
    out_.str("");
    err_.str("");
    return run(args, out_, err_);
  }
  fs::path dir_;
  std::ostringstream out_, err_;
};

TEST_F(SettingsCommand, ResolvesWithPresetAndOverrides) {
  const std::string doc = write("d/doc.md", "---\ntitle: T\n---\n").string();
  // The space before "paper" and the capital in "A4" are deliberate input: the override is trimmed
  // and its value stored as "a4". The title comes from the document's front matter.
  ASSERT_EQ(run_with({"settings", doc, "--preset", "client", "--set", " paper=A4", "--json"}), 0)
      << err_.str();
  const auto j = nlohmann::json::parse(out_.str());
  EXPECT_EQ(j["preset"], "client");
  EXPECT_EQ(j["values"]["paper"], "a4");
  EXPECT_EQ(j["values"]["title"], "T");
  // The whole array is compared, so a second warning would fail the test as well.
  EXPECT_EQ(j["warnings"], nlohmann::json::array(
                               {"footer uses {company}, which has no value; it prints as empty"}));

  ASSERT_EQ(run_with({"settings", doc, "--set", "theme=fancy"}), 2);
  EXPECT_EQ(err_.str(), "quarnel: unknown theme \"fancy\" (technical, report or minimal)\n");
  // The argument holds a real tab. The listing prints it as a backslash and a t inside quotes.
  ASSERT_EQ(run_with({"settings", doc, "--set", "footer.left=a\tb"}), 0);
  EXPECT_NE(out_.str().find("footer.left = \"a\\tb\"\n"), std::string::npos) << out_.str();
  EXPECT_EQ(run_with({"settings", (dir_ / "missing.md").string()}), 1);
  EXPECT_EQ(run_with({"settings"}), 2);
}

// A document inside a local copy of a remote repository: the copy's commit, and no project
// file above the copy's tree.
TEST_F(SettingsCommand, ADocumentInACopyTakesTheCopysFacts) {
  // This project file lies above the copy's tree. A search for settings that climbed past the tree
  // would find it and report "Outside" as the company.
  write("quarnel.yml", "company_name: Outside\n");
  write("Remote/0123456789abcdef/qnstudio-remote.json",
        R"({"version": 1, "host": "git.example.org", "project": "g/p", "ref": "main",
            "commit": "0123456789abcdef0123456789abcdef01234567",
            "committed": "2024-05-01T12:00:00Z"})");
  const std::string doc = write("Remote/0123456789abcdef/tree/docs/a.md", "# A\n").string();
  ASSERT_EQ(run_with({"settings", doc, "--json"}), 0) << err_.str();
  const auto j = nlohmann::json::parse(out_.str());
  EXPECT_EQ(j["values"]["git.commit"], "0123456789abcdef0123456789abcdef01234567");
  EXPECT_EQ(j["values"]["git.branch"], "main");
  // `value` falls back to an empty string, so the check passes when there is no company at all.
  EXPECT_NE(j["values"].value("company", ""), "Outside") << out_.str();
}

TEST_F(SettingsCommand, Facts) {
  write("p/Cargo.toml", "[package]\nname = \"c\"\nversion = \"1.0\"\n");
  write("p/package.json", "{\"version\": \"2.0\"}");
  ASSERT_EQ(run_with({"facts", (dir_ / "p").string(), "--json"}), 0) << err_.str();
  const auto j = nlohmann::json::parse(out_.str());
  // `chosen` is an index into `sources`: entry 0 is Cargo.toml, the one the text form marks
  // "(used)", although package.json was found too.
  EXPECT_EQ(j["chosen"], 0);
  EXPECT_EQ(j["sources"].size(), 2u);
  EXPECT_EQ(j["warnings"].size(), 1u);
  ASSERT_EQ(run_with({"facts", (dir_ / "p").string()}), 0);
  EXPECT_NE(out_.str().find("Cargo.toml\t" + (dir_ / "p/Cargo.toml").string() +
                            "\tname=c\tversion=1.0\t(used)\n"),
            std::string::npos)
      << out_.str();
  // The command takes a folder; a manifest given directly fails with 1.
  EXPECT_EQ(run_with({"facts", (dir_ / "p/Cargo.toml").string()}), 1);
}

}  // namespace
}  // namespace quarnel::cli
