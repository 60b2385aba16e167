// Anonymised copies keep a document's shape and hide its words.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "quarnel/render/render.hpp"
#include "quarnel/review/anonymize.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::review::anonymize {
namespace {

// Checks that anonymize turns letters into x or X by case and digits into 0 while the Markdown
// syntax stays put. A table pins exact outputs for front matter, lists, alerts, links, fences and
// HTML. A second test compares counts and rendered block positions over Markdown files found on
// the machine, and the last calls the helpers scrub, push_name and scrub_words directly. Some
// names stay readable only in an exact form: [!WARNING] is kept, [!Warning] is masked.
TEST(Anonymize, Examples) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"", ""},
      {"---\ntitle: Draft 2\nCustom: Value\n---\nHello World 42\n",
       "---\ntitle: Xxxxx 0\nXxxxxx: Xxxxx\n---\nXxxxx Xxxxx 00\n"},
      {"---\n  - tags: a\ntitle : x\n  - Alpha\ndate: 2024-01-02\n---\n",
       "---\n  - tags: x\nxxxxx : x\n  - Xxxxx\ndate: 0000-00-00\n---\n"},
      {"a\n---\ntitle: T\n", "x\n---\nxxxxx: X\n"},
      {"---\ntitle: a\n```\ncode\n", "---\ntitle: x\n```\nxxxx\n"},
      {"---\r\ntitle: A\r\n---\r\nB\r\n", "---\r\ntitle: X\r\n---\r\nX\r\n"},
      {"1. First\n> > 2. Quote\n1234567890. Big\n1.\tItem\n",
       "1. Xxxxx\n> > 2. Xxxxx\n0000000000. Xxx\n0.\tXxxx\n"},
      {"> [!WARNING] Be careful\n> [!Warning] x\n- [x] Done\n",
       "> [!WARNING] Xx xxxxxxx\n> [!Xxxxxxx] x\n- [x] Xxxx\n"},
      {"See HTTPS://Example.org and <a href=\"https://x.org\">Go</a>\n",
       "Xxx HTTPS://Xxxxxxx.xxx xxx <a href=\"xxxxx://x.xxx\">Xx</a>\n"},
      {"```Python\nprint(1)\n```\n~~~ Custom lang\nx\n~~~\n",
       "```Python\nxxxxx(0)\n```\n~~~ Xxxxxx xxxx\nx\n~~~\n"},
      {"````\n```\nA\n````\n~~~\n```\nB\n~~~\n", "````\n```\nX\n````\n~~~\n```\nX\n~~~\n"},
      {"    ```\nText\n", "    ```\nXxxx\n"},
      {"```mermaid\ngraph TD\n  Start-->Stop\n```\n",
       "```mermaid\ngraph TD\n  Xxxxx-->Xxxx\n```\n"},
      {"```Mermaid\ngraph TD\n  Start-->Stop\n```\n",
       "```Mermaid\nxxxxx XX\n  Xxxxx-->Xxxx\n```\n"},
      {"<img src='Logo.png' alt='Logo' data-id=7>\n",
       "<img src='Xxxx.xxx' alt='Xxxx' xxxx-xx=0>\n"},
      {"<Custom>Hi</Custom>\n", "<Xxxxxx>Xx</Xxxxxx>\n"},
      {"a < b and c > d\n", "x < x xxx x > x\n"},
      {"\u00c4rger \u00bd \u65e5\u672c \u2192", "Xxxxx 0 xx \u2192"},
      {"bad \xff byte", "xxx \xff xxxx"},
  };
  // A mismatch prints its input and the loop goes on, so one run lists all failing rows.
  for (const auto& c : cases) EXPECT_EQ(anonymize(c.in), c.out) << c.in;
}

// Over real documents: as many characters and lines out as in, and the same blocks on the
// same lines when rendered.
TEST(Anonymize, KeepsCharacterCountAndLinesOfRealDocuments) {
  int seen = 0;
  std::error_code ec;
  // The error_code overloads report an unreadable directory through ec instead of throwing, and
  // that ends the walk. A failure in is_regular_file just skips the entry, because increment sets
  // ec anew.
  for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/doc", ec);
       !ec && it != std::filesystem::recursive_directory_iterator() && seen < 100;
       it.increment(ec)) {
    if (it->path().extension() != ".md" || !it->is_regular_file(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // The checks below compare against this converted text, not against the raw bytes of the file.
    const std::string text = util::utf8::lossy(ss.str());
    const std::string out = anonymize(text);
    EXPECT_EQ(util::utf8::count_chars(out), util::utf8::count_chars(text)) << it->path();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(text.begin(), text.end(), '\n'))
        << it->path();
    // Compares line ranges only: a block that changed its type but kept its lines would pass.
    const auto spans = [](std::string_view t) {
      std::vector<std::pair<std::uint64_t, std::uint64_t>> v;
      for (const auto& b : render::render(t).blocks) v.emplace_back(b.start_line, b.end_line);
      return v;
    };
    EXPECT_EQ(spans(out), spans(text)) << it->path();
    ++seen;
  }
  // Without a .md file below /usr/share/doc the loop checks nothing, so an empty walk counts as a
  // failure.
  EXPECT_GT(seen, 0);
}

TEST(Anonymize, Pieces) {
  EXPECT_EQ(scrub("Ab1-\u00df"), "Xx0-x");
  // push_name appends to out: IMG matches img despite its case and is kept as written, the empty
  // name adds nothing, and Div is not listed, so it becomes Xxx.
  std::string out;
  constexpr std::string_view names[] = {"img"};
  push_name(out, "IMG", names);
  push_name(out, "", names);
  push_name(out, "Div", names);
  EXPECT_EQ(out, "IMGXxx");
  out.clear();
  scrub_words("A-->B end", out, [](std::string_view w) { return w == "end"; });
  EXPECT_EQ(out, "X-->X end");
}

}  // namespace
}  // namespace quarnel::review::anonymize
