#include <gtest/gtest.h>

#include <algorithm>

#include "morvane/library/generated/raw.hpp"
#include "morvane/library/text/raw/elem.hpp"

namespace morvane::library {
namespace {

Span at(std::uint64_t n) { return Span::from_number(syntax::FileId::from_raw(1), n); }
Str str(std::string_view s) { return Str{utils::SharedString(s)}; }

TEST(RawTabs, StopsCountClustersAndRestartAfterBreaks) {
  struct Case {
    std::string_view text;
    std::uint64_t size;
    std::string_view expanded;
  };
  const Case cases[] = {
      {"a\tb", 4, "a   b"},
      {"a\tb", 0, "ab"},
      {"\t", 2, "  "},
      {"ab\tc", 2, "ab  c"},
      // e and a combining acute are one cluster, so one column.
      {"e\xCC\x81\tx", 4, "e\xCC\x81   x"},
      {"abc\n\tx", 4, "abc\n    x"},
      {"ab\r\n\tx", 3, "ab\r\n   x"},
      {"a\u2028\tx", 2, "a\u2028  x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(raw::expand_tabs(c.text, c.size), c.expanded) << c.text << " / " << c.size;
  // A huge size is bounded: one tab never becomes more than 256 spaces.
  EXPECT_EQ(raw::expand_tabs("\t", std::uint64_t{1} << 62), std::string(256, ' '));
}

TEST(RawLines, ListWithoutTabsKeepsItsSpans) {
  const RawContent text = RawContent::lines({{str("a"), at(1)}, {str("b"), at(2)}});
  const auto lines = raw::prepare_lines(text, 2, at(9));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].text, str("b"));
  EXPECT_EQ(lines[1].span, at(2));
}

TEST(RawLines, TabsOrOneTextTakeTheElementSpan) {
  struct Case {
    RawContent text;
    std::vector<std::string_view> lines;
  };
  const Case cases[] = {
      {RawContent::lines({{str("\ta"), at(1)}, {str("b"), at(2)}}), {"  a", "b"}},
      {RawContent{str("x\r\ny")}, {"x", "y"}},
      {RawContent{str("x\n")}, {"x", ""}},
      {RawContent{str("")}, {""}},
  };
  for (const Case& c : cases) {
    const auto lines = raw::prepare_lines(c.text, 2, at(9));
    ASSERT_EQ(lines.size(), c.lines.size()) << c.text.get().text.view();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].text.text.view(), c.lines[i]);
      EXPECT_EQ(lines[i].span, at(9));
    }
  }
}

TEST(RawLines, EveryBreakSplitsWhereverItLies) {
  // Texts longer than a word, a break at each place: one read a word at a time must find
  // it in any byte of any word.
  const std::string_view filler = "abcdefghijklmnopqrst";
  const std::string_view breaks[] = {"\n",   "\v",       "\f",           "\r",
                                     "\r\n", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
  for (const std::string_view brk : breaks)
    for (std::size_t at_byte = 0; at_byte <= filler.size(); ++at_byte) {
      const std::string text = std::string(filler.substr(0, at_byte)) + std::string(brk) +
                               std::string(filler.substr(at_byte));
      const auto lines = raw::prepare_lines(RawContent{str(text)}, 2, at(9));
      ASSERT_EQ(lines.size(), 2u) << at_byte;
      EXPECT_EQ(lines[0].text.text.view(), filler.substr(0, at_byte)) << at_byte;
      EXPECT_EQ(lines[1].text.text.view(), filler.substr(at_byte)) << at_byte;
    }
  // A character past ASCII that is no break leaves the line whole.
  for (std::size_t at_byte = 0; at_byte <= filler.size(); ++at_byte) {
    const std::string text =
        std::string(filler.substr(0, at_byte)) + "\xC3\xA9" + std::string(filler.substr(at_byte));
    const auto lines = raw::prepare_lines(RawContent{str(text)}, 2, at(9));
    ASSERT_EQ(lines.size(), 1u) << at_byte;
    EXPECT_EQ(lines[0].text.text.view(), text);
  }
}

TEST(RawLines, PlainLinesAreNumberedAndSpanned) {
  const auto lines = raw::plain_lines({{str("a"), at(1)}, {str("b"), at(2)}});
  ASSERT_EQ(lines.size(), 2u);
  const auto& second = lines[1].elem_data<RawLine>();
  EXPECT_EQ(second.number, 2);
  EXPECT_EQ(second.count, 2);
  EXPECT_EQ(second.text, str("b"));
  EXPECT_EQ(lines[1].span(), at(2));
  EXPECT_EQ(second.body.span(), at(2));
}

TEST(RawContentForms, EqualByTextWhateverTheSpans) {
  const RawContent joined{str("a\nb")};
  const RawContent lines = RawContent::lines({{str("a"), at(1)}, {str("b"), at(2)}});
  const RawContent moved = RawContent::lines({{str("a"), at(5)}, {str("b"), at(6)}});
  EXPECT_EQ(joined, lines);
  EXPECT_EQ(lines, moved);
  EXPECT_NE(lines, RawContent::lines({{str("a"), at(1)}}));
  EXPECT_EQ(RawContent::lines({}).get(), str(""));
  EXPECT_EQ(RawContent::lines({{str("a\nb"), at(1)}}), joined)
      << "a list of one line compares by its joined text with a text form";
}

}  // namespace
}  // namespace morvane::library

