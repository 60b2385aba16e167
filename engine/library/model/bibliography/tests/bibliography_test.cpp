// Bibliography sources decoded by format and guess, their key checks and memo, and the
// casting of citation style names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvane/csl/archive.hpp"
#include "morvane/memo/evict.hpp"
#include "morvane/library/model/bibliography/sources.hpp"
#include "morvane/library/model/bibliography/style.hpp"
#include "morvane/library/model/bibliography/works.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/bibliography.hpp"
#include "morvane/library/generated/emph.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/link.hpp"
#include "morvane/library/generated/strong.hpp"
#include "morvane/library/generated/text.hpp"

namespace morvane::library {
namespace {

// Gives a source without a path, so the decoder has to guess the format from the text. The span is
// made from a raw number so that a test decides whether two sources count as the same place: the
// memo test reads one text at 21 twice, then at 22.
Loaded bytes(std::string_view text, std::uint64_t span = 1) {
  return Loaded{syntax::Spanned<LoadSource>{LoadSource{}, syntax::Span::from_raw(span)},
                Bytes::from(std::string(text))};
}

// Gives a source that has a path, so its extension picks the reader. The results of joining and
// interning are dereferenced directly, so the name must be one that makes a valid path.
Loaded file(std::string_view name, std::string_view text) {
  auto path = syntax::VirtualPath().join(name);
  auto id = syntax::RootedPath(std::nullopt, *path).intern();
  return Loaded{syntax::Spanned<LoadSource>{LoadSource{*id}, syntax::Span::detached()},
                Bytes::from(std::string(text))};
}

// Flattens a result to one comparable string. On failure just the first error's message is kept,
// so further errors would go unnoticed by the callers.
std::string message(const SourceResult<std::shared_ptr<const Bibliography>>& r) {
  return r ? std::string("ok") : std::string(r.error()[0].message.view());
}

constexpr std::string_view kBib = "@book{knuth84, title={The TeXbook}, year=1984}\n";
constexpr std::string_view kYaml = "- id: doe\n  title: A\n";

TEST(BibliographySources, ReaderByLowerCasedExtension) {
  struct Case {
    std::string_view name, text, expected;
  };
  // The last two rows hold text that one of the readers accepts, YAML under .json and BibLaTeX
  // without an extension. They are refused all the same: once there is a path, the content is not
  // used for guessing.
  const Case cases[] = {
      {"refs.BIB", kBib, "ok"},
      {"refs.YML", kYaml, "ok"},
      {"refs.yaml", kYaml, "ok"},
      {"refs.json", kYaml, "unknown bibliography format (must be .yaml/.yml or .bib)"},
      {"refs", kBib, "unknown bibliography format (must be .yaml/.yml or .bib)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(message(Bibliography::decode({file(c.name, c.text)})), c.expected) << c.name;
  }
}

TEST(BibliographySources, BytesAreGuessed) {
  struct Case {
    std::string_view text, starts;
  };
  // In the unreadable rows the counts decide: "@book{a: {" has two braces to one colon and
  // "@book{a:" one to one, so both report BibLaTeX, while "@book{a: b: c:" has one brace to three
  // colons and reports YAML.
  const Case cases[] = {
      {kYaml, "ok"},
      {kBib, "ok"},
      // Neither reads it; braces at least as many as colons: the BibLaTeX error.
      {"@book{a: {", "failed to parse BibLaTeX ("},
      {"@book{a:", "failed to parse BibLaTeX ("},
      // More colons: the YAML error.
      {"@book{a: b: c:", "failed to parse YAML ("},
      // Nothing BibLaTeX could read at all: the YAML error.
      {"just: [text", "failed to parse YAML ("},
  };
  for (const Case& c : cases) {
    // Compares the start alone, because the parser's own detail follows the opening parenthesis.
    EXPECT_TRUE(message(Bibliography::decode({bytes(c.text, 7)})).starts_with(c.starts)) << c.text;
  }
}

TEST(BibliographySources, KeysInOrderAndDuplicatesListed) {
  // "b" stands before "a" in the text so that sorted output would fail: entries keep source order,
  // then order within a source.
  auto two = Bibliography::decode({bytes("- id: b\n- id: a\n", 11), bytes(kBib, 11)});
  ASSERT_TRUE(two);
  std::vector<std::string> keys;
  for (const auto& [key, entry] : (*two)->entries()) keys.push_back(entry.id);
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "knuth84"}));
  EXPECT_TRUE((*two)->contains(utils::PicoStr::intern("a")));
  EXPECT_FALSE((*two)->contains(utils::PicoStr::intern("c")));

