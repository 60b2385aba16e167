// The node tree: edits, fragment parses into one arena, positions, the writer's hooks,
// concurrency and inputs that must stay fast.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "quarnel/util/text.hpp"
#include "test_util.hpp"

namespace md = quarnel::markdown;
using md::NodeKind;
using md::testing::all_extensions;
using md::testing::html_of;

namespace {

// The search is in pre-order and starts with the root itself, so an outer or earlier node wins
// over a nested or later one. The result is null when the kind does not occur.
md::Node* find(md::Node* root, NodeKind kind) {
  for (md::Node* n = root; n; n = md::next_preorder(root, n))
    if (n->kind == kind) return n;
  return nullptr;
}

TEST(Tree, EditsKeepLinksConsistent) {
  md::Arena arena;
  md::Node* doc = md::parse(arena, "a\n\nb\n\nc\n", {});
  md::Node* a = doc->first;
  md::Node* b = a->next;
  md::Node* c = doc->last;
  // A detached node has no parent but still belongs to the arena, which is why b can be linked in
  // again below.
  md::detach(b);
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->prev, a);
  EXPECT_EQ(b->parent, nullptr);
  md::Node* quote = arena.make(NodeKind::BlockQuote);
  // The wrapper takes c's place among its siblings and c becomes its child, so the document's last
  // link has to move from c to quote.
  md::wrap(c, quote);
  EXPECT_EQ(doc->last, quote);
  EXPECT_EQ(quote->first, c);
  md::insert_before(a, b);
  EXPECT_EQ(doc->first, b);
  // The children are now b, a, quote. Replacing a leaves the break between b and the quote, which
  // is the order the final HTML shows.
  md::replace(a, arena.make(NodeKind::ThematicBreak));
  // An empty text gives a document without children, and that writes nothing, not even a line
  // feed.
  EXPECT_EQ(html_of("", {}), "");
  EXPECT_EQ(md::to_html(doc, {}), "<p>b</p>\n<hr />\n<blockquote>\n<p>c</p>\n</blockquote>\n");
}

TEST(Tree, FragmentParsedIntoTheSameArenaMovesIntoTheTree) {
  md::Arena arena;
  md::Options o = all_extensions();
  md::Node* doc = md::parse(arena, "# Title\n", o);
  // The fragment carries its own definition of l, so the link is resolved in this parse and needs
  // nothing from the first document.
  md::Node* frag = md::parse(arena, "*x* [l]\n\n[l]: /u\n", o);
  // The fragment's blocks are appended after the heading. Nodes are relinked, not copied, which
  // works because both trees live in one arena.
  md::move_children(frag, doc);
  EXPECT_EQ(md::to_html(doc, o), "<h1>Title</h1>\n<p><em>x</em> <a href=\"/u\">l</a></p>\n");
}

TEST(Tree, ProgramMadeNodesAreWritten) {
  md::Arena arena;
  md::Node* doc = md::parse(arena, "para\n", {});
  // The box is given the paragraph's position by hand; with sourcepos on, that is what its
  // data-sourcepos attribute shows.
  md::Node* box = arena.make(NodeKind::NamedContainer, {1, 1, 1, 4});
  box->literal = "qnv-md grid";
  md::wrap(doc->first, box);
  md::Node* raw = arena.make(NodeKind::Raw);
  raw->literal = "<qnv-icon data-name=\"x\"></qnv-icon>";
  // After the wrap, box->first is the paragraph, so the raw node lands inside it, behind the text.
  // Its literal is written without escaping.
  md::append_child(box->first, raw);
  md::Options o;
  o.sourcepos = true;
  EXPECT_EQ(md::to_html(doc, o),
            "<div class=\"qnv-md grid\" data-sourcepos=\"1:1-1:4\">\n<p data-sourcepos=\"1:1-1:4\">"
            "para<qnv-icon data-name=\"x\"></qnv-icon></p>\n</div>\n");
}

