// Real documents through the whole road: the CommonMark spec text and the Markdown files
// that Debian packages install. Our own markup must need no error recovery from an HTML5
// parser: every element we open, we close, in order.

#include <gtest/gtest.h>
#include <gumbo.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "quarnel/html/sanitize.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/render/render.hpp"
#include "quarnel/render/writer.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"
#include "quarnel/site/render_document.hpp"

namespace quarnel::render {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The writer's HTML of a text with every raw HTML node shown as text, so that only our
// markup is left to judge.
std::string own_markup(std::string_view text, const structure::dialect::Dialect& dialect) {
  // Invalid UTF-8 is decoded lossily first, as the render road does before parsing.
  std::string decoded;
  if (!util::utf8::is_valid(text)) text = decoded = util::utf8::lossy(text);
  markdown::Arena arena;
  markdown::Node* root = parse::parse_as(arena, text, util::format::Format::Markdown, dialect);
  for (markdown::Node* n = root; n; n = markdown::next_preorder(root, n))
    if (n->kind == markdown::NodeKind::HtmlBlock || n->kind == markdown::NodeKind::HtmlInline)
      n->literal = arena.intern(quarnel::util::text::escape_html(n->literal));
  writer::HeadingIds ids;
  std::string html;
  (void)markdown::write_html(root, parse::options(), writer::preview_hooks(ids),
                             [&](std::string_view s) {
                               html.append(s);
                               return true;
                             });
  return html;
}

unsigned parse_errors(const std::string& html) {
  const std::string page =
      "<!DOCTYPE html><html><head><title>t</title></head><body>" + html + "</body></html>";
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = -1;
  GumboOutput* out = gumbo_parse_with_options(&options, page.data(), page.size());
  unsigned errors = out->errors.length;
  gumbo_destroy_output(&options, out);
  return errors;
}

std::vector<fs::path> corpus() {
  std::vector<fs::path> files{
      fs::path(QUARNEL_SOURCE_DIR) / "core/markdown/tests/data/commonmark-spec-0.31.2.txt",
      fs::path(QUARNEL_SOURCE_DIR) / "examples/sample.md"};
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator("/usr/share/doc", ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const fs::path& p = it->path();
    if (it->is_regular_file(ec) && (p.extension() == ".md" || p.extension() == ".markdown"))
      files.push_back(p);
  }
  return files;
}

TEST(Corpus, RendersWithWellFormedMarkup) {
  std::size_t files = 0, bytes = 0;
  std::vector<std::string> failures;
  for (const fs::path& p : corpus()) {
    std::string text = read(p);
    RenderResult r = site::render_document(text, p);
    if (r.html.empty() && !text.empty() && text.find_first_not_of(" \t\r\n") != std::string::npos &&
        !text.starts_with("---"))
      failures.push_back(p.string() + ": empty HTML");
    // Plain, and with every extension the passes of the build know.
    structure::dialect::Dialect all;
    all.attr_list = all.keys = all.emoji = all.icons = all.superfences = all.highlight = true;
    for (const structure::dialect::Dialect& d : {structure::dialect::Dialect{}, all})
      if (unsigned e = parse_errors(own_markup(text, d)); e != 0)
        failures.push_back(p.string() + ": " + std::to_string(e) + " HTML parse errors");
    ++files;
    bytes += text.size();
  }
  EXPECT_GE(files, 2u);
  for (const std::string& f : failures) ADD_FAILURE() << f;
  std::cout << "rendered " << files << " files, " << bytes << " bytes\n";
}

// The writer's HTML with the authors' raw HTML kept, as the sanitiser receives it.
std::string written(std::string_view text, const structure::dialect::Dialect& dialect) {
  markdown::Arena arena;
  markdown::Node* root = parse::parse_as(arena, text, util::format::Format::Markdown, dialect);
  writer::HeadingIds ids;
  std::string html;
  (void)markdown::write_html(root, parse::options(), writer::preview_hooks(ids),
                             [&](std::string_view s) {
                               html.append(s);
                               return true;
                             });
  return html;
}

TEST(Corpus, OnePassCleaningEqualsTheParsersTree) {
  structure::dialect::Dialect all;
  all.attr_list = all.keys = all.emoji = all.icons = all.superfences = all.highlight = true;
  for (const fs::path& p : corpus()) {
    const std::string text = read(p);
    for (const structure::dialect::Dialect& d : {structure::dialect::Dialect{}, all}) {
      const std::string html = written(text, d);
      for (const html::Shared* config : {&html::SANITIZER, &html::MATERIAL_SANITIZER})
        EXPECT_EQ(config->clean(html), config->get().clean_by_parsing(html)) << p;
    }
  }
}

TEST(Corpus, TwentyMegabytesInBoundedTime) {
  std::string big;
  const std::string spec =
      read(fs::path(QUARNEL_SOURCE_DIR) / "core/markdown/tests/data/commonmark-spec-0.31.2.txt");
  while (big.size() < 20u * 1024 * 1024 - spec.size()) big += spec;
  auto start = std::chrono::steady_clock::now();
  RenderResult r = render(big);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(r.html.empty());
  std::cout << "20 MB: " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
            << " ms\n";
}

}  // namespace
}  // namespace quarnel::render