  // A key is listed once for every repeat, not once per key. The first source repeats x, the
  // second repeats x and y again, which gives "x, x, y"; first appearances are not listed.
  auto thrice = Bibliography::decode(
      {bytes("- id: x\n- id: y\n- id: x\n", 12), bytes("- id: x\n- id: y\n", 12)});
  EXPECT_EQ(message(thrice), "duplicate bibliography keys: x, x, y");
  EXPECT_EQ(message(Bibliography::decode({bytes("- id: ''\n", 13)})),
            "bibliography contains entry with empty key");
}

TEST(BibliographySources, OneCallDecodesOnce) {
  // The count is shared by the whole process, so the test measures growth from here instead of a
  // fixed number. Spans 21 and 22 are used by no other test in this file, otherwise the first call
  // could already be answered from the memo.
  const std::size_t before = Bibliography::decodings();
  auto a = Bibliography::decode({bytes(kBib, 21)});
  auto b = Bibliography::decode({bytes(kBib, 21)});
  ASSERT_TRUE(a && b);
  // Compares pointers: the second call must hand back the same object, not an equal one.
  EXPECT_EQ(a->get(), b->get());
  EXPECT_EQ(Bibliography::decodings(), before + 1);
  // Trimmed by the engine's eviction, it is read again.
  memo::evict(0);
  // The first result is still held by `a` and `b`, yet the count rises: keeping a bibliography
  // alive does not keep its memo entry.
  ASSERT_TRUE(Bibliography::decode({bytes(kBib, 21)}));
  EXPECT_EQ(Bibliography::decodings(), before + 2);
  // Another place is another bibliography.
  auto c = Bibliography::decode({bytes(kBib, 22)});
  ASSERT_TRUE(c);
  // The text is the same and only the span differs, 21 against 22, so the span takes part in the
  // identity.
  EXPECT_NE((*c)->identity(), (*a)->identity());
}

TEST(BibliographySources, BiblatexErrorFormatting) {
  EXPECT_EQ(format_biblatex_error({}).message.view(),
            "failed to parse BibLaTeX (something went wrong)");
  // An end of 2^40 does not fit the 32-bit range. It has to be clamped to the largest value; plain
  // truncation would leave 0, before the start at 5.
  const csl::BibError huge{csl::BibError::Kind::Parse, "x", 5, std::size_t{1} << 40};
  const LoadError e = format_biblatex_error({huge});
  const auto* range = std::get_if<ReportTextPos::Range>(&e.position->v);
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->range.end, 0xFFFFFFFFu);
}

Value str(std::string_view s) { return Value(Str{SharedString(s)}); }

TEST(CitationStyles, NamesCast) {
  // An empty `error` means the cast must succeed; `reads_back` and `warns` are checked for those
  // rows only.
  struct Case {
    std::string_view written, reads_back, error;
    bool warns;
  };
  // Deprecation belongs to the name as written, not to the style it leads to:
  // "modern-language-association" reads back as "mla-8" without a warning, while writing "mla-8"
  // warns. Names match by case, and the .csl ending makes the string a path.
  const Case cases[] = {
      {"apa", "apa", "", false},
      {"american-psychological-association", "apa", "", false},
      {"institute-of-electrical-and-electronics-engineers", "ieee", "", false},
      {"modern-language-association", "mla-8", "", false},
      {"mla-8", "mla-8", "", true},
      {"vancouver", "vancouver", "", true},
      {"MLA-8", "", "unknown style: MLA-8", false},
      {"no-such-style", "", "unknown style: no-such-style", false},
      {"my-style.csl", "my-style.csl", "", false},
  };
  for (const Case& c : cases) {
    auto s = Cast<CslSource>::from(str(c.written));
    if (!c.error.empty()) {
      ASSERT_FALSE(s) << c.written;
      EXPECT_EQ(s.error().message().view(), c.error);
      continue;
    }
    ASSERT_TRUE(s) << c.written;
    EXPECT_EQ(Cast<CslSource>::into(*s), str(c.reads_back)) << c.written;
    // A path has no named style, so the null test must come before the deprecation is read.
    EXPECT_EQ(s->named() != nullptr && s->named()->deprecation.has_value(), c.warns) << c.written;
  }
  auto mla = Cast<CslSource>::from(str("mla-8"));
  EXPECT_EQ(mla->named()->deprecation->view(),
            "style `\"mla-8\"` has been deprecated in favor of `\"modern-language-association\"`");
  // A path is never looked up, a name is never a path.
  EXPECT_EQ(Cast<CslSource>::from(str("my-style.csl"))->named(), nullptr);
  EXPECT_NE(Cast<CslSource>::from(str("ieee"))->named(), nullptr);
}