TEST(Positions, InlinesSpanTheirSource) {
  md::Arena arena;
  md::Node* doc =
      md::parse(arena, "Hi *em* `c` [l](u)\n<a@b.co>  \nwww.x.com\\\nend\n", all_extensions());
  // Columns count from 1 and include the last one: the emphasis with its stars is 4 to 7, its text
  // 5 to 6. A line feed counts as a column of the break, so the hard break after the eight-byte
  // address link, two spaces and a line feed, is 9 to 11. The bare www link has no brackets, so it
  // and its text have the same span.
  EXPECT_EQ(md::testing::outline(doc),
            "0 1:1-4:3\n"
            "  12 1:1-4:3\n"
            "    22 1:1-1:3\n"
            "    26 1:4-1:7\n"
            "      22 1:5-1:6\n"
            "    22 1:8-1:8\n"
            "    25 1:9-1:11\n"
            "    22 1:12-1:12\n"
            "    35 1:13-1:18\n"
            "      22 1:14-1:14\n"
            "    23 1:19-1:19\n"
            "    35 2:1-2:8\n"
            "      22 2:2-2:7\n"
            "    24 2:9-2:11\n"
            "    35 3:1-3:9\n"
            "      22 3:1-3:9\n"
            "    24 3:10-3:11\n"
            "    22 4:1-4:3\n");
}

TEST(Writer, EscapedTextOfEveryLengthAndSpacing) {
  // Escaped bytes at every distance from each other and from the ends, in code blocks short
  // and longer than a slice of the writer's output room.
  const auto expect = [](const std::string& code) {
    std::string out;
    for (char c : code) {
      if (c == '&') {
        out += "&amp;";
      } else if (c == '<') {
        out += "&lt;";
      } else if (c == '>') {
        out += "&gt;";
      } else if (c == '"') {
        out += "&quot;";
      } else {
        out += c;
      }
    }
    return "<pre><code>" + out + "</code></pre>\n";
  };
  const std::string specials = "&<>\"";
  for (std::size_t size : {1u, 7u, 15u, 16u, 17u, 31u, 33u, 4095u, 4097u, 9000u}) {
    for (std::size_t gap : {1u, 2u, 8u, 9u, 15u, 16u, 17u, 100u}) {
      std::string code(size, 'a');
      // The first special stands at gap - 1 and the four kinds take turns: size 17 with gap 8 puts
      // & at 7 and < at 15. A gap larger than the size leaves the text without any.
      for (std::size_t i = gap - 1, k = 0; i < size; i += gap, ++k) code[i] = specials[k % 4];
      // The closing fence must start its own line, so the last byte is a line feed even where a
      // special was just placed. At size 1 the code is that line feed alone.
      code.back() = '\n';
      EXPECT_EQ(html_of("```\n" + code + "```\n", md::Options{}), expect(code))
          << size << " " << gap;
    }
  }
}

TEST(Writer, LongDestinationEndsWhereItsBytesSay) {
  // A byte that ends, nests or escapes a destination, at offsets on both sides of sixteen.
  for (std::size_t at : {1u, 15u, 16u, 17u, 31u, 32u, 40u}) {
    const std::string head(at, 'x'), tail(41, 'y');
    // Pairs the Markdown with the HTML it must give, so the source form and the written form of a
    // destination stand side by side in the list below.
    const auto link = [](const std::string& dest, const std::string& href) {
      return std::pair("[a](" + dest + ")\n", "<p><a href=\"" + href + "\">a</a></p>\n");
    };
    // An escaped parenthesis loses its backslash and does not count for nesting, while a balanced
    // pair is kept. The entity is decoded to & and escaped again on writing, so it only looks
    // untouched.
    for (const auto& [in, out] : {link(head + "\\)" + tail, head + ")" + tail),
                                  link(head + "(z)" + tail, head + "(z)" + tail),
                                  link(head + "\\(" + tail, head + "(" + tail),
                                  link(head + "&amp;" + tail, head + "&amp;" + tail)}) {
      EXPECT_EQ(html_of(in, md::Options{}), out) << at;
    }
    // The title goes through the same offsets: an escaped quote must not end it, and it comes out
    // as an entity inside the attribute.
    EXPECT_EQ(html_of("[a](u \"" + head + "\\\"" + tail + "\")\n", md::Options{}),
              "<p><a href=\"u\" title=\"" + head + "&quot;" + tail + "\">a</a></p>\n")
        << at;
    // A space or control byte ends an unbracketed destination. What follows is neither a title nor
    // the closing parenthesis, so no link is formed and the whole text stays as typed.
    for (const std::string ender : {" ", "\x7f", "\x01"}) {
      const std::string text = "[a](" + head + ender + tail + ")";
      EXPECT_EQ(html_of(text + "\n", md::Options{}), "<p>" + text + "</p>\n") << at;
    }
  }
}

