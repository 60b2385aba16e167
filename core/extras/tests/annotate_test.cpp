/*
 * Tests how numbered markers such as (1) are found in code comments and marked text, and how a
 * block holding them is wrapped together with the ordered list after it. The CodeMarkers tests run
 * code_markers on strings, first against fixed offsets, then on random lines against
 * plain_markers, a second implementation. The AnnotatePass tests mostly parse a source into a Doc,
 * set a "mark" pair where a block needs one, run wrap_annotated and compare the tree's shape.
 * Marks must be set after parsing and before the run, which changes the tree in place.
 */
#include "quarnel/extras/annotate.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>

#include "support.hpp"

namespace quarnel::extras {
namespace {

using extras::testing::describe;
using extras::testing::first_of;
using extras::testing::lines_of;
using markdown::Node;
using markdown::NodeKind;

TEST(CodeMarkers, Lines) {
  struct Case {
    std::string_view code;
    // The highest number a marker may carry: with 1 a (2) is ignored, and with 0 nothing is found.
    std::uint64_t notes;
    // Start, exclusive end and number, with offsets counted through the whole string and not per
    // line. In "call(); // (2)!" the bang widens the range to the whole comment, 8 to 15; with
    // "see" before the marker the range is just "(2)!", 15 to 19.
    std::vector<CodeMarker> markers;
  } cases[] = {
      {"x = 1  # note (1)\n", 1, {{14, 17, 1}}},
      {"x = 1  # note (1)\n", 0, {}},
      {"x = 1  # note (2)\n", 1, {}},
      {"call(); // (2)!", 2, {{8, 15, 2}}},
      {"call(); // (2)!  \r\n", 2, {{8, 15, 2}}},
      {"call(); // see (2)!", 2, {{15, 19, 2}}},
      {"int a; /* word (3) */", 3, {{15, 18, 3}}},
      {"int a; /* (3)! */", 3, {{7, 17, 3}}},
      {"<b/> <!-- (1)! -->", 1, {{5, 18, 1}}},
      {"<b/> <!-- x (1) -->", 1, {{12, 15, 1}}},
      {"a -- b (1)", 1, {{7, 10, 1}}},
      {"# (12345)", 9999, {}},
      {"# (01)", 9, {}},
      {"# ()", 9, {}},
      {"# ( 1)", 9, {}},
      {"# (1) (2)", 2, {{6, 9, 2}}},
      {"# (x) (2", 2, {}},
      {"print(1)", 1, {}},
      {"f(1) // g # (1)", 1, {{12, 15, 1}}},
      {"x # g // (1)", 1, {{9, 12, 1}}},
      // An opener's first byte standing alone after it.
      {"a // b / (1)!", 1, {{9, 13, 1}}},
      {"<!-- <!- (1)!", 1, {{9, 13, 1}}},
      {"x ; (1)\ny % (2)\nz\n(* (3)! *)", 3, {{4, 7, 1}, {12, 15, 2}, {18, 28, 3}}},
      {"{- (9999) -}", 9999, {{3, 9, 9999}}},
  };
  for (const Case& c : cases) EXPECT_EQ(code_markers(c.code, c.notes), c.markers) << c.code;
}

// Numbers run from 1 to 9999 in bare digits, with no leading zero, sign or space. The loop tries
// the full range and stops at the first mismatch.
TEST(CodeMarkers, ValidNumbers) {
  for (std::string_view bad : {"", "0", "00", "01", "0999", "10000", "12345", "1a", " 1", "-1"})
    EXPECT_FALSE(marker_number(bad)) << bad;
  for (std::uint64_t n = 1; n <= 9999; ++n) ASSERT_EQ(marker_number(std::to_string(n)), n) << n;
}

// The marker of one line found the plain way: each opener's last place by rfind, the
// rightmost end winning, at the same end the longer opener.
std::vector<CodeMarker> plain_markers(std::string_view line, std::uint64_t highest) {
  // Cuts blanks at the end only, which is still enough to turn an all-blank gap into an empty view
  // in the last test below.
  auto trim = [](std::string_view t) {
    while (!t.empty() && std::string_view(" \t\n\r\f\v").find(t.back()) != std::string_view::npos)
      t.remove_suffix(1);
    return t;
  };
  std::string_view trimmed = trim(line);
  // Both views are needed: trimmed keeps the closer, because a range over the whole comment ends
  // after it, while text loses it so that the marker comes last.
  std::string_view text = trimmed;
  if (text.ends_with("-->"))
    text = trim(text.substr(0, text.size() - 3));
  else if (text.ends_with("*/") || text.ends_with("*)") || text.ends_with("-}"))
    text = trim(text.substr(0, text.size() - 2));
  bool bang = text.ends_with(")!");
  if (highest == 0 || (!bang && !text.ends_with(")"))) return {};
  // Index of the closing parenthesis: "# (2)!" has size 6 and a bang, which gives 4.
  std::size_t close = text.size() - (bang ? 2 : 1);
  std::size_t open = text.rfind('(', close);
  if (open == std::string_view::npos) return {};
  std::string_view digits = text.substr(open + 1, close - open - 1);
  const std::optional<std::uint64_t> number = marker_number(digits);
  if (!number || *number > highest) return {};
  // Openers count only before the marker's own parenthesis, so "print(1)" has none and yields no
  // marker.
  std::string_view before = text.substr(0, open);
  std::optional<std::size_t> start;
  std::size_t end = 0, length = 0;
  for (std::string_view o : {"<!--", "/*", "(*", "{-", "//", "#", "--", ";", "%"}) {
    std::size_t at = before.rfind(o);
    if (at == std::string_view::npos) continue;
    // In "<!-- (1)!" both "<!--" and "--" end at 4. The longer one is kept, so the comment starts
    // at 0 and not at 2.
    if (!start || at + o.size() > end || (at + o.size() == end && o.size() >= length)) {
      start = at;
      end = at + o.size();
      length = o.size();
    }
  }
  if (!start) return {};
  // The whole comment is taken when there is a bang and nothing but blanks between opener and
  // marker. Otherwise the range covers the marker alone and leaves the closer out.
  if (bang && trim(before.substr(end)).empty()) return {{*start, trimmed.size(), *number}};
  return {{open, text.size(), *number}};
}

// Lines made of openers, their pieces and markers, against the plain way.
TEST(CodeMarkers, AgreeWithThePlainWay) {
  // Broken openers such as "<!-" and lone bytes such as "/" are mixed in so that partial matches
  // and overlaps between openers come up often.
  constexpr std::array<std::string_view, 22> kPieces{
      "<!--", "<!-", "/*", "(*", "{-", "//", "#", "--",  ";", "%", "-",
      "*",    "/",   "(",  "{",  "!",  " ",  "x", "(1)", ")", "<", "*/"};
  // Endings decide whether a line can hold a marker at all. The 12 sits exactly on the highest
  // number passed below, and a lone ")" gives lines with an empty or malformed number.
  constexpr std::array<std::string_view, 6> kEnds{"(1)", "(2)!", "(1) -->", "(12)! */", "(1)", ")"};
  // The fixed seed repeats the same lines on every run, so a failure can be reproduced.
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    std::string line;
    std::size_t length = random() % 8;
    for (std::size_t j = 0; j < length; ++j) line += kPieces[random() % kPieces.size()];
    line += kEnds[random() % kEnds.size()];
    ASSERT_EQ(code_markers(line, 12), plain_markers(line, 12)) << line;
  }
}

constexpr std::string_view kAnnotate = "ANNOTATE";
bool test_marker(const Node* node) { return markdown::pair_of(node, "mark") == kAnnotate; }
bool test_alert(const Node* node) {
  // The leading space is part of the match: the flag has to follow a space, which is why a later
  // test sets " annotate" and not "annotate".
  return markdown::pair_of(node, "mark").value_or("").ends_with(" annotate");
}

constexpr AnnotateOptions kAll{.highlight = true,
                               .attr_list = true,
                               .annotate_marker = test_marker,
                               .alert_annotates = test_alert};
constexpr AnnotateOptions kNoHighlight{.highlight = false,
                                       .attr_list = true,
                                       .annotate_marker = test_marker,
                                       .alert_annotates = test_alert};

// The top-level blocks as kinds, a container as "[...]" around its children.
std::string shape(const Node* parent) {
  std::string out;
  for (const Node* n = parent->first; n; n = n->next) {
    if (!out.empty()) out += ' ';
    switch (n->kind) {
      case NodeKind::NamedContainer:
        out += "[" + shape(n) + "]";
        break;
      case NodeKind::CodeBlock:
        out += "code";
        break;
      case NodeKind::Paragraph:
        out += "p";
        break;
      case NodeKind::List:
        out += n->list.type == markdown::ListType::Ordered ? "ol" : "ul";
        break;
      case NodeKind::Alert:
        out += "alert";
        break;
      // An unlisted kind shows as "?" instead of vanishing, so an unexpected block still breaks
      // the comparison.
      default:
        out += "?";
        break;
    }
  }
  return out;
}

// Keeps the source, the arena and the tree together for one test. The entries of lines are views,
// so parsing and splitting both use the stored source and not the constructor's argument.
struct Doc {
  std::string source;
  markdown::Arena arena;
  Node* root = nullptr;
  std::vector<std::string_view> lines;
  explicit Doc(std::string text) : source(std::move(text)) {
    root = markdown::parse(arena, source, extras::testing::site_options());
    lines = lines_of(source);
  }
  // Marks the first block of `kind` the way the attribute-list or admonition steps would.
  void mark(NodeKind kind, std::string_view text) {
    markdown::set_pair(arena, first_of(root, kind), "mark", text);
  }
  void run(const AnnotateOptions& options) { wrap_annotated(arena, root, lines, options); }
};

TEST(AnnotatePass, CodeBlocks) {
  // The first case is the plain match and most others change one thing: a bullet list,
  // highlighting off, a mermaid block, a marker above the note count, indented code, or no marker.
  // In the last case two pairs are wrapped separately, and the second list counts as one note
  // although it starts at 2.
  struct Case {
    std::string_view source;
    AnnotateOptions options;
    std::string_view shape;
  } cases[] = {
      {"```py\nx = 1 # (1)\n```\n\n1. the note\n", kAll, "[code ol]"},
      {"```py\nx = 1 # (1)\n```\n\n- the note\n", kAll, "code ul"},
      {"```py\nx = 1 # (1)\n```\n\n1. the note\n", kNoHighlight, "code ol"},
      {"```mermaid\nA --> B %% (1)\n```\n\n1. the note\n", kAll, "code ol"},
      {"```py\nx = 1 # (2)\n```\n\n1. the note\n", kAll, "code ol"},
      {"    x = 1 # (1)\n\n1. the note\n", kAll, "code ol"},
      {"```py\nx = 1\n```\n\n1. the note\n", kAll, "code ol"},
      {"```\nx = 1 # (1)\n```\n1. a\n\n```\ny # (1)\n```\n2. b\n", kAll, "[code ol] [code ol]"},
  };
  for (const Case& c : cases) {
    // A fresh tree per case, because the run rewrites it.
    Doc doc{std::string(c.source)};
    doc.run(c.options);
    EXPECT_EQ(shape(doc.root), c.shape) << c.source;
  }
}

TEST(AnnotatePass, ContainerSpansTargetAndNotes) {
  Doc doc{"```py\nx = 1 # (1)\n```\n\n1. the note\n2. another\n"};
  doc.run(kAll);
  const Node* box = doc.root->first;
  ASSERT_EQ(box->kind, NodeKind::NamedContainer);
  EXPECT_EQ(std::string_view(box->literal), "qnv-annotated");
  EXPECT_EQ(box->pos.start_line, 1u);
  EXPECT_EQ(box->pos.start_column, 1u);
  // The last child is the list of notes, so the container must reach from the start of the code to
  // the end of the notes.
  EXPECT_EQ(box->pos.end_line, box->last->pos.end_line);
  EXPECT_EQ(box->pos.end_column, box->last->pos.end_column);
  EXPECT_EQ(std::string_view(box->first->literal), "x = 1 # (1)\n");  // the code stays as written
}

TEST(AnnotatePass, MarkedParagraph) {
  // There are two notes, so (3) is too high; (01), (12345), () and ( 1) are not valid numbers; and
  // (2) would be valid but stands inside a link. That leaves (1) as the one marker replaced.
  Doc doc{"Text (1) and (3) and (01) (12345) () ( 1) [in (2) link](x)\n\n1. one\n2. two\n"};
  doc.mark(NodeKind::Paragraph, kAnnotate);
  doc.run(kAll);
  ASSERT_EQ(shape(doc.root), "[p ol]");
  EXPECT_EQ(describe(doc.root->first->first),
            "T:Text  | R:<qnv-annotation data-n=\"1\"></qnv-annotation> | "
            "T: and (3) and (01) (12345) () ( 1)  | ?:");
  const Node* marker = first_of(doc.root, NodeKind::Raw);
  // Columns count from 1 and the end is inclusive: "Text " fills 1 to 5, so (1) covers 6 to 8.
  EXPECT_EQ(marker->pos, (markdown::SourcePos{1, 6, 1, 8}));
}

TEST(AnnotatePass, ParagraphNeedsItsMarkAndTheSwitch) {
  // The first round has no mark at all, the second a mark the callback does not accept.
  for (bool marked : {false, true}) {
    Doc doc{"Text (1)\n\n1. one\n"};
    if (marked) doc.mark(NodeKind::Paragraph, "OTHER");
    doc.run(kAll);
    EXPECT_EQ(shape(doc.root), "p ol");
  }
  Doc doc{"Text (1)\n\n1. one\n"};
  doc.mark(NodeKind::Paragraph, kAnnotate);
  // attr_list keeps its default here, and even a correctly marked paragraph stays unwrapped
  // although highlight is on.
  doc.run(AnnotateOptions{.highlight = true, .annotate_marker = test_marker});
  EXPECT_EQ(shape(doc.root), "p ol");
}

TEST(AnnotatePass, EscapedAndReferencedMarkersAreNotTaken) {
  // Both forms display as "(1)", but one parenthesis is escaped with a backslash and the other
  // written as a character reference. A marker has to be typed plainly in the source.
  Doc doc{"Text \\(1) and &#40;1) here\n\n1. one\n"};
  doc.mark(NodeKind::Paragraph, kAnnotate);
  doc.run(kAll);
  EXPECT_EQ(shape(doc.root), "p ol");
}

TEST(AnnotatePass, AlertWithTheAnnotateFlag) {
  for (std::string_view flag :
       {std::string_view("not collapsible annotate"), std::string_view("open")}) {
    Doc doc{"> [!NOTE]\n> Body (1) text\n\n1. the note\n"};
    doc.mark(NodeKind::Alert, flag);
    doc.run(kAll);
    // Matches what test_alert decides for these two flags, so the same body is expected to be
    // wrapped for one and left alone for the other.
    bool annotate = flag.ends_with("annotate");
    EXPECT_EQ(shape(doc.root), annotate ? "[alert ol]" : "alert ol");
    if (annotate) {
      EXPECT_EQ(describe(first_of(doc.root, NodeKind::Paragraph)),
                "T:Body  | R:<qnv-annotation data-n=\"1\"></qnv-annotation> | T: text");
    }
  }
}

TEST(AnnotatePass, TightListWithAMarkedItem) {
  Doc doc{"- plain (1)\n- marked (1)\n\n1. note\n"};
  // The pointer is used again after the run: wrapping moves the list into a container, but the
  // item stays the same node.
  Node* second = first_of(doc.root, NodeKind::List)->first->next;
  markdown::set_pair(doc.arena, second->first, "mark", kAnnotate);
  // Asked before the run, while the marker is still text. Just the marked item contributes,
  // although both items contain (1).
  ASSERT_EQ(marker_texts(first_of(doc.root, NodeKind::List), test_marker).size(), 1u);
  doc.run(kAll);
  ASSERT_EQ(shape(doc.root), "[ul ol]");
  // The path goes from container to list, first item and its paragraph; the unmarked item keeps
  // its (1) as text.
  EXPECT_EQ(describe(doc.root->first->first->first->first), "T:plain (1)");
  EXPECT_EQ(describe(second->first),
            "T:marked  | R:<qnv-annotation data-n=\"1\"></qnv-annotation>");
}

TEST(AnnotatePass, MarkerTextsOfOtherNodes) {
  // The blank line between the items makes the list loose. Its paragraphs are marked, yet neither
  // the list nor a marked paragraph passed directly gives any texts, and a null node gives an
  // empty result too.
  Doc loose{"- a (1)\n\n- b (1)\n"};
  for (Node* item = first_of(loose.root, NodeKind::List)->first; item; item = item->next) {
    markdown::set_pair(loose.arena, item->first, "mark", kAnnotate);
  }
  EXPECT_TRUE(marker_texts(first_of(loose.root, NodeKind::List), test_marker).empty());
  EXPECT_TRUE(marker_texts(first_of(loose.root, NodeKind::Paragraph), test_marker).empty());
  EXPECT_TRUE(marker_texts(nullptr, test_marker).empty());
}

TEST(AnnotatePass, InnerTargetsAreBuiltFirst) {
  // Both the paragraph inside the alert and the alert itself qualify, and each has an ordered list
  // after it. The inner pair is wrapped first and uses up the only (1), so the outer list stays
  // unpaired.
  Doc doc{"> [!NOTE]\n> Inner (1)\n> 1. inner note\n\n1. outer note\n"};
  doc.mark(NodeKind::Alert, " annotate");
  doc.mark(NodeKind::Paragraph, kAnnotate);
  doc.run(kAll);
  // The alert's own markers are all inside the inner container, so the alert takes none.
  EXPECT_EQ(shape(doc.root), "alert ol");
  EXPECT_EQ(shape(first_of(doc.root, NodeKind::Alert)), "[p ol]");
}

}  // namespace
}  // namespace quarnel::extras
