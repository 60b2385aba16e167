// Prompts for agents and shared texts for people, word for word.
#include <gtest/gtest.h>

#include <cstdlib>

#include "quarnel/review/prompt.hpp"
#include "quarnel/review/share.hpp"
#include "quarnel/testing/scratch.hpp"

namespace quarnel::review {
namespace {

Annotation note(std::string id, Action action, Status status, std::string quote,
                std::uint64_t start, std::uint64_t end) {
  Annotation a;
  a.id = std::move(id);
  a.action = action;
  a.status = status;
  a.quote = std::move(quote);
  a.start_line = start;
  a.end_line = end;
  a.uid = "00112233445566" + a.id.substr(1, 2);
  return a;
}

constexpr std::string_view kClosing =
    "\nWhen done: with the Quarnel Studio MCP server, call resolve_annotation(path, id, uid, summary) for each note, "
    "using the uid shown (display ids can change after a sync). Otherwise reply with one line per note id saying what "
    "changed (for a Question, the answer; for a Verify, what you checked).\n";

TEST(AgentPrompt, EmptyReviewAddressesZeroNotes) {
  EXPECT_EQ(prompt::agent_prompt(Review{}, "/d/a.md"),
            "Review notes on /d/a.md (from Quarnel Studio). Address the 0 open notes below.\n" +
                std::string(kClosing));
}

TEST(AgentPrompt, NotesKeepAndInstruction) {
  Review r;
  r.instruction = "  ";
  Annotation fix = note("a1", Action::Fix, Status::Open, "the \"tool\"", 7, 9);
  fix.heading_path = {"Guide", "Install"};
  fix.note = "say which";
  fix.thread = {{Author::Reader, "and why", 1, {}}, {Author::Agent, "done", 2, {}}};
  Annotation plain = note("a2", Action::Question, Status::Open, "q", 3, 3);
  plain.uid.clear();
  plain.created_at = 5;
  plain.thread = {{Author::Agent, "reply", 2, {}}};
  r.notes = {fix, plain, note("a3", Action::Keep, Status::Accepted, "keep me", 4, 4),
             note("a4", Action::Fix, Status::Addressed, "gone", 5, 5)};
  const std::string want =
      "Review notes on doc.md (from Quarnel Studio). Address the 2 open notes below.\n"
      "\nInstruction for all notes:   \n"
      "\n[a1] Fix \u2014 lines 7\u20139 \u00b7 Guide \u203a Install (uid 001122334455661)\n"
      "Passage: \"the \"tool\"\"\n"
      "Note: say which\n"
      "Follow-up: and why\n"
      "Rule: Correct it, guided by the note.\n"
      "\n[a2] Question \u2014 line 3 (uid " +
      identity(plain) +
      ")\n"
      "Passage: \"q\"\n"
      "Rule: Answer in the annotation's thread. Do not edit the document.\n"
      "\nDo not modify these passages (Keep):\n"
      "- line 4: \"keep me\"\n" +
      std::string(kClosing);
  EXPECT_EQ(prompt::agent_prompt(r, "doc.md"), want);
  EXPECT_TRUE(identity(plain).starts_with("legacy:a2:5:"));
}

TEST(AgentPrompt, RemoteRepositoryLineAndTrackedNotice) {
  Review r;
  r.notes = {note("a1", Action::Fix, Status::Open, "x", 1, 1)};
  share::ShareContext ctx;
  ctx.remote = share::RemoteSource{share::Forge::GitHub, "github.com", "o/p", "docs/a.md",
                                   "ma\nin\u200b",       "abc",        {}};
  const std::string with = prompt::agent_prompt_with(r, "a.md", ctx);
  EXPECT_TRUE(with.starts_with(
      "Review notes on a.md (from Quarnel Studio). Address the 1 open note below.\n"
      "Repository: github.com/o/p @ ma in (abc), path docs/a.md\n\n[a1] Fix"))
      << with;
  ctx.remote->request = "!12";
  EXPECT_NE(prompt::agent_prompt_with(r, "a.md", ctx).find(", path docs/a.md, in !12\n"),
            std::string::npos);
  EXPECT_EQ(prompt::clean_line(" \u200b\t"), "");

  testing::Scratch dir;
  ASSERT_EQ(std::system(("git init -q " + dir.root().string()).c_str()), 0);
  const auto doc = dir.write("a.md", "x\n");
  EXPECT_TRUE(prompt::agent_prompt_for(r, doc).starts_with("Review notes on "));
  dir.write("a.review.md", "x\n");
  ASSERT_EQ(std::system(("git -C " + dir.root().string() + " add a.review.md").c_str()), 0);
  const std::string tracked = prompt::agent_prompt_for(r, doc);
  EXPECT_TRUE(tracked.starts_with(std::string(prompt::kTrackedNotice) + "\n\nReview notes on " +
                                  doc.string()));
  EXPECT_EQ(prompt::kTrackedNotice.size(), 189u);
}

TEST(AgentPrompt, ShortPromptAndReferences) {
  EXPECT_EQ(
      prompt::short_prompt("a.md", 1),
      "Address the 1 review note on a.md using the Quarnel Studio MCP server (get_annotations, then "
      "resolve_annotation with each note's uid).");
  EXPECT_TRUE(prompt::short_prompt("a.md", 0).starts_with("Address the 0 review notes on"));

  testing::Scratch dir;
  dir.dir("r/.git");
  const auto doc = dir.write("r/docs/a.md", "x");
  const struct {
    std::uint64_t start, end;
    std::optional<std::string> quote, heading;
    std::string want;
  } cases[] = {
      {7, 9, std::nullopt, std::nullopt, "`docs/a.md:7-9`"},
      {3, 3, std::string("   "), std::string("Intro"), "`docs/a.md:3` (Intro)"},
      {3, 3, std::nullopt, std::string(""), "`docs/a.md:3` ()"},
      {3, 4, std::string("first  \n \nthird\r\n"), std::nullopt,
       "`docs/a.md:3-4`\n\n> first\n>\n> third\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(prompt::agent_reference(doc, c.start, c.end, c.quote, c.heading), c.want);
  EXPECT_EQ(prompt::agent_reference("/nowhere/x.md", 1, 1, std::nullopt, std::nullopt),
            "`/nowhere/x.md:1`");
}

TEST(AgentPrompt, CodeReferences) {
  testing::Scratch dir;
  dir.dir("r/.git");
  const auto doc = dir.write("r/docs/a.md", "x");
  dir.write("r/docs/near.cpp", "x");
  dir.write("outside.cpp", "x");
  std::filesystem::create_directory_symlink(dir.root(), dir / "r/up");
  EXPECT_EQ(prompt::resolve_code_ref(doc, "./src/main.cpp"), dir / "r/src/main.cpp");
  EXPECT_EQ(prompt::resolve_code_ref(doc, "near.cpp"), dir / "r/docs/near.cpp");
  EXPECT_EQ(prompt::resolve_code_ref(doc, "../x"), std::nullopt);
  EXPECT_EQ(prompt::resolve_code_ref(doc, "/etc/passwd"), std::nullopt);
  EXPECT_EQ(prompt::resolve_code_ref(doc, "up/outside.cpp"), std::nullopt);
}

TEST(ShareText, Tools) {
  const std::string sixty(60, 'a');
  const struct {
    std::string in, want;
  } quotes[] = {
      {sixty, sixty},
      {std::string(50, 'a') + " bbbbbbbbbb", std::string(50, 'a') + "\u2026"},
      {std::string(61, 'a'), sixty + "\u2026"},
      {std::string(48, 'a') + ", " + std::string(20, 'b'), std::string(48, 'a') + "\u2026"},
  };
  for (const auto& q : quotes) EXPECT_EQ(share::short_quote(q.in), q.want);
  EXPECT_EQ(share::escape("a*b\nc-d [x] #"), "a\\*b c-d \\[x\\] \\#");
  EXPECT_EQ(share::line_start("- x"), "\\- x");
  EXPECT_EQ(share::line_start("12. x"), "12\\. x");
  EXPECT_EQ(share::line_start("3) x"), "3\\) x");
  EXPECT_EQ(share::line_start("!!! note"), "\\!!! note");
  EXPECT_EQ(share::line_start("plain"), "plain");

  share::RemoteSource hub{
      share::Forge::GitHub, "github.com", "o/my p", "d\u00e9/a.md", "main", "c0ffee", {}};
  share::RemoteSource lab = hub;
  lab.forge = share::Forge::GitLab;
  EXPECT_EQ(share::line_link(hub, "c1", 3, 7),
            "https://github.com/o/my%20p/blob/c1/d%C3%A9/a.md#L3-L7");
  EXPECT_EQ(share::line_link(lab, "c1", 3, 7),
            "https://github.com/o/my%20p/-/blob/c1/d%C3%A9/a.md#L3-7");
  EXPECT_EQ(share::line_link(lab, "c1", 3, 3),
            "https://github.com/o/my%20p/-/blob/c1/d%C3%A9/a.md#L3");

  share::ShareContext ctx{"T", "", hub};
  Annotation n = note("a1", Action::Fix, Status::Open, "q", 10, 12);
  n.read_at = ReadAt{"main", "old", 3, 2};
  EXPECT_EQ(share::location(n, ctx), "[L3](https://github.com/o/my%20p/blob/old/d%C3%A9/a.md#L3)");
  EXPECT_EQ(share::location(n, {}), "L10\u201312");
  ctx.remote->request = "#12";
  EXPECT_EQ(share::named(ctx), "T \u00b7 #12");
}

TEST(ShareText, Titles) {
  const struct {
    std::string_view in, want;
  } spoken[] = {
      {"README.MD", "README"},
      {".md", ".md"},
      {"release_notes-v2.1", "release notes version 2.1"},
      {"a.b 1.2", "a b 1.2"},
      {"  x  y ", "x y"},
  };
  for (const auto& s : spoken) EXPECT_EQ(share::spoken_title(s.in), s.want) << s.in;
  EXPECT_EQ(share::share_title("text only\n", "stem"), "stem");
  EXPECT_EQ(share::share_title("## Two  words\n", "stem"), "Two words");
}

TEST(ShareText, MessageAndReport) {
  Review r;
  Annotation a = note("a1", Action::Fix, Status::Open, "1. first line\nsecond", 5, 5);
  a.heading_path = {"Intro"};
  a.note = "tighten *this*";
  a.thread = {{Author::Reader, "more", 1, {}}, {Author::Agent, "ok", 2, {}}};
  Annotation b = note("a2", Action::Verify, Status::Addressed, "claim", 2, 3);
  r.notes = {a, b, note("a3", Action::Keep, Status::Open, "fixed text", 9, 9)};
  const share::ShareContext ctx{"Guide", "/d/`a`.md", std::nullopt};
  EXPECT_EQ(
      share::person_message(r, ctx, false),
      "Review of Guide \u2014 1 note\n\n- Fix \u00b7 \"1. first line second\" \u2014 tighten \\*this\\* (L5)\n");
  EXPECT_EQ(
      share::person_message(r, ctx, true),
      "Review of Guide \u2014 2 notes\n\n- Fix \u00b7 \"1. first line second\" \u2014 tighten \\*this\\* (L5)\n"
      "- Verify (addressed) \u00b7 \"claim\" (L2\u20133)\n");
  EXPECT_EQ(share::person_report(r, ctx, true, "2026-12-16"),
            "# Review of Guide\n\n"
            "`/d/'a'.md` \u00b7 2026-12-16\n\n"
            "2 notes: 1 Fix, 1 Verify; 1 passage marked Keep.\n\n"
            "## Other notes\n\n"
            "**Verify** \u00b7 L2\u20133 \u00b7 addressed\n\n> claim\n\n"
            "## Intro\n\n"
            "**Fix** \u00b7 L5 \u00b7 open\n\n> 1\\. first line\n> second\n\n"
            "tighten \\*this\\*\n\n*Follow-up:* more\n\n*Reply:* ok\n\n"
            "## Keep as is\n\n- \"fixed text\" (L9)\n");
  EXPECT_EQ(share::person_report(Review{}, ctx, false, "D"),
            "# Review of Guide\n\n`/d/'a'.md` \u00b7 D\n\n0 open notes.\n");
}

// A note holding an override left open (or a stray pop of one) cannot reorder the words
// after it: the shared texts keep its words and drop the controls.
TEST(ShareText, BidiControlsOfANoteDoNotReachTheText) {
  const std::string controls[] = {"\u202a", "\u202b", "\u202c", "\u202d", "\u202e",
                                  "\u2066", "\u2067", "\u2068", "\u2069"};
  for (const std::string& c : controls) {
    Review r;
    Annotation a = note("a1", Action::Fix, Status::Open, "the " + c + "quote", 5, 5);
    a.note = "see " + c + "gnp.exe";
    a.thread = {{Author::Reader, "and " + c + "this", 1, {}}};
    r.notes = {a, note("a2", Action::Question, Status::Open, "next", 7, 7)};
    r.instruction = c + "all";
    const share::ShareContext ctx{"Gu" + c + "ide", "/d/" + c + "a.md", std::nullopt};
    const std::string message = share::person_message(r, ctx, false);
    EXPECT_EQ(message,
              "Review of Guide \u2014 2 notes\n\nall\n\n"
              "- Fix \u00b7 \"the quote\" \u2014 see gnp.exe (L5)\n"
              "- Question \u00b7 \"next\" (L7)\n")
        << c;
    const std::string report = share::person_report(r, ctx, false, "D");
    const std::string prompt = prompt::agent_prompt_for(r, "/d/a.md");
    for (const std::string* text : {&report, &prompt})
      EXPECT_EQ(text->find(c, text->find("see ")), std::string::npos) << c << "\n" << *text;
    EXPECT_NE(report.find("see gnp.exe\n"), std::string::npos) << report;
    EXPECT_NE(report.find("`/d/a.md`"), std::string::npos) << report;
    EXPECT_NE(prompt.find("Note: see gnp.exe\nFollow-up: and this\n"), std::string::npos) << prompt;
  }
  // Right-to-left writing itself is kept as written.
  EXPECT_EQ(share::escape("\u05e9\u05dc\u05d5\u05dd abc"), "\u05e9\u05dc\u05d5\u05dd abc");
}

}  // namespace
}  // namespace quarnel::review
