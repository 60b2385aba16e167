// The parser's tree: block kinds, contexts, styles, ids, titles, attribute lists, nesting,
// table shape and locations.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarnel/asciidoc/measure.hpp"
#include "quarnel/asciidoc/parser.hpp"

namespace quarnel::asciidoc {
namespace {

const Block& only(const Document& d) {
  EXPECT_EQ(d.blocks.size(), 1u);
  return d.blocks.at(0);
}

TEST(Parser, HeaderTitleAuthorRevisionAndAttributes) {
  const Document d = parse("= The *Title*\nJane Doe\nv1.0\n:product: Quarnel\n\nUses {product}.\n");
  EXPECT_EQ(d.header.title, "The <strong>Title</strong>");
  ASSERT_TRUE(d.header.title_location);
  EXPECT_EQ(d.header.title_location->line, 1u);
  EXPECT_EQ(d.header.title_location->column, 3u);
  ASSERT_EQ(d.header.authors.size(), 1u);
  EXPECT_EQ(d.header.authors[0], "Jane Doe");
  EXPECT_EQ(d.header.revision, "v1.0");
  const Block& p = only(d);
  ASSERT_EQ(p.inlines.size(), 3u);
  EXPECT_EQ(p.inlines[1].text, "Quarnel");
  EXPECT_EQ(p.inlines[1].location.column, 6u);
}

TEST(Parser, BlockKindsAndContexts) {
  struct Case {
    const char* text;
    BlockKind kind;
    const char* context;
  } cases[] = {
      {"plain text\n", BlockKind::Paragraph, "paragraph"},
      {"  literal\n", BlockKind::Paragraph, "literal"},
      {"----\ncode\n----\n", BlockKind::Raw, "listing"},
      {"....\nlit\n....\n", BlockKind::Raw, "literal"},
      {"++++\n<b>x</b>\n++++\n", BlockKind::Raw, "pass"},
      {"a\n\n////\nhidden\n////\n", BlockKind::Raw, "comment"},
      {"====\nx\n====\n", BlockKind::Compound, "example"},
      {"****\nx\n****\n", BlockKind::Compound, "sidebar"},
      {"--\nx\n--\n", BlockKind::Compound, "open"},
      {"____\nx\n____\n", BlockKind::Quote, "quote"},
      {"[verse]\n____\nx\n____\n", BlockKind::Quote, "verse"},
      {"[NOTE]\n====\nx\n====\n", BlockKind::Admonition, "admonition"},
      {"TIP: x\n", BlockKind::Admonition, "admonition"},
      {"[quote, Someone]\nx\n", BlockKind::Quote, "quote"},
      {"image::a.png[Alt]\n", BlockKind::Media, "image"},
      {"video::v.mp4[]\n", BlockKind::Media, "video"},
      {"'''\n", BlockKind::Break, "thematic_break"},
      {"<<<\n", BlockKind::Break, "page_break"},
      {"toc::[]\n", BlockKind::AttributeEntry, "toc"},
      {":name: value\n\ntext\n", BlockKind::Paragraph, "paragraph"},
      {"|===\n|a\n|===\n", BlockKind::Table, "table"},
      {"* a\n", BlockKind::List, "ulist"},
      {". a\n", BlockKind::List, "olist"},
      {"<1> a\n", BlockKind::List, "colist"},
      {"term:: a\n", BlockKind::Definitions, "dlist"},
      {"== Section\n", BlockKind::Section, "section"},
      {"[discrete]\n== Heading\n", BlockKind::Section, "floating_title"},
      {"```ruby\nputs 1\n```\n", BlockKind::Raw, "listing"},
  };
  for (const Case& c : cases) {
    const Document d = parse(c.text);
    ASSERT_FALSE(d.blocks.empty()) << c.text;
    const Block& b = d.blocks.back();
    EXPECT_EQ(b.kind, c.kind) << c.text;
    EXPECT_EQ(b.context, c.context) << c.text;
  }
}

// The attributes that shape section ids take effect from where they are set, each time.
TEST(Parser, SectionIdsFollowTheirAttributes) {
  const Document d = parse(
      "== A b\n\n:idprefix: p-\n:idseparator: -\n\n== A b\n\n== A b\n\n:sectids!:\n\n== A b\n\n"
      ":sectids:\n:idprefix!:\n\n== C d\n");
  std::vector<std::optional<std::string>> ids;
  for (const Block& b : d.blocks)
    if (b.kind == BlockKind::Section) ids.push_back(b.id());
  const std::vector<std::optional<std::string>> want = {"_a_b", "p-a-b", "p-a-b-2", std::nullopt,
                                                        "_c-d"};
  EXPECT_EQ(ids, want);
}

// The document's line feeds, found sixteen bytes at a time, at every place of a step and
// in the bytes after the last whole step.
TEST(Parser, LineFeedsAtEveryPlace) {
  for (std::uint32_t seed = 1; seed < 600; ++seed) {
    std::string text;
    std::uint32_t r = seed;
    while (text.size() < seed % 70) {
      r = r * 1103515245u + 12345u;
      text += (r >> 16) % 3 == 0 ? '\n' : 'a';
    }
    std::vector<std::uint32_t> want;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') want.push_back(static_cast<std::uint32_t>(i));
    EXPECT_EQ(parse(text).line_feeds, want) << seed;
  }
}

// A generated id steps over the ids an author gave, and over those it generated before.
TEST(Parser, SectionIdsStepOverTakenOnes) {
  const Document d = parse("[[_a_2]]\n== X\n\n== A\n\n== A\n\n[#_a_5]\n== Y\n\n== A\n\n== A\n");
  std::vector<std::optional<std::string>> ids;
  for (const Block& b : d.blocks)
    if (b.kind == BlockKind::Section) ids.push_back(b.id());
  const std::vector<std::optional<std::string>> want = {"_a_2", "_a",   "_a_3",
                                                        "_a_5", "_a_4", "_a_6"};
  EXPECT_EQ(ids, want);
}

TEST(Parser, AttributeListsStylesIdsAndTitles) {
  const Document d = parse(
      "[[top]]\n.The title\n[source#code.role%linenums,python,name=\"a b\"]\n----\nx\n----\n");
  const Block& b = only(d);
  EXPECT_EQ(b.id(), "code");
  EXPECT_EQ(b.style, "source");
  EXPECT_EQ(b.title, "The title");
  ASSERT_EQ(b.attributes().positional.size(), 2u);
  EXPECT_EQ(*b.attributes().at(2), "python");
  EXPECT_EQ(*b.attributes().get("name"), "a b");
  EXPECT_EQ(*b.attributes().get("role"), "role");
  EXPECT_TRUE(b.attributes().has_option("linenums"));
  EXPECT_EQ(b.source, "x");
}

TEST(Parser, SectionsNestByLevelAndTakeIds) {
  const Document d = parse("== One\n\ntext\n\n=== Two\n\n[#mine]\n== Three\n\n====== Five\n");
  ASSERT_EQ(d.blocks.size(), 2u);
  EXPECT_EQ(d.blocks[0].id(), "_one");
  ASSERT_EQ(d.blocks[0].children.size(), 2u);
  EXPECT_EQ(d.blocks[0].children[1].level, 2u);
  EXPECT_EQ(d.blocks[1].id(), "mine");
  ASSERT_EQ(d.blocks[1].children.size(), 1u);
  EXPECT_EQ(d.blocks[1].children[0].level, 5u);
  EXPECT_EQ(d.blocks[1].details().title_location.column, 4u);
}

TEST(Parser, ListsNestByMarkerAndContinue) {
  const Document d =
      parse("* a\n** b\n*** c\n* d\n+\n----\ncode\n----\n* [x] e\n\n. one\n.. two\n");
  const Block& list = d.blocks.at(0);
  ASSERT_EQ(list.children.size(), 3u);
  const Block& a = list.children[0];
  ASSERT_EQ(a.children.size(), 2u);
  EXPECT_EQ(a.children[1].kind, BlockKind::List);
  EXPECT_EQ(a.children[1].children[0].children[1].kind, BlockKind::List);
  const Block& dd = list.children[1];
  ASSERT_EQ(dd.children.size(), 2u);
  EXPECT_EQ(dd.children[1].kind, BlockKind::Raw);
  EXPECT_EQ(list.children[2].task, Task::Done);
}

TEST(Parser, LiteralTextOfAnItemEndsAtAContinuation) {
  const Document d = parse(". item\n\n  literal\n+\n[NOTE]\nmore\n");
  const Block& item = d.blocks.at(0).children.at(0);
  ASSERT_EQ(item.children.size(), 3u);
  EXPECT_TRUE(item.children[1].verbatim);
  EXPECT_EQ(item.children[1].source, "literal");
  EXPECT_EQ(item.children[2].kind, BlockKind::Admonition);
}

TEST(Parser, OrderedStartAndDescriptionTerms) {
  const Document d = parse("4. four\n5. five\n");
  EXPECT_EQ(only(d).details().start, 4);
  const Document d2 = parse("CPU:: the processor\nRAM::\nmemory\n");
  const Block& list = only(d2);
  ASSERT_EQ(list.children.size(), 2u);
  ASSERT_TRUE(list.children[0].details().marker);
  EXPECT_EQ(list.children[0].details().marker->at(0).text, "CPU");
  EXPECT_EQ(list.children[1].children.at(0).inlines.at(0).text, "memory");
}

// A line's first word is a numbered marker only when it is all digits, one letter or roman
// numerals of one case, of at most twenty characters; any other line is a term only with a
// doubled mark after some text.
TEST(Parser, ListMarkersOfEveryShape) {
  enum Want { Para, Ordered, Unordered, Terms };
  struct Case {
    std::string_view text;
    Want want;
  } cases[] = {
      {"a. x", Ordered},
      {"ab. x", Para},
      {"iv) x", Ordered},
      {"IV) x", Ordered},
      {"Iv) x", Para},
      {"mix) x", Ordered},
      {"civil) x", Ordered},
      {"cave) x", Para},
      {"1a. x", Para},
      {"12. x", Ordered},
      {"xxxxxxxxxxxxxxxxxxxx) x", Ordered},
      {"xxxxxxxxxxxxxxxxxxxxx) x", Para},
      {"11111111111111111111. x", Ordered},
      {"111111111111111111111. x", Para},
      {"** x", Unordered},
      {"Some words with a:b and c;d here", Para},
      {"Some words with a term:: here", Terms},
      {"a:b:c;d:: e", Terms},
      {"x ;;; y", Para},
      {"x ;;; y;; z", Terms},
      {"a::::: b", Para},
      {"a:::::::: b", Terms},
  };
  for (const Case& c : cases) {
    const Document d = parse(c.text);
    ASSERT_EQ(d.blocks.size(), 1u) << c.text;
    const Block& b = d.blocks[0];
    const Want got = b.kind == BlockKind::Definitions ? Terms
                     : b.kind != BlockKind::List      ? Para
                     : b.list == ListKind::Ordered    ? Ordered
                                                      : Unordered;
    EXPECT_EQ(got, c.want) << c.text;
  }
}

// The doubled mark of a term at every offset of a line, the single marks before it passed by.
TEST(Parser, FindsADoubledMarkAtEveryOffset) {
  for (std::size_t pad = 1; pad < 40; ++pad) {
    for (const std::string_view mark : {"::", ";;", ":::", ":;"}) {
      for (const std::string_view lead : {"", "a:b;"}) {
        std::string line(lead);
        line += std::string(pad, 'w');
        line += mark;
        const std::string with_text = line + " def";
        const bool term = mark != ":;";
        EXPECT_EQ(only(parse(with_text)).kind == BlockKind::Definitions, term) << with_text;
        EXPECT_EQ(only(parse(line)).kind == BlockKind::Definitions, term) << line;
      }
    }
  }
}

TEST(Parser, TablesWithSpansHeaderFooterAndFormats) {
  const Document d = parse(
      "[cols=\"<1,^1,>1\",options=\"header,footer\"]\n|===\n|H1 |H2 |H3\n2+|wide .2+|tall\n|x |y\na|* item |z |w\n|F1 |F2 |F3\n|===\n");
  const Block& t = only(d);
  ASSERT_TRUE(t.table);
  ASSERT_EQ(t.table->columns.size(), 3u);
  EXPECT_EQ(t.table->columns[1].halign, HAlign::Center);
  ASSERT_TRUE(t.table->header);
  EXPECT_EQ(t.table->header->cells.size(), 3u);
  ASSERT_EQ(t.table->body.size(), 3u);
  EXPECT_EQ(t.table->body[0].cells[0].colspan, 2u);
  EXPECT_EQ(t.table->body[0].cells[1].rowspan, 2u);
  EXPECT_EQ(t.table->body[1].cells.size(), 2u);  // the tall cell holds the third column
  EXPECT_TRUE(t.table->body[2].cells[0].asciidoc);
  ASSERT_TRUE(t.table->footer);
  EXPECT_EQ(t.table->footer->cells[0].source, "F1");

  const Document csv = parse("[format=csv]\n|===\na,\"b, c\",d\n1,2,3\n|===\n");
  ASSERT_EQ(only(csv).table->body.size(), 2u);
  EXPECT_EQ(only(csv).table->body[0].cells[1].source, "b, c");
  const Document dsv = parse(":===\na:b\n:===\n");
  EXPECT_EQ(only(dsv).table->body.at(0).cells.size(), 2u);
}

TEST(Parser, ImplicitHeaderRow) {
  EXPECT_TRUE(only(parse("|===\n|A |B\n\n|1 |2\n|===\n")).table->header);
  EXPECT_FALSE(only(parse("|===\n|A |B\n|1 |2\n|===\n")).table->header);
}

TEST(Parser, InlineKinds) {
  struct Case {
    const char* text;
    InlineKind kind;
    Style style;
  } cases[] = {
      {"*strong*", InlineKind::Styled, Style::Strong},
      {"a**b**c", InlineKind::Styled, Style::Strong},
      {"_em_", InlineKind::Styled, Style::Emphasis},
      {"`mono`", InlineKind::Styled, Style::Monospace},
      {"#mark#", InlineKind::Styled, Style::Mark},
      {"^sup^", InlineKind::Styled, Style::Superscript},
      {"~sub~", InlineKind::Styled, Style::Subscript},
      {"\"`q`\"", InlineKind::Styled, Style::DoubleQuotes},
      {"'`q`'", InlineKind::Styled, Style::SingleQuotes},
      {"[.role]#x#", InlineKind::Styled, Style::Span},
      {"+*raw*+", InlineKind::Passthrough, Style::None},
      {"pass:[<u>x</u>]", InlineKind::Passthrough, Style::None},
      {"https://example.com", InlineKind::Link, Style::None},
      {"link:doc.html[Doc]", InlineKind::Link, Style::None},
      {"<<id,text>>", InlineKind::Link, Style::None},
      {"xref:id[text]", InlineKind::Link, Style::None},
      {"image:i.png[Alt]", InlineKind::Image, Style::None},
      {"footnote:[n]", InlineKind::Footnote, Style::None},
      {"a [[here]] b", InlineKind::Anchor, Style::None},
      {"kbd:[Ctrl+T]", InlineKind::UiMacro, Style::None},
      {"btn:[OK]", InlineKind::UiMacro, Style::None},
      {"menu:File[Save]", InlineKind::UiMacro, Style::None},
      {"((term))", InlineKind::IndexTerm, Style::None},
      {"stem:[x^2]", InlineKind::Stem, Style::None},
      {"(C)", InlineKind::Replacement, Style::None},
      {"&#169;", InlineKind::Replacement, Style::None},
  };
  for (const Case& c : cases) {
    const Document d = parse(c.text);
    bool found = false;
    for (const Inline& in : only(d).inlines)
      if (in.kind == c.kind && in.style == c.style) found = true;
    EXPECT_TRUE(found) << c.text;
  }
}

// The number of links in and below `nodes`.
std::size_t links_in(const Inlines& nodes) {
  std::size_t n = 0;
  for (const Inline& in : nodes) n += (in.kind == InlineKind::Link ? 1 : 0) + links_in(in.children);
  return n;
}

TEST(Parser, ALinksTextHoldsNoLink) {
  struct Case {
    const char* text;
    const char* shown;  // the first link's text, as written
  } cases[] = {
      {"https://a.org/x[https://a.org/x]", "https://a.org/x"},
      {"link:b.html[see https://c.org]", "see https://c.org"},
      {"https://a.org[mailto:me@b.org[me]]", "mailto:me@b.org[me"},
      {"<<sec,go https://d.org>>", "go https://d.org"},
      {"<<sec,see <https://d.org> now>>", "see <https://d.org> now"},
      {"xref:sec[see <<other>>]", "see <<other>>"},
      {"link:b.html[xref:sec[x\\]]", "xref:sec[x\\]"},
  };
  for (const Case& c : cases) {
    const Document d = parse(std::string("[[sec]]\n") + c.text + "\n");
    const Block& p = only(d);
    ASSERT_FALSE(p.inlines.empty()) << c.text;
    const Inline& link = p.inlines.front();
    ASSERT_EQ(link.kind, InlineKind::Link) << c.text;
    EXPECT_EQ(links_in(link.children), 0u) << c.text;
    std::string shown;
    for (const Inline& in : link.children) shown += in.location.text;
    EXPECT_EQ(shown, c.shown) << c.text;
  }
  // Outside links the same constructs still link.
  const Document d = parse("see https://c.org and <<sec>>\n");
  EXPECT_EQ(links_in(only(d).inlines), 2u);
}

// An attribute holding an address, with a link text after it, is a link; an escaped
// reference or a value that is no address stays text.
TEST(Parser, AttributeAddressesLink) {
  struct Case {
    const char* text;
    const char* target;  // of the first inline when it is a link, else ""
  } cases[] = {
      {"{site}[the site]", "https://example.org/docs"},
      {"{mail}[write]", "mailto:me@example.org"},
      {"{name}[x]", ""},
      {"\\{site}[x]", ""},
      {"{site}", ""},
      {"{site}[open", ""},
      {"https://a.org[{site}[inner]]", "https://a.org"},
  };
  for (const Case& c : cases) {
    const Document d = parse(std::string(":site: https://example.org/docs\n:mail: "
                                         "mailto:me@example.org\n:name: plain\n\n") +
                             c.text + "\n");
    const Block& p = only(d);
    ASSERT_FALSE(p.inlines.empty()) << c.text;
    const Inline& first = p.inlines.front();
    EXPECT_EQ(first.kind == InlineKind::Link ? first.target() : "", std::string_view(c.target))
        << c.text;
    if (first.kind == InlineKind::Link) {
      EXPECT_EQ(links_in(first.children), 0u) << c.text;
    }
  }
}

TEST(Parser, ConstrainedMarksNeedWordBoundaries) {
  for (const char* text : {"a*b*c", "2 * 3 * 4", "snake_case_name", "* no"}) {
    const Document d = parse(std::string("x ") + text);
    for (const Inline& in : d.blocks.at(0).inlines) EXPECT_NE(in.kind, InlineKind::Styled) << text;
  }
}

TEST(Parser, HardBreaksEscapesAndCounters) {
  const Document d = parse("one +\ntwo \\*not* {counter:n} {counter:n} \\{x}\n");
  const Inlines& in = only(d).inlines;
  ASSERT_GE(in.size(), 3u);
  EXPECT_EQ(in[1].kind, InlineKind::LineBreak);
  std::string all;
  for (const Inline& n : in) all += n.text;
  EXPECT_NE(all.find("*not*"), std::string::npos);
  EXPECT_NE(all.find("1 2"), std::string::npos);
  EXPECT_NE(all.find("{x}"), std::string::npos);
}

// A text read from its first mark on, or at once as one text when it has none, gives the
// nodes a walk from its start gives: the word before a colon still names a macro.
TEST(Parser, TextsBeforeTheFirstMark) {
  struct Case {
    const char* text;
    std::vector<InlineKind> kinds;
    std::uint32_t last_column;
  } cases[] = {
      {"plain words only", {InlineKind::Text}, 1},
      {"\xC3\xA9t\xC3\xA9 words", {InlineKind::Text}, 1},
      {"see https://x.org now", {InlineKind::Text, InlineKind::Link, InlineKind::Text}, 18},
      {"https://x.org[X]", {InlineKind::Link}, 1},
      {"go xhttps://x.org", {InlineKind::Text}, 1},
      {"a kbd:[K] b", {InlineKind::Text, InlineKind::UiMacro, InlineKind::Text}, 10},
      {"word:colon", {InlineKind::Text}, 1},
      {"one +\ntwo", {InlineKind::Text, InlineKind::LineBreak, InlineKind::Text}, 1},
      {"an *x*", {InlineKind::Text, InlineKind::Styled}, 4},
  };
  for (const Case& c : cases) {
    const Document d = parse(c.text);
    const Inlines& in = only(d).inlines;
    std::vector<InlineKind> kinds;
    for (const Inline& n : in) kinds.push_back(n.kind);
    EXPECT_EQ(kinds, c.kinds) << c.text;
    ASSERT_FALSE(in.empty()) << c.text;
    EXPECT_EQ(in.back().location.column, c.last_column) << c.text;
    EXPECT_EQ(in.front().location.column, 1u) << c.text;
  }
}

// A macro is found from the colon after its name and a hard break from its "+": the name
// must start a word (after a construct too), and the "+" end its line after a space.
TEST(Parser, MacrosAndBreaksFoundFromTheirEnds) {
  struct Case {
    const char* text;
    std::vector<InlineKind> kinds;
  } cases[] = {
      {"a (C)https://x.org c",
       {InlineKind::Text, InlineKind::Replacement, InlineKind::Link, InlineKind::Text}},
      {"x_https://y.org", {InlineKind::Text}},
      {"\xC3\xA9https://y.org", {InlineKind::Text}},
      {"2https://y.org", {InlineKind::Text}},
      {"https://x.org: next", {InlineKind::Link, InlineKind::Text}},
      {"see\nkbd:[A] x", {InlineKind::Text, InlineKind::UiMacro, InlineKind::Text}},
      {"a +b", {InlineKind::Text}},
      {"a+\nb", {InlineKind::Text}},
      {"a +", {InlineKind::Text, InlineKind::LineBreak}},
      {"*x* +\ny", {InlineKind::Styled, InlineKind::LineBreak, InlineKind::Text}},
  };
  for (const Case& c : cases) {
    const Document d = parse(c.text);
    std::vector<InlineKind> kinds;
    for (const Inline& n : only(d).inlines) kinds.push_back(n.kind);
    EXPECT_EQ(kinds, c.kinds) << c.text;
  }
}

// The document keeps the offsets of its source's line feeds, after the repair of the text.
TEST(Parser, LineFeedsOfTheSource) {
  struct Case {
    std::string_view text;
    std::vector<std::uint32_t> feeds;
  } cases[] = {
      {"", {}},
      {"one line", {}},
      {"a\nbc\n\nd", {1, 4, 5}},
      {"a\r\nb\r\n", {1, 3}},
      {std::string_view("a\0\nb", 4), {4}},  // NUL is repaired to three bytes
  };
  for (const Case& c : cases) {
    const Document d = parse_borrowing(c.text);
    EXPECT_EQ(d.line_feeds, c.feeds) << c.text;
    for (std::uint32_t at : d.line_feeds) EXPECT_EQ(d.source.at(at), '\n') << c.text;
  }
}

// Characters of texts of every length around the eight-byte steps, with two- and
// three-byte sequences at every place, the last bytes among them.
TEST(Parser, CharactersOfEveryLength) {
  for (std::size_t length = 0; length <= 40; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      for (std::string_view sequence : {"\xC3\xA9", "\xE2\x80\x94"}) {
        std::string t(length, 'x');
        t.insert(at, sequence);
        EXPECT_EQ(text::chars(t), length + 1) << length << " " << at;
        EXPECT_EQ(text::chars(std::string_view(t).substr(0, at)), at) << length << " " << at;
      }
    }
  }
}

// Line feeds of texts of every length around the sixteen-byte steps and the sums of their
// counts, texts of nothing but line feeds among them, where every count is at its largest.
TEST(Parser, LineFeedsOfEveryLength) {
  for (std::size_t length = 0; length <= 520; ++length) {
    EXPECT_EQ(text::line_feeds(std::string(length, '\n')), length) << length;
    std::string t(length, 'x');
    std::size_t feeds = 0;
    for (std::size_t k = length % 7; k < length; k += 7, ++feeds) t[k] = '\n';
    EXPECT_EQ(text::line_feeds(t), feeds) << length;
  }
}

// A mark is found at every offset of a long text of letters, digits, spaces, other
// scripts and punctuation that begins nothing, whichever step of the scan it falls in.
TEST(Parser, FindsAMarkAtEveryOffset) {
  const std::string filler = "Ab 9, z\xC3\xA9; Q) 12 words, and !more? text, Zz 0 \xE2\x80\x94 end";
  for (std::size_t at = 0; at <= filler.size(); ++at) {
    if (at > 0 && (static_cast<unsigned char>(filler[at]) & 0xC0) == 0x80) continue;
    const std::string text = filler.substr(0, at) + "**x**" + filler.substr(at) + "\n";
    const Document d = parse(text);
    std::size_t strong = 0;
    for (const Inline& n : only(d).inlines)
      if (n.kind == InlineKind::Styled && n.style == Style::Strong) ++strong;
    EXPECT_EQ(strong, 1u) << at;
  }
}

TEST(Parser, ColumnsCountCharacters) {
  const Document d = parse("\xC3\xA9\xC3\xA9 *x*\n");
  EXPECT_EQ(only(d).inlines.at(1).location.column, 4u);
}

}  // namespace
}  // namespace quarnel::asciidoc

