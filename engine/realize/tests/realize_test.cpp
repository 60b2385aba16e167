// Realization of evaluated markup: set and show rules as realization applies them,
// groupings, space collapsing, the page checks and the fragment flag.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/native_rule.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/markup.hpp"
#include "morvane/library/generated/strong.hpp"
#include "morvane/library/generated/target.hpp"
#include "morvane/library/library.hpp"
#include "morvane/realize/realize.hpp"
#include "realize_support.hpp"

namespace morvane::realize {
namespace {

using library::Content;
using library::RealizedPair;
using library::StyleChain;
using testing::count;
using testing::Kind;
using testing::realize_markup;

// Checks realization mostly by the text it yields: markup goes through realize_markup, and the
// tests compare the listing, the messages, the document info or the block flag of the record that
// comes back. A table of small documents is compared listing by listing in one parameterized test.
// Tests that need the pairs themselves look at them in a callback, while what the pairs point to
// is alive. The last group does without markup and runs collapse_spaces on pairs built by hand.
struct ListingCase {
  const char* name;  // also the test's name, in words
  const char* markup;
  const char* listing;
};

// What realization makes of small documents, line by line.
const ListingCase kListings[] = {
    {"a set rule before two content blocks styles both, once",
     "#set text(lang: \"de\")\n#[a]\n\n#[b]",
     "tag start par {text.lang: \"de\"}\npar {text.lang: \"de\"} [\n  text \"a\"\n]\ntag end par {text.lang: \"de\"}\ntag start par {text.lang: \"de\"}\npar {text.lang: \"de\"} [\n  text \"b\"\n]\ntag end par {text.lang: \"de\"}\n"},
    {"a show rule whose output holds its target applies once",
     "#show heading: it => [A #it]\n= Title",
     "tag start heading level 1 supplement \"Section\"\ntag start par {text.size: 1.4em, text.weight: \"bold\", block.above: 1.29em, block.below: 0.54em, block.sticky: true}\npar {text.size: 1.4em, text.weight: \"bold\", block.above: 1.29em, block.below: 0.54em, block.sticky: true} [\n  text \"A\"\n]\ntag end par {text.size: 1.4em, text.weight: \"bold\", block.above: 1.29em, block.below: 0.54em, block.sticky: true}\nheading {text.size: 1.4em, text.weight: \"bold\", block.above: 1.29em, block.below: 0.54em, block.sticky: true}\ntag end heading\n"},
    {"a page set rule at the top level breaks the pages around its content",
     "#set page(flipped: true)\nHello",
     "pagebreak weak {page.flipped: true}\ntag start par {page.flipped: true}\npar {page.flipped: true} [\n  text \"Hello\"\n]\ntag end par {page.flipped: true}\npagebreak weak boundary\n"},
    {"two citations separated by a space become one group; a paragraph break ends it",
     "#cite(<a>) #cite(<b>)\n\n#cite(<c>)",
     "tag start cite-group\ncite-group [\n  cite\n  space\n  cite\n]\ntag end cite-group\ntag start "
     "cite\ntag end cite\ntag start cite\ntag end cite\ntag start cite-group\ncite-group [\n  "
     "cite\n]\ntag end cite-group\ntag start cite\ntag end cite\n"},
    {"a text set rule ends the textual run but not the paragraph", "a #set text(lang: \"de\")\nb",
     "tag start par\npar [\n  text \"a\"\n  space\n  styled {text.lang: \"de\"} [\n    text \"b\"\n  ]\n]\ntag end par\n"},
    {"an align set rule ends the paragraph", "a #set align(center)\nb",
     "tag start par\npar [\n  text \"a\"\n]\ntag end par\ntag start par {align.alignment: center}\npar {align.alignment: center} [\n  text \"b\"\n]\ntag end par {align.alignment: center}\n"},
    {"list items without a blank line make a tight list", "- a\n- b",
     "tag start list\nlist tight [\n  item [\n    text \"a\"\n  ]\n  item [\n    text \"b\"\n  ]\n]\ntag start item\ntag end item\ntag start item\ntag end item\ntag end list\n"},
    {"a blank line between items makes the list loose", "- a\n\n- b",
     "tag start list\nlist loose [\n  item [\n    text \"a\"\n  ]\n  item [\n    text \"b\"\n  ]\n]\ntag start item\ntag end item\ntag start item\ntag end item\ntag end list\n"},
    {"each kind of item makes its own list", "+ a\n+ b\n/ t: d",
     "tag start enum\nenum tight [\n  item [\n    text \"a\"\n  ]\n  item [\n    text \"b\"\n  ]\n]\ntag start item\ntag end item\ntag start item\ntag end item\ntag end enum\ntag start terms\nterms tight [\n  item [\n    text \"t\"\n    text \"d\"\n  ]\n]\ntag start item\ntag end item\ntag end terms\n"},
    {"spaces collapse at paragraph edges, around weak spacing and before a line break",
     " a  #h(1fr)  b #h(1pt, weak: true) c \\\n d ",
     "tag start par\npar [\n  text \"a\"\n  h\n  text \"b\"\n  h\n  text \"c\"\n  linebreak\n  text \"d\"\n]\ntag end par\n"},
    {"spaces after a paragraph's last item do not follow it into block content", "a #[ ]\n- b",
     "tag start par\npar [\n  text \"a\"\n]\ntag end par\ntag start list\nlist tight [\n  item [\n    text \"b\"\n  ]\n]\ntag start item\ntag end item\ntag end list\n"},
    {"paragraph breaks and spaces never reach the sink at block level", "a\n\n\nb",
     "tag start par\npar [\n  text \"a\"\n]\ntag end par\ntag start par\npar [\n  text \"b\"\n]\ntag end par\n"},
    {"an element tagged around the first word is tagged inside the paragraph", "Hello <l> world",
     "tag start par\npar [\n  tag start text\n  text \"Hello\" <label>\n  tag end text\n  space\n  text \"world\"\n]\ntag end par\n"},
    {"a grouping that does not keep tags moves them after its element", "#cite(<a>) <l> #cite(<b>)",
     "tag start cite-group\ncite-group [\n  cite <label>\n  space\n  space\n  cite\n]\ntag end "
     "cite-group\ntag start cite\ntag end cite\ntag start cite\ntag end cite\n"},
    {"vertical spacing of markup stays wherever it stands", "#v(1em)\na #v(2em)\n\n#v(3em)",
     "v\ntag start par\npar [\n  text \"a\"\n]\ntag end par\nv\nv\n"},
    {"a show rule's function sees the styles of the element it shows",
     "#set text(lang: \"de\")\n#show heading: it => [#text.lang]\n= T", "tag start par {text.lang: \"de\", text.size: 1.4em, text.weight: \"bold\", block.above: 1.29em, block.below: 0.54em, block.sticky: true}\npar {text.lang: \"de\", text.size: 1.4em, text.weight: \"bold\", block.above: 1.29em, block.below: 0.54em, block.sticky: true} [\n  tag start heading level 1 supplement \"Abschnitt\"\n  text \"de\"\n  tag end heading\n]\ntag end par {text.lang: \"de\", text.size: 1.4em, text.weight: \"bold\", block.above: 1.29em, block.below: 0.54em, block.sticky: true}\n"},
    {"a set rule with a false condition evaluates no arguments and styles nothing",
     "#set text(lang: panic(\"evaluated\")) if false\nx",
     "tag start par\npar [\n  text \"x\"\n]\ntag end par\n"},
    {"a symbol becomes text", "#sym.arrow",
     "tag start par\npar [\n  text \"\xE2\x86\x92\"\n]\ntag end par\n"},
    {"a list's items are tagged inside the list, and so is what wraps them", "#[- x\n- y] <w>",
     "tag start list\nlist tight [\n  item [\n    text \"x\"\n  ]\n  item [\n    text \"y\"\n  ]\n]\n"
     "tag start item\ntag end item\ntag start item\ntag end item\n"
     "tag start sequence\ntag end sequence\ntag end list\n"},
    {"paragraphs before and after a list stay whole outside its tags", "a\n- b\n- c\nd",
     "tag start par\npar [\n  text \"a\"\n]\ntag end par\n"
     "tag start list\nlist tight [\n  item [\n    text \"b\"\n  ]\n  item [\n    text \"c\"\n  ]\n]\n"
     "tag start item\ntag end item\ntag start item\ntag end item\ntag end list\n"
     "tag start par\npar [\n  text \"d\"\n]\ntag end par\n"},
    {"labelled empty content between two items leaves one list holding its tags",
     "- a\n#[] <m>\n- b",
     "tag start list\nlist tight [\n  item [\n    text \"a\"\n  ]\n  item [\n    text \"b\"\n  ]\n]\n"
     "tag start item\ntag end item\ntag start item\ntag end item\n"
     "tag start sequence\ntag end sequence\ntag end list\n"},
    {"a list a show rule turns into text keeps its items' tags inside its own",
     "#show enum: it => [L]\n+ a\n+ b",
     "tag start par\npar [\n  tag start enum\n  text \"L\"\n  tag start item\n  tag end item\n"
     "  tag start item\n  tag end item\n  tag end enum\n]\ntag end par\n"},
    {"a term item's tags sit inside its term list", "/ t: d\n\n/ u: e",
     "tag start terms\nterms loose [\n  item [\n    text \"t\"\n    text \"d\"\n  ]\n"
     "  item [\n    text \"u\"\n    text \"e\"\n  ]\n]\n"
     "tag start item\ntag end item\ntag start item\ntag end item\ntag end terms\n"},
};

class Listings : public ::testing::TestWithParam<ListingCase> {};

// The listing is compared byte for byte, so a change in the order of tags, in the order of styles
// or in the indentation fails the case. The kind is left at its default, a document.
TEST_P(Listings, Realize) {
  const auto r = realize_markup(GetParam().markup);
  // The streamed front() is evaluated only when the expectation fails, which is when there is a
  // first error to print.
  EXPECT_TRUE(r.errors.empty()) << r.errors.front();
  EXPECT_TRUE(r.delayed.empty());
  EXPECT_EQ(r.listing, GetParam().listing);
  EXPECT_TRUE(r.tags_nest) << r.listing;
}

// gtest wants parameterized test names that are distinct and free of spaces and punctuation, so
// the words of the case's name are joined: "a symbol becomes text" gives ASymbolBecomesText. Two
// case names that differ only in punctuation between the same words would therefore clash.
std::string case_name(const ::testing::TestParamInfo<ListingCase>& info) {
  std::string out;
  bool upper = true;
  for (const char* p = info.param.name; *p != '\0'; ++p) {
    // The casts to unsigned char are needed because isalnum and toupper are undefined for negative
    // char values.
    if (std::isalnum(static_cast<unsigned char>(*p))) {
      out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
      upper = false;
    } else {
      // A dropped character makes the next letter a capital, an apostrophe included: "list's
      // items" becomes ListSItems.
      upper = true;
    }
  }
  return out;
}

// The last argument replaces gtest's numbering of the cases with the names built above.
INSTANTIATE_TEST_SUITE_P(Realize, Listings, ::testing::ValuesIn(kListings), case_name);

// The rule builds a new heading from the body, which the rule matches again, and so on without
// end. The listing case that puts `it` itself back is shown once instead. Reaching the limit ends
// realization, so the message and its hints arrive in `errors` and not in `delayed`.
TEST(ShowRules, OneMatchingItsOwnOutputEndsAtTheDepthLimit) {
  const auto r = realize_markup("#show heading: it => heading(it.body)\n= Title");
  EXPECT_EQ(r.errors,
            (std::vector<std::string>{"maximum show rule depth exceeded",
                                      "hint: maybe a show rule matches its own output",
                                      "hint: maybe there are too deeply nested elements"}));
}

// `f` is a closure and names no element that could be styled; the markup has to yield this one
// message and nothing else.
TEST(SetRules, OneOnAClosureFailsAtTheTarget) {
  const auto r = realize_markup("#let f(x) = x\n#set f(1)\nx");
  EXPECT_EQ(r.errors,
            (std::vector<std::string>{"only element functions can be used in set rules"}));
}

// The panic lands in `delayed` while `errors` stays empty, so realization goes on and the
// paragraph after the heading still appears in the listing.
TEST(ShowRules, AFailingRuleIsDelayedAndItsContentDropped) {
  const auto r = realize_markup("#show heading: it => panic(\"no\")\n= Title\n\nafter");
  EXPECT_TRUE(r.errors.empty());
  ASSERT_EQ(r.delayed.size(), 1u);
  // Its tags stay, with nothing between them.
  EXPECT_EQ(count(r.listing, "\nheading"), 0u) << r.listing;
  // Searching for the two tag lines as one string proves that they are adjacent. The search before
  // it begins with a line break so that it finds a line starting with "heading" and not the words
  // "tag start heading".
  EXPECT_EQ(count(r.listing, "tag start heading level 1 supplement \"Section\"\ntag end heading\n"),
            1u)
      << r.listing;
  EXPECT_EQ(count(r.listing, "text \"after\""), 1u);
}

TEST(ShowRules, ShowSetRulesStyleTheMatchedElementOnly) {
  const auto r = realize_markup("#show heading: set text(lang: \"fr\")\n= T\n\nx");
  EXPECT_TRUE(r.errors.empty());
  // The single hit is the heading's own line. A second one would mean that the style had also
  // reached the paragraph holding "x".
  EXPECT_EQ(count(r.listing, "text.lang: \"fr\""), 1u) << r.listing;
  // The closing brace in the searched text makes the rule's style the last of the line, after the
  // styles a heading has without a rule.
  EXPECT_NE(r.listing.find("block.sticky: true, text.lang: \"fr\"}"), std::string::npos)
      << r.listing;
}

TEST(ShowRules, ElementAndLabelRulesFindTheirContentInShortAndLongDocuments) {
  // A long document is realized in stretches, whose children skip the search of rules
  // that cannot select them: each rule must still find its own content, and only that.
  const std::string rules =
      "#show heading: it => [H]\n#show <n>: it => [N]\n#show <s>: set text(lang: \"fr\")\n";
  // One section adds one hit to each count that is compared with n: "a" becomes N, "b" carries a
  // label that no rule names, "c" gets the French style, and the heading becomes H. The unlabelled
  // "d" must stay as it is.
  const std::string section = "Words *a* <n> and *b* <m>, _c_ <s> and _d_.\n\n= Head\n\n";
  // The same expectations hold at three lengths; with 40 sections, each of the counts must be 40.
  for (const std::size_t n : {1u, 3u, 40u}) {
    std::string markup = rules;
    for (std::size_t i = 0; i < n; ++i) markup += section;
    const auto r = realize_markup(markup);
    ASSERT_TRUE(r.errors.empty()) << r.errors.front();
    EXPECT_EQ(count(r.listing, "text \"N\""), n) << r.listing;
    // A zero shows that the rule's output replaced the word and does not stand beside it.
    EXPECT_EQ(count(r.listing, "text \"a\""), 0u) << r.listing;
    // The line break directly after the label means that no styles are listed, so the strong text
    // labelled <m> was left alone.
    EXPECT_EQ(count(r.listing, "strong <label>\n"), n) << r.listing;
    EXPECT_EQ(count(r.listing, "text \"H\""), n) << r.listing;
    EXPECT_EQ(count(r.listing, "text \"Head\""), 0u) << r.listing;
    EXPECT_EQ(count(r.listing, "text.lang: \"fr\""), n) << r.listing;
    // Read with the count before it, this puts the French styles on the labelled emphasis lines
    // and leaves none for "d".
    EXPECT_EQ(count(r.listing, "emph <label> {text.lang: \"fr\"}\n"), n) << r.listing;
  }
}

TEST(ShowRules, ShowSetRulesFilterOnSynthesizedFieldsAndElementSelectorsNeedNone) {
  // The figure's kind is automatic until synthesis takes it from the body.
  const struct {
    const char* selector;
    bool styled;
  } cases[] = {
      {"figure.where(kind: table)", true},
      {"figure.where(kind: image)", false},
      {"selector(strong).or(figure.where(kind: table))", true},
      {"selector(figure).and(figure.where(kind: table))", true},
      {"selector(strong).or(selector(emph).and(figure))", false},
      {"figure.where()", true},
      {"figure", true},
  };
  // The markup holds one figure around a table and neither strong nor emphasized text. An `or` can
  // therefore match through its figure branch alone, and an `and` of emphasis and figure cannot
  // hold for one element. The image kind differs from the one taken from the table.
  for (const auto& c : cases) {
    const auto r = realize_markup(std::string("#show ") + c.selector +
                                  ": set text(lang: \"fr\")\n#figure(table[a])");
    EXPECT_TRUE(r.errors.empty()) << c.selector;
    // Compares presence with the expected flag, so a selector marked false fails the test if it
    // styles the figure.
    EXPECT_EQ(r.listing.find("text.lang: \"fr\"") != std::string::npos, c.styled)
        << c.selector << "\n"
        << r.listing;
  }
}

TEST(Pages, APageSetRuleInsideAContainerFails) {
  // A page set rule like this one yields page breaks in a document; as a fragment the same kind of
  // markup must fail with an error.
  const auto r = realize_markup("#set page(flipped: true)\nx", Kind::Fragment);
  EXPECT_EQ(r.errors,
            (std::vector<std::string>{"page configuration is not allowed inside of containers"}));
}

TEST(Pages, APageSetRuleIsIgnoredWithAWarningForHtml) {
  library::Styles html;
  // The target is itself a style, so handing it in with the root styles is enough to realize for
  // HTML.
  html.set(library::TargetElem::elem(), library::TargetElem::k_target, library::Target::Html);
  const auto r = realize_markup("#set page(flipped: true)\nx", Kind::Document, &html);
  EXPECT_TRUE(r.errors.empty());
  // Comparing the whole list also checks that the warning is given once.
  EXPECT_EQ(r.warnings, (std::vector<std::string>{"page set rule was ignored during HTML export"}));
  EXPECT_EQ(count(r.listing, "pagebreak"), 0u);
}

// The same title rule is accepted for a document and refused for a fragment. The format rule is
// refused even at the top level, so the last case keeps the default kind.
TEST(Document, DocumentSetRulesGiveTheTitleAtTheTopLevelOnly) {
  EXPECT_EQ(realize_markup("#set document(title: \"T\")\nx").info.title, "T");
  EXPECT_EQ(realize_markup("#set document(title: \"T\")\nx", Kind::Fragment).errors,
            (std::vector<std::string>{"document set rules are not allowed inside of containers"}));
  EXPECT_EQ(realize_markup("#set document(format: \"pdf\")\nx").errors,
            (std::vector<std::string>{
                "setting the document format is only supported in the bundle target"}));
}

// No document set rule is involved: the language in the info comes from the text style alone.
TEST(Document, ATopLevelTextSetRuleGivesTheLanguage) {
  const auto r = realize_markup("#set text(lang: \"de\")\nHallo");
  EXPECT_EQ(r.info.lang, "de");
}

TEST(Document, EachSettingIsCopiedOnlyWhereARuleSetsIt) {
  // None clears a title; a later rule that gives only an author keeps what came before.
  const auto cleared =
      realize_markup("#set document(title: [T])\nx\n#set document(title: none)\ny");
  // The first rule gave a title, so an empty value here shows that `none` was applied and not
  // skipped.
  EXPECT_EQ(cleared.info.title, std::nullopt);
  const auto kept = realize_markup(
      "#set document(title: [T], keywords: (\"k\", \"l\"))\nx\n#set document(author: \"A\")\ny");
  // The later rule names the author alone; the title and both keywords must come through from the
  // rule before it.
  EXPECT_EQ(kept.info.title, "T");
  EXPECT_EQ(kept.info.author, (std::vector<std::string>{"A"}));
  EXPECT_EQ(kept.info.keywords, (std::vector<std::string>{"k", "l"}));
  // Markup in a title or description is reduced to its text.
  const auto plain = realize_markup("#set document(title: [A _b_ `c`], description: [*d*])\nx");
  EXPECT_EQ(plain.info.title, "A b c");
  EXPECT_EQ(plain.info.description, "d");
}

TEST(Document, TheFirstRuleThatGivesALanguageOrRegionSetsTheLocale) {
  const auto r = realize_markup("#set text(region: \"GB\")\nx\n#set text(lang: \"de\")\ny");
  // The first rule gives a region and no language, so the language is the default "en". The "de"
  // arrives once the locale is settled and has no effect.
  EXPECT_EQ(r.info.lang, "en");
  EXPECT_EQ(r.info.region, "GB");
}

TEST(Fragment, OneParagraphComesBackInline) {
  const auto r = realize_markup("a  b", Kind::Fragment);
  // The record's flag starts out true, so a false here must have been written by realization.
  EXPECT_FALSE(r.block);
  // The listing has no paragraph and no tag lines: a lone paragraph is unwrapped into its
  // contents, with the double space already reduced to one.
  EXPECT_EQ(r.listing, "text \"a\"\nspace\ntext \"b\"\n");
}

TEST(Fragment, AParagraphBreakKeepsItBlockLevel) {
  const auto r = realize_markup("a\n\nb", Kind::Fragment);
  EXPECT_TRUE(r.block);
  // The leading line break ties each hit to a line that follows another, here the paragraph's
  // start tag.
  EXPECT_EQ(count(r.listing, "\npar ["), 2u) << r.listing;
}

// A located element shown as itself: its start tag keeps the unprepared element and the
// pair the prepared one, in one block, so locating copied the element once.
TEST(Preparation, TheStartTagAndTheShownElementShareOneBlock) {
  // Set by the last statement of the callback. A failed ASSERT in a lambda returns from the lambda
  // alone, and a failed realization does not call it, so the flag proves that the checks ran to
  // the end.
  bool inspected = false;
  const auto r = realize_markup("a <l>", Kind::Paragraph, nullptr, library::Scope(),
                                [&](const std::vector<RealizedPair>& pairs) {
                                  // The indices used next rely on this order: start tag, text, end
                                  // tag.
                                  ASSERT_EQ(pairs.size(), 3u);
                                  ASSERT_TRUE(pairs[0].content->is<library::TagElem>());
                                  const library::Tag& start =
                                      pairs[0].content->elem_data<library::TagElem>().tag;
                                  const Content& shown = *pairs[1].content;
                                  EXPECT_TRUE(shown.is<library::TextElem>());
                                  EXPECT_TRUE(shown.is_prepared());
                                  EXPECT_FALSE(start.element.is_prepared());
                                  // One block with two different answers from is_prepared() means
                                  // that the mark belongs to the handle and not to the shared
                                  // block.
                                  EXPECT_TRUE(shown.shares_block_with(start.element));
                                  EXPECT_EQ(shown.location(), start.element.location());
                                  // The equality before this would also hold for two empty
                                  // locations, so the presence of one is checked as well.
                                  EXPECT_TRUE(shown.location().has_value());
                                  inspected = true;
                                });
  EXPECT_TRUE(inspected) << r.listing;
}

// Located elements whose data holds content (a heading, a figure with its table and
// caption, a grid, a quote, an equation): the hash cell of the block a start tag shares
// with what is shown is filled by whichever handle hashes it first, and must be what
// the element's data hashes to, however its children are laid out.
TEST(Preparation, AStartTagsSharedBlockHashesAsItsData) {
  // Counted across the callback so that the end of the test can tell whether the loop compared
  // anything.
  std::size_t starts = 0;
  const auto r = realize_markup(
      "= Head <h>\n#figure(table[a][b], caption: [c]) <f>\n#grid[x][y] <g>\n"
      "#quote(block: true)[q] <q>\n$ x + 1 $ <e>\n",
      Kind::Document, nullptr, library::Scope(), [&](const std::vector<RealizedPair>& pairs) {
        // Hashes the pairs in order before anything is compared, so that the hash cells are filled
        // through whichever handle comes first.
        for (const RealizedPair& p : pairs) (void)p.content->hash128();
        for (const RealizedPair& p : pairs) {
          if (!p.content->is<library::TagElem>()) continue;
          const library::Tag& tag = p.content->elem_data<library::TagElem>().tag;
          if (tag.kind != library::Tag::Kind::Start) continue;
          ++starts;
          EXPECT_FALSE(tag.element.is_prepared());
          EXPECT_TRUE(tag.element.location().has_value());
          Content fresh = tag.element;
          // Asking for the mutable header has to give `fresh` a block of its own, which the next
          // assertion confirms. In a shared block the reset would clear the very cell under test,
          // and the hash would be compared with itself.
          fresh.header_mut().hash.reset();
          ASSERT_FALSE(fresh.shares_block_with(tag.element));
          EXPECT_EQ(fresh.elem_hash(), tag.element.elem_hash()) << tag.element.elem().name();
          EXPECT_EQ(fresh.hash128(), tag.element.hash128()) << tag.element.elem().name();
        }
      });
  EXPECT_TRUE(r.errors.empty()) << r.listing;
  EXPECT_TRUE(r.tags_nest) << r.listing;
  // The five labels h, f, g, q and e stand for at least five located elements. The count is a
  // lower bound because elements nested in them may be tagged too.
  EXPECT_GE(starts, 5u) << r.listing;
}

// The space at either end goes and the double one becomes single. Unlike a document, this kind
// adds no paragraph around the content.
TEST(Paragraph, InlineContentStaysFlatWithSpacesCollapsed) {
  const auto r = realize_markup(" a  b ", Kind::Paragraph);
  EXPECT_EQ(r.listing, "text \"a\"\nspace\ntext \"b\"\n");
}

// Spacing that list rules attach to a paragraph: markup cannot make it, so the test hands
// it in as a variable.
TEST(Realize, AttachedVerticalSpacingIsDroppedUnlessItFollowsAParagraph) {
  // The last field of the spacing element, set to true, is what marks it as attached. The value
  // reaches the markup under the name `attached`.
  library::Scope scope;
  scope.define("attached",
               library::Value(Content::make(library::VElem{
                   *library::Cast<library::Spacing>::from(library::Value(library::Length{0, 1})),
                   std::nullopt, true})));
  const auto r = realize_markup("#attached\na #attached\n\n#attached", Kind::Document, nullptr,
                                std::move(scope));
  // Three attached spacings go in and one comes out: the first has no paragraph before it, and of
  // the two after "a" one remains.
  EXPECT_EQ(r.listing, "tag start par\npar [\n  text \"a\"\n]\ntag end par\nv\n");
}

// What realization keeps of an element's kind from one realization to the next must not
// carry one library's built-in rules into another's: strong text under a library with a
// rule for it, under one without, and under each again.
TEST(Realize, EachLibrarysBuiltInRulesApplyWhateverWasRealizedBefore) {
  static const library::Library with_rule = [] {
    (void)testing::test_library();  // installs the evaluator's routines
    // Starts from a copy of the installed routines and replaces nothing but the rules, so the two
    // libraries differ in the built-in rule map alone.
    library::Routines routines = library::routines();
    // The new map holds a single rule, for strong text on the paged target, whose output is the
    // word "shown" whatever the element contains.
    routines.rules = [] {
      library::NativeRuleMap map;
      map.register_rule(
          library::StrongElem::elem(), library::Target::Paged,
          [](const Content&, library::Engine&,
             const StyleChain&) -> library::SourceResult<Content> {
            return Content::make(library::TextElem{library::Str{library::SharedString("shown")}});
          });
      return map;
    };
    return library::LibraryBuilder(routines).build();
  }();
  // Paragraph kind keeps the listing to the inline content, where the rule's effect shows
  // directly.
  const auto under = [](const library::Library& lib) {
    return realize_markup("*a* b", Kind::Paragraph, nullptr, library::Scope(), {}, &lib).listing;
  };
  const std::string without = under(testing::test_library());
  const std::string with = under(with_rule);
  EXPECT_EQ(without.find("\"shown\""), std::string::npos) << without;
  EXPECT_NE(with.find("\"shown\""), std::string::npos) << with;
  // The second round runs after both libraries have been used. Anything kept from one of them and
  // applied to the other would change one of these listings, whichever way it was carried.
  EXPECT_EQ(under(testing::test_library()), without);
  EXPECT_EQ(under(with_rule), with);
}

// ---- space collapsing on its own

Content text(const char* t) {
  return Content::make(library::TextElem{library::Str{library::SharedString(t)}});
}
Content space() { return Content::make(library::SpaceElem{}); }
Content linebreak() { return Content::make(library::LinebreakElem{}); }
// `amount` has to be a value that casts to a spacing, since the result is dereferenced directly.
// Leaving out `weak` keeps the field unset, which is not the same as passing false.
Content h(library::Value amount, std::optional<bool> weak = std::nullopt) {
  return Content::make(library::HElem{*library::Cast<library::Spacing>::from(amount), weak});
}

// Writes what is left after collapsing as words: a text gives its own string, another element its
// name, so a kept space reads as "space".
std::string collapsed(const std::vector<Content>& items) {
  const StyleChain root;
  std::vector<RealizedPair> sink;
  // The pairs point into `items` and copy nothing, so the list must outlive them; it does, as the
  // caller's argument lives through the call.
  for (const auto& c : items) sink.push_back(RealizedPair{&c, root});
  // Changes `sink` in place; the loop after it reads the result from the same vector.
  collapse_spaces(sink, 0);
  std::string out;
  for (const auto& p : sink) {
    // The separator goes before a word and not after it, so there is none at the end and an empty
    // list gives an empty string.
    if (!out.empty()) out += ' ';
    out += p.content->is<library::TextElem>()
               ? std::string(p.content->elem_data<library::TextElem>().text.text.view())
               : std::string(p.content->elem().name());
  }
  return out;
}

TEST(Spaces, CollapsePerTheCases) {
  const library::Value fr(library::Fr{1});
  // A length of zero serves as the fixed amount, both with and without the weak flag.
  const library::Value pt(library::Length{});
  // The outer spaces go and the two in the middle become one, leaving three of the six items.
  EXPECT_EQ(collapsed({space(), text("a"), space(), space(), text("b"), space()}), "a space b");
  // A line break takes the space on both of its sides, so none is left at the end or the start of
  // a line.
  EXPECT_EQ(collapsed({text("a"), space(), linebreak(), space(), text("b")}), "a linebreak b");
  // Fractional spacing removes its neighbouring spaces although it is not marked weak.
  EXPECT_EQ(collapsed({text("a"), space(), h(fr), space(), text("b")}), "a h b");
  // With a fixed amount it is the weak flag that removes the spaces.
  EXPECT_EQ(collapsed({text("a"), space(), h(pt, true), space(), text("b")}), "a h b");
  // A fixed spacing keeps the space before it.
  EXPECT_EQ(collapsed({text("a"), space(), h(pt), text("b")}), "a space h b");
  // Nothing to collapse is valid input too.
  EXPECT_EQ(collapsed({}), "");
}

}  // namespace
}  // namespace morvane::realize