TEST(CitationStyles, ArchivedStylesShared) {
  const auto apa = *Cast<CslSource>::from(str("apa"));
  const auto full = *Cast<CslSource>::from(str("american-psychological-association"));
  // Equality ignores which of the two names was written, since both lead to one archived style.
  EXPECT_EQ(apa, full);
  const CslStyle a = CslStyle::from_archived(apa.named()->index);
  const CslStyle b = CslStyle::from_archived(full.named()->index);
  EXPECT_EQ(a.shared().get(), b.shared().get());
  EXPECT_EQ(a.identity(), b.identity());
  // The message quotes the title for a named style; a source given as data has none to quote and
  // gets the general wording.
  EXPECT_EQ(style_unsuitable(apa),
            "CSL style \"APA Style 7th edition\" is not suitable for bibliographies");
  EXPECT_EQ(style_unsuitable(CslSource{DataSource{}}),
            "CSL style is not suitable for bibliographies");
}

TEST(CitationStyles, DataStyles) {
  const Bytes text = Bytes::from(csl::archived_text(*csl::find_archived("apa")));
  auto a = CslStyle::from_data(text);
  // A second buffer with equal bytes, so sharing has to follow from the content and not from the
  // buffer.
  auto b = CslStyle::from_data(Bytes::from(std::string(text.view())));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->shared().get(), b->shared().get());
  // The same text loaded from the archive is a different identity: where a style comes from counts
  // too.
  EXPECT_NE(a->identity(), CslStyle::from_archived(*csl::find_archived("apa")).identity());
  // Two stages fail apart: a lone 0xFF byte is not UTF-8 and stops at the conversion, while
  // "<style/>" is valid text that stops at loading.
  auto bad = CslStyle::from_data(Bytes::from("\xff"));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message.view().starts_with("failed to convert to string"));
  auto junk = CslStyle::from_data(Bytes::from("<style/>"));
  ASSERT_FALSE(junk);
  EXPECT_TRUE(junk.error().message.view().starts_with("failed to load CSL style ("));
}

csl::Piece text_piece(std::string s, csl::Formatting f = {}) {
  return csl::Piece::make_text(std::move(s), f);
}

csl::Piece element(std::vector<csl::Piece> children, csl::Display display = csl::Display::None) {
  csl::Piece p = csl::Piece::make_element(std::move(children));
  p.display = display;
  return p;
}

// Reduces the result to plain text and marks a failure with "error: ", so that it shows up in a
// comparison. A null `prefix` means there is no slot for margin labels.
std::string shown(const CslRenderer& r, const std::vector<csl::Piece>& pieces, bool trim,
                  std::optional<Content>* prefix = nullptr) {
  auto c = show_elem_children(r, pieces, prefix, trim);
  return c ? plain_text(*c) : "error: " + std::string(c.error().view());
}

