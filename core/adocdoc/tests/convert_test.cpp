// The conversion into the document tree: each block and inline kind, titles, footnote
// numbering, cross references, languages, verse and quote breaks.

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "quarnel/adocdoc/convert.hpp"
#include "quarnel/asciidoc/parser.hpp"
#include "quarnel/doc/lower.hpp"
#include "quarnel/markdown/node.hpp"

namespace quarnel::adocdoc {
namespace {

using asciidoc::Block;
using asciidoc::Document;
using asciidoc::Inline;
using asciidoc::InlineKind;
using asciidoc::Location;
using asciidoc::parse;

// The parse result is a temporary, so the blocks a test looks at are read after the parse that
// gave them has ended.
doc::Blocks convert(std::string_view text) { return document_blocks(parse(text)); }

// Gives the payload of a block as T, as a reference into b, so b must outlive its use. A block of
// another kind makes std::get throw std::bad_variant_access, which fails the test instead of
// reading a wrong member.
template <class T>
const T& as(const doc::Block& b) {
  // Code and Admonition stand in the variant inside a doc::Box and the other kinds stand there
  // directly, so the alternative to ask for depends on T; doc::payload then yields a plain T from
  // either form. A further boxed kind has to be added to this condition before as<> can be used on
  // it.
  return doc::payload(std::get<std::conditional_t<std::is_same_v<T, doc::block::Code> ||
                                                      std::is_same_v<T, doc::block::Admonition>,
                                                  doc::Box<T>, T>>(b.kind));
}

// The reference points into b, and a block that is not a paragraph throws. Block images can be
// read this way too, since they come out as the same alternative as a paragraph.
const doc::Inlines& para(const doc::Block& b) {
  return std::get<doc::block::Paragraph>(b.kind).inlines;
}

// Throws when the inline is not a Text, so calling it also asserts the kind.
std::string text_of(const doc::Inline& in) { return std::get<doc::inl::Text>(in.kind).text; }

// An end is the start column plus the characters less one: "abc" at 2:3 ends at 3 + 3 - 1 = 5. An
// empty text ends where it starts. In "ab\ncd\r\n" the trailing CR and LF do not count, which
// leaves one line feed and two characters, so the end is 2:2. The last text has five bytes but
// three characters, so from column 2 it ends at 4.
TEST(Convert, PositionsFromLocations) {
  struct Case {
    std::string_view text;
    std::uint32_t line, column;
    // In the order start line, start column, end line, end column.
    doc::Pos want;
  } cases[] = {
      {"abc", 2, 3, {2, 3, 2, 5}},
      {"", 4, 7, {4, 7, 4, 7}},
      {"ab\ncd\r\n", 1, 1, {1, 1, 2, 2}},
      {"\xC3\xA9t\xC3\xA9", 1, 2, {1, 2, 1, 4}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pos_of(Location{c.text, c.line, c.column}), c.want) << c.text;
}

// Texts long enough to be measured eight bytes at a time, with sequences and line feeds
// across the eight-byte steps.
TEST(Convert, PositionsOfLongTexts) {
  struct Case {
    std::string_view text;
    std::uint32_t line, column;
    doc::Pos want;
  } cases[] = {
      {"0123456789\nabcdefgh\xC3\xA9ijklmnop\n\n", 3, 1, {3, 1, 4, 17}},
      {"\n\n\n\n\n\n\n\n\nx", 1, 1, {1, 1, 10, 1}},
      {"\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94"
       "\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94",
       1,
       5,
       {1, 5, 1, 20}},
      {"aaaaaaa\naaaaaaa\naaaaaaa\n\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 2, 1, {2, 1, 5, 5}},
      {"\x7F\xFF\x0A\x8A\x0B\x09\x0A\x01z", 1, 1, {1, 1, 3, 2}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pos_of(Location{c.text, c.line, c.column}), c.want) << c.text;
}

// The rule read a byte at a time: lines end at line feeds, the trailing ones (and carriage
// returns) not counted; a one-line text ends at its last character, a longer one at its
// last line's count.
doc::Pos byte_at_a_time(std::string_view t, std::uint32_t line, std::uint32_t column) {
  while (!t.empty() && (t.back() == '\r' || t.back() == '\n')) t.remove_suffix(1);
  // `last` counts the characters since the latest line feed, or since the start of the text while
  // there is none.
  std::uint32_t feeds = 0, last = 0;
  for (char c : t) {
    if (c == '\n') {
      // The count starts again with each feed, so at the end it belongs to the last line alone.
      ++feeds;
      last = 0;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      // Bytes of the form 10xxxxxx continue a UTF-8 sequence and are skipped, so a character
      // counts once, at its first byte. A carriage return inside the text counts as a character;
      // those at the end were removed above.
      ++last;
    }
  }
  // On one line the start column shifts the end; after a feed it no longer matters, because the
  // last line starts at column 1. The test for zero keeps an empty text from ending one column
  // before its start.
  return feeds == 0 ? doc::Pos{line, column, line, last == 0 ? column : column + last - 1}
                    : doc::Pos{line, column, line + feeds, last};
}

// Pieces drawn from the seed by a small linear congruential generator, into `text`, until
// it holds at least `size` bytes.
void pieces_of(std::span<const std::string_view> pieces, std::uint32_t seed, std::size_t size,
               std::string& text) {
  // Callers reuse one string for many seeds, so what the previous seed left must go first.
  text.clear();
  std::uint32_t r = seed;
  // The last piece may carry the text past `size`, and a size of 0 leaves it empty. Pieces are
  // added whole, so no sequence is cut in the middle.
  while (text.size() < size) {
    // Unsigned arithmetic wraps by definition, so a seed gives the same text on every platform and
    // a failure can be repeated from the seed it prints.
    r = r * 1103515245u + 12345u;
    // The upper half is used because the low bits of such a generator repeat after short periods.
    text += pieces[(r >> 16) % pieces.size()];
  }
}

// Every short text with line feeds and sequences at every place, against the rule.
TEST(Convert, PositionsAgainstByteAtATime) {
  // One piece for each length that matters: one, two and three bytes for a character, the line
  // feed, and the carriage return, which counts inside a text but not at its end.
  const std::string_view pieces[] = {"a", "\n", "\xC3\xA9", "\xE2\x80\x94", "\r"};
  std::string text;
  for (std::uint32_t seed = 1; seed < 4000; ++seed) {
    // Sizes run from 0 to 39 bytes, so texts shorter than one eight-byte step, texts of several
    // steps and the empty text (seed 40, for one) all occur.
    pieces_of(pieces, seed, seed % 40, text);
    EXPECT_EQ(pos_of(Location{text, 3, 5}), byte_at_a_time(text, 3, 5)) << seed;
  }
}

// The ends the parser records, against the rule read on each block's and inline's text:
// documents of paragraphs, marks, indented and nested list items, terms, delimited blocks,
// tables, conditionals, sequences and carriage returns at every place.
TEST(Convert, RecordedEndsAgainstByteAtATime) {
  // Most pieces that open a block start with their own line feed, so they take effect wherever
  // they land. Delimiters may stay unpaired, which also exercises blocks that run to the end of
  // the text.
  const std::string_view pieces[] = {"word ",
                                     "\xC3\xA9t\xC3\xA9 ",
                                     "\n",
                                     "\n\n",
                                     "\n* item ",
                                     "\n** deeper ",
                                     "\n. one ",
                                     "\n  indented ",
                                     "\r",
                                     "\nterm:: ",
                                     "\n----\n",
                                     "\nifdef::backend-html5[kept line]\n",
                                     "\n+\n",
                                     "\xE2\x80\x94",
                                     "*bold* ",
                                     "_em\xC3\xA9_",
                                     "`code` ",
                                     "link:http://x[the \xC3\xA9 text] ",
                                     "a -- b ",
                                     "\n|===\n|a |b\xC3\xA9 *c*\n|===\n",
                                     "\nifndef::backend-html5[]\ndropped\nendif::[]\n"};
  // These count the ends compared, so that the test cannot pass by finding nothing to compare.
  std::size_t recorded = 0, recorded_inlines = 0;
  std::string text;
  for (std::uint32_t seed = 1; seed < 1500; ++seed) {
    pieces_of(pieces, seed, seed % 160, text);
    // `text` stays unchanged until the walk over d is done; the next seed overwrites it.
    const Document d = parse(text);
    // Holds two results against the rule: the end the parser stored, and the one pos_of gives for
    // the same location. Inlines pass through here too, so `recorded` includes them.
    const auto check = [&](const Location& l, std::uint32_t end_line, std::uint32_t end_column) {
      ++recorded;
      EXPECT_EQ((doc::Pos{l.line, l.column, end_line, end_column}),
                byte_at_a_time(l.text, l.line, l.column))
          << seed << ": " << l.text;
      EXPECT_EQ(pos_of(l), byte_at_a_time(l.text, l.line, l.column)) << seed << ": " << l.text;
    };
    // A std::function, since the lambda calls itself by name to reach the children; the block walk
    // below is one for the same reason.
    const std::function<void(const asciidoc::Inlines&)> walk_inlines =
        [&](const asciidoc::Inlines& nodes) {
          for (const Inline& n : nodes) {
            // A zero end column means that no end was recorded, and such an inline is passed over.
            // A recorded one is taken to end on the line it starts on, so no end line is stored
            // for it.
            if (n.end_column != 0) {
              check(n.location, n.location.line, n.end_column);
              ++recorded_inlines;
            }
            // Children are visited even when their parent has no recorded end, as they may have
            // one themselves.
            walk_inlines(n.children);
          }
        };
    const std::function<void(const asciidoc::Blocks&)> walk = [&](const asciidoc::Blocks& blocks) {
      for (const Block& b : blocks) {
        // Lines count from 1, so 0 can stand for an end that was not recorded.
        if (b.end_line != 0) check(b.location, b.end_line, b.end_column);
        walk_inlines(b.inlines);
        // The term of a definition is kept in the marker, apart from the block's own inlines, and
        // would be missed without this.
        if (b.details().marker) walk_inlines(*b.details().marker);
        if (b.table)
          for (const asciidoc::Row& row : b.table->body)
            for (const asciidoc::Cell& c : row.cells) walk_inlines(c.inlines);
        walk(b.children);
      }
    };
    walk(d.blocks);
  }
  // Lower bounds, not exact counts: they fail if the parser stops recording ends, in which case
  // the checks above would hardly run.
  EXPECT_GT(recorded, 8000u);
  EXPECT_GT(recorded_inlines, 2500u);
}

// A ">" outside a tag stays, while a "<" that is not closed drops the rest of the text, references
// included. "&amp;lt;" becomes "<" because "&amp;" is replaced first and the "&lt;" this forms is
// replaced after it. A numeric reference such as "&#169;" is left alone, although "&#8217;" turns
// into its character.
TEST(Convert, StripTags) {
  struct Case {
    std::string_view html, want;
  } cases[] = {
      {"<b>a</b> > b", "a > b"},
      {"a <unclosed", "a "},
      {"&amp;lt;", "<"},
      {"&quot;x&quot; it&#8217;s", "\"x\" it\xE2\x80\x99s"},
      {"&#169;", "&#169;"},
      {"", ""},
      {"plain words", "plain words"},
      {"<a><b>", ""},
      {"x<i>y</i>z", "xyz"},
      {"<b>a &amp; b</b>", "a & b"},
      {"<code>a</code> <unclosed &amp;", "a "},
  };
  for (const Case& c : cases) EXPECT_EQ(strip_tags(c.html), c.want) << c.html;
}

// The language comes from the second position of a source block, from the word after a fence, or
// from the style itself, as with mermaid. The language attribute with a space in its value yields
// none. A paragraph under [source,rust] becomes a code block just like a delimited one.
TEST(Convert, LanguagesOfCodeBlocks) {
  struct Case {
    std::string_view text, lang;
  } cases[] = {
      {"[source,python]\n----\nx\n----\n", "python"},
      {"[source]\n----\nx\n----\n", ""},
      {"[mermaid]\n----\nx\n----\n", "mermaid"},
      {"[source,language=\"a b\"]\n----\nx\n----\n", ""},
      {"----\nx\n----\n", ""},
      {"```go\nx\n```\n", "go"},
      {"[source,rust]\nfn x() {}\n", "rust"},
  };
  for (const Case& c : cases) {
    const doc::Blocks b = convert(c.text);
    ASSERT_EQ(b.size(), 1u) << c.text;
    const auto& code = as<doc::block::Code>(b[0]);
    EXPECT_EQ(code.lang, c.lang) << c.text;
    // The info string and the language must agree, both empty when no language is given.
    EXPECT_EQ(code.info, c.lang);
    EXPECT_TRUE(code.fenced);
    EXPECT_TRUE(code.code.ends_with('\n'));
  }
  // The line feed at the end is added when it is missing and not doubled when it is there, so an
  // empty text becomes "\n" and "a\n" stays as it is.
  EXPECT_EQ(code_block("", "").code, "\n");
  EXPECT_EQ(code_block("", "a\n").code, "a\n");
}

// A pass block keeps its markup as Html, without the final line feed that code blocks carry. A
// comment block leaves nothing behind unless it has a title, which then stands as a paragraph of
// its own in strong type.
TEST(Convert, PassAndCommentBlocks) {
  const doc::Blocks pass = convert("[pass]\n----\n<b>x</b>\n----\n");
  ASSERT_EQ(pass.size(), 1u);
  EXPECT_EQ(std::get<doc::block::Html>(pass[0].kind).text, "<b>x</b>");
  // One block is the paragraph "a"; the comment adds none.
  EXPECT_TRUE(convert("a\n\n////\nhidden\n////\n").size() == 1u);
  const doc::Blocks titled = convert("a\n\n.Title\n////\nhidden\n////\n");
  ASSERT_EQ(titled.size(), 2u);
  const auto& strong = std::get<doc::inl::Strong>(para(titled[1]).at(0).kind);
  EXPECT_EQ(text_of(strong.children.at(0)), "Title");
}

// Two sections share a title, so the second heading's id gets a number. The reference names the
// explicit id "second" and must come out as "#intro-1", the id the heading ended up with, not the
// id as written.
TEST(Convert, CrossReferencesUseTheRecordedAnchors) {
  const doc::Blocks b = convert(
      "== Intro\n\n[#second]\n== Intro\n\nSee <<second>>, <<nowhere>> and <<#nowhere,x>>.\n");
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(std::get<doc::block::Heading>(b[0].kind).id, "intro");
  EXPECT_EQ(std::get<doc::block::Heading>(b[1].kind).id, "intro-1");
  // A section's id, explicit or made from its title as asciidoctor makes it, leads its
  // heading as an anchor too, so that a reference from another document by that id lands.
  const auto lead = [](const doc::Block& h) {
    return std::get<doc::inl::Html>(std::get<doc::block::Heading>(h.kind).inlines.at(0).kind).text;
  };
  EXPECT_EQ(lead(b[0]), "<a id=\"_intro\"></a>");
  EXPECT_EQ(lead(b[1]), "<a id=\"second\"></a>");
  // Text and links alternate here: "See " is 0, the first link 1, ", " is 2, the second link 3, "
  // and " is 4 and the third link 5.
  const doc::Inlines& in = para(b[2]);
  const auto& to_second = *std::get<doc::Box<doc::inl::Link>>(in.at(1).kind);
  EXPECT_EQ(to_second.url, "#intro-1");
  // The kind tells a resolved reference from an unresolved one. Both get a "#" address, so the
  // address alone would not show it.
  EXPECT_EQ(to_second.target.kind, doc::LinkTarget::Kind::Anchor);
  // A reference without a text of its own shows the id as it was written.
  EXPECT_EQ(text_of(to_second.children.at(0)), "second");
  const auto& nowhere = *std::get<doc::Box<doc::inl::Link>>(in.at(3).kind);
  EXPECT_EQ(nowhere.url, "#nowhere");
  EXPECT_EQ(nowhere.target.kind, doc::LinkTarget::Kind::Other);
  // The "#" written in the reference is not doubled.
  EXPECT_EQ((*std::get<doc::Box<doc::inl::Link>>(in.at(5).kind)).url, "#nowhere");
}

// A reference by a section's title reaches that section when no explicit id is so written;
// the first section of a title answers, and an id still comes first.
TEST(Convert, CrossReferencesByTitle) {
  // In the fourth case "Setup" is both the explicit id of the section One and the title of
  // another, and the id wins, giving "#one". A title that matches nothing keeps its spaces and
  // capitals in the address.
  struct Case {
    std::string_view text;
    std::string_view url;
    doc::LinkTarget::Kind kind;
  } cases[] = {
      {"== Getting Started\n\nSee <<Getting Started>>.\n", "#getting-started",
       doc::LinkTarget::Kind::Anchor},
      {"== Getting Started\n\nSee <<Getting Started,the start>>.\n", "#getting-started",
       doc::LinkTarget::Kind::Anchor},
      {"== Twice\n\n== Twice\n\nSee <<Twice>>.\n", "#twice", doc::LinkTarget::Kind::Anchor},
      {"[#Setup]\n== One\n\n== Setup\n\nSee <<Setup>>.\n", "#one", doc::LinkTarget::Kind::Anchor},
      {"== Intro\n\nSee <<No Such Title>>.\n", "#No Such Title", doc::LinkTarget::Kind::Other},
  };
  for (const Case& c : cases) {
    const doc::Blocks b = convert(c.text);
    const doc::Inlines& in = para(b.back());
    // The link is expected at index 1, after the text "See ". The assertion stops the test with
    // the case's text before the lookup could throw.
    ASSERT_GE(in.size(), 2u) << c.text;
    const auto& link = *std::get<doc::Box<doc::inl::Link>>(in.at(1).kind);
    EXPECT_EQ(link.url, c.url) << c.text;
    EXPECT_EQ(link.target.kind, c.kind) << c.text;
  }
  // Text that only looks so stays text.
  for (std::string_view text : {"a << b >> c\n", "<<two\nlines>>\n"}) {
    const doc::Blocks b = convert(text);
    for (const doc::Inline& in : para(b.at(0)))
      EXPECT_FALSE(std::holds_alternative<doc::Box<doc::inl::Link>>(in.kind)) << text;
  }
}

// An explicit id of a block, and an inline anchor, leave an anchor where they stand, so
// that a reference to them lands there; a reference within the document to a section's id
// goes to its heading's anchor.
TEST(Convert, ExplicitIdsOfBlocksAndInlines) {
  // Nine blocks come from six: the paragraph, the list and the code block each get an Html block
  // before them for their id. The section keeps its anchor inside the heading and adds no block,
  // which puts the inline anchors at 6, the heading at 7 and the references at 8.
  const doc::Blocks b = convert(
      "[[para]]\nA paragraph.\n\n[#list]\n* item\n\n[[code]]\n----\nx\n----\n\n"
      "Inline anchor:here[] and [[there]]text and [[[bib]]] entry.\n\n"
      "[[sec]]\n== Section\n\nSee <<para>>, <<here>> and <<sec>>.\n");
  const auto html = [](const doc::Block& block) {
    return std::get<doc::block::Html>(block.kind).text;
  };
  ASSERT_EQ(b.size(), 9u);
  EXPECT_EQ(html(b[0]), "<a id=\"para\"></a>");
  EXPECT_TRUE(std::holds_alternative<doc::block::Paragraph>(b[1].kind));
  EXPECT_EQ(html(b[2]), "<a id=\"list\"></a>");
  EXPECT_TRUE(std::holds_alternative<doc::block::List>(b[3].kind));
  EXPECT_EQ(html(b[4]), "<a id=\"code\"></a>");
  std::vector<std::string> inline_ids;
  for (const doc::Inline& in : para(b[6]))
    if (const auto* h = std::get_if<doc::inl::Html>(&in.kind)) inline_ids.push_back(h->text);
  EXPECT_EQ(inline_ids, (std::vector<std::string>{"<a id=\"here\"></a>", "<a id=\"there\"></a>",
                                                  "<a id=\"bib\"></a>"}));
  // The heading's own id comes from the title. The explicit "sec" survives as an anchor within its
  // inlines, so both names can be reached.
  const auto& section = std::get<doc::block::Heading>(b[7].kind);
  EXPECT_EQ(section.id, "section");
  EXPECT_EQ(std::get<doc::inl::Html>(section.inlines.at(0).kind).text, "<a id=\"sec\"></a>");
  // An explicit id that is the heading's own stands only on the heading.
  const doc::Blocks same = convert("[[same]]\n== Same\n");
  ASSERT_EQ(same.size(), 1u);
  // A single inline means the title's text alone: the explicit id equals the heading's own, so no
  // anchor leads it.
  EXPECT_EQ(std::get<doc::block::Heading>(same[0].kind).inlines.size(), 1u);
  std::vector<std::string> urls;
  for (const doc::Inline& in : para(b[8]))
    if (const auto* l = std::get_if<doc::Box<doc::inl::Link>>(&in.kind)) urls.push_back((*l)->url);
  // The first two addresses repeat the ids as written, since their anchors stand under those
  // names, while "sec" is translated to the heading's id.
  EXPECT_EQ(urls, (std::vector<std::string>{"#para", "#here", "#section"}));
  // An id is written as markup text, never as markup.
  const doc::Blocks odd = convert("[#a\"b]\nx\n");
  ASSERT_FALSE(odd.empty());
  if (const auto* h = std::get_if<doc::block::Html>(&odd[0].kind)) {
    // `<a id="` is 7 characters long and `"></a>` is 6, so the first quote from position 7 on must
    // be the closing one at size - 6. A quote from the id left unescaped would be found earlier.
    EXPECT_EQ(h->text.find('"', 7), h->text.size() - 6) << h->text;
  }
}

// A reference into another document links that document, its anchor kept; an id of this
// one stays an in-page link.
TEST(Convert, CrossReferencesIntoOtherDocuments) {
  // What decides is a file name ending in .adoc before the "#". With nothing before the extension,
  // as in ".adoc#x", the whole is taken as an id of this document. An empty anchor keeps its "#",
  // as in "../up.adoc#".
  struct Case {
    std::string_view text;
    std::string_view url;
  } cases[] = {
      {"xref:other.adoc#part[text]\n", "other.adoc#part"},
      {"<<sub/other.adoc#part,text>>\n", "sub/other.adoc#part"},
      {"<<../up.adoc#,up>>\n", "../up.adoc#"},
      {"xref:other.adoc[whole]\n", "other.adoc"},
      {"<<part,here>>\n", "#part"},
      {"<<.adoc#x,odd>>\n", "#.adoc#x"},
  };
  for (const Case& c : cases) {
    const doc::Blocks b = convert(c.text);
    ASSERT_EQ(b.size(), 1u) << c.text;
    const doc::Inlines& in = para(b[0]);
    ASSERT_FALSE(in.empty()) << c.text;
    EXPECT_EQ((*std::get<doc::Box<doc::inl::Link>>(in.at(0).kind)).url, c.url) << c.text;
  }
}

TEST(Convert, LinkTargets) {
  EXPECT_EQ(link_target("https://x").kind, doc::LinkTarget::Kind::External);
  EXPECT_EQ(link_target("mailto:a@b").kind, doc::LinkTarget::Kind::External);
  EXPECT_EQ(link_target("HTTP://x").kind, doc::LinkTarget::Kind::Other);
  EXPECT_EQ(link_target("doc.html").kind, doc::LinkTarget::Kind::Other);
}

// Left alignment comes out as None; center and right keep their own values. The first row is a
// header although the options name only a footer, and the footer becomes an ordinary row after the
// body.
TEST(Convert, TablesHeaderFooterAndAlignment) {
  const doc::Blocks b =
      convert("[cols=\"<1,^1,>1\",options=\"footer\"]\n|===\n|a |b |c\n|d |e |f\n|g |h |i\n|===\n");
  ASSERT_EQ(b.size(), 1u);
  const auto& t = std::get<doc::block::Table>(b[0].kind);
  EXPECT_EQ(t.alignments,
            (std::vector<doc::Align>{doc::Align::None, doc::Align::Center, doc::Align::Right}));
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_TRUE(t.rows[0].header);
  EXPECT_FALSE(t.rows[2].header);
  EXPECT_EQ(text_of(t.rows[2].cells[0].inlines.at(0)), "g");
  // The "a" before the bar is the cell's specifier and must not reach its text, which here begins
  // with the same letter.
  const doc::Blocks cell = convert("|===\na|apple |b\n|===\n");
  EXPECT_EQ(text_of(std::get<doc::block::Table>(cell[0].kind).rows[0].cells[0].inlines.at(0)),
            "apple");
}

// In a verse the line feed becomes a LineBreak, in a plain quote a SoftBreak. The attribution is a
// last paragraph inside the quote, opened by an em dash, so a quote of one paragraph holds two
// blocks.
TEST(Convert, VerseBreaksAndQuoteAttribution) {
  const doc::Blocks verse = convert("[verse, Poet]\n____\none\ntwo\n____\n");
  const auto& q = std::get<doc::block::Quote>(verse.at(0).kind);
  ASSERT_EQ(q.blocks.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<doc::inl::LineBreak>(para(q.blocks[0]).at(1).kind));
  EXPECT_EQ(text_of(para(q.blocks[1]).at(0)), "\xE2\x80\x94 Poet");
  const doc::Blocks quote = convert("[quote]\none\ntwo\n");
  EXPECT_TRUE(std::holds_alternative<doc::inl::SoftBreak>(
      para(std::get<doc::block::Quote>(quote.at(0).kind).blocks.at(0)).at(1).kind));
}

TEST(Convert, ReplacementsAndCharacterReferences) {
  const doc::Blocks b = convert("(C) &#169; &#x2014; &bogus; &lt;\n");
  std::string all;
  // Replacements may split the line into several inlines, so the texts are joined before they are
  // compared. An inline other than Text would throw here.
  for (const doc::Inline& in : para(b.at(0))) all += text_of(in);
  EXPECT_EQ(all, "\xC2\xA9 \xC2\xA9 \xE2\x80\x94 &bogus; <");
  // These go straight to the converter, without the parser deciding first what counts as a
  // reference. 0xD800 is a surrogate and 1114112 is 0x110000, one past the last code point;
  // neither names a character, so both stay as written.
  struct Case {
    std::string_view ref, want;
  } cases[] = {{"&#+65;", "A"},          {"&#x+41;", "A"},
               {"&#xD800;", "&#xD800;"}, {"&#1114112;", "&#1114112;"},
               {"&&nbsp;;", "\xC2\xA0"}, {"<", "<"},
               {"&copy;", "&copy;"}};
  for (const Case& c : cases) {
    // A fresh context for each case, so that no case depends on what an earlier one left.
    Cx cx;
    Inline n;
    n.kind = InlineKind::Replacement;
    n.text = c.ref;
    EXPECT_EQ(text_of(cx.inlines({n}).at(0)), c.want) << c.ref;
  }
}

// Numbers follow first use: x is 1 and the unlabelled note is 2, which also names it "note-2". The
// second x shares number 1 as occurrence 2, and its text is dropped in favour of the first. The
// definitions follow the paragraph in number order, each carrying the count of its references.
TEST(Convert, FootnotesShareNumbersByLabel) {
  const doc::Blocks b = convert("a footnote:x[first] b footnote:[anon] c footnote:x[ignored]\n");
  ASSERT_EQ(b.size(), 3u);
  const doc::Inlines& in = para(b[0]);
  const auto& r1 = std::get<doc::inl::FootnoteRef>(in.at(1).kind);
  const auto& r2 = std::get<doc::inl::FootnoteRef>(in.at(3).kind);
  const auto& r3 = std::get<doc::inl::FootnoteRef>(in.at(5).kind);
  EXPECT_EQ(r1.name, "x");
  EXPECT_EQ(r1.number, 1u);
  EXPECT_EQ(r2.name, "note-2");
  EXPECT_EQ(r2.number, 2u);
  EXPECT_EQ(r3.number, 1u);
  EXPECT_EQ(r3.occurrence, 2u);
  const auto& f1 = std::get<doc::block::Footnote>(b[1].kind);
  EXPECT_EQ(f1.name, "x");
  EXPECT_EQ(f1.references, 2u);
  EXPECT_EQ(text_of(para(f1.blocks.at(0)).at(0)), "first");
  EXPECT_EQ(std::get<doc::block::Footnote>(b[2].kind).name, "note-2");
}

// Long blocks take their ends from the line index of the source; they must come out as
// counting gives them, on the last line too (characters, not bytes) and past trailing LFs.
TEST(Convert, LookedUpEndsMatchCountedOnes) {
  // Each round adds a heading, a paragraph of two lines, an item with a continuation, a deeper
  // heading, code with blank lines inside, and a term ending in two-byte characters. The ends
  // therefore fall on many different lines and after different bytes.
  std::string text = "= T\n\n";
  for (int i = 0; i < 30; ++i) {
    text += "== S" + std::to_string(i) + "\n\n";
    text += "Para \xC3\xA9 " + std::to_string(i) +
            " one two three four five six seven eight\nand \xE2\x80\x94 two\n\n";
    text +=
        "* item with some words to make it long enough to be looked up at once\n+\nmore \xC3\xBC\n\n";
    text += "=== Deep\n\n----\ncode\n\n\n----\n\nTerm:: defined here \xC3\xA9\xC3\xA9\n\n";
  }
  const Document d = parse(text);
  ASSERT_FALSE(d.texts.empty());
  // The two contexts differ in one thing: `looked` gets the line index of the source and `counted`
  // goes without it.
  Cx counted, looked;
  looked.index_lines(*d.texts.front());
  doc::Blocks a, b;
  // Ids are collected from the whole document before the first block is converted, so that
  // references to later sections resolve, and in the same order in both contexts.
  for (const Block& block : d.blocks) {
    counted.collect_ids(block);
    looked.collect_ids(block);
  }
  for (const Block& block : d.blocks) {
    counted.block(block, a);
    looked.block(block, b);
  }
  // Without this, two empty results would count as equal.
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);
}

// The line feed becomes a SoftBreak, and no empty Text follows it although the text ends there.
TEST(Convert, TextSplitsAtLineFeeds) {
  Cx cx;
  Inline t;
  t.text = "a\n";
  t.location = {"a\n", 1, 1};
  const doc::Inlines out = cx.inlines({t});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(text_of(out[0]), "a");
  EXPECT_TRUE(std::holds_alternative<doc::inl::SoftBreak>(out[1].kind));
}

// The document title takes level 1, so a section's level is its number of equals signs: two give 2
// and six give 6. The title's position covers its words without the marker: "Doc" starts at column
// 3 and ends at 3 + 3 - 1 = 5.
TEST(Convert, SectionLevelsAndTitle) {
  const doc::Blocks b = convert("= Doc\n\n== A\n\n====== Five\n");
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(std::get<doc::block::Heading>(b[0].kind).level, 1u);
  EXPECT_EQ(std::get<doc::block::Heading>(b[1].kind).level, 2u);
  EXPECT_EQ(std::get<doc::block::Heading>(b[2].kind).level, 6u);
  EXPECT_EQ(b[0].pos, (doc::Pos{1, 3, 1, 5}));
}

// The numbers are places in the variant of doc::Block, so reordering its alternatives or putting
// one in between changes them. A block image shares index 0 with the plain paragraph.
TEST(Convert, BlockKinds) {
  struct Case {
    std::string_view text;
    std::size_t index;  // of the variant
  } cases[] = {
      {"p\n", 0},
      {"* a\n", 5},
      {"t:: d\n", 6},
      {"|===\n|a\n|===\n", 7},
      {"'''\n", 8},
      {"====\nx\n====\n", 11},
      {"****\nx\n****\n", 3},
      {"WARNING: x\n", 4},
      {"....\nx\n....\n", 2},
      {"image::a.png[]\n", 0},
  };
  for (const Case& c : cases) {
    const doc::Blocks b = convert(c.text);
    ASSERT_EQ(b.size(), 1u) << c.text;
    EXPECT_EQ(b[0].kind.index(), c.index) << c.text;
    EXPECT_TRUE(b[0].attrs.empty());
  }
  // A title given in the source replaces the default and is kept in given_title as well; without
  // one, the title is the label's word, as in "Caution" below.
  const doc::Blocks warn = convert(".Careful\nWARNING: x\n");
  const auto& a = as<doc::block::Admonition>(warn.at(0));
  EXPECT_EQ(a.alert, doc::AlertType::Warning);
  EXPECT_EQ(a.title, "Careful");
  EXPECT_EQ(a.given_title, "Careful");
  EXPECT_EQ(a.open, doc::Open::NotCollapsible);
  EXPECT_EQ(as<doc::block::Admonition>(convert("CAUTION: x\n").at(0)).title, "Caution");
}

// A continued paragraph is a paragraph of its own, which a tight list would run into the
// item's text.
TEST(Convert, ContinuedParagraphsLoosenTheList) {
  // What loosens a list is a second paragraph in an item. An attached code block or a nested list
  // also makes two blocks, but leaves the list tight.
  struct Case {
    std::string_view text;
    bool tight;
    std::size_t blocks;  // of the first item
  } cases[] = {
      {"* First item\n+\nAttached paragraph.\n* Second\n", false, 2},
      {"* a\n* b\n", true, 1},
      {"* a\n+\n----\ncode\n----\n", true, 2},
      {"* a\n** b\n", true, 2},
      {". a\n+\nmore\n", false, 2},
  };
  for (const Case& c : cases) {
    const doc::Blocks b = convert(c.text);
    ASSERT_EQ(b.size(), 1u) << c.text;
    const auto& list = as<doc::block::List>(b[0]);
    EXPECT_EQ(list.tight, c.tight) << c.text;
    ASSERT_FALSE(list.items.empty()) << c.text;
    EXPECT_EQ(list.items[0].blocks.size(), c.blocks) << c.text;
  }
}

TEST(Convert, InlineKinds) {
  const doc::Blocks b =
      convert("*s* _e_ `m` \"`q`\" ^u^ +<i>+ stem:[x] kbd:[Ctrl+T] image:i.png[Alt] a +\nb\n");
  const doc::Inlines& in = para(b.at(0));
  // Texts are left out, so the list shows the other kinds in order. As with the block kinds, the
  // numbers are places in a variant and move when its alternatives do.
  std::vector<std::size_t> kinds;
  for (const doc::Inline& i : in)
    if (!std::holds_alternative<doc::inl::Text>(i.kind)) kinds.push_back(i.kind.index());
  // Strong, Emphasis, Code, Span (quotes), Span, Html, Math, Image, LineBreak.
  EXPECT_EQ(kinds, (std::vector<std::size_t>{6, 5, 3, 15, 15, 11, 4, 9, 2}));
  // Index 10, because the five marks before it are each followed by a space kept as a Text. The
  // passthrough's content is escaped, so its angle brackets show as characters.
  EXPECT_EQ(std::get<doc::inl::Html>(in.at(10).kind).text, "&lt;i&gt;");
  // The keys of kbd come out as plain Text, which the list above skips, so they are looked for
  // separately.
  bool keys = false;
  for (const doc::Inline& i : in)
    if (std::holds_alternative<doc::inl::Text>(i.kind) && text_of(i) == "Ctrl+T") keys = true;
  EXPECT_TRUE(keys);
}

// Handed over one by one while the parse is freed, the blocks are those of the whole list:
// the title's heading, cross references to later sections, footnotes last by number.
TEST(Convert, BlocksOneByOneEqualTheWholeList) {
  // The reference to "two" stands before its section, and the note "n" is used again later without
  // a text. Handing over a block too early would show in the link's address or in the count of
  // references.
  const std::string text =
      "= Doc\n\n== One\n\nSee <<two>>.footnote:n[Named.] And footnote:[Plain.]\n\n"
      "[[two]]\n== Two\n\n* a\n** b\n\nfootnote:n[]\n\n|===\n|x |y\n|===\n";
  const doc::Blocks whole = document_blocks(parse(text));
  doc::Blocks streamed;
  document_blocks(parse(text), [&](doc::Block&& b) { streamed.push_back(std::move(b)); });
  // Guards the comparison below, which two empty lists would pass.
  ASSERT_GE(whole.size(), 4u);
  EXPECT_EQ(streamed, whole);
}

// A node and everything under it as text: kind, position, text and the kind data the
// writers read.
void dump(const markdown::Node* n, std::string& out, int depth = 0) {
  using markdown::NodeKind;
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  const markdown::SourcePos& p = n->pos;
  out += std::to_string(static_cast<int>(n->kind)) + " " + std::to_string(p.start_line) + ":" +
         std::to_string(p.start_column) + "-" + std::to_string(p.end_line) + ":" +
         std::to_string(p.end_column) + " small=" + std::to_string(n->small) + " [" +
         std::string(n->literal.view()) + "]";
  // Each kind has its own data, and a case reads just the part that belongs to its kind. A new
  // field the writers depend on has to be added here, or the comparison of the two trees will not
  // notice it.
  switch (n->kind) {
    case NodeKind::List:
    case NodeKind::Item:
    case NodeKind::TaskItem:
      out += " list=" + std::to_string(static_cast<int>(n->list.type)) +
             std::to_string(n->list.tight) + std::to_string(n->list.task_list) + "/" +
             std::to_string(n->list.start);
      break;
    case NodeKind::Link:
    case NodeKind::Image:
      out += " url=" + std::string(n->link.url()) + " title=" + std::string(n->link.title());
      break;
    case NodeKind::FootnoteReference:
      out += " ref=" + std::string(n->footnote_ref.label) + "/" +
             std::to_string(n->footnote_ref.number) + "/" +
             std::to_string(n->footnote_ref.occurrence);
      break;
    case NodeKind::FootnoteDefinition:
      out += " def=" + std::string(n->footnote_def.label) + "/" +
             std::to_string(n->footnote_def.references);
      break;
    case NodeKind::CodeBlock:
      out += " info=" + std::string(n->code.info) + " fence=" + std::to_string(n->code.fenced);
      break;
    case NodeKind::Heading:
      out += " level=" + std::to_string(n->heading.level);
      break;
    case NodeKind::Math:
      out += " math=" + std::to_string(n->math.display) + std::to_string(n->math.dollar);
      break;
    default:
      break;
  }
  // Only the presence of attributes is compared, not what they hold.
  out += n->attrs ? " attrs\n" : "\n";
  for (const markdown::Node* c = n->first; c != nullptr; c = c->next) dump(c, out, depth + 1);
}

// The nodes made straight from the parse are those that lowering the document tree gives,
// for every block and inline kind, nested lists and definitions, and footnotes in them.
TEST(Convert, NodesEqualTheLoweredBlocks) {
  // Each text gathers related constructs, so that a failure points at one area: sections and
  // notes, inline marks, links, lists, definitions, delimited blocks, tables, code and ids.
  const std::string_view cases[] = {
      "= Doc\n\n== One\n\nSee <<two>>.footnote:n[Named.] And footnote:[Plain.]\n\n"
      "[[two]]\n== Two\n\n* a\n** b\n\nfootnote:n[]\n\n|===\n|x |y\n|===\n",
      "*s* _e_ `m` \"`q`\" '`r`' ^u^ ~d~ #h# [.x]#y# +<i>+ ++<b>++ +++<u>+++ stem:[x] "
      "kbd:[Ctrl+T] btn:[OK] menu:File[Save] image:i.png[Alt] image:j.png[] a +\nb\n"
      "(C) -> x -- y ... &#169; &amp; &bogus; it's ((term)) (((hidden))) <1>\n",
      "https://x.org[X] https://y.org link:p.html[] mailto:a@b.c[Mail] xref:two[] <<nowhere>>\n"
      "<<two,Back *here*>> `code with footnote:[inside]` anchor:a[] [[b]] [[[c]]]\n\n"
      "[[two]]\n== Two\n",
      ".Title\n* one\n* [x] done\n* [ ] open\n** deeper\n*** deepest\n+\nmore\n\n"
      "[start=4]\n. four\n. five\n\n.Steps\n[loweralpha]\na. x\nb. y\n\n<1> callout\n",
      ".Terms\nterm:: def\nempty::\nmulti:: one\n+\ntwo\n"
      "nested::\n* a\n* b\ncomment::\n+\n////\nx\n////\n\n:: no term\n",
      "NOTE: note\n\n[TIP]\n====\ntip\n====\n\n.Ex\n====\nin *example*\n====\n\n"
      "****\nside\n****\n\n[quote, Who]\n____\nq\n____\n\n[verse]\nline\nline\n\n"
      "----\ncode\n----\n\n[source,cpp]\n----\nint x;\n----\n\n ind\n\n++++\n<p>\n++++\n\n"
      "////\nc\n////\n\n'''\n\n<<<\n\nimage::p.png[Pic]\n\nvideo::v.mp4[]\n\n--\nopen\n--\n",
      "[cols=\"2*\"]\n|===\n|h1 |h2\n\n|a |b\na|* list\n|c\n|===\n\n.T\n|===\n|x\n|===\n",
      "[discrete]\n== Alone\n\n* item\n+\n[discrete]\n=== Inside\n\n:a: 1\n{a} {b}\n",
      "[cols=\"<,^,>\",options=\"header,footer\"]\n|===\n|a |b |c\n|d |e footnote:[f] |\n"
      "|g |h |i\n|===\n\n|===\n|===\n",
      ".Code\n----\n----\n\n[source]\n----\n\n----\n\n[source,c]\n....\nx\n\n....\n\n"
      "[pass]\n<b>x</b>\n\n[comment]\ngone\n\n[listing]\n  two\n   three\n",
      "`one` `two\nlines` `with *mark*` `a &amp; b` `x -- y` `\xC3\xA9\n\xC3\xA9` ``u``s\n",
      "[[p]]\nA para anchor:a[] [[b]]x.\n\n[#l]\n* item\n\n[#d]\nt:: d\n\n[[r]]\n----\nx\n----\n\n"
      "[#t]\n|===\n|x\n|===\n\n[[n]]\nNOTE: n\n\n[#q]\n____\nq\n____\n\n== Some Title\n\n"
      "<<Some Title>> <<Some Title,x>> <<p>> <<Missing Title>>\n",
  };
  // Texts long enough that where they end is looked up in the document's line feeds.
  std::string long_text = "= Long\n\n";
  for (int k = 0; k < 40; ++k) long_text += "* item " + std::to_string(k) + " with *some* words\n";
  long_text += "\n";
  for (int k = 0; k < 40; ++k)
    long_text += "a line of a long paragraph, \xC3\xA9 " + std::to_string(k) + "\n";
  std::vector<std::string_view> all(std::begin(cases), std::end(cases));
  // The view is taken after the last append; growing long_text later could move its bytes and
  // leave the view dangling.
  all.push_back(long_text);
  for (std::string_view text : all) {
    // Both trees are made in this arena, so it has to live until they have been dumped.
    markdown::Arena arena;
    markdown::Node* lowered = arena.make(markdown::NodeKind::Document);
    // The reference path: document blocks first, each then lowered to nodes. Below, the nodes are
    // made from a second parse of the same text without that step.
    document_blocks(parse(text), [&](doc::Block&& b) {
      markdown::append_child(lowered, doc::lower::lower_block(arena, b));
    });
    markdown::Node* direct = arena.make(markdown::NodeKind::Document);
    document_nodes(parse(text), arena, direct);
    // Comparing the trees as text makes a failure show the node that differs, by kind and
    // position.
    std::string want, got;
    dump(lowered, want);
    dump(direct, got);
    EXPECT_EQ(got, want) << text;
  }
}

}  // namespace
}  // namespace quarnel::adocdoc