namespace morvane::library {
namespace {

TEST(RawHighlight, EqualElementsAreHighlightedOnce) {
  RawElem e{RawContent{Str{utils::SharedString("= Memo probe 7d1c")}}};
  e.lang = std::optional<Str>(Str{"mrv"});
  const Content a =
      Content::make(RawElem(e)).spanned(Span::from_number(syntax::FileId::from_raw(1), 3));
  const Content b =
      Content::make(RawElem(e)).spanned(Span::from_number(syntax::FileId::from_raw(1), 3));
  const std::size_t before = raw::highlight_runs();
  const auto first = raw::highlight_lines(a, StyleChain());
  const auto second = raw::highlight_lines(b, StyleChain());
  EXPECT_EQ(raw::highlight_runs() - before, 1u);
  EXPECT_EQ(first, second);
  e.tab_size = 4;
  (void)raw::highlight_lines(Content::make(RawElem(e)), StyleChain());
  EXPECT_EQ(raw::highlight_runs() - before, 2u) << "another setting is another entry";
}

}  // namespace
}  // namespace morvane::library

namespace morvane::library {
namespace {

// Preparation locates an element between the synthesis that selects show rules and its
// own: the located copy finds the lines of the unlocated one. The same text from other
// lines shares them too, with those lines' spans.
TEST(RawHighlight, LocatedCopiesShareAndLineSpansAreTheirOwn) {
  const auto file = syntax::FileId::from_raw(1);
  RawElem e{RawContent{Str{utils::SharedString("(1, 2) probe 52ab")}}};
  e.lang = std::optional<Str>(Str{"mrvc"});
  const Content plain = Content::make(RawElem(e)).spanned(Span::from_number(file, 5));
  Content located = plain;
  located.set_location(Location{utils::Hash128{7, 9}});
  const std::size_t before = raw::highlight_runs();
  EXPECT_EQ(raw::highlight_lines(plain, StyleChain()), raw::highlight_lines(located, StyleChain()));
  EXPECT_EQ(raw::highlight_runs() - before, 1u);

  const auto lines_at = [&](std::uint64_t number) {
    RawElem l{RawContent::lines({{str("x probe 52ab"), Span::from_number(file, number)}})};
    l.lang = std::optional<Str>(Str{"mrvc"});
    return Content::make(std::move(l)).spanned(Span::from_number(file, 5));
  };
  const auto first = raw::highlight_lines(lines_at(11), StyleChain());
  const auto second = raw::highlight_lines(lines_at(12), StyleChain());
  EXPECT_EQ(raw::highlight_runs() - before, 2u) << "line spans are not part of the key";
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[0].span(), Span::from_number(file, 11));
  EXPECT_EQ(second[0].span(), Span::from_number(file, 12));
}

}  // namespace
}  // namespace morvane::library

namespace morvane::library {
namespace {

// A short text shown from two places is parsed once; each place still gets lines with its
// own spans, and another text or language is parsed again.
TEST(RawHighlight, ShortTextIsParsedOnceForEveryPlace) {
  const auto raw_at = [](std::string_view text, std::string_view lang, std::uint64_t n) {
    RawElem e{RawContent{str(text)}};
    e.lang = std::optional<Str>(str(lang));
    return Content::make(std::move(e)).spanned(at(n));
  };
  const std::size_t lines_before = raw::highlight_runs();
  const std::size_t before = raw::markup_token_runs();
  const auto first = raw::highlight_lines(raw_at("(3,) probe e41f", "mrvc", 21), StyleChain());
  const auto second = raw::highlight_lines(raw_at("(3,) probe e41f", "mrvc", 22), StyleChain());
  EXPECT_EQ(raw::highlight_runs() - lines_before, 1u) << "the second place shares the lines";
  EXPECT_EQ(raw::markup_token_runs() - before, 1u);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[0].span(), at(21));
  EXPECT_EQ(second[0].span(), at(22));
  EXPECT_EQ(first[0].elem_data<RawLine>().text, second[0].elem_data<RawLine>().text);

