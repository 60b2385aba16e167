// The read-aloud script.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "quarnel/docbuild/speech.hpp"

namespace quarnel::docbuild {
namespace {

// One line per segment: "kind start-end: text" (headings add their level after the kind).
std::string dump(const std::vector<SpeechSegment>& script) {
  // Flattens a script into one string, so that a single comparison covers kinds, line ranges,
  // texts and order. An empty script gives an empty string.
  std::string out;
  for (const SpeechSegment& s : script) {
    out += name(s.kind);
    if (s.kind == Kind::Heading) out += " " + std::to_string(s.level);
    out += " " + std::to_string(s.start_line) + "-" + std::to_string(s.end_line) + ": " + s.text +
           "\n";
  }
  return out;
}

// With default options code is announced but not read, and tables are read row by row.
std::string script(std::string_view text, Options options = {}) {
  return dump(speech_script(text, options));
}

TEST(SpeechScriptTest, StructureAsWords) {
  struct Case {
    const char* what;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"ordered list from 3", "3. first\n4. second\n",
       "list_item 1-1: 3. first\nlist_item 2-2: 4. second\n"},
      {"task items", "- [x] shipped\n- [ ] tested\n",
       "list_item 1-1: Done: shipped\nlist_item 2-2: To do: tested\n"},
      {"ordered task item", "1. [ ] write\n", "list_item 1-1: 1. To do: write\n"},
      {"quote with heading", "> # Head\n>\n> body\n",
       "heading 1 1-1: Head\nquote 3-3: Quote: body\n"},
      {"prefix reaches only the first paragraph", "> one\n>\n> two\n",
       "quote 1-1: Quote: one\nparagraph 3-3: two\n"},
      {"alert title", "> [!TIP]\n> Use it.\n", "alert 2-2: Tip: Use it.\n"},
      {"code announced", "```python\na\nb\nc\n```\n", "code 1-5: python code, 3 lines, skipped.\n"},
      {"indented code", "    one\n", "code 1-1: Code, 1 line, skipped.\n"},
      {"empty code", "```\n```\n", "code 1-2: Code, 0 lines, skipped.\n"},
      {"blank image and math", "See ![ ](x.png) and $a + b$ here.\n",
       "paragraph 1-1: See and math: a + b here.\n"},
      {"image description", "An ![old map](m.png) now.\n",
       "paragraph 1-1: An Image: old map. now.\n"},
      {"raw HTML paragraph is silent", "before\n\n<span>\n\nafter\n",
       "paragraph 1-1: before\nparagraph 5-5: after\n"},
      {"raw HTML hides script content", "a <script>x</script> b\n", "paragraph 1-1: a b\n"},
      {"rule and html blocks say nothing", "a\n\n---\n\n<div>\nx\n</div>\n", "paragraph 1-1: a\n"},
      {"footnotes say nothing", "a[^1]\n\n[^1]: note\n", "paragraph 1-1: a\n"},
      {"soft breaks", "one\ntwo\n", "paragraph 1-2: one two\n"},
      {"empty document", "", ""},
  };
  // The `what` text names the failing case, since all cases share this one line.
  for (const Case& c : cases) EXPECT_EQ(script(c.text), c.expected) << c.what;
}

TEST(SpeechScriptTest, Tables) {
  // Bob's empty cell tests that a cell without text is left out of its row, label included.
  const char* two_rows = "| Name | Age |\n|---|---|\n| Ann | 4 |\n| Bob |  |\n";
  EXPECT_EQ(script(two_rows, {.skip_tables = true}), "table 1-4: Table, 2 rows, skipped.\n");
  EXPECT_EQ(script("| a |\n|---|\n| 1 |\n", {.skip_tables = true}),
            "table 1-3: Table, 1 row, skipped.\n");
  EXPECT_EQ(script(two_rows),
            "table 1-4: Table, 2 rows. Columns: Name, Age.\n"
            "table_row 3-3: Row 1. Name: Ann, Age: 4.\n"
            "table_row 4-4: Row 2. Name: Bob.\n");
  EXPECT_EQ(script("| Key |  |\n|---|---|\n| k | v |\n"),
            "table 1-3: Table, 1 row. Columns: Key, .\n"
            "table_row 3-3: Row 1. Key: k, v.\n");
}

TEST(SpeechScriptTest, ReadCodeAndDiagrams) {
  // Read code keeps the fences in its range but not in its text. The diagrams that follow need no
  // such option: their description comes from Mermaid's accTitle or Vega-Lite's "description",
  // with a fixed sentence when there is none.
  EXPECT_EQ(script("```sh\nls -l\n```\n", {.read_code = true}), "code 1-3: ls -l\n");
  EXPECT_EQ(script("```mermaid\ngraph TD; A-->B\n```\n"),
            "diagram 1-3: Diagram, without a description.\n");
  EXPECT_EQ(script("```mermaid\ngraph TD\n  accTitle: Flow\n  A-->B\n```\n"),
            "diagram 1-5: Diagram: Flow.\n");
  EXPECT_EQ(script("```vega-lite\n{\"description\": \"Sales by month\", \"mark\": \"bar\"}\n```\n"),
            "diagram 1-3: Chart: Sales by month.\n");
}

TEST(SpeechScriptTest, DefinitionsTabsAndAnnotations) {
  EXPECT_EQ(script("Term\n: its meaning\n: another\n"),
            "paragraph 2-2: Term: its meaning\nparagraph 3-3: another\n");
  EXPECT_EQ(script("Term\n: - item\n"), "paragraph 1-1: Term:\nlist_item 2-2: item\n");

  // With these flags the ordered list after the code is read as its annotations: item 1 becomes
  // "Annotation 1:" instead of "1.".
  structure::dialect::Dialect annotated{.attr_list = true, .highlight = true};
  EXPECT_EQ(script("```py\nx = 1  # (1)\n```\n\n1. The value.\n",
                   {.read_code = true, .dialect = annotated}),
            "code 1-3: x = 1 # (1)\nparagraph 5-5: Annotation 1: The value.\n");
  EXPECT_EQ(script("=== \"Linux\"\n\n    Use apt.\n\n=== \"macOS\"\n\n    Use brew.\n",
                   {.dialect = {.tabbed = true}}),
            "paragraph 1-1: Tab: Linux.\nparagraph 3-3: Use apt.\n"
            "paragraph 5-5: Tab: macOS.\nparagraph 7-7: Use brew.\n");
  // The div around the cards must not use up the quote's prefix: it still reaches the first card,
  // and only that one.
  EXPECT_EQ(
      script("> <div class=\"grid\" markdown>\n>\n> First card.\n>\n> Second card.\n>\n> </div>\n",
             {.dialect = {.md_in_html = true}}),
      "quote 3-3: Quote: First card.\nparagraph 5-5: Second card.\n");
  EXPECT_EQ(script("Press ++ctrl+c++ to copy.\n", {.dialect = {.keys = true}}),
            "paragraph 1-1: Press Ctrl+C to copy.\n");
}

TEST(SpeechScriptTest, PushCollapsesWhiteSpaceAndOrdersLines) {
  std::vector<SpeechSegment> out;
  push(out, 5, 3, Kind::Paragraph, "  a \t b\u00A0\u2003c\n");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].text, "a b c");
  EXPECT_EQ(out[0].start_line, 5u);
  EXPECT_EQ(out[0].end_line, 5u);
  // push itself adds even a blank segment, so code that calls it directly must expect one.
  push(out, 1, 1, Kind::Paragraph, "   ");
  EXPECT_EQ(out.size(), 2u) << "kept until the script drops blank segments";
}