namespace quarnel::asciidoc {
namespace {

TEST(Parser, TwoLineTitles) {
  const Document d = parse("Doc Title\n=========\n\nNAME\n----\ntext\n\nSub\n~~~\n");
  EXPECT_EQ(d.header.title, "Doc Title");
  ASSERT_EQ(d.blocks.size(), 1u);
  EXPECT_EQ(d.blocks[0].kind, BlockKind::Section);
  EXPECT_EQ(d.blocks[0].level, 1u);
  ASSERT_EQ(d.blocks[0].children.size(), 2u);
  EXPECT_EQ(d.blocks[0].children[1].level, 2u);
  // An underline far from the title's length is a listing delimiter.
  EXPECT_EQ(parse("ab\n----------\nx\n").blocks.at(0).kind, BlockKind::Paragraph);
}

TEST(Parser, Conditionals) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {":a:\nifdef::a[]\nyes\nendif::a[]\n", "yes"},
      {"ifdef::a[]\nno\nendif::a[]\nyes\n", "yes"},
      {"ifndef::a[]\nyes\nendif::[]\n", "yes"},
      {":b:\nifdef::a,b[]\nyes\nendif::[]\n", "yes"},
      {":b:\nifdef::a+b[]\nno\nendif::[]\nyes\n", "yes"},
      {":a:\nifdef::a[yes]\n", "yes"},
      {"ifdef::a[]\nifdef::b[]\nno\nendif::[]\nno\nendif::[]\nyes\n", "yes"},
  };
  for (const Case& c : cases) {
    const Document d = parse(c.text);
    ASSERT_FALSE(d.blocks.empty()) << c.text;
    EXPECT_EQ(d.blocks.back().inlines.at(0).text, c.shown) << c.text;
    EXPECT_EQ(d.blocks.back().inlines.size(), 1u) << c.text;
  }
}

