// What a review becomes for others, through the operation bodies on real sidecars: prompts,
// shares, the ignore rule, the action table, reports, checks and the notes made from them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ffi_bodies.hpp"
#include "quarnel/testing/scratch.hpp"

namespace {

namespace fs = std::filesystem;
namespace review = quarnel::ffi::review;
namespace report = quarnel::ffi::report;
namespace check = quarnel::ffi::check;
using quarnel::ffi::NoteAction;
using quarnel::ffi::NoteKind;
using quarnel::ffi::ShareAudience;

// By line number: "# Guide" is 1, the first paragraph 3, "## Usage" 5 and "Run the tool twice." 7.
// The tests below pass 3 and 7 with quotes from those lines, so moving a line here means changing
// the numbers there.
constexpr const char* kText =
    "# Guide\n\nThe first paragraph says something.\n\n## Usage\n\nRun the tool twice.\n";

// Reads in binary mode so the comparisons see the exact bytes on disk. A file that can't be opened
// gives an empty string, not a failure.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ReviewOutputs : public ::testing::Test {
 protected:
  // Must stay above doc: members are initialised in the order they are declared, and doc is made
  // by writing through dir.
  quarnel::testing::Scratch dir;
  fs::path doc = dir.write("guide.md", kText);

  // Adds one note to guide.md, with the same line as start and end. The ASSERT leaves only this
  // helper, so after a failure the calling test is marked failed but still runs on.
  void note(NoteAction action, const std::string& quote, std::uint64_t line) {
    auto id = review::annotate(doc.string(), kText, NoteKind::text, action, "why", quote, line,
                               line, std::nullopt);
    ASSERT_TRUE(id) << id.error().message;
  }
};

TEST(ReviewOutputAction, NamesAndRulesAreTheFixedTable) {
  // Each action is paired with the length of its rule text; names below has the same order,
  // because the loop matches the two by index.
  const std::pair<NoteAction, std::size_t> rules[] = {
      {NoteAction::fix, 31},     {NoteAction::simplify, 51}, {NoteAction::expand, 41},
      {NoteAction::verify, 126}, {NoteAction::question, 60}, {NoteAction::restructure, 58},
      {NoteAction::keep, 78},    {NoteAction::note, 156},
  };
  const char* names[] = {"fix",      "simplify",    "expand", "verify",
                         "question", "restructure", "keep",   "note"};
  for (std::size_t i = 0; i < std::size(rules); ++i) {
    EXPECT_EQ(review::note_action_name(rules[i].first), names[i]);
    // The length catches most edits to a rule without repeating its text here. Only the rule for
    // fix is compared word for word below, and it has the 31 characters the table gives.
    EXPECT_EQ(review::note_action_rule(rules[i].first).size(), rules[i].second) << names[i];
  }
  EXPECT_EQ(review::note_action_rule(NoteAction::fix), "Correct it, guided by the note.");
}

TEST_F(ReviewOutputs, PromptsCountOpenNotesButNeverKeepNotes) {
  // Two notes are stored but only the fix note is work to do, so both prompts have to say 1, not
  // 2.
  note(NoteAction::fix, "first paragraph", 3);
  note(NoteAction::keep, "Run the tool", 7);
  // The short prompt needs only the path, while the full prompt is also given the document's text.
  const auto short_prompt = review::review_short_prompt(doc.string());
  ASSERT_TRUE(short_prompt);
  // Compared in full, which also pins the singular "note" for a count of one.
  EXPECT_EQ(
      *short_prompt,
      "Address the 1 review note on " + doc.string() +
          " using the Quarnel Studio MCP server (get_annotations, then resolve_annotation with "
          "each note's uid).");
  const auto prompt = review::review_prompt(doc.string(), kText);
  ASSERT_TRUE(prompt);
  EXPECT_TRUE(prompt->starts_with("Review notes on " + doc.string())) << *prompt;
  EXPECT_NE(prompt->find("Address the 1 open note below."), std::string::npos) << *prompt;
}

TEST_F(ReviewOutputs, ShareTakesTheFirstHeadingForABlankTitleAndNamesTheRemote) {
  note(NoteAction::fix, "first paragraph", 3);
  // The title is two spaces, not an empty string, so this covers a title that is blank without
  // being empty.
  quarnel::ffi::ShareContextRecord context{"  ", "docs/guide.md", std::nullopt};
  const auto message =
      review::review_share(doc.string(), kText, ShareAudience::message, false, context, "");
  ASSERT_TRUE(message);
  // The search is case-sensitive, so the file name guide.md can't satisfy it; the capital G comes
  // from the heading "# Guide".
  EXPECT_NE(message->find("Guide"), std::string::npos) << *message;

  // The same context is used again, now with a remote, so the agent share has a repository to
  // name.
  context.remote = quarnel::ffi::RemoteSourceRecord{quarnel::ffi::RemoteForge::gitHub,
                                                    "github.com",
                                                    "o/r",
                                                    "docs/guide.md",
                                                    "main",
                                                    "abc123",
                                                    std::nullopt};
  const auto agent =
      review::review_share(doc.string(), kText, ShareAudience::agent, false, context, "");
  ASSERT_TRUE(agent);
  // Host and repository are joined by a slash, then come the branch, the commit in brackets and
  // the path inside the repository. The line breaks at both ends prove that this stands on a line
  // of its own.
  EXPECT_NE(agent->find("\nRepository: github.com/o/r @ main (abc123), path docs/guide.md\n"),
            std::string::npos)
      << *agent;
}