TEST(Writer, ShortDestinationEndsWhereItsBytesSay) {
  // The same bytes in the last sixteen of a paragraph, which are read from a padded copy.
  for (std::size_t at = 0; at <= 17; ++at) {
    for (std::size_t after : {0u, 1u, 5u, 14u}) {
      const std::string head(at, 'x'), tail(after, 'y');
      for (const auto& [dest, href] : {std::pair(head + "\\)" + tail, head + ")" + tail),
                                       std::pair(head + "(z)" + tail, head + "(z)" + tail),
                                       std::pair(head + "&amp;" + tail, head + "&amp;" + tail)}) {
        // No line feed is added here, unlike in the test above, so the closing parenthesis is the
        // very last byte of the input.
        EXPECT_EQ(html_of("[a](" + dest + ")", md::Options{}),
                  "<p><a href=\"" + href + "\">a</a></p>\n")
            << at << " " << after;
      }
      // The only closing parenthesis pairs with the inner opening one. None is left to end the
      // link, so the text comes out unchanged.
      const std::string open = "[a](" + head + "(" + tail + ")";
      EXPECT_EQ(html_of(open, md::Options{}), "<p>" + open + "</p>\n") << at << " " << after;
    }
  }
}

TEST(Writer, LinkDestinationBytesOfEveryKind) {
  // Kept, entity, '%' with and without hex digits after it, and percent-encoded bytes, across
  // more than one slice of the writer's output room.
  const std::string in = "x y&'%zz%41\xc3\xa9\x7f~";
  const std::string out = "x%20y&amp;&#x27;%zz%41%C3%A9%7F~";
  // The destination holds a space, so it has to be given in angle brackets.
  EXPECT_EQ(html_of("[a](<" + in + ">)\n", md::Options{}),
            "<p><a href=\"" + out + "\">a</a></p>\n");
  // One copy grows from 15 to 32 bytes, so 600 copies turn 9000 bytes into 19200, and escapes of
  // different lengths fall on the slice edges.
  std::string long_in, long_out;
  for (int i = 0; i < 600; ++i) {
    long_in += in;
    long_out += out;
  }
  EXPECT_EQ(html_of("[a](<" + long_in + ">)\n", md::Options{}),
            "<p><a href=\"" + long_out + "\">a</a></p>\n");
}

TEST(Positions, TextOfEveryNumberWidth) {
  // Every digit count, and the edges between them, for each of the four fields.
  const std::uint32_t values[] = {0,         1,          9,          10,      99,      100,
                                  999,       1000,       9999,       10000,   65535,   99999,
                                  100000,    123456,     999999,     1000000, 9999999, 10000000,
                                  999999999, 1000000000, 4294967295u};
  // Each field takes the value in turn while the others stay at one digit, so a wrong width in one
  // field cannot be hidden by another.
  for (std::uint32_t v : values) {
    const std::string t = std::to_string(v);
    EXPECT_EQ(md::sourcepos_text({v, 1, 2, 3}), t + ":1-2:3");
    EXPECT_EQ(md::sourcepos_text({1, v, 2, 3}), "1:" + t + "-2:3");
    EXPECT_EQ(md::sourcepos_text({1, 2, v, 3}), "1:2-" + t + ":3");
    EXPECT_EQ(md::sourcepos_text({1, 2, 3, v}), "1:2-3:" + t);
    // Ending on the line it starts on, with columns short and long.
    EXPECT_EQ(md::sourcepos_text({v, 5, v, 9}), t + ":5-" + t + ":9");
    // A span within one line is not shortened: the line number is written on both sides.
    EXPECT_EQ(md::sourcepos_text({v, v, v, v}), t + ":" + t + "-" + t + ":" + t);
  }
  // The longest text there can be with 32-bit fields: four numbers of ten digits and three
  // separators, 43 bytes.
  EXPECT_EQ(md::sourcepos_text({4294967295u, 4294967295u, 4294967295u, 4294967295u}),
            "4294967295:4294967295-4294967295:4294967295");
}