// A borrowing parse views into the caller's text when it needs no repair, and gives the
// same tree either way.
TEST(Parser, BorrowsTheTextWhenItNeedsNoRepair) {
  struct Case {
    std::string text;
    bool borrowed;
  } cases[] = {
      {"Plain *text* with caf\xC3\xA9.\n", true},
      {"", true},
      {"CR LF\r\nends\r\n", false},
      {std::string("a NUL \0 here\n", sizeof "a NUL \0 here\n" - 1), false},
      {"invalid \xFF byte\n", false},
      {"lone CR\r stays\n", true},
  };
  for (const Case& c : cases) {
    const Document owned = parse(c.text);
    const Document borrowed = parse_borrowing(c.text);
    EXPECT_EQ(borrowed.source.data() == c.text.data(), c.borrowed) << c.text;
    EXPECT_NE(owned.source.data(), c.text.data()) << c.text;
    EXPECT_EQ(borrowed.source, owned.source) << c.text;
    ASSERT_EQ(borrowed.blocks.size(), owned.blocks.size()) << c.text;
    for (std::size_t k = 0; k < owned.blocks.size(); ++k) {
      ASSERT_EQ(borrowed.blocks[k].inlines.size(), owned.blocks[k].inlines.size()) << c.text;
      for (std::size_t i = 0; i < owned.blocks[k].inlines.size(); ++i)
        EXPECT_EQ(borrowed.blocks[k].inlines[i].text, owned.blocks[k].inlines[i].text) << c.text;
    }
  }
}

