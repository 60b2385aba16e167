/*
 * Runs the command line in process by calling run() with string streams, then checks the exit code
 * and both outputs. The Cli fixture gives each test a scratch folder for its documents and removes
 * it afterwards. The cases cover rendering, the block diff, the split between exit codes 1 and 2,
 * and the help texts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;

struct Output {
  int code;
  std::string out, err;
};

// The arguments are views, so the strings behind them must live until run() returns. A temporary
// such as (dir_ / "nope.md").string() written inside the call does, since it lasts to the end of
// the full expression.
Output run_with(std::vector<std::string_view> args) {
  std::ostringstream out, err;
  int code = run(args, out, err);
  return {code, out.str(), err.str()};
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    // Tests within one process reuse the name one after another, which works because TearDown
    // empties it.
    dir_ = fs::temp_directory_path() / ("quarnel-cli-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string file(std::string name, std::string_view text) {
    fs::path p = dir_ / name;
    // Binary mode keeps the bytes exactly as given, which the test with broken UTF-8 relies on.
    // The unnamed stream is closed at the end of this statement, so the file is complete before a
    // command reads it.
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
  // Title, Some, words and here make 4: the "#" and the asterisks don't count. The heading and the
  // paragraph are the 2 blocks.
  EXPECT_EQ(j["words"], 4);
  EXPECT_EQ(j["blocks"].size(), 2u);
}

// Bytes that are not UTF-8 render as their lossy decoding, in every form of the output:
// the render checks the text once and decodes it as the file read would have.
TEST_F(Cli, RendersTextThatIsNotUtf8AsItsDecoding) {
  // Four kinds of damage: ff never occurs in UTF-8, c3 is followed by "(" instead of a
  // continuation byte, e2 82 breaks off before its third byte, and c0 af is an overlong form.
  const std::string bad = "# Ti\xfftle\n\nsome \xc3\x28 bad \xe2\x82 bytes\n\n* item\xc0\xaf\n";
  const std::string decoded = util::utf8::lossy(bad);
  // If decoding changed nothing, both files would be equal and the comparisons below would prove
  // nothing.
  ASSERT_NE(decoded, bad);
  std::string raw = file("bad.md", bad);
  std::string clean = file("clean.md", decoded);
  for (std::vector<std::string_view> form :
       {std::vector<std::string_view>{}, {"--json"}, {"--standalone"}}) {
    std::vector<std::string_view> of_raw{"render", raw}, of_clean{"render", clean};
    of_raw.insert(of_raw.end(), form.begin(), form.end());
    of_clean.insert(of_clean.end(), form.begin(), form.end());
    Output a = run_with(of_raw), b = run_with(of_clean);
    EXPECT_EQ(a.code, 0) << a.err;
    // The standalone page is titled with the file's name.
    if (!form.empty() && form[0] == "--standalone") {
      // Puts "doc" in place of each occurrence of the file name, so that only real differences
      // between the pages remain. The loop ends because "doc" contains neither name.
      const auto name = [](std::string s, std::string_view from) {
        for (std::size_t at; (at = s.find(from)) != std::string::npos;)
          s.replace(at, from.size(), "doc");
        return s;
      };
      a.out = name(a.out, "bad.md"), b.out = name(b.out, "clean.md");
    }
    EXPECT_EQ(a.out, b.out) << (form.empty() ? "html" : form[0]);
  }
  // ef bf bd is the replacement character U+FFFD. This pins the decoding itself, which comparing
  // the two outputs could not do if both were wrong alike.
  EXPECT_NE(run_with({"render", raw}).out.find("Ti\xef\xbf\xbdtle"), std::string::npos);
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
  // 20 * 1024 * 1024 + 1 is 20971521 bytes, one more than 20 MB, so it is the smallest file that
  // must be refused.
  std::string big = file("big.md", std::string(20 * 1024 * 1024 + 1, 'a'));
  Output large = run_with({"render", big});
  EXPECT_EQ(large.code, 1);
  EXPECT_NE(large.err.find("larger than 20 MB"), std::string::npos) << large.err;
  // From here on the arguments themselves are wrong, which gives 2; the inputs above were
  // well-formed commands that failed on their file and gave 1.
  EXPECT_EQ(run_with({}).code, 2);
  EXPECT_EQ(run_with({"render"}).code, 2);
  EXPECT_EQ(run_with({"render", "a", "b"}).code, 2);
  EXPECT_EQ(run_with({"frobnicate"}).code, 2);
  EXPECT_EQ(run_with({"diff", "a"}).code, 2);
}

// Each subcommand answers --help with its own usage lines and what it does, and the
// program its version; an unknown command stays an error.
TEST(CliHelp, EachSubcommandHasItsOwnHelp) {
  const struct {
    std::vector<std::string_view> args;
    // `first_line` is compared as a prefix, so an entry without "\n" leaves the rest of that line
    // open. `also` may appear anywhere in the help.
    std::string_view first_line, also;
  } cases[] = {
      {{"render", "--help"}, "usage: quarnel render FILE [--json]\n", "Renders a document"},
      {{"render", "-h"}, "usage: quarnel render FILE [--json]\n", "--standalone [--theme ID]"},
      {{"notes", "--help"}, "usage: quarnel notes FILE [--add-issues] [--json]\n", "review notes"},
      {{"note", "add", "--help"},
       "usage: quarnel note add FILE --quote TEXT --text TEXT\n",
       "quarnel note delete FILE ID"},
      {{"report", "--help"}, "usage: quarnel report -o FILE.zip", "[--created SECONDS]"},
      {{"export", "--help"}, "usage: quarnel export --format html", "--format docx"},
      {{"quick-open", "--help"}, "usage: quarnel quick-open FOLDER QUERY", "quick-open query"},
      {{"sent", "--help"}, "usage: quarnel sent [--to DIR] [--json]\n", "--refresh"},
  };
  for (const auto& c : cases) {
    const Output o = run_with(c.args);
    EXPECT_EQ(o.code, 0) << c.args[0];
    EXPECT_TRUE(o.out.starts_with(c.first_line)) << o.out;
    EXPECT_NE(o.out.find(c.also), std::string::npos) << o.out;
    // Help that was asked for goes to standard output, with nothing on the error stream.
    EXPECT_EQ(o.err, "");
  }
  // Only its own lines: "note" is not "notes", "send" not "sent".
  EXPECT_EQ(run_with({"note", "--help"}).out.find("quarnel notes"), std::string::npos);
  EXPECT_EQ(run_with({"send", "--help"}).out.find("quarnel sent"), std::string::npos);
  EXPECT_EQ(run_with({"frob", "--help"}).code, 2);

  const Output version = run_with({"--version"});
  EXPECT_EQ(version.code, 0);
  // The macro must be a string literal, since it is joined with its neighbours at compile time.
  EXPECT_EQ(version.out, "quarnel " QUARNEL_VERSION "\n");
}

}  // namespace
}  // namespace quarnel::cli