TEST(Positions, LiteralTextIsExactEscapedTextSpansItsRun) {
  md::Arena arena;
  md::Node* doc = md::parse(arena, "ab \\* &amp; cd\n", {});
  md::Node* t = find(doc, NodeKind::Text);
  EXPECT_EQ(t->literal, "ab * & cd");
  // The literal has 9 bytes but the source run has 14, since the backslash and the entity's
  // letters count. An offset in such a literal cannot be turned into a column by adding.
  EXPECT_EQ(t->pos, (md::SourcePos{1, 1, 1, 14}));
  doc = md::parse(arena, "> quoted words\n", {});
  t = find(doc, NodeKind::Text);
  // Without escapes, length and columns agree: 12 bytes from column 3 end at column 14. The quote
  // marker and its space take columns 1 and 2.
  EXPECT_EQ(t->pos.start_column + t->literal.size(), t->pos.end_column + 1u);
  EXPECT_EQ(t->pos.start_column, 3u);
}

TEST(Positions, ListClosedByBlankLineEndsAtColumnZero) {
  md::Arena arena;
  md::Node* doc = md::parse(arena, "- a\n\nb\n", {});
  EXPECT_EQ(doc->first->pos, (md::SourcePos{1, 1, 2, 0}));
}

TEST(Writer, FormatterAndHooksTakeOver) {
  md::Arena arena;
  md::Options o;
  o.sourcepos = true;
  o.github_pre_lang = true;
  md::Node* doc = md::parse(arena, "# H\n\n```rust\nx<y\n```\n\n![alt *t*](i.png)\n", o);
  md::Hooks hooks;
  // The hook is called for the opening and for the closing tag. Heading levels run from 1 to 6, so
  // one digit added to '0' is enough.
  hooks.heading = [](md::Context& cx, int level, const md::SourcePos* pos, bool opening) {
    cx.write(opening ? "<h" : "</h");
    cx.write(static_cast<char>('0' + level));
    if (opening && pos) cx.write(" id=\"h\"");
    cx.write('>');
  };
  // The square brackets around the values are not what the writer itself would produce, so the
  // output shows that these tags came from the hook. The language stands on the pre tag because
  // github_pre_lang is on.
  hooks.code_tag = [](md::Context& cx, std::string_view element,
                      std::span<const md::Attribute> attrs) {
    cx.write("<" + std::string(element));
    for (auto& a : attrs) cx.write(" " + std::string(a.name) + "=[" + std::string(a.value) + "]");
    cx.write('>');
  };
  // The hook is handed the code as it stands in the source and has to escape it itself; that is
  // where x&lt;y comes from.
  hooks.code_text = [](md::Context& cx, std::string_view code) { cx.escape(code); };
  hooks.formatter = [](md::Context& cx, md::Node* n,
                       bool entering) -> std::expected<md::Handling, md::WriteError> {
    // Standard leaves a node to the writer, so everything except images is written as usual.
    if (n->kind != NodeKind::Image) return md::Handling::Standard;
    cx.write(entering ? "<img alt=\"" : "\" />");
    // PlainText has the children written without their tags, which an attribute value needs: the
    // emphasis in the image text gives just t. The leaving call then closes the attribute and the
    // tag.
    return md::Handling::PlainText;
  };
  std::string out;
  auto r = md::write_html(doc, o, hooks, [&](std::string_view s) {
    out += s;
    return true;
  });
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(
      out,
      "<h1 id=\"h\">H</h1>\n<pre data-sourcepos=[3:1-5:3] lang=[rust]><code>x&lt;y\n</code></pre>\n"
      "<p data-sourcepos=\"7:1-7:17\"><img alt=\"alt t\" /></p>\n");
}

// Text is escaped many bytes at a time: a byte to escape is found wherever it stands in a
// long run, and text around it is kept.
TEST(Writer, EscapesAtEveryOffsetOfALongText) {
  for (std::size_t lead = 0; lead < 40; ++lead)
    for (const char* special : {"&", "<", ">", "\""}) {
      // The two specials stand at lead and at 2 * lead + 1, for example at 3 and 7, so one text
      // tests a run from its start and a run that begins after an escape.
      const std::string run(lead, 'a');
      md::Arena arena;
      md::Node* doc = arena.make(NodeKind::Document);
      md::Node* p = arena.make(NodeKind::Paragraph);
      md::Node* t = arena.make(NodeKind::Text);
      const std::string text = run + special + run + special + "z";
      // The literal is only a view, so text must stay alive and unchanged until to_html has run.
      t->literal = std::string_view(text);
      md::append_child(doc, p);
      md::append_child(p, t);
      const std::string escaped = special[0] == '&'   ? "&amp;"
                                  : special[0] == '<' ? "&lt;"
                                  : special[0] == '>' ? "&gt;"
                                                      : "&quot;";
      EXPECT_EQ(md::to_html(doc, {}), "<p>" + run + escaped + run + escaped + "z</p>\n") << text;
    }
}

