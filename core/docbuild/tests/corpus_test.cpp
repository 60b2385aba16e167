// Real documents through the tree: every text builds, and its blocks lowered back into a parse
// tree and written as HTML say what the direct parse says. Also a 20 MB document.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "quarnel/docbuild/build.hpp"
#include "quarnel/doc/lower.hpp"
#include "quarnel/docbuild/speech.hpp"
#include "quarnel/markdown/html.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/structure/outline.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::doc {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk, line endings included. A file that cannot be
// opened comes back as an empty string, not as an error.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The text content of HTML: tags dropped, white space collapsed.
std::string text_content(std::string_view html) {
  // Works in one pass with a pending space: "<p>a</p>\n<p>b</p>" gives "a b". Attributes vanish
  // with their tags and character references stay as written, so only visible text is compared.
  std::string out;
  bool in_tag = false;
  bool space = false;
  for (char c : html) {
    if (in_tag) {
      if (c == '>') {
        in_tag = false;
        // A tag counts as white space, so the words of neighbouring blocks do not run together.
        space = true;
      }
      continue;
    }
    if (c == '<') {
      in_tag = true;
      continue;
    }
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      space = true;
      continue;
    }
    // The space is written only once another character follows, which keeps leading and trailing
    // white space out of the result.
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// Where two texts part, with some context of each.
std::string first_difference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  // An empty answer means equal, and the tests compare against it. If one text is a prefix of the
  // other, the shorter one's end is reported as the difference.
  if (i == a.size() && i == b.size()) return "";
  // Clamped at 0 because the subtraction is unsigned. Since `from` never passes `i`, it lies
  // within both strings and substr cannot throw. A difference at byte 100 shows bytes 20 to 219 of
  // each.
  std::size_t from = i < 80 ? 0 : i - 80;
  return "at byte " + std::to_string(i) + "\n  lowered: ..." + a.substr(from, 200) +
         "\n  direct:  ..." + b.substr(from, 200);
}

// Both members hold the output of text_content, not markup.
struct Html {
  std::string direct;
  std::string lowered;
};

// Runs the same input down two paths: parser to HTML, and document tree to lowered parse tree to
// HTML. Both use the same writer options, so a difference comes from the trees.
Html both(std::string_view input, const structure::dialect::Dialect& dialect) {
  // Only the direct parse needs this repair of invalid UTF-8. from_source below gets the raw
  // bytes, so its own decoding is compared too.
  std::string decoded = util::utf8::is_valid(input) ? std::string(input) : util::utf8::lossy(input);
  markdown::Options options = render::parse::options();
  markdown::Arena direct_arena;
  markdown::Node* direct =
      render::parse::parse_as(direct_arena, decoded, util::format::Format::Markdown, dialect);
  // The differences the tree means to have: front matter is no block of the tree.
  for (markdown::Node* n = direct->first; n;) {
    // Read before detach, which unlinks the node and so may change its `next`.
    markdown::Node* next = n->next;
    if (n->kind == markdown::NodeKind::FrontMatter) markdown::detach(n);
    n = next;
  }
  Html out;
  // The writer lists only numbered footnote definitions, and the numbers belong to the parse
  // (order of first reference), not to the tree: the lowered text has no footnote section.
  std::string html = markdown::to_html(direct, options);
  // Cuts from the section's opening tag to the end of the page. A page without that tag stays
  // whole.
  if (auto at = html.find("<section class=\"footnotes\" data-footnotes>"); at != std::string::npos)
    html.resize(at);
  out.direct = text_content(html);

  Document d = docbuild::from_source(input, util::format::Format::Markdown, std::nullopt, dialect);
  markdown::Arena arena;
  // Lowering goes block by block, so the root is made by hand and the blocks are appended in
  // document order.
  markdown::Node* root = lower::node(arena, markdown::Node{}, d.pos);
  for (const Block& b : d.blocks) markdown::append_child(root, lower::lower_block(arena, b));
  out.lowered = text_content(markdown::to_html(root, options));
  return out;
}

// The tree's blocks lowered into a parse tree and built again.
Blocks rebuilt(const Document& d, const structure::dialect::Dialect& dialect) {
  // A stricter check than the HTML one: callers compare the resulting blocks with ==, which can
  // show differences that text_content drops along with the tags.
  markdown::Arena arena;
  markdown::Node* root = lower::node(arena, markdown::Node{}, d.pos);
  for (const Block& b : d.blocks) markdown::append_child(root, lower::lower_block(arena, b));
  docbuild::Builder builder;
  // Headings are named from the lowered root before blocks() runs on it. The slug style depends on
  // dialect.site alone, not on flags such as tabbed.
  builder.name_headings(
      structure::outline::headings(root, dialect.site ? structure::outline::SlugStyle::Site
                                                      : structure::outline::SlugStyle::Default));
  return builder.blocks(root);
}

