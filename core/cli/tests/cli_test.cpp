#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands.hpp"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;

struct Output {
  int code;
  std::string out, err;
};

Output run_with(std::vector<std::string_view> args) {
  std::ostringstream out, err;
  int code = run(args, out, err);
  return {code, out.str(), err.str()};
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quarnel-cli-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string file(std::string name, std::string_view text) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  fs::path dir_;
};

TEST_F(Cli, RendersHtmlAndJson) {
  std::string doc = file("a.md", "# Title\n\nSome *words* here.\n");
  Output html = run_with({"render", doc});
  EXPECT_EQ(html.code, 0);
  EXPECT_NE(html.out.find("<em>words</em>"), std::string::npos);
  Output json = run_with({"render", doc, "--json"});
  ASSERT_EQ(json.code, 0) << json.err;
  auto j = nlohmann::json::parse(json.out);
  // The fields come in the record's order.
  EXPECT_LT(json.out.find("\"html\""), json.out.find("\"outline\""));
  EXPECT_LT(json.out.find("\"blocks\""), json.out.find("\"lang\""));
  EXPECT_EQ(j["words"], 4);
  EXPECT_EQ(j["blocks"].size(), 2u);
}

TEST_F(Cli, DiffListsBlockChanges) {
  std::string a = file("old.md", "one\n\ntwo\n\nthree\n");
  std::string b = file("new.md", "one\n\n2\n\nthree\n\nfour\n");
  Output d = run_with({"diff", a, b});
  EXPECT_EQ(d.code, 0);
  EXPECT_EQ(d.out, "modified 3-3 (was 3-3)\nadded 7-7\n");
}

TEST_F(Cli, ErrorsGiveTheCoreMessageAndNonZero) {
  Output missing = run_with({"render", (dir_ / "nope.md").string()});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("nope.md: No such file or directory"), std::string::npos)
      << missing.err;
  Output folder = run_with({"render", dir_.string()});
  EXPECT_EQ(folder.code, 1);
  EXPECT_NE(folder.err.find("not a regular file"), std::string::npos) << folder.err;
  std::string big = file("big.md", std::string(20 * 1024 * 1024 + 1, 'a'));
  Output large = run_with({"render", big});
  EXPECT_EQ(large.code, 1);
  EXPECT_NE(large.err.find("larger than 20 MB"), std::string::npos) << large.err;
  EXPECT_EQ(run_with({}).code, 2);
  EXPECT_EQ(run_with({"render"}).code, 2);
  EXPECT_EQ(run_with({"render", "a", "b"}).code, 2);
  EXPECT_EQ(run_with({"frobnicate"}).code, 2);
  EXPECT_EQ(run_with({"diff", "a"}).code, 2);
}

}  // namespace
}  // namespace quarnel::cli