// Texts of every length around the widths the writer steps by (sixteen bytes, its slices and
// its buffer), with escaped bytes none, sparse, dense and only.
TEST(Writer, TextsOfEveryWidthEscapeAsAByteAtATime) {
  // at gives the byte for an offset. The sparse pattern places specials at 5, 42, 79 and 116,
  // which by i % 4 are <, >, \" and &, so all four kinds occur at changing distances.
  struct Pattern {
    const char* name;
    char (*at)(std::size_t);
  } patterns[] = {
      {"none", [](std::size_t i) { return static_cast<char>('a' + i % 26); }},
      {"sparse", [](std::size_t i) { return i % 37 == 5 ? "&<>\""[i % 4] : 'x'; }},
      {"dense", [](std::size_t i) { return i % 3 == 0 ? '<' : static_cast<char>('0' + i % 10); }},
      {"only", [](std::size_t i) { return "&<>\""[i % 4]; }},
  };
  std::vector<std::size_t> sizes;
  for (std::size_t n = 1; n <= 40; ++n) sizes.push_back(n);
  // One below, at and one above 8192 and 65536, and a length that is no multiple of sixteen and
  // runs far past both.
  for (std::size_t n : {8191u, 8192u, 8193u, 65535u, 65536u, 65537u, 200003u}) sizes.push_back(n);
  for (const Pattern& p : patterns)
    for (std::size_t n : sizes) {
      std::string text(n, ' ');
      for (std::size_t i = 0; i < n; ++i) text[i] = p.at(i);
      md::Arena arena;
      md::Node* doc = arena.make(NodeKind::Document);
      md::Node* para = arena.make(NodeKind::Paragraph);
      md::Node* t = arena.make(NodeKind::Text);
      t->literal = std::string_view(text);
      md::append_child(doc, para);
      md::append_child(para, t);
      // The reference is the util library's escape_html, so the two must agree on how these four
      // bytes are escaped.
      EXPECT_EQ(md::to_html(doc, {}), "<p>" + quarnel::util::text::escape_html(text) + "</p>\n")
          << p.name << " " << n;
    }
}

// The plain model the fast path is held against. & and ' become entities, since they may stand in
// a URL but not bare in the attribute. % is kept, so existing escapes are not escaped twice. Other
// bytes become % and two upper-case digits: 0xC3 gives 12 and 3, written %C3.
std::string url_escaped_bytewise(std::string_view url) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : url) {
    // isalnum is undefined for negative values, and shifting a negative char would give a wrong
    // index into hex, so the byte is made unsigned first.
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) ||
        std::string_view("-_.+!*(),%#@?=;:/$~").find(ch) != std::string_view::npos)
      out += ch;
    else if (ch == '&')
      out += "&amp;";
    else if (ch == '\'')
      out += "&#x27;";
    else
      out += {'%', hex[c >> 4], hex[c & 15]};
  }
  return out;
}

// Every byte, at every place of destinations around the sixteen bytes looked at together.
TEST(Writer, UrlBytesEscapeAsAByteAtATime) {
  for (std::size_t size : {1u, 2u, 15u, 16u, 17u, 31u, 32u, 33u, 47u})
    for (std::size_t at = 0; at < size; ++at)
      for (int b = 0; b < 256; ++b) {
        std::string url(size, 'a');
        // The filler mixes letters, a digit and URL punctuation, all kept as they are, so only the
        // byte under test can change the output.
        for (std::size_t i = 0; i < size; ++i) url[i] = "ab/9.:"[i % 6];
        url[at] = static_cast<char>(b);
        std::string out;
        const md::Options options;
        {
          md::Context cx(options, [&](std::string_view s) {
            out += s;
            return true;
          });
          cx.escape_url(url);
          // The context may still hold bytes, so out is compared only after the flush.
          cx.flush();
        }
        // The loops make 194 * 256 = 49664 comparisons. The first mismatch ends the test, so a
        // broken table does not print thousands of failures.
        ASSERT_EQ(out, url_escaped_bytewise(url)) << size << " " << at << " " << b;
      }
}