  (void)raw::highlight_lines(raw_at("(4,) probe e41f", "mrvc", 21), StyleChain());
  EXPECT_EQ(raw::markup_token_runs() - before, 2u) << "another text";
  (void)raw::highlight_lines(raw_at("(3,) probe e41f", "mrv", 21), StyleChain());
  EXPECT_EQ(raw::markup_token_runs() - before, 3u) << "another language";
}

}  // namespace
}  // namespace morvane::library

namespace morvane::library {
namespace {

// Every content of `lines`, in order, by element name and span.
std::vector<std::pair<std::string, Span>> walked(const std::vector<Content>& lines) {
  std::vector<std::pair<std::string, Span>> out;
  for (const Content& line : lines)
    traverse(line, [&](const Content& c) {
      out.emplace_back(std::string(c.elem().name()), c.span());
      return false;
    });
  return out;
}

// One text shown at two places is highlighted once; the second place gets the same
// lines with its own span wherever the first had its span, and its pieces stay
// detached where the first's were (sequences, style wrappers).
TEST(RawHighlight, OneTextAtTwoPlacesIsHighlightedOnceWithEachPlacesSpans) {
  struct Case {
    RawContent first;
    RawContent second;
    std::string_view lang;
  };
  const Case cases[] = {
      {RawContent{str("= Head 3a9c\n*b* _e_ #f(1, \"s\") // c")},
       RawContent{str("= Head 3a9c\n*b* _e_ #f(1, \"s\") // c")}, "mrv"},
      {RawContent::lines({{str("(1, 2) probe 3a9c"), at(31)}, {str("x + y"), at(32)}}),
       RawContent::lines({{str("(1, 2) probe 3a9c"), at(41)}, {str("x + y"), at(42)}}), "mrvc"},
      {RawContent{str("plain 3a9c\nwords")}, RawContent{str("plain 3a9c\nwords")}, "txt"},
  };
  for (const Case& c : cases) {
    const auto make = [&](const RawContent& text, std::uint64_t n) {
      RawElem e{text};
      e.lang = std::optional<Str>(str(c.lang));
      return Content::make(std::move(e)).spanned(at(n));
    };
    const std::size_t runs = raw::highlight_runs();
    const std::size_t respans = raw::highlight_respans();
    const auto first = raw::highlight_lines(make(c.first, 30), StyleChain());
    const auto second = raw::highlight_lines(make(c.second, 40), StyleChain());
    EXPECT_EQ(raw::highlight_runs() - runs, 1u) << c.lang;
    EXPECT_EQ(raw::highlight_respans() - respans, 1u) << c.lang;
    const auto a = walked(first);
    const auto b = walked(second);
    ASSERT_EQ(a.size(), b.size()) << c.lang;
    ASSERT_GE(a.size(), 4u) << c.lang;
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].first, b[i].first) << c.lang << " #" << i;
      if (a[i].second.is_detached()) {
        EXPECT_TRUE(b[i].second.is_detached()) << c.lang << " #" << i;
      } else {
        // The second place's span is the first's, ten further on.
        EXPECT_EQ(b[i].second, at(a[i].second.number() + 10)) << c.lang << " #" << i;
      }
    }
    const bool strong =
        std::any_of(a.begin(), a.end(), [](const auto& p) { return p.first == "strong"; });
    EXPECT_EQ(strong, c.lang == "mrv") << "only the markup has strong pieces";
  }
}

}  // namespace
}  // namespace morvane::library

namespace morvane::library {
namespace {

// The lines' cache is bounded by the bytes it keeps, not only by its entries: a text whose
// lines alone would pass the bound is highlighted each time, not kept.
TEST(RawHighlight, TextTooLargeToKeepIsHighlightedEachTime) {
  std::string text;
  for (int i = 0; i < 1100; ++i) text += std::string(4000, 'a' + i % 26) + '\n';
  RawElem e{RawContent{str(text)}};
  e.lang = std::optional<Str>(str("txt"));
  const Content elem = Content::make(std::move(e)).spanned(at(3));
  const std::size_t before = raw::highlight_runs();
  const auto first = raw::highlight_lines(elem, StyleChain());
  const auto second = raw::highlight_lines(elem, StyleChain());
  EXPECT_EQ(raw::highlight_runs() - before, 2u);
  ASSERT_EQ(first.size(), 1101u);
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace morvane::library
