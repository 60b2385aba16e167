/*
 * Runs the tree command in process on small folders and checks its exit code, its text and its
 * JSON. The tests write their files below a fresh temporary folder and read the results from two
 * string streams shared through the fixture. The streams are emptied before every command, so
 * output needed later has to be copied or parsed before the next call. The tests cover a folder
 * whose mkdocs.yml defines the navigation, names holding control characters, and calls that must
 * fail.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands.hpp"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;

class TreeCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // `mkdtemp` fills in the X's in place, and `canonical` resolves symbolic links, so the
    // expected paths below match the printed ones.
    std::string pattern = (fs::temp_directory_path() / "qnv-tree-cli-XXXXXX").string();
    dir_ = fs::canonical(::mkdtemp(pattern.data()));
  }
  void TearDown() override { fs::remove_all(dir_); }
  void write(const std::string& rel, std::string_view text) {
    fs::path p = dir_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  int run_with(std::vector<std::string_view> args) {
    out_.str({});
    err_.str({});
    return run(args, out_, err_);
  }
  fs::path dir_;
  std::ostringstream out_, err_;
};

TEST_F(TreeCommand, PrintsTheNavigationTreeAsTextAndJson) {
  // Each entry takes its own road: index.md keeps the label "Home" over its heading, the pattern
  // finds start.md and labels it from its heading, gone.md stays but is marked missing, and the
  // ftp link becomes a warning instead of a node.
  write("mkdocs.yml",
        "site_name: Handbook\n"
        "nav:\n"
        "  - Home: index.md\n"
        "  - Guide:\n"
        "      - guide/*.md\n"
        "  - Gone: gone.md\n"
        "  - ftp://example.com/x\n"
        "  - Site: https://example.com\n");
  write("docs/index.md", "# Welcome\n");
  write("docs/guide/start.md", "# Starting\n");
  write("docs/extra.md", "# Extra\n");
  const std::string folder = dir_.string();
  ASSERT_EQ(run_with({"tree", folder}), 0) << err_.str();
  EXPECT_EQ(out_.str(), (dir_ / "docs").string() + "\n" + "site: Handbook (" +
                            (dir_ / "mkdocs.yml").string() +
                            ")\n"
                            "warning: unsupported link in nav: ftp://example.com/x\n"
                            "Home  index.md\n"
                            "Guide/\n"
                            "  Starting  guide/start.md\n"
                            "Gone  gone.md  [missing]\n"
                            "Site  -> https://example.com\n"
                            "Not in nav/\n"
                            "  Extra  extra.md\n");
  ASSERT_EQ(run_with({"tree", folder, "--json"}), 0) << err_.str();
  auto j = nlohmann::json::parse(out_.str());
  EXPECT_EQ(j["site_name"], "Handbook");
  EXPECT_EQ(j["truncated"], false);
  // The ftp link takes no place in `nodes`, so the indexes run Home 0, Guide 1, Gone 2, Site 3.
  EXPECT_EQ(j["nodes"][1]["kind"], "section");
  EXPECT_EQ(j["nodes"][1]["children"][0]["path"], (dir_ / "docs/guide/start.md").string());
  EXPECT_EQ(j["nodes"][2]["missing"], true);
  EXPECT_EQ(j["nodes"][3]["url"], "https://example.com");
  const std::string docs = (dir_ / "docs").string();
  // The reading order holds the existing documents only: the missing page and the web link are
  // left out, while extra.md comes last although the nav does not name it.
  EXPECT_EQ(j["order"],
            (nlohmann::json{docs + "/index.md", docs + "/guide/start.md", docs + "/extra.md"}));
  // The book leaves "Not in nav" out.
  ASSERT_EQ(j["book"].size(), 2u);
  EXPECT_EQ(j["book"][1]["sections"], nlohmann::json{"Guide"});
  EXPECT_EQ(j["book"][1]["depth"], 1);
}

// Names reach a terminal: a newline must not split a line, nor an escape sequence reach it.
TEST_F(TreeCommand, TextOutputEscapesControlCharacters) {
  write("a\nb.md", "no heading\n");
  // The literal is split because "\x9b2" would be read as one longer escape. The bytes C2 9B are
  // the UTF-8 form of the control U+009B.
  write("t\x1b]0;pwned\x07.md",
        "# Head \xc2\x9b"
        "2J\x7f\n");
  ASSERT_EQ(run_with({"tree", dir_.string()}), 0) << err_.str();
  const std::string text = out_.str();
  for (const char c : text) {
    // Where `char` is signed, bytes above 0x7F are negative and would fail the range check, hence
    // the cast.
    const auto b = static_cast<unsigned char>(c);
    EXPECT_TRUE(c == '\n' || (b >= 0x20 && b != 0x7f)) << static_cast<int>(b) << " in\n" << text;
  }
  EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos) << text;
  // One line for the folder and one for each file; a raw newline from the first name would make it
  // four.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
  EXPECT_NE(text.find("a\\nb.md"), std::string::npos) << text;
  EXPECT_NE(text.find("t\\x1b]0;pwned\\x07.md"), std::string::npos) << text;
  EXPECT_NE(text.find("Head \\x9b2J\\x7f"), std::string::npos) << text;
  // The JSON output keeps the names as they are.
  ASSERT_EQ(run_with({"tree", dir_.string(), "--json"}), 0) << err_.str();
  EXPECT_NE(out_.str().find("a\\nb.md"), std::string::npos);
}

TEST_F(TreeCommand, FailuresAndUsage) {
  write("file.md", "x");
  EXPECT_EQ(run_with({"tree", (dir_ / "file.md").string()}), 1);
  EXPECT_EQ(err_.str(), "quarnel: " + (dir_ / "file.md").string() + " is not a folder\n");
  EXPECT_EQ(run_with({"tree"}), 2);
  EXPECT_EQ(run_with({"tree", "a", "b"}), 2);
  EXPECT_EQ(run_with({"tree", "--frob"}), 2);
  // An empty folder has an empty tree.
  ASSERT_EQ(run_with({"tree", dir_.string(), "--json"}), 0);
  EXPECT_EQ(nlohmann::json::parse(out_.str())["nodes"].size(), 1u);  // file.md
}

}  // namespace
}  // namespace quarnel::cli