// Raw HTML longer than the writer's buffer goes to the sink whole; its range still counts
// from the first byte written.
TEST(Writer, LongRawHtmlKeepsItsRange) {
  const std::string block = "<div>" + std::string(150000, 'r') + "</div>";
  md::Arena arena;
  md::Node* doc = md::parse(arena, "a <b>\n\n" + block + "\n\nz\n", {});
  std::vector<md::ByteRange> ranges;
  md::Hooks hooks;
  // The vector belongs to the test and is filled during write_html, so it must outlive that call.
  hooks.raw_ranges = &ranges;
  std::string out;
  ASSERT_TRUE(md::write_html(doc, {}, hooks, [&](std::string_view s) {
                out += s;
                return true;
              }).has_value());
  EXPECT_EQ(out, "<p>a <b></p>\n" + block + "\n<p>z</p>\n");
  // Ranges are half open. The inline tag is bytes 5 to 8 of the output; the block starts at 13,
  // after the paragraph's end tag and line feed, and its range takes in the line feed that follows
  // it.
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(out.substr(ranges[0].begin, ranges[0].end - ranges[0].begin), "<b>");
  EXPECT_EQ(out.substr(ranges[1].begin, ranges[1].end - ranges[1].begin), block + "\n");
}

// Written straight into a string that already holds bytes, with room reserved from none to
// more than the page: the page follows those bytes as a sink gets it, and the raw ranges
// count from where it starts.
TEST(Writer, StringTakesThePageAfterWhatItHeld) {
  const std::string block = "<div>" + std::string(150000, 'r') + "</div>";
  std::string source = "a <b>\n\n" + block + "\n\n";
  // The lines form one paragraph in which each & grows to five bytes, so the page has escaped text
  // after the long raw block and comes to about 450000 bytes.
  for (int i = 0; i < 30000; ++i) source += "x & y\n";
  md::Arena arena;
  md::Node* doc = md::parse(arena, source, {});
  std::vector<md::ByteRange> sunk_ranges;
  md::Hooks hooks;
  hooks.raw_ranges = &sunk_ranges;
  std::string sunk;
  ASSERT_TRUE(md::write_html(doc, {}, hooks, [&](std::string_view s) {
                sunk += s;
                return true;
              }).has_value());
  // The held text takes 4 bytes, so 131076 leaves exactly 131072 for the page. 400000 is a little
  // too small for the whole page, and the last value is more than enough.
  for (std::size_t room : {0u, 1u, 65536u, 131071u, 131072u, 131076u, 400000u, 1u << 22}) {
    std::string out = "head";
    out.reserve(room);
    std::vector<md::ByteRange> ranges;
    // ranges is a new vector in each round, so the hook has to be pointed at it again; the old
    // pointer would refer to a destroyed one.
    hooks.raw_ranges = &ranges;
    ASSERT_TRUE(md::write_html(doc, {}, hooks, out).has_value());
    ASSERT_EQ(out.size(), 4 + sunk.size()) << room;
    EXPECT_TRUE(out.starts_with("head") && out.ends_with(sunk)) << room;
    // No offset of 4 is added: the ranges do not count the bytes the string held before.
    EXPECT_EQ(ranges, sunk_ranges) << room;
  }
}

// A sink that fails stops the writing, however much one text holds.
TEST(Writer, FailingSinkStopsALongText) {
  // A million bytes that each need four when escaped, far more than one sink call would carry.
  const std::string text(1 << 20, '<');
  md::Arena arena;
  md::Node* doc = arena.make(NodeKind::Document);
  md::Node* code = arena.make(NodeKind::CodeBlock);
  code->literal = std::string_view(text);
  md::append_child(doc, code);
  std::size_t calls = 0;
  auto r = md::write_html(doc, {}, {}, [&](std::string_view) {
    ++calls;
    return false;
  });
  ASSERT_FALSE(r.has_value());
  // After the first false the sink must not be called again, though most of the text is still
  // unwritten.
  EXPECT_EQ(calls, 1u);
}

TEST(Writer, FailingSinkIsReported) {
  md::Arena arena;
  md::Node* doc = md::parse(arena, "text\n", {});
  auto r = md::write_html(doc, {}, {}, [](std::string_view) { return false; });
  ASSERT_FALSE(r.has_value());
  // The error has to carry a message, not just the fact of a failure.
  EXPECT_FALSE(r.error().message.empty());
}

