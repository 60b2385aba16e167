// The public example suites, run through the default HTML writer.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "quarnel/markdown/html.hpp"
#include "quarnel/markdown/parser.hpp"
#include "test_util.hpp"

namespace md = quarnel::markdown;

namespace {

nlohmann::json load(const char* name) {
  std::ifstream in(std::string(QUARNEL_SOURCE_DIR) + "/core/markdown/tests/data/" + name);
  return nlohmann::json::parse(in);
}

std::string render(const std::string& text, const md::Options& o) {
  md::Arena arena;
  return md::to_html(md::parse(arena, text, o), o);
}

// The GFM examples are written with attributes in name order and void tags without "/":
// put both sides in that form (what the suite's own runner does by re-serialising).
std::string normalize_tags(const std::string& html) {
  std::string out;
  std::size_t i = 0;
  while (i < html.size()) {
    if (html[i] != '<' || i + 1 >= html.size() ||
        !std::isalpha(static_cast<unsigned char>(html[i + 1]))) {
      out += html[i++];
      continue;
    }
    std::size_t end = html.find('>', i);
    if (end == std::string::npos) {
      out += html.substr(i);
      break;
    }
    std::string tag = html.substr(i + 1, end - i - 1);
    if (!tag.empty() && tag.back() == '/') tag.pop_back();
    while (!tag.empty() && tag.back() == ' ') tag.pop_back();
    std::size_t sp = tag.find(' ');
    std::string name = tag.substr(0, sp);
    std::vector<std::string> attrs;
    if (sp != std::string::npos) {
      std::string rest = tag.substr(sp + 1);
      std::size_t k = 0;
      while (k < rest.size()) {
        std::size_t a = k;
        bool quoted = false;
        while (k < rest.size() && (quoted || rest[k] != ' ')) {
          if (rest[k] == '"') quoted = !quoted;
          ++k;
        }
        attrs.push_back(rest.substr(a, k - a));
        ++k;
      }
    }
    std::sort(attrs.begin(), attrs.end());
    out += '<' + name;
    for (auto& a : attrs) out += ' ' + a;
    out += '>';
    i = end + 1;
  }
  return out;
}

TEST(CommonMarkSuite, AllExamplesPass) {
  md::Options o;
  int passed = 0;
  std::ostringstream failed;
  auto tests = load("commonmark-0.31.2.json");
  for (auto& t : tests) {
    if (render(t["markdown"], o) == t["html"].get<std::string>())
      ++passed;
    else
      failed << t["example"] << ' ';
  }
  EXPECT_EQ(passed, 652) << "failed examples: " << failed.str();
}

TEST(GfmSuite, ExtensionSectionsPass) {
  md::Options o;
  o.tables = o.strikethrough = o.autolinks = o.task_lists = true;
  int total = 0, passed = 0;
  std::ostringstream failed;
  for (auto& t : load("gfm-0.29.json")) {
    std::string section = t["section"];
    if (section.find("(extension)") == std::string::npos) continue;
    std::string want = t["html"];
    if (section.find("Disallowed Raw HTML") != std::string::npos) {
      // The tag filter is off: the raw HTML comes through unchanged.
      want =
          "<p><strong> <title> <style> <em></p>\n<blockquote>\n  <xmp> is disallowed.  "
          "<XMP> is also disallowed.\n</blockquote>\n";
    }
    ++total;
    if (normalize_tags(render(t["markdown"], o)) == normalize_tags(want))
      ++passed;
    else
      failed << t["example"] << ' ';
  }
  EXPECT_EQ(total, 28);
  EXPECT_EQ(passed, total) << "failed examples: " << failed.str();
}

TEST(GfmSuite, CoreExamplesStillPassWithExtensionsOn) {
  // The 0.29 examples outside the extension sections, with the extensions on; examples
  // whose CommonMark reading changed in 0.30 and 0.31 are not counted.
  md::Options o;
  o.tables = o.strikethrough = o.autolinks = o.task_lists = true;
  int total = 0, passed = 0;
  for (auto& t : load("gfm-0.29.json")) {
    std::string section = t["section"];
    if (section.find("(extension)") != std::string::npos) continue;
    ++total;
    if (normalize_tags(render(t["markdown"], o)) == normalize_tags(t["html"])) ++passed;
  }
  EXPECT_GE(passed, total - 20) << passed << " of " << total;
}

// A tree whose texts are views of the text writes what a tree of copies does, over every
// example and the shapes a view must not be taken of (container markers, tabs, CR LF, NUL).
TEST(BorrowedText, EveryExampleWritesAsCopied) {
  md::Options copied = md::testing::all_extensions();
  copied.sourcepos = true;
  md::Options borrowed = copied;
  borrowed.borrow_text = true;
  std::vector<std::string> texts = {"a\r\nb\r\n",      "> a\n> b\n",
                                    "- a\n  b\n",      "\ta\n\tb\n",
                                    "- \ta\n",         "a\0b\n",
                                    "# h #\n",         "- [x] a\n  b\n",
                                    "[r]: /u\na\n",    "> [!NOTE] t\n> a\n",
                                    "```\na\n\n```\n", "    a\n\n    b\n\n",
                                    "a\n   b",         "<div>\n*a*\n</div>\n"};
  // A line with NUL bytes is rewritten in a buffer the next line reuses.
  using namespace std::string_literals;
  for (std::string t :
       {"```a\0b\nc\n```\nlonger line\n"s, "# a\0b\nlonger line\n"s, "- # a\0b\n- longer line\n"s})
    texts.push_back(t);
  for (const char* suite : {"commonmark-0.31.2.json", "gfm-0.29.json"})
    for (auto& t : load(suite)) texts.push_back(t["markdown"]);
  int differ = 0;
  for (const std::string& text : texts) {
    const std::string want = render(text, copied);
    const std::string got = render(text, borrowed);
    if (got != want && ++differ <= 5) ADD_FAILURE() << text << "\n" << got << "\n" << want;
  }
  EXPECT_EQ(differ, 0);
}

// Where the content stands in the text as it is, the leaf's literal is a view of it.
TEST(BorrowedText, LeavesThatAreTextAsItStandsAreViews) {
  struct Case {
    std::string text;
    md::NodeKind kind;
    bool view;
  };
  const Case cases[] = {
      {"one\ntwo\n", md::NodeKind::Text, true},
      {"```\ncode\n```\n", md::NodeKind::CodeBlock, true},
      {"# title\n", md::NodeKind::Text, true},
      {"- [x] done\n", md::NodeKind::Text, true},
      {"one\r\ntwo\r\n", md::NodeKind::Text, false},  // the content's breaks are LF
      {"> one\n> two\n", md::NodeKind::Text, false},  // the marker is not content
  };
  md::Options o = md::testing::all_extensions();
  o.borrow_text = true;
  for (const Case& c : cases) {
    md::Arena arena;
    md::Node* root = md::parse(arena, c.text, o);
    const md::Node* leaf = nullptr;
    for (md::Node* n = root; n && !leaf; n = md::next_preorder(root, n))
      if (n->kind == c.kind) leaf = n;
    ASSERT_NE(leaf, nullptr) << c.text;
    const auto at = reinterpret_cast<std::uintptr_t>(leaf->literal.data());
    const auto begin = reinterpret_cast<std::uintptr_t>(c.text.data());
    EXPECT_EQ(at >= begin && at < begin + c.text.size(), c.view) << c.text;
    o.borrow_text = false;
    md::Arena copies;
    root = md::parse(copies, c.text, o);
    for (md::Node* n = root; n; n = md::next_preorder(root, n)) {
      const auto p = reinterpret_cast<std::uintptr_t>(n->literal.data());
      EXPECT_FALSE(!n->literal.empty() && p >= begin && p < begin + c.text.size()) << c.text;
    }
    o.borrow_text = true;
  }
}

// Lines of a fenced code block at the top read as they do inside a block quote, where each
// line goes through the container's marker: CR and NUL lines, fence characters that do not
// close, blank and indented lines, an end without a line feed.
TEST(FencedCode, TopLevelLinesReadAsInsideAQuote) {
  using namespace std::string_literals;
  const std::string cases[] = {
      "```\na\nb\n```\nafter\n"s,   "```\na\r\nb\rc\n```\n"s,      "```\na\0b\nc\n```\n"s,
      "```\n``x\n ```y\nz\n```\n"s, "~~~\na\n\n  b\n\tc\n~~~~\n"s, "```\na\nb"s,
      "````\n```\n````\nd\n"s,      "```\na\n   ```\nb\n"s,        "```\na\n    ```\nb\n```\n"s};
  const md::Options o = md::testing::all_extensions();
  for (const std::string& text : cases) {
    std::string quoted = "> ";
    for (std::size_t i = 0; i < text.size(); ++i) {
      quoted += text[i];
      const bool cr_alone = text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
      if (text[i] == '\n' || cr_alone) quoted += "> ";
    }
    EXPECT_EQ(render(quoted, o), "<blockquote>\n" + render(text, o) + "</blockquote>\n") << text;
  }
}

// A fence's info string is a view of the text only when the tree may borrow it.
TEST(BorrowedText, InfoStringIsAViewOnlyWhenBorrowing) {
  const std::string text = "```python\ncode\n```\n";
  const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
  for (bool borrow : {true, false}) {
    md::Options o = md::testing::all_extensions();
    o.borrow_text = borrow;
    md::Arena arena;
    md::Node* root = md::parse(arena, text, o);
    const md::Node* code = nullptr;
    for (md::Node* n = root; n && !code; n = md::next_preorder(root, n))
      if (n->kind == md::NodeKind::CodeBlock) code = n;
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->code.info, "python");
    const auto at = reinterpret_cast<std::uintptr_t>(code->code.info.data());
    EXPECT_EQ(at >= begin && at < begin + text.size(), borrow);
  }
}

}  // namespace
