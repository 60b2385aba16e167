// quarnel check, notes --add-issues, prompt, share, anonymize and report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands.hpp"
#include "quarnel/review/model.hpp"
#include "quarnel/testing/browser.hpp"
#include "quarnel/testing/scratch.hpp"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged, so that archives can be compared exactly. A file that is not there
// gives an empty string, which shows up as a failed comparison in the test that asked for it.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class ReviewCommands : public ::testing::Test {
 protected:
  testing::Scratch dir;
  std::ostringstream out, err;
  // The arguments are owned here because `run` takes views: the strings have to outlive the call.
  // Both streams are emptied first, so a test reads the output of its latest command only.
  int run_with(std::vector<std::string> args) {
    out.str("");
    err.str("");
    std::vector<std::string_view> views(args.begin(), args.end());
    return run(views, out, err);
  }
};

TEST_F(ReviewCommands, CheckFileAndFolder) {
  const auto doc = dir.write("d/a.md", "# A\n\n### C\n\n[x](#gone) [y](missing.md)\n");
  dir.write("d/b.md", "# Fine\n");
  EXPECT_EQ(run_with({"check", doc.string()}), 1);
  EXPECT_NE(out.str().find(":3:1: warning: heading level jumps from 1 to 3"), std::string::npos)
      << out.str();
  ASSERT_EQ(run_with({"check", doc.string(), "--json"}), 1);
  const auto j = nlohmann::json::parse(out.str());
  ASSERT_EQ(j["issues"].size(), 3u);
  EXPECT_EQ(j["issues"][1]["code"], "broken-anchor");
  EXPECT_EQ(j["issues"][1]["line"], 5);
  EXPECT_EQ(j["issues"][1]["column"], 1);
  // For a folder the JSON is an array of files instead of one object. b.md has no issues and is
  // left out, and `rel` is the path below the folder that was checked.
  ASSERT_EQ(run_with({"check", (dir / "d").string(), "--json"}), 1);
  const auto f = nlohmann::json::parse(out.str());
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0]["rel"], "a.md");
  // The exit code separates the outcomes: 0 without issues, 1 with some, 2 for a command line that
  // lacks its argument.
  EXPECT_EQ(run_with({"check", (dir / "d/b.md").string()}), 0);
  EXPECT_EQ(run_with({"check"}), 2);
}

TEST_F(ReviewCommands, AddIssuesTwiceAddsOnce) {
  const auto doc = dir.write("a.md", "# A\n\nSee [x](#gone) here.\n");
  ASSERT_EQ(run_with({"notes", doc.string(), "--add-issues", "--json"}), 0) << err.str();
  const auto first = nlohmann::json::parse(out.str());
  ASSERT_EQ(first["notes"].size(), 1u);
  EXPECT_EQ(first["notes"][0]["note"], "Fix: no heading or anchor #gone in this document.");
  // The second run meets the note the first one stored. The count of added notes goes to the error
  // stream, which leaves the output parseable as JSON.
  ASSERT_EQ(run_with({"notes", doc.string(), "--add-issues", "--json"}), 0) << err.str();
  EXPECT_EQ(nlohmann::json::parse(out.str())["notes"].size(), 1u);
  EXPECT_NE(err.str().find("added 0 issue notes"), std::string::npos);

  ASSERT_EQ(run_with({"prompt", doc.string()}), 0);
  EXPECT_TRUE(out.str().starts_with("Review notes on " + doc.string() +
                                    " (from Quarnel Studio). Address the 1 open note below.\n"));

  // A review shared and read back keeps every note.
  ASSERT_EQ(run_with({"share", doc.string(), "-o", (dir / "out").string(), "--date", "D"}), 0)
      << err.str();
  // `--date` puts the given text in the heading as it stands, so the opening of the report does
  // not depend on the day the test runs.
  EXPECT_TRUE(
      slurp(dir / "out/report.md")
          .starts_with("# Review of A\n\n`" + doc.string() + "` \u00b7 D\n\n1 open note: 1 Fix."));
  EXPECT_TRUE(slurp(dir / "out/message.md").starts_with("Review of A \u2014 1 note\n"));
  const auto back = review::Review::parse(slurp(dir / "out/a.review.md"));
  const auto here = review::Review::parse(slurp(dir / "a.review.md"));
  ASSERT_TRUE(back && here);
  EXPECT_EQ(back->notes, here->notes);
}