// Whole documents against their expected scripts in tests/data/speech.
TEST(SpeechScriptTest, GoldenScripts) {
  const std::string dir = std::string(QUARNEL_SOURCE_DIR) + "/core/docbuild/tests/data/speech/";
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  // The tabbed and md_in_html flags are not set here; the cases above cover them separately.
  structure::dialect::Dialect all{.details = true,
                                  .emoji = true,
                                  .icons = true,
                                  .attr_list = true,
                                  .keys = true,
                                  .superfences = true,
                                  .highlight = true};
  for (const char* name : {"guide", "reference"}) {
    std::string text = read(dir + name + ".md");
    // A file that cannot be opened reads as empty, and an empty document has an empty script.
    // Without this check a wrong folder would compare "" with "" and pass.
    ASSERT_FALSE(text.empty()) << name;
    EXPECT_EQ(script(text, {.dialect = all}), read(dir + name + ".txt")) << name;
    // Each document is read twice: with code announced and tables read (.txt), then with code read
    // and tables skipped (.code.txt). A change in wording usually touches both expected files.
    EXPECT_EQ(script(text, {.read_code = true, .skip_tables = true, .dialect = all}),
              read(dir + name + ".code.txt"))
        << name;
  }
}

}  // namespace
}  // namespace quarnel::docbuild
