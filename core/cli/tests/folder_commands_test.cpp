#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>

#include "commands.hpp"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;

class FolderCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qnv-search-cli-XXXXXX").string();
    dir_ = fs::canonical(::mkdtemp(pattern.data()));
  }
  void TearDown() override { fs::remove_all(dir_); }
  void write(const std::string& rel, std::string_view text) {
    fs::path p = dir_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  int run_with(std::vector<std::string> args) {
    out_.str({});
    err_.str({});
    std::vector<std::string_view> views(args.begin(), args.end());
    return run(views, out_, err_);
  }
  fs::path dir_;
  std::ostringstream out_, err_;
};

TEST_F(FolderCommands, SearchPrintsHitsAndExitsByOutcome) {
  write("a.md", "# Alpha\n\nthe needle is here\n\nnothing\n");
  write("b.md", "# Beta\n\nno match\n");
  EXPECT_EQ(run_with({"search", dir_.string(), "needle"}), 0);
  EXPECT_EQ(out_.str(), (dir_ / "a.md").string() + ":3:the needle is here\n");
  EXPECT_EQ(run_with({"search", dir_.string(), "needle", "--json"}), 0);
  const auto j = nlohmann::json::parse(out_.str());
  EXPECT_EQ(j["files"][0]["hits"][0]["ranges"][0]["start"], 4);
  EXPECT_EQ(j["files"][0]["hits"][0]["ranges"][0]["end"], 10);
  EXPECT_EQ(j["truncated"], false);
  EXPECT_EQ(run_with({"search", dir_.string(), "absent"}), 1);
  EXPECT_EQ(run_with({"search", dir_.string(), "(", "--regex"}), 2);
  EXPECT_THAT(err_.str(), ::testing::HasSubstr("missing )"));
  EXPECT_EQ(run_with({"search", dir_.string()}), 2);
}

TEST_F(FolderCommands, QuickOpenRanksWithScores) {
  write("a.md", "# Install\n\n## Setup\n");
  write("b.md", "# Setup guide\n");
  EXPECT_EQ(run_with({"quick-open", dir_.string(), "setup", "--current", (dir_ / "a.md").string(),
                      "--json"}),
            0);
  const auto j = nlohmann::json::parse(out_.str());
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0]["heading"], "Setup");
  EXPECT_EQ(j[0]["anchor"], "setup");
  EXPECT_GT(j[0]["score"].get<std::int64_t>(), 100000);
  EXPECT_EQ(j[1]["title"], "Setup guide");
}

TEST_F(FolderCommands, PollPrintsNothingForAQuietFolder) {
  write("a.md", "# A\n");
  EXPECT_EQ(run_with({"poll", dir_.string()}), 0);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(run_with({"poll", dir_.string(), "--seconds", "x"}), 2);
}

// (file, line) pairs, from quarnel's and from rg's "path:line:" output.
std::set<std::pair<std::string, int>> pairs(const std::string& text) {
  std::set<std::pair<std::string, int>> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const auto a = line.find(':');
    const auto b = line.find(':', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    out.emplace(line.substr(0, a), std::stoi(line.substr(a + 1, b - a - 1)));
  }
  return out;
}

std::string capture(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  ::pclose(p);
  return out;
}

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The generated documents hold front matter (which the index drops: rg finds it, search
// must not) and paragraphs of plain words, whose lines the index keeps as written.
TEST_F(FolderCommands, SearchAgreesWithRipgrepOnPlainText) {
  if (::access("/usr/bin/rg", X_OK) != 0) GTEST_SKIP() << "rg is not installed";
  const std::vector<std::string> words = {"alpha", "Beta",  "gamma",  "DELTA",   "needle",
                                          "hay",   "stack", "Straße", "naïve",   "x1",
                                          "y_2",   "error", "Error",  "warning", "zeta"};
  std::mt19937 random(7);
  for (int d = 0; d < 60; ++d) {
    std::string text = "---\ntitle: Doc " + std::to_string(d) + " needle error\n---\n\n";
    const int paragraphs = 1 + static_cast<int>(random() % 6);
    for (int p = 0; p < paragraphs; ++p) {
      const int lines = 1 + static_cast<int>(random() % 4);
      for (int l = 0; l < lines; ++l) {
        const int n = 1 + static_cast<int>(random() % 9);
        for (int w = 0; w < n; ++w) text += (w ? " " : "") + words[random() % words.size()];
        text += "\n";
      }
      text += "\n";
    }
    write("sub" + std::to_string(d % 5) + "/doc" + std::to_string(d) + ".md", text);
  }
  struct Case {
    std::vector<std::string> ours;
    std::string rg;
  };
  const std::vector<Case> cases = {
      {{"needle", "--case-sensitive"}, "-F needle"},
      {{"error"}, "-F -i error"},
      {{"raße", "--case-sensitive"}, "-F raße"},
      {{"X1", "--whole-word"}, "-w -i -F X1"},
      {{"naïve", "--whole-word", "--case-sensitive"}, "-w -F naïve"},
      {{"Straße", "--case-sensitive"}, "-F Straße"},
      {{"gam+a +[a-z]+", "--regex", "--case-sensitive"}, "'gam+a +[a-z]+'"},
      {{"^(alpha|zeta)\\b", "--regex", "--case-sensitive"}, "'^(alpha|zeta)\\b'"},
      {{"x1|y_2$", "--regex"}, "-i 'x1|y_2$'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rg);
    std::vector<std::string> args = {"search", dir_.string()};
    args.insert(args.end(), c.ours.begin(), c.ours.end());
    const int code = run_with(args);
    ASSERT_NE(code, 2) << err_.str();
    const auto ours = pairs(out_.str());
    // Front matter spans the first three lines of every document.
    auto theirs =
        pairs(capture("rg -n --no-heading --with-filename " + c.rg + " " + quoted(dir_.string())));
    std::erase_if(theirs, [](const auto& p) { return p.second <= 3; });
    EXPECT_FALSE(theirs.empty());
    EXPECT_EQ(ours, theirs);
  }
}

}  // namespace
}  // namespace quarnel::cli
