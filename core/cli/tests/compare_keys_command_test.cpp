// quarnel compare and quarnel keys, run in process.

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

// A scratch folder and a pair of streams for each test. The streams are members, so a test reads
// the result of its latest run from out_ and err_.
class CompareKeysCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a string of its own
    // that may be written to. canonical then resolves links in the temporary path.
    std::string pattern = (fs::temp_directory_path() / "qnv-compare-cli-XXXXXX").string();
    dir_ = fs::canonical(::mkdtemp(pattern.data()));
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Creates no folders: a `rel` with a subfolder needs that folder to exist already.
  fs::path write(const std::string& rel, std::string_view text) {
    fs::path p = dir_ / rel;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  int run_with(std::vector<std::string_view> args) {
    // Without clearing, text from an earlier run would still be there, and the exact comparisons
    // and the JSON parsing after a second run would fail.
    out_.str({});
    err_.str({});
    return run(args, out_, err_);
  }
  fs::path dir_;
  std::ostringstream out_, err_;
};

TEST_F(CompareKeysCommand, CompareListsTheChangedBlocks) {
  const auto a = write("a.md", "# T\n\nOne.\n\nTwo.\n").string();
  const auto b = write("b.md", "# T\n\nOne!\n\nTwo.\n").string();
  ASSERT_EQ(run_with({"compare", a, b}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "modified 3-3 (was 3-3)\n");
  ASSERT_EQ(run_with({"compare", a, b, "--json"}), 0);
  auto j = nlohmann::json::parse(out_.str());
  EXPECT_EQ(j["changes"][0]["kind"], "modified");
  EXPECT_EQ(j["changes"][0]["oldStartLine"], 3);
  EXPECT_TRUE(j["oldHtml"].get<std::string>().find("One.") != std::string::npos);
  // Equal documents give no lines and still exit with 0, so the exit code does not tell whether
  // there were changes.
  ASSERT_EQ(run_with({"compare", a, a}), 0);
  EXPECT_EQ(out_.str(), "");
}

TEST_F(CompareKeysCommand, CompareRefusesBadArguments) {
  const auto a = write("a.md", "x\n").string();
  EXPECT_EQ(run_with({"compare", a}), 2);
  EXPECT_EQ(run_with({"compare", a, a, a}), 2);
  // --rev without a value is a wrong argument and gives 2. The next two calls are well formed but
  // can't get their second text, which gives 1.
  EXPECT_EQ(run_with({"compare", a, "--rev"}), 2);
  EXPECT_EQ(run_with({"compare", a, (dir_ / "missing.md").string()}), 1);
  EXPECT_EQ(run_with({"compare", a, "--rev", "HEAD"}), 1);  // not in a repository
  // err_ holds only the message of the run just above, so this checks the reason for that failure.
  EXPECT_NE(err_.str().find("not in a Git repository"), std::string::npos);
}

TEST_F(CompareKeysCommand, KeysPrintTheTableTheDocumentAndTheHelp) {
  ASSERT_EQ(run_with({"keys", "vim"}), 0);
  // Compares the first two rows only, so rows further down can change without breaking the test.
  EXPECT_TRUE(out_.str().starts_with("j\tline-down\nC-e\tline-down\n"));
  ASSERT_EQ(run_with({"keys", "emacs", "--json"}), 0);
  EXPECT_EQ(nlohmann::json::parse(out_.str())["style"], "emacs");
  ASSERT_EQ(run_with({"keys", "--help-table", "vim"}), 0);
  EXPECT_NE(out_.str().find("Moving\n  {n}j, {n}C-e\tScroll down a line\n"), std::string::npos);
  // An unknown style and a missing one both count as bad arguments.
  EXPECT_EQ(run_with({"keys", "nano"}), 2);
  EXPECT_EQ(run_with({"keys"}), 2);
}

}  // namespace
}  // namespace quarnel::cli