TEST(Concurrency, ParsesOnSeveralThreadsAgree) {
  std::string text =
      "# T\n\n- a *b*\n- [x] c\n\n| x | y |\n|---|---|\n| 1 | 2 |\n\n[^n] www.a.com\n\n[^n]: n\n";
  md::Options o = all_extensions();
  std::string want = html_of(text, o);
  std::vector<std::thread> threads;
  // Each thread adds to its own int, and separate elements can be written without a lock. A vector
  // of bool would pack several results into shared bytes and make this a data race.
  std::vector<int> ok(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // html_of makes an arena for each call, so the threads share only the text, the options and
      // the wanted string, all read only.
      for (int i = 0; i < 200; ++i) ok[t] += html_of(text, o) == want;
    });
  }
  // The counts may be read only once the threads have ended. Checking them here also keeps the
  // expectations on the main thread.
  for (auto& th : threads) th.join();
  for (int v : ok) EXPECT_EQ(v, 200);
}

struct Slow {
  const char* name;
  std::string text;
};

// The whole length is reserved first, so building the long inputs costs one allocation and no
// regrowth.
std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Pathological, EachFinishes) {
  const std::vector<Slow> cases = {
      {"nested quotes", repeat(">", 30000) + " a\n"},
      {"open brackets", repeat("[", 100000) + "a\n"},
      {"closed brackets", repeat("[", 50000) + "a" + repeat("]", 50000) + "\n"},
      {"emphasis alternation", repeat("*a**a*", 50000) + "\n"},
      {"unclosed emphasis", repeat("a *", 100000) + "\n"},
      {"underscores", repeat("_a ", 100000) + "\n"},
      {"nested lists",
       [] {
         // Item i is indented by 2 * i spaces, so each one nests in the item before. The
         // indentation alone adds up to about 4 MB.
         std::string s;
         for (int i = 0; i < 2000; ++i)
           s += std::string(static_cast<std::size_t>(i) * 2, ' ') + "- a\n";
         return s;
       }()},
      {"backticks",
       [] {
         // The runs have lengths 1 to 1999, each used once, so no run can close another and each
         // opener's search for an equal run is in vain.
         std::string s;
         for (int i = 1; i < 2000; ++i) s += std::string(static_cast<std::size_t>(i), '`') + "a";
         return s + "\n";
       }()},
      {"nested angle brackets", repeat("<", 100000) + "a\n"},
      {"unclosed comments", repeat("<!-- ", 50000) + "\n"},
      {"unclosed attributes", repeat("<a b=\"", 50000) + "\n"},
      {"link openers with parens", repeat("[a](", 50000) + "\n"},
      {"unclosed titles", repeat("[a](b \"", 30000) + "\n"},
      {"image openers", repeat("![", 100000) + "\n"},
      {"dollar signs", repeat("$a ", 100000) + "\n"},
      {"tildes", repeat("~a ", 100000) + "\n"},
      {"reference definitions", repeat("[a]: /u\n", 50000) + "[a]\n"},
      {"table rows", "|a|b|\n|-|-|\n" + repeat("|x|y|\n", 50000)},
      {"wide table", repeat("|a", 2000) + "\n" + repeat("|-", 2000) + "\n" +
                         repeat(repeat("|x", 2000) + "\n", 20)},
      {"closing parens after www", "www.a.com" + repeat(")", 100000) + "\n"},
      {"one megabyte line", std::string(1 << 20, 'a') + "\n"},
      {"deep emphasis", repeat("*a ", 30000) + repeat("a*", 30000) + "\n"},
      {"nested footnote openers", repeat("[^", 50000) + "\n"},
      {"quotes and items", repeat("> - ", 20000) + "a\n"},
      // Positions asked for far back in a leaf of many lines.
      {"emphasis nested over lines", repeat("*a\n", 40000) + repeat("a*\n", 40000)},
      {"links closed over lines", repeat("[a\n", 20000) + repeat("](u)\n", 20000)},
      {"many columns over many rows", repeat("|a", 8000) + "\n" + repeat("|:-", 8000) + "\n" +
                                          repeat(repeat("|x", 8000) + "\n", 10)},
  };
  md::Options o = all_extensions();
  // The test's time-out catches a road gone quadratic here; the render's pathological
  // benchmark prints the time of each shape at n and 2n bytes.
  for (const auto& c : cases) {
    std::string html = html_of(c.text, o);
    // This checks only that something was written, not that it is right; the time taken is what
    // the test is about.
    EXPECT_FALSE(html.empty()) << c.name;
  }
}

}  // namespace