TEST_F(ReviewCommands, AnonymizeAndReport) {
  const auto doc = dir.write("a.md", "# Hello 42\n");
  // Letters become x in their own case and digits become 0, while the heading mark and the spaces
  // stay: "Hello 42" turns into "Xxxxx 00".
  ASSERT_EQ(run_with({"anonymize", doc.string()}), 0);
  EXPECT_EQ(out.str(), "# Xxxxx 00\n");
  const auto att = dir.write("files/notes.txt", "n");
  // The same attachment is given twice, so its second entry must take another name, notes-2.txt. A
  // fixed `--created` keeps the clock out of the archive; without it the two zips below could
  // differ.
  const std::vector<std::string> args = {"report",     "-o",          (dir / "r1.zip").string(),
                                         "--message",  "broke",       "--document",
                                         doc.string(), "--anonymize", "--created",
                                         "7",          att.string(),  att.string()};
  ASSERT_EQ(run_with(args), 0) << err.str();
  EXPECT_NE(out.str().find("attachments/notes-2.txt\t1\n"), std::string::npos) << out.str();
  auto again = args;
  // Index 2 is the path after "report" and "-o"; it has to follow if the arguments above are
  // reordered.
  again[2] = (dir / "r2.zip").string();
  ASSERT_EQ(run_with(again), 0);
  EXPECT_EQ(slurp(dir / "r1.zip"), slurp(dir / "r2.zip"));
  EXPECT_EQ(std::system(("unzip -tq " + (dir / "r1.zip").string() + " > /dev/null").c_str()), 0);
  EXPECT_EQ(run_with({"report", "-o", (dir / "r3.zip").string(), "--created", "soon"}), 2);
}

// libzip is loaded on the first archive: where the one found cannot be used, a report says
// why and fails, and a render never notices.
TEST_F(ReviewCommands, ReportWithoutAUsableLibzipSaysWhy) {
  // The built program runs as its own process because the dynamic loader reads LD_LIBRARY_PATH
  // when a process starts; setting it inside this test would come too late.
  const fs::path program = fs::path(QUARNEL_BINARY_DIR) / "bin" / "quarnel";
  const auto doc = dir.write("a.md", "# A\n");
  const auto garbage = dir.write("garbage/libzip.so.4", "not a library\n").parent_path();
  struct Case {
    fs::path folder;
    std::string why;
  };
  std::vector<Case> cases = {{garbage, "libzip.so.4 cannot be loaded"}};
  // A real library that lacks every zip_ function.
  const fs::path zlib = "/lib/x86_64-linux-gnu/libz.so.1";
  if (fs::exists(zlib)) {
    fs::create_directories(dir / "other");
    fs::copy_file(zlib, dir / "other/libzip.so.4");
    cases.push_back({dir / "other", "libzip.so.4 has no function zip_close"});
  }
  for (const Case& c : cases) {
    const std::string run =
        "LD_LIBRARY_PATH='" + c.folder.string() + "' '" + program.string() + "' ";
    const fs::path zip = dir / "r.zip";
    // The reason is printed on the error stream, hence 2>&1, and the echoed status carries the
    // exit code in the returned text. This `out` is a local string that hides the fixture's
    // stream.
    const std::string out = testing::run_command(run + "report -o '" + zip.string() +
                                                 "' --message m 2>&1; echo \"status $?\"");
    EXPECT_NE(out.find("archives are unavailable: " + c.why), std::string::npos) << out;
    EXPECT_NE(out.find("status 1\n"), std::string::npos) << out;
    // A failed report leaves no file behind. Both cases use the same path, so a leftover from the
    // first would also fail the second.
    EXPECT_FALSE(fs::exists(zip));
    const std::string rendered =
        testing::run_command(run + "render '" + doc.string() + "'; echo \"status $?\"");
    EXPECT_NE(rendered.find("<h1"), std::string::npos) << rendered;
    EXPECT_NE(rendered.find("status 0\n"), std::string::npos) << rendered;
  }
}

}  // namespace
}  // namespace quarnel::cli
