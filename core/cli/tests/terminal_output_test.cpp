// Names and note texts holding terminal controls, through every command that prints them:
// nothing a terminal acts on reaches the output or the error stream, and JSON keeps the
// texts exactly.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "commands.hpp"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The controls a hostile name or note carries: a colour change, a bell, the C1 form of CSI,
// a clipboard write (OSC 52), a title change, a right-to-left override.
const std::vector<std::string> kHostile = {
    "esc\x1b[31mred",
    "bel\x07",
    "csi\xC2\x9b"
    "2J",
    "osc\x1b]52;c;aGk=\x07",
    "title\x1b]0;pwned\x1b\\",
    "rlo\xE2\x80\xAEtxt.exe",
};

// Where the first byte a terminal acts on stands, or npos. Newlines and tabs pass: they are
// how lines and columns are printed.
std::size_t first_live_byte(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    const auto next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0u;
    const auto third = i + 2 < s.size() ? static_cast<unsigned char>(s[i + 2]) : 0u;
    if (b == '\n' || b == '\t') continue;
    if (b < 0x20 || b == 0x7F) return i;
    if (b == 0xC2 && next >= 0x80 && next <= 0x9F) return i;
    if (b == 0xE2 && next == 0x80 && third >= 0xAA && third <= 0xAE) return i;
    if (b == 0xE2 && next == 0x81 && third >= 0xA6 && third <= 0xA9) return i;
  }
  return std::string_view::npos;
}

class TerminalOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qnv-terminal-XXXXXX").string();
    dir_ = fs::canonical(::mkdtemp(pattern.data()));
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs a command and checks both streams; gives the exit code.
  int run_checked(std::vector<std::string> args) {
    std::vector<std::string_view> views(args.begin(), args.end());
    out_.str({});
    err_.str({});
    const int code = run(views, out_, err_);
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    const std::string out = out_.str(), err = err_.str();
    EXPECT_EQ(first_live_byte(out), std::string::npos) << shown << "\nstdout: " << out;
    EXPECT_EQ(first_live_byte(err), std::string::npos) << shown << "\nstderr: " << err;
    return code;
  }

  fs::path dir_;
  std::ostringstream out_, err_;
};

TEST_F(TerminalOutput, HostileNamesInListingsAndErrors) {
  const fs::path folder = dir_ / "docs";
  fs::create_directories(folder);
  for (const std::string& name : kHostile)
    std::ofstream(folder / (name + ".md"))
        << "# Title " << name << "\n\nfindme " << name << " [broken](" << name << ".md)\n";
  run_checked({"tree", folder.string()});
  run_checked({"tree", folder.string(), "--json"});
  run_checked({"search", folder.string(), "findme"});
  run_checked({"search", folder.string(), "findme", "--json"});
  run_checked({"quick-open", folder.string(), "title"});
  run_checked({"quick-open", folder.string(), "title", "--json"});
  run_checked({"check", folder.string()});
  run_checked({"check", folder.string(), "--json"});
  run_checked({"poll", folder.string(), "--seconds", "1"});
  run_checked({"settings", (folder / (kHostile[0] + ".md")).string()});

  // Names of files that are not there, and arguments that are not understood.
  for (const std::string& name : kHostile) {
    const std::string missing = (dir_ / (name + "\n.md")).string();
    for (const char* command : {"render", "prompt", "check", "anonymize", "history"})
      EXPECT_EQ(run_checked({command, missing}), 1) << command;
    // A document without notes lists none, there or not.
    run_checked({"notes", missing});
    EXPECT_EQ(run_checked({"diff", missing, missing}), 1);
    EXPECT_EQ(run_checked({"share", missing, "-o", (dir_ / "out").string()}), 1);
    EXPECT_EQ(run_checked({"note", "add", missing, "--quote", "a", "--text", "b"}), 1);
    EXPECT_EQ(run_checked({"tree", missing}), 1);
    EXPECT_EQ(run_checked({"render", "--bogus" + name}), 2);
    EXPECT_EQ(run_checked({name}), 2);
  }
}

TEST_F(TerminalOutput, HostileNoteTextsInNotesPromptAndShare) {
  const fs::path doc = dir_ / "guide.md";
  std::ofstream(doc) << "# Guide\n\nThe quoted passage is here.\n";
  std::vector<std::string> texts = kHostile;
  texts.push_back("nul\0byte"s);
  texts.push_back("two\nlines\tand a tab");
  for (const std::string& text : texts)
    ASSERT_EQ(
        run_checked({"note", "add", doc.string(), "--quote", "quoted passage", "--text", text}), 0)
        << err_.str();

  ASSERT_EQ(run_checked({"notes", doc.string()}), 0);
  // A note's own lines stay lines; its controls show as escapes.
  EXPECT_NE(out_.str().find("two\nlines\tand a tab"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("osc\\x1b]52;c;aGk=\\x07"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("rlo\\u202etxt.exe"), std::string::npos) << out_.str();

  ASSERT_EQ(run_checked({"notes", doc.string(), "--json"}), 0);
  const auto j = nlohmann::json::parse(out_.str());
  std::vector<std::string> listed;
  for (const auto& n : j["notes"]) listed.push_back(n["note"].get<std::string>());
  for (const std::string& text : texts)
    EXPECT_NE(std::find(listed.begin(), listed.end(), text), listed.end()) << text;

  ASSERT_EQ(run_checked({"prompt", doc.string()}), 0);
  EXPECT_NE(out_.str().find("esc\\x1b[31mred"), std::string::npos) << out_.str();
  ASSERT_EQ(run_checked({"share", doc.string(), "-o", (dir_ / ("out" + kHostile[3])).string()}), 0)
      << err_.str();
}

}  // namespace
}  // namespace quarnel::cli
