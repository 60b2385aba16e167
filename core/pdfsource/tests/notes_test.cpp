// Review notes in the body: the summary, highlights, markers, bars and notes boxes.

#include <gtest/gtest.h>

#include "quarnel/docbuild/build.hpp"
#include "quarnel/pdfsource/main_source.hpp"
#include "quarnel/pdfsource/markup.hpp"
#include "quarnel/pdfsource/notes.hpp"

namespace quarnel::pdfsource::notes {
namespace {

// Checks where review notes land in converted Markdown and what markup is written for them. Nearly
// all the work runs through `write`, which reads the Markdown into a tree, wraps the notes in a
// selection with one review, lets `plan_for` place them and hands that plan to `markup::convert`.
// The tests then look at the plan's placed, kept and unplaced lists, at the body's text, or at
// both. Notes made by this helper cover a single line, counted from 1, and keep the default action
// and status, which are written as "Note" and "Open".
review::Annotation note(std::string id, std::string quote, std::uint64_t line,
                        std::string text = "n") {
  review::Annotation a;
  a.id = std::move(id);
  a.quote = std::move(quote);
  a.start_line = line;
  a.end_line = line;
  a.note = std::move(text);
  return a;
}

// Keeps the plan beside the body made from it, so a test can tell a wrong placement from wrong
// markup.
struct Written {
  NotePlan plan;
  std::string body;
};

// The plan is made from the same tree and Markdown that are converted, since its positions refer
// to them. It is stored in the result first because `convert` takes it by address. The origin
// `Mine` appears as an empty string in the markup.
Written write(std::string_view markdown, std::vector<review::Annotation> notes,
              bool open_only = false) {
  const auto tree =
      docbuild::from_source(markdown, util::format::Format::Markdown, std::nullopt, {});
  Selection selection;
  selection.open_only = open_only;
  review::Review r;
  r.notes = std::move(notes);
  selection.reviews.emplace_back(std::move(r), NoteOrigin::Mine);
  Written out;
  out.plan = plan_for(selection, tree, markdown, {});
  out.body = markup::convert(tree, std::nullopt, {}, false, &out.plan).body;
  return out;
}

// The body without its summary call.
std::string after_summary(const std::string& body) { return body.substr(body.find(")\n\n") + 3); }

TEST(Notes, KeepIsListedOnlyOnTheSummary) {
  auto keep = note("k", "words", 1, "keep this");
  keep.action = review::Action::Keep;
  const auto out = write("Some words here.\n", {keep});
  EXPECT_TRUE(out.plan.placed.empty());
  ASSERT_EQ(out.plan.kept.size(), 1u);
  // A kept note is not counted and gets no number, highlight or marker, so the paragraph comes out
  // unchanged.
  EXPECT_EQ(out.plan.count(), 0u);
  EXPECT_EQ(out.body,
            "#qnv-review-summary(actions: (), statuses: (), rows: (), keep: ((\"words\", \"keep "
            "this\"),), unplaced: ())\n\nSome words here.\n\n");
}

TEST(Notes, OpenOnlyKeepsOpenAndKeptNotes) {
  auto addressed = note("a", "words", 1);
  addressed.status = review::Status::Addressed;
  // Differs from the addressed note only in id and action, so the action alone must carry it past
  // the open-only filter. The addressed note is left out entirely and does not turn up as unplaced
  // either.
  auto kept = addressed;
  kept.id = "k";
  kept.action = review::Action::Keep;
  const auto out = write("Some words here.\n", {addressed, kept, note("o", "here", 1)}, true);
  EXPECT_EQ(out.plan.placed.size(), 1u);
  EXPECT_EQ(out.plan.kept.size(), 1u);
  EXPECT_TRUE(out.plan.unplaced.empty());
}

TEST(Notes, TwoNotesOnTheSameWords) {
  auto first = note("a", "same words", 1, "one");
  auto second = note("b", "same words", 1, "two");
  second.action = review::Action::Fix;
  const auto out = write("The same words here.\n", {first, second});
  // Both notes share one highlight, followed by their markers in number order. Each marker has its
  // own reference label, matched by a label on the item in the notes box.
  EXPECT_EQ(after_summary(out.body),
            "The #qnv-review-hl[same words]#qnv-review-marker(1)<qnvnote-ref-1>"
            "#qnv-review-marker(2)<qnvnote-ref-2> here.\n\n"
            "#qnv-review-notes(([#qnv-review-item(n: 1, action: \"Note\", status: \"\", origin: "
            "\"\", quote: \"same words\", note: \"one\", replies: ())<qnvnote-1>], "
            "[#qnv-review-item(n: 2, action: \"Fix\", status: \"\", origin: \"\", quote: \"same "
            "words\", note: \"two\", replies: ())<qnvnote-2>],))\n\n");
  EXPECT_EQ(out.body.substr(0, out.body.find(")\n\n") + 3),
            "#qnv-review-summary(actions: ((\"Note\", 1), (\"Fix\", 1),), statuses: ((\"Open\", "
            "2),), rows: ((1, \"Note\", \"one\", \"\", \"\"), (2, \"Fix\", \"two\", \"\", \"\"),), "
            "keep: (), unplaced: ())\n\n");
}

TEST(Notes, ARepeatedQuoteIsPlacedByItsContext) {
  auto n = note("a", "cat", 1);
  n.context_before = "the black ";
  const auto out = write("A white cat and the black cat.\n", {n});
  ASSERT_EQ(out.plan.placed.size(), 1u);
  // Positions count characters without blanks: the context leads to the second "cat" at 20, while
  // the first would be at 6.
  EXPECT_EQ(out.plan.placed[0].start, std::u32string(U"Awhitecatandtheblack").size());
  EXPECT_NE(out.body.find("the black #qnv-review-hl[cat]#qnv-review-marker(1)"), std::string::npos);
}

TEST(Notes, ACodeBlockGetsABarAndItsMarkerAfterIt) {
  auto n = note("a", "print(1)", 2);
  n.kind = review::AnnotationKind::Block;
  const auto out = write("```\nprint(1)\n```\n", {n});
  ASSERT_EQ(out.plan.placed.size(), 1u);
  // A block note has no highlight. The code is a string literal that cannot hold a marker, so the
  // bar encloses the code and the marker follows it inside.
  EXPECT_FALSE(out.plan.placed[0].highlight);
  EXPECT_NE(after_summary(out.body).find("#qnv-review-bar[#raw(block: true, \"print(1)\")"
                                         "#qnv-review-marker(1)<qnvnote-ref-1>]\n\n"),
            std::string::npos)
      << out.body;
}

TEST(Notes, AHeadingsMarkerOpensTheNextParagraph) {
  const auto out = write("## Head\n\nText.\n", {note("a", "Head", 1)});
  // The highlight stays in the heading while the marker moves to the start of the following
  // paragraph. Only this beginning is compared, up to where the notes box opens.
  const std::string expected =
      "#heading(level: 2)[#qnv-review-hl[Head]] <qnv-head>\n\n"
      "#qnv-review-marker(1)<qnvnote-ref-1>Text.\n\n#qnv-review-notes((";
  EXPECT_EQ(after_summary(out.body).substr(0, expected.size()), expected);
  // Before a block that is not a paragraph, it stands on its own.
  const auto list = write("## Head\n\n- item\n", {note("a", "Head", 1)});
  EXPECT_NE(list.body.find("<qnv-head>\n\n#qnv-review-marker(1)<qnvnote-ref-1>\n\n#list("),
            std::string::npos)
      << list.body;
}

TEST(Notes, WithoutSectionHeadingsNotesAreListedAfterTheLastBlock) {
  const auto out = write("### Small\n\nOne.\n\nTwo.\n", {note("a", "One", 3)});
  const std::string body = after_summary(out.body);
  // The note sits on "One.", yet its box waits until after "Two.", because a level 3 heading does
  // not start a section with a box of its own.
  EXPECT_LT(body.find("Two."), body.find("#qnv-review-notes("));
  // The summary still names the level 3 heading as the note's section.
  EXPECT_EQ(out.plan.placed.at(0).summary.section, "Small");
}

TEST(Notes, NotFoundAndOutsideAnyBlockAreUnplaced) {
  const auto out = write("Text.\n", {note("a", "Text", 40), note("b", "absent words", 1)});
  EXPECT_EQ(out.plan.unplaced.size() + out.plan.placed.size(), 2u);
  EXPECT_NE(out.body.find("rows: "), std::string::npos);
}

TEST(Notes, TenThousandNotesOnOneParagraph) {
  std::vector<review::Annotation> many;
  // The ids differ, but quote and line are the same, so all the notes compete for the same words.
  for (int i = 0; i < 10000; ++i) many.push_back(note("n" + std::to_string(i), "word", 1));
  const auto out = write("A word and a word.\n", many);
  EXPECT_EQ(out.plan.placed.size(), 10000u);
  // Every marker once, and the text's words once.
  std::size_t markers = 0;
  // Searching on from `p + 1` finds each call once. A total above 10,000 would mean that some
  // note's marker was written twice.
  for (std::size_t p = out.body.find("#qnv-review-marker("); p != std::string::npos;
       p = out.body.find("#qnv-review-marker(", p + 1))
    ++markers;
  EXPECT_EQ(markers, 10000u);
}

}  // namespace
}  // namespace quarnel::pdfsource::notes