// A byte that needs repair is found wherever it sits in a long plain text, whichever
// stretch of the scan it falls in, and the text after it is still read.
TEST(Parser, FindsWhatNeedsRepairAtEveryOffset) {
  const std::string bad[] = {std::string(1, '\0'), "\xFF", "\r\n", "\xE2\x82"};
  for (const std::string& b : bad) {
    for (std::size_t at = 0; at < 150; ++at) {
      std::string text(150, 'a');
      text.replace(at, 1, b);
      text += "\n";
      const Document borrowed = parse_borrowing(text);
      EXPECT_NE(borrowed.source.data(), text.data()) << at;
      EXPECT_EQ(borrowed.source, parse(text).source) << at;
      EXPECT_TRUE(borrowed.source.ends_with(std::string(149 - at, 'a') + "\n")) << at;
    }
  }
  // A lone CR and valid sequences need nothing.
  for (const std::string b : {"\r", "\xC3\xA9", "\xF0\x9F\x98\x80"}) {
    for (std::size_t at = 0; at < 150; ++at) {
      std::string text(150, 'a');
      text.replace(at, 1, b);
      EXPECT_EQ(parse_borrowing(text).source.data(), text.data()) << at;
    }
  }
}

}  // namespace
}  // namespace quarnel::asciidoc