TEST_F(ReviewOutputs, AnUnreadableSidecarFailsThePrompts) {
  // guide.review.md is the sidecar of guide.md. The bytes ff and fe never occur in UTF-8, so the
  // file can't be read as text. Both prompts must then fail, not report a document without notes.
  dir.write("guide.review.md", std::string("\xff\xfe not a review", 15));
  EXPECT_FALSE(review::review_prompt(doc.string(), kText));
  EXPECT_FALSE(review::review_short_prompt(doc.string()));
}

TEST_F(ReviewOutputs, IgnoreRuleIsSuggestedOnceAndWrittenOnce) {
  EXPECT_FALSE(review::gitignore_suggestion(doc.string()));  // outside a repository
  // An empty .git folder is enough for the directory to count as a repository. It is made only
  // after the first question, which needs a place without one.
  fs::create_directory(dir.root() / ".git");
  const auto root = review::gitignore_suggestion(doc.string());
  ASSERT_TRUE(root);
  // The root that the suggestion returned is what the writing call takes.
  ASSERT_TRUE(review::add_review_gitignore(*root));
  EXPECT_EQ(slurp(dir.root() / ".gitignore"), "# Review notes from Quarnel Studio\n*.review.md\n");
  // Once the rule is in the file there is nothing left to suggest.
  EXPECT_FALSE(review::gitignore_suggestion(doc.string()));
  // Adding the rule again succeeds but leaves the file as it was; the comparison below would show
  // a second copy of the two lines.
  ASSERT_TRUE(review::add_review_gitignore(*root));
  EXPECT_EQ(slurp(dir.root() / ".gitignore"), "# Review notes from Quarnel Studio\n*.review.md\n");
}

TEST_F(ReviewOutputs, ALinkedIgnoreFileIsRefusedUntouched) {
  fs::create_directory(dir.root() / ".git");
  const fs::path elsewhere = dir.write("elsewhere", "keep me\n");
  // The ignore file is a link to a file elsewhere, so writing through it would change that other
  // file. The call must fail and the target must keep its text.
  fs::create_symlink(elsewhere, dir.root() / ".gitignore");
  const auto added = review::add_review_gitignore(dir.root().string());
  ASSERT_FALSE(added);
  EXPECT_EQ(slurp(elsewhere), "keep me\n");
}

TEST(ReportBody, FilesAndBundleAgreeAndTheMessageHidesHome) {
  quarnel::ffi::ReportRequest request;
  request.kind = "render";
  request.message = "It broke";
  request.versions = {{"core", "1"}, {"app", "2"}};
  request.documentName = "a.md";
  request.documentText = "# Secret words\n";
  request.anonymize = true;
  // Both attachments have the same name, and it climbs out of its folder. The report must still
  // build, and the loop below checks that no file name in it contains "..".
  request.attachments = {{"../../x.png", {1, 2, 3}}, {"../../x.png", {4}}};
  // The creation time is part of the request, so two builds of it can be compared byte for byte.
  request.created = 5;
  const auto files = report::report_files(request);
  ASSERT_TRUE(files);
  const auto built = report::build_report(request);
  ASSERT_TRUE(built) << built.error().message;
  // The list of files given on its own must be the list that goes into the bundle.
  EXPECT_EQ(built->files, *files);
  EXPECT_TRUE(built->id.starts_with("QNV-"));
  EXPECT_EQ(report::build_report(request)->zip,
            built->zip);  // the same request builds the same bytes
  for (const auto& f : *files) EXPECT_EQ(f.name.find(".."), std::string::npos) << f.name;

  const char* home = std::getenv("HOME");
  // Skipped when HOME is unset or a single character such as "/", where there is no real home path
  // to shorten. With a HOME of /home/u, "see /home/u/a.md" becomes "see ~/a.md".
  if (home && std::string(home).size() > 1) {
    EXPECT_EQ(report::report_message_preview(std::string("see ") + home + "/a.md"), "see ~/a.md");
  }
  // Anonymizing keeps the length: 8 bytes go in and 8 come out.
  EXPECT_EQ(report::anonymize_markdown("# Ab 12\n").size(), std::string("# Ab 12\n").size());
}

TEST_F(ReviewOutputs, IssuesBecomeNotesOnce) {
  // The heading goes from level 1 straight to level 3, which is the one problem in this text.
  const std::string text = "# A\n\n### C\n";
  const fs::path d = dir.write("skip.md", text);
  const auto issues = check::check_document(text, d.string());
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].code, "heading-skip");
  // The result is the number of notes written, here 1 for the single issue.
  const auto first =
      check::annotate_issues(d.string(), text, issues, quarnel::ffi::ReadAtRecord{"main", "abc"});
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(*first, 1u);
  // The same issue already has its note, so nothing is written and the count is 0, even though
  // this call passes no branch and commit.
  const auto second = check::annotate_issues(d.string(), text, issues, std::nullopt);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, 0u);
  const auto notes = review::review_notes(d.string(), text);
  ASSERT_TRUE(notes);
  ASSERT_EQ(notes->notes.size(), 1u);
  EXPECT_TRUE(notes->notes[0].note.starts_with("Fix: heading level jumps")) << notes->notes[0].note;
}

}  // namespace
