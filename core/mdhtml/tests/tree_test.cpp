// The tree steps over real parses: containers, swallowed markers, fragments with their
// link definitions and footnotes, stranded tags and their problems.
#include <gtest/gtest.h>

#include "dump.hpp"
#include "quarnel/mdhtml/mdhtml.hpp"

namespace quarnel::mdhtml {
namespace {

using testing::dump;

markdown::Options parser_options() {
  markdown::Options o;
  o.strikethrough = o.tables = o.autolinks = o.task_lists = o.footnotes = o.alerts = true;
  o.description_lists = true;
  o.sourcepos = true;
  return o;
}

// The parse as the render road runs it around this feature: line pass, parse, tree steps.
struct Parsed {
  markdown::Arena arena;
  std::string text;
  markdown::Node* root = nullptr;
  std::vector<structure::dialect::Problem> problems;
  Found found;

  explicit Parsed(std::string_view source) : text(source) {
    std::vector<std::string_view> lines;
    for (std::string_view rest = source; !rest.empty();) {
      std::size_t nl = rest.find('\n');
      std::size_t n = nl == std::string_view::npos ? rest.size() : nl + 1;
      lines.push_back(rest.substr(0, n));
      rest.remove_prefix(n);
    }
    std::vector<std::string> out = rewrite_lines(lines, 1, 0, found);
    if (!found.empty()) {
      text.clear();
      for (const std::string& l : out) text += l;
    }
    root = markdown::parse(arena, text, parser_options());
    if (found.empty()) return;
    for (const Unclosed& u : found.unclosed) problems.push_back(unclosed_problem(u));
    MarkerMap markers = marker_map(found);
    split_swallowed(arena, root, markers, text, parser_options());
    build(arena, root, found.regions, found.unclosed, markers, problems);
  }
};

std::string tree(std::string_view source, bool positions = false) {
  Parsed p(source);
  EXPECT_TRUE(p.problems.empty()) << p.problems.front().message;
  return dump(p.root, positions);
}

TEST(Build, RegionsBecomeContainers) {
  struct Case {
    std::string_view name, text, want;
  };
  const Case cases[] = {
      {"a list keeps its lines", "<div markdown>\n- a\n- b\n</div>\n",
       "doc@1:1-4:17(box@1:1-4:6 \"qnv-md\"(ul@2:1-3:3(li@2:1-2:3(p@2:3-2:3(t@2:3-2:3 \"a\")) "
       "li@3:1-3:3(p@3:3-3:3(t@3:3-3:3 \"b\")))))"},
      {"grid and cards", "<div class=\"grid cards\" markdown>\nx\n</div>\n",
       "doc(box \"qnv-md grid cards\"(p(t \"x\")))"},
      {"grid", "<div markdown class=grid>\nx\n</div>\n", "doc(box \"qnv-md grid\"(p(t \"x\")))"},
      {"cards alone is plain", "<div class=cards markdown>\nx\n</div>\n",
       "doc(box \"qnv-md\"(p(t \"x\")))"},
      {"a section, nested",
       "<section markdown=\"block\">\n<DIV markdown=\"1\">\n# T\n</DIV>\n</section>\n",
       "doc(box \"qnv-md\"(box \"qnv-md\"(h(t \"T\"))))"},
      // A raw block cut at its marker ends where the line's bytes end, counted from its start
      // column; the marker taken out of it starts at that column too.
      {"a raw block cut at a marker", "<div markdown>\nx\n  </section >\n</div>\n",
       "doc@1:1-4:17(box@1:1-4:8 \"qnv-md\"(p@2:1-2:1(t@2:1-2:1 \"x\") html@3:3-3:15 \"  </section >\"))"},
      {"no opener: raw HTML", "<div markdown=\"0\">\n\n*x*\n\n</div>\n",
       "doc(html \"<div markdown=\"0\">\" p(em(t \"x\")) html \"</div>\")"},
      {"a typed marker stays a comment",
       "<!--qnv-md-->\n<div markdown>\nx\n</div>\n<!--qnv-md-end-->\n",
       "doc(html \"<!--qnv-md-->\" box \"qnv-md\"(p(t \"x\")) html \"<!--qnv-md-end-->\")"},
      {"CRLF", "<div markdown>\r\n*x*\r\n</div>\r\n",
       "doc@1:1-3:17(box@1:1-3:6 \"qnv-md\"(p@2:1-2:3(em@2:1-2:3(t@2:2-2:2 \"x\"))))"},
  };
  for (const Case& c : cases) {
    bool positions = std::string_view(c.want).find('@') != std::string_view::npos;
    EXPECT_EQ(tree(c.text, positions), c.want) << c.name;
  }
}

TEST(Build, SeventeenLevels) {
  std::string text;
  for (int i = 0; i < 17; ++i) text += "<div markdown>\n";
  text += "x\n";
  for (int i = 0; i < 17; ++i) text += "</div>\n";
  std::string want = "doc(";
  for (int i = 0; i < 16; ++i) want += "box \"qnv-md\"(";
  want += "html \"<div markdown>\nx\n</div>\"";
  want += std::string(17, ')');
  EXPECT_EQ(tree(text), want);
}

TEST(Build, UnclosedOpener) {
  Parsed p("Intro\n\n<div markdown>\n\n# Title\n\n*text*\n");
  EXPECT_EQ(dump(p.root, true),
            "doc@1:1-7:6(p@1:1-1:5(t@1:1-1:5 \"Intro\") p@3:1-3:14(t@3:1-3:14 \"<div markdown>\") "
            "h@5:1-5:7(t@5:3-5:7 \"Title\") p@7:1-7:6(em@7:1-7:6(t@7:2-7:5 \"text\")))");
  ASSERT_EQ(p.problems.size(), 1u);
  EXPECT_EQ(p.problems[0],
            (structure::dialect::Problem{
                "\"<div markdown>\" has no closing </div> alone on a later line; the tag "
                "shows as text and what follows renders as ordinary Markdown",
                "unclosed-markdown-html", 3, 1, 14}));
}

TEST(Build, ClosingTagInsideAListItem) {
  Parsed p("<div markdown>\n- item\n  </div>\n");
  EXPECT_EQ(dump(p.root), "doc(p(t \"<div markdown>\") ul(li(p(t \"item\") p(t \"</div>\"))))");
  ASSERT_EQ(p.problems.size(), 1u);
  EXPECT_EQ(p.problems[0],
            (structure::dialect::Problem{
                "\"<div markdown>\" (line 1) and its closing tag (line 3) end up in different "
                "blocks (one inside a list, quote, tab or raw HTML block); both show as text",
                "unclosed-markdown-html", 1, 1, 14}));
}

TEST(Build, CrossedTagsOfTwoNames) {
  Parsed p("<div markdown>\n<section markdown>\na\n</div>\nb\n</section>\n");
  EXPECT_EQ(dump(p.root),
            "doc(p(t \"<div markdown>\") box \"qnv-md\"(p(t \"a\") p(t \"</div>\") p(t \"b\")))");
  ASSERT_EQ(p.problems.size(), 1u);
  EXPECT_EQ(p.problems[0].line, 1u);
}

TEST(SplitSwallowed, RawBlockAboveAnOpener) {
  EXPECT_EQ(
      tree("<div>\n<div markdown>\nSome *text*\n</div>\n</div>\n", true),
      "doc@1:1-5:6(html@1:1-1:5 \"<div>\" box@2:1-4:6 \"qnv-md\"(p@3:1-3:11(t@3:1-3:5 \"Some \" "
      "em@3:6-3:11(t@3:7-3:10 \"text\"))) html@5:1-5:6 \"</div>\")");
  // A raw block of type 7 (any tag alone on its line) swallows too.
  EXPECT_EQ(tree("<my-box id=\"a\">\n<div markdown>\n*x*\n</div>\n</my-box>\n"),
            "doc(html \"<my-box id=\"a\">\" box \"qnv-md\"(p(em(t \"x\"))) html \"</my-box>\")");
  // CRLF: the raw block's lines end in line feeds, the lines stay the author's.
  EXPECT_EQ(
      tree("<div>\r\n<div markdown>\r\n*x*\r\n</div>\r\n</div>\r\n", true),
      "doc@1:1-5:6(html@1:1-1:5 \"<div>\" box@2:1-4:6 \"qnv-md\"(p@3:1-3:3(em@3:1-3:3(t@3:2-3:2 \"x\"))) "
      "html@5:1-5:6 \"</div>\")");
  // Inside a list item the fragment keeps the item's columns.
  EXPECT_EQ(tree("- <div>\n  <div markdown>\n  *a*\n  </div>\n", true),
            "doc@1:1-4:19(ul@1:1-4:19(li@1:1-4:19(html@1:3-1:7 \"<div>\" box@2:3-4:8 \"qnv-md\"("
            "p@3:3-3:5(em@3:3-3:5(t@3:4-3:4 \"a\"))))))");
}

TEST(SplitSwallowed, ReferencesAndFootnotesFromFragments) {
  Parsed p(
      "<div>\n"
      "<div markdown>\n"
      "See [the site][S] and [^n], [^m].\n"
      "</div>\n"
      "</div>\n"
      "\n"
      "[s]: https://example.com\n"
      "  \"Title\"\n"
      "\n"
      "[^n]: The note.\n"
      "\n"
      "    More.\n"
      "\n"
      "Body cites [^m].\n"
      "\n"
      "[^m]: Cited.\n");
  EXPECT_TRUE(p.problems.empty());
  EXPECT_EQ(
      dump(p.root),
      "doc(html \"<div>\" box \"qnv-md\"(p(t \"See \" a(t \"the site\") t \" and [^n], [^m].\")) "
      "html \"</div>\" p(t \"[^n]: \" t \"The note.\") p(t \"More.\") p(t \"Body cites \" fnref t \".\") "
      "fndef(p(t \"Cited.\")))");
  // The link resolved to the definition outside the region.
  const markdown::Node* link = p.root->first->next->first->first->next;
  EXPECT_EQ(link->link.url(), "https://example.com");
  EXPECT_EQ(link->link.title(), "Title");
}

TEST(SplitSwallowed, FootnotesInsideAFragment) {
  EXPECT_EQ(
      tree("<div>\n<div markdown>\nA[^x] and [^y].\n\n[^y]: Y.\n</div>\n</div>\n\n"
           "<div>\n<div markdown>\n[^x]: Here.\n</div>\n</div>\n"),
      "doc(html \"<div>\" box \"qnv-md\"(p(t \"A[^x] and [^y].\") p(t \"[^y]: \" t \"Y.\")) "
      "html \"</div>\" html \"<div>\" box \"qnv-md\"(p(t \"[^x]: \" t \"Here.\")) html \"</div>\")");
  // A definition the fragment holds: the reference too shows as written.
  EXPECT_EQ(
      tree("<div>\n<div markdown>\nA[^x].\n[^x]: Here.\n</div>\n</div>\n"),
      "doc(html \"<div>\" box \"qnv-md\"(p(t \"A\" t \"[^x]\" t \".\") p(t \"[^x]: \" t \"Here.\")) "
      "html \"</div>\")");
}

TEST(ParseFragment, AdditionsNeverJoinTheFragment) {
  markdown::Arena arena;
  const LinkDefinitions defs{{"a", "[a]: /u\n"}, {"b c", "[B  c]: /v\n"}, {"z", "[z]: /z\n"}};
  // Definitions named by brackets are appended, so the references resolve.
  EXPECT_EQ(
      dump(parse_fragment(arena, "[a] and [b\nC] [[x]]", parser_options(), defs), true),
      "doc@1:1-5:10(p@1:1-2:8(a@1:1-1:3(t@1:2-1:2 \"a\") t@1:4-1:8 \" and \" a@1:9-2:2(t@1:10-1:10 \"b\" "
      "sb@1:11-1:11 t@2:1-2:1 \"C\") t@2:3-2:8 \" [[x]]\"))");
  // An unclosed fence would take them in: the fragment is parsed alone.
  EXPECT_EQ(dump(parse_fragment(arena, "[a]\n```\ncode\n", parser_options(), defs)),
            "doc(p(t \"[a]\") code \"code\")");
}

TEST(Restore, MarkersThatLandedInCodeOrRawText) {
  // A fence inside a definition that the line pass does not see as one.
  EXPECT_EQ(tree("Term\n: ```\n  <div markdown>\n  x\n  </div>\n  ```\n"),
            "doc(?(?(?(p(t \"Term\")) ?(code \"<div markdown>\nx\n</div>\"))))");
  // A raw-text block that starts inside a list item.
  EXPECT_EQ(tree("- <pre>\n  <div markdown>\n  x\n  </div>\n  </pre>\n"),
            "doc(ul(li(html \"<pre>\n<div markdown>\nx\n</div>\n</pre>\")))");
}

}  // namespace
}  // namespace quarnel::mdhtml