// Sorted because directory order is unspecified, so failures appear in the same order on each run.
// A missing folder yields an end iterator and thus an empty list.
std::vector<fs::path> share_doc_markdown() {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(
           "/usr/share/doc", fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // An error here skips only this entry: the next successful increment clears `ec` before the
    // check above sees it. The extension must be exactly ".md", so "a.md.gz" is left out.
    if (it->is_regular_file(ec) && it->path().extension() == ".md") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Each example is checked twice, by its HTML text and by rebuilding its blocks, all in the default
// dialect.
TEST(CorpusTest, SpecExamplesRoundTrip) {
  std::size_t documents = 0;
  for (const char* name : {"commonmark-0.31.2.json", "gfm-0.29.json"}) {
    auto path = std::string(QUARNEL_SOURCE_DIR) + "/core/markdown/tests/data/" + name;
    auto examples = nlohmann::json::parse(read(path));
    for (const auto& e : examples) {
      std::string text = e["markdown"].get<std::string>();
      Html h = both(text, {});
      EXPECT_EQ(first_difference(h.lowered, h.direct), "")
          << name << " example " << e["example"] << ":\n"
          << text;
      Document d = docbuild::from_source(text, util::format::Format::Markdown, std::nullopt, {});
      EXPECT_TRUE(rebuilt(d, {}) == d.blocks)
          << name << " example " << e["example"] << " builds back differently:\n"
          << text;
      ++documents;
    }
  }
  Html spec = both(read(std::string(QUARNEL_SOURCE_DIR) +
                        "/core/markdown/tests/data/commonmark-spec-0.31.2.txt"),
                   {});
  EXPECT_EQ(first_difference(spec.lowered, spec.direct), "")
      << "the CommonMark text as one document";
  // Guards against example files that parse but hold few entries, where the loops would pass
  // having checked little. The whole specification text above is not counted.
  EXPECT_GT(documents, 1300u);
}

TEST(CorpusTest, InstalledDocumentationRoundTrips) {
  structure::dialect::Dialect site{.tabbed = true,
                                   .details = true,
                                   .emoji = true,
                                   .icons = true,
                                   .attr_list = true,
                                   .md_in_html = true,
                                   .keys = true,
                                   .superfences = true,
                                   .highlight = true};
  // How many files there are depends on the machine, so no minimum is asserted and the count is
  // only printed. Each file counts once although it is built in two dialects.
  std::size_t documents = 0;
  for (const fs::path& file : share_doc_markdown()) {
    std::string text = read(file);
    for (const structure::dialect::Dialect& d : {structure::dialect::Dialect{}, site}) {
      Html h = both(text, d);
      // In the messages, tabbed merely tells the two dialects apart.
      EXPECT_EQ(first_difference(h.lowered, h.direct), "")
          << file << (d.tabbed ? " (site dialect)" : "");
      Document tree = docbuild::from_source(text, util::format::Format::Markdown, std::nullopt, d);
      EXPECT_TRUE(rebuilt(tree, d) == tree.blocks)
          << file << " builds back differently" << (d.tabbed ? " (site dialect)" : "");
    }
    ++documents;
  }
  std::cout << documents << " documents from /usr/share/doc\n";
}

TEST(CorpusTest, TwentyMegabyteDocument) {
  // One of each common block, 187 bytes in all. Every copy repeats the id "h" and a link to it.
  std::string unit =
      "# Heading {: #h }\n\nSome *text* with `code`, a [link](#h) and $x$.\n\n"
      "- item one\n- [ ] item two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
      "```py\nprint(1)  # (1)\n```\n\n1. note\n\n> quoted\n\n<div>raw</div>\n\n";
  std::string text;
  while (text.size() < 20 * 1024 * 1024) text += unit;
  const structure::dialect::Dialect dialect{.attr_list = true, .highlight = true};
  // How long each stage takes is bench/doc's (quarnel-doc-bench at 20 MiB, with its budget);
  // here the document only has to come through whole.
  const Document d =
      docbuild::from_source(text, util::format::Format::Markdown, std::nullopt, dialect);
  // A loose floor: about 112,000 copies fit in 20 MiB, so even one block per copy would pass.
  EXPECT_GT(d.blocks.size(), 100000u);
  EXPECT_GT(docbuild::speech_script(text, {.dialect = dialect}).size(), 100000u);
}

}  // namespace
}  // namespace quarnel::doc