TEST(CslOutput, OnlyTheFirstTextIsTrimmed) {
  const CslRenderer r;
  struct Case {
    std::vector<csl::Piece> pieces;
    bool trim;
    std::string expected;
  };
  // In the first row "  Knuth" loses both spaces but " 1984" keeps its one, which still separates
  // the words.
  const Case cases[] = {
      {{text_piece("  Knuth"), text_piece(" 1984")}, true, "Knuth 1984"},
      {{text_piece("  Knuth"), text_piece(" 1984")}, false, "  Knuth 1984"},
      // Text nested in a first element piece is not the first text piece.
      {{element({text_piece(" nested")})}, true, " nested"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(r, c.pieces, c.trim), c.expected) << c.expected;
}

TEST(CslOutput, LeftMarginLabelsJoinThePrefixUnlessInABlock) {
  const CslRenderer r;
  std::optional<Content> prefix;
  const std::vector<csl::Piece> entry{element({text_piece("[1]")}, csl::Display::LeftMargin),
                                      text_piece("Knuth")};
  EXPECT_EQ(shown(r, entry, false, &prefix), "Knuth");
  ASSERT_TRUE(prefix);
  EXPECT_EQ(plain_text(*prefix), "[1]");

  std::optional<Content> untouched;
  // The same entry as above, now inside a block: the slot is not passed down to the block's
  // children, so the label stays in the text and the slot stays empty.
  const std::vector<csl::Piece> blocked{element(entry, csl::Display::Block)};
  // Called directly because `shown` keeps just the text, and the element type is checked here.
  auto c = show_elem_children(r, blocked, &untouched, false);
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->is<BlockElem>());
  EXPECT_EQ(plain_text(*c), "[1]Knuth");
  EXPECT_FALSE(untouched);
  // Without a slot the label stays where it stands.
  EXPECT_EQ(shown(r, entry, false), "[1]Knuth");
}

TEST(CslOutput, FormattingNestsInItsOrder) {
  csl::Formatting bold_italic;
  bold_italic.font_style = csl::FontStyle::Italic;
  bold_italic.font_weight = csl::FontWeight::Bold;
  // Weight goes outside style: the strong element holds the emphasis, not the other way round.
  const Content c = show_formatted(Span::detached(), "x", bold_italic, false);
  ASSERT_TRUE(c.is<StrongElem>());
  EXPECT_TRUE(c.elem_data<StrongElem>().body.is<EmphElem>());

  csl::Formatting sup;
  sup.vertical_align = csl::VerticalAlign::Superscript;
  const Content s = show_with_formatting(Content::empty(), sup);
  ASSERT_TRUE(s.is<SequenceElem>());
  const auto& items = s.elem_data<SequenceElem>().children;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(items[0].is<HElem>());
  EXPECT_TRUE(items[1].is<SuperElem>());

  csl::Formatting light;
  light.font_weight = csl::FontWeight::Light;
  EXPECT_TRUE(show_with_formatting(Content::empty(), light).is<CslLightElem>());
  // A placeholder without a supplement is empty, and still formatted.
  csl::Piece hole;
  hole.kind = csl::Piece::Kind::Transparent;
  hole.item = 0;
  hole.formatting.font_style = csl::FontStyle::Italic;
  auto t = show_elem_child(CslRenderer{}, hole, nullptr, false);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->is<EmphElem>());
  EXPECT_EQ(plain_text(*t), "");
}

TEST(CslOutput, LinksKeepTheUrlBounds) {
  struct Case {
    std::size_t length;
    std::string expected;
  };
  // The upper bound is inclusive: 8000 characters still link and 8001 do not.
  const Case cases[] = {
      {8000, "link"},
      {8001, "URL is too long"},
      {0, "URL must not be empty"},
  };
  for (const Case& c : cases) {
    csl::Piece link;
    link.kind = csl::Piece::Kind::Link;
    link.text = "here";
    link.url = std::string(c.length, 'a');
    auto got = show_elem_child(CslRenderer{}, link, nullptr, false);
    // Any other element gives "other", so a success of the wrong type fails the comparison too.
    EXPECT_EQ(got ? (got->is<LinkElem>() ? "link" : "other") : std::string(got.error().view()),
              c.expected)
        << c.length;
  }
}

TEST(CslOutput, LocaleCodes) {
  EXPECT_EQ(csl_locale(*text::Lang::parse("de"), std::nullopt), "de");
  EXPECT_EQ(csl_locale(*text::Lang::parse("de"), text::Region::parse("CH")), "de-CH");
  EXPECT_EQ(csl_locale(text::Lang::kEnglish, std::nullopt), "en");
}

TEST(CslOutput, DeepOutputIsShownAsText) {
  csl::Piece deep = text_piece("core");
  // Wraps the text 5000 times from the inside out. Moving the child in and the new element back
  // avoids copying the growing tree on each turn.
  for (int i = 0; i < 5000; ++i) {
    csl::Piece outer = element({});
    outer.children.push_back(std::move(deep));
    deep = std::move(outer);
  }
  EXPECT_EQ(shown(CslRenderer{}, {deep}, false), "core");
}

}  // namespace
}  // namespace morvane::library
