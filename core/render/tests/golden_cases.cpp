/*
 * Turns renders into named hashes and hands them one at a time to a caller's callback, which can
 * record them or compare them with an earlier list. Control enters at for_each_case, which picks
 * the generators for a group; these read or build a Markdown text, render it under one or more
 * dialects and styles, and pass the result through to_json and then hash. No state is kept between
 * calls, so a rerun on the same inputs must yield the same names in the same order. Case names,
 * JSON key order and the random draws are thus part of the recorded data.
 */
#include "golden_cases.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarnel/render/render.hpp"
#include "quarnel/site/render_document.hpp"

namespace quarnel::render::golden {
namespace {

namespace fs = std::filesystem;
using ordered = nlohmann::ordered_json;

// A file that cannot be opened reads as an empty string, with no error raised here. Binary mode
// keeps line endings as they are on disk, since they reach both the renderer and the input hash.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Keeps three states apart: an unset option becomes null, which differs in the output from an
// explicit false.
ordered optional_bool(const std::optional<bool>& b) { return b ? ordered(*b) : ordered(nullptr); }

std::string_view reference_kind(structure::references::ReferenceKind k) {
  switch (k) {
    case structure::references::ReferenceKind::Image:
      return "image";
    case structure::references::ReferenceKind::Link:
      return "link";
    case structure::references::ReferenceKind::Data:
      return "data";
  }
  // Reached only by a value outside the listed enumerators. With no default label in the switch, a
  // compiler can still warn when a new enumerator is not handled.
  return "link";
}

// Kept field for field with the command line's --json, so that a change to any record a
// render returns shows here.
std::string to_json(const RenderResult& r) {
  // The ordered type writes keys in insertion order, so moving an assignment below changes the
  // text and with it each recorded output hash.
  ordered j;
  j["html"] = r.html;
  j["outline"] = ordered::array();
  for (const auto& e : r.outline)
    j["outline"].push_back({{"level", e.level}, {"text", e.text}, {"id", e.id}, {"line", e.line}});
  j["warnings"] = ordered::array();
  for (const auto& w : r.warnings)
    j["warnings"].push_back(
        {{"message", w.message}, {"line", w.line ? ordered(*w.line) : ordered(nullptr)}});
  j["references"] = ordered::array();
  for (const auto& ref : r.references)
    j["references"].push_back(
        {{"kind", reference_kind(ref.kind)}, {"target", ref.target}, {"line", ref.line}});
  j["blocks"] = ordered::array();
  for (const auto& b : r.blocks)
    j["blocks"].push_back(
        {{"hash", b.hash}, {"start_line", b.start_line}, {"end_line", b.end_line}});
  j["words"] = r.words;
  j["tables"] = {{"wide", optional_bool(r.tables.wide)},
                 {"zebra", optional_bool(r.tables.zebra)},
                 {"hover", optional_bool(r.tables.hover)},
                 {"sticky", optional_bool(r.tables.sticky)},
                 {"tint", optional_bool(r.tables.tint)}};
  j["lang"] = r.lang ? ordered(*r.lang) : ordered(nullptr);
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// The flags are named by hand, so one added to Dialect keeps its default here until it is listed.
// Listing it can change the hashes of cases rendered with this dialect.
structure::dialect::Dialect every() {
  structure::dialect::Dialect d;
  d.tabbed = d.details = d.emoji = d.icons = d.attr_list = d.md_in_html = d.keys = d.superfences =
      d.highlight = d.site = true;
  return d;
}

// Parallel to kStyleNames: one index selects the style and the name that goes into the case, so
// both arrays must keep the same order and length.
constexpr Style kStyles[] = {Style::Preview, Style::Html, Style::Epub};
constexpr std::string_view kStyleNames[] = {"preview", "html", "epub"};

// What a render of `text` returns, as the command line prints it.
std::string output(std::string_view text, const structure::dialect::Dialect& d, Style style) {
  return to_json(render_styled(text, util::format::Format::Markdown, d, style));
}

// The prefix keeps equal example numbers of two suites apart: example 5 gives "cm/5/plain" and
// "gfm/5/plain". A file that could not be read arrives as empty text, on which the JSON parser
// throws.
void suite(std::string_view file, std::string_view prefix,
           const std::function<void(const Case&)>& each) {
  const std::string text = read(fs::path(QUARNEL_SOURCE_DIR) / "core/markdown/tests/data" / file);
  const nlohmann::json examples = nlohmann::json::parse(text);
  const structure::dialect::Dialect all = every();
  for (const auto& t : examples) {
    const std::string md = t["markdown"].get<std::string>();
    const std::string n = std::string(prefix) + "/" + std::to_string(t["example"].get<int>());
    // The Case is a temporary that lives until the callback returns, so a callback that needs it
    // later must copy it. The empty input hash marks a repository input, for which the comparing
    // test reports a missing record as a failure.
    each({n + "/plain", "", hash(output(md, {}, Style::Preview))});
    each({n + "/all", "", hash(output(md, all, Style::Preview))});
  }
}

// Random pages of site syntax: each piece is something a site's passes read, so that
// the pages cross attribute lists, admonitions, tabs, annotated code and keys.
void site_pages(const std::function<void(const Case&)>& each) {
  // Draws pick by index modulo the array size, so adding, removing or reordering a piece changes
  // the generated pages. The NUL piece gives its length because a string_view made from the bare
  // literal would stop at the NUL and be empty.
  static const std::string_view pieces[] = {"<div>",
                                            "</div>",
                                            "<script>",
                                            "<iframe src=x>",
                                            "```",
                                            "```python title=\"a\"\n",
                                            "> ",
                                            "- ",
                                            "1. ",
                                            "[^1]",
                                            "[^1]: x\n",
                                            "| a |\n|---|\n| yes |\n",
                                            "*",
                                            "`",
                                            "$",
                                            std::string_view("\0", 1),
                                            "\xff",
                                            "\r",
                                            ": ",
                                            "Term\n: d\n",
                                            "> [!NOTE]\n",
                                            "<INPUT>",
                                            "<img src=\"a.png\" id=\"fn-1\">",
                                            "{: #x .center }",
                                            "{: .annotate }",
                                            "++ctrl+alt++",
                                            ":smile:",
                                            ":material-home:",
                                            "# (1)\n",
                                            "# h {: #h }\n",
                                            "\n",
                                            "\n\n",
                                            "word ",
                                            "[l](x.md){: #l }",
                                            "![i](y.png){: width=10 }",
                                            "---\ntitle: x\n",
                                            "!!! note \"T\"\n    body\n",
                                            "??? tip\n    folded\n",
                                            "=== \"One\"\n    a\n\n=== \"Two\"\n    b\n",
                                            "```py hl_lines=\"1\"\nx = 1 # (1)\n```\n\n1. n\n",
                                            "| v |\n|:-:|\n| no |\n| ? |\n",
                                            "<details><summary>s</summary>\n\nx\n</details>\n",
                                            "<div markdown=\"1\">\n*x*\n</div>\n",
                                            "# Same\n",
                                            "# Same\n",
                                            "{ #dup }\n",
                                            "---\nlang: de\ntables:\n  zebra: true\n---\n"};
  const structure::dialect::Dialect all = every();
  // The seed is fixed and the standard defines this engine's output. Taking remainders directly
  // avoids the library distributions, whose results may differ between implementations.
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    std::string doc;
    // The first draw sets the length, 0 to 59 pieces, so a page can be empty. Rounds share one
    // sequence, so an extra draw here would alter the later pages too.
    for (std::size_t n = rng() % 60; n > 0; --n) doc += pieces[rng() % std::size(pieces)];
    for (std::size_t s = 0; s < std::size(kStyles); ++s)
      each({"site/" + std::to_string(round) + "/" + std::string(kStyleNames[s]), "",
            hash(output(doc, all, kStyles[s]))});
    each({"site/" + std::to_string(round) + "/plain", "", hash(output(doc, {}, Style::Preview))});
  }
}

void whole_texts(const std::function<void(const Case&)>& each) {
  const structure::dialect::Dialect all = every();
  for (std::string_view file :
       {"core/markdown/tests/data/commonmark-spec-0.31.2.txt", "examples/sample.md"}) {
    const std::string text = read(fs::path(QUARNEL_SOURCE_DIR) / file);
    const std::string base = std::string(fs::path(file).filename());
    for (std::size_t s = 0; s < std::size(kStyles); ++s) {
      each(
          {base + "/plain/" + std::string(kStyleNames[s]), "", hash(output(text, {}, kStyles[s]))});
      each({base + "/all/" + std::string(kStyleNames[s]), "", hash(output(text, all, kStyles[s]))});
    }
  }
}

void installed_docs(const std::function<void(const Case&)>& each) {
  std::vector<fs::path> files;
  std::error_code ec;
  // A missing directory sets ec and leaves the list empty; a failed step ends the walk but keeps
  // the files found so far. An error set by is_regular_file does not stop it, as a successful
  // increment clears ec first.
  for (auto it = fs::recursive_directory_iterator("/usr/share/doc", ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const fs::path& p = it->path();
    if (it->is_regular_file(ec) && (p.extension() == ".md" || p.extension() == ".markdown"))
      files.push_back(p);
  }
  // Directory iteration order is unspecified; sorting gives a stable case order.
  std::sort(files.begin(), files.end());
  const structure::dialect::Dialect all = every();
  for (const fs::path& p : files) {
    const std::string text = read(p);
    // Both cases carry the hash of the source text, so the comparing test can skip a file that
    // differs from the recorded one.
    const std::string in = hash(text);
    each({p.string() + "/document", in, hash(to_json(site::render_document(text, p)))});
    each({p.string() + "/all", in, hash(output(text, all, Style::Preview))});
  }
}

}  // namespace

std::string hash(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    // Iterating as unsigned char matters: a signed byte such as 0xff would sign-extend and flip
    // the upper bits too. The multiplication wraps modulo 2^64, which is defined for unsigned
    // types.
    h ^= c;
    h *= 0x100000001b3ull;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(16, '0');
  // Fills from the right, lowest four bits first, so leading zeros stay and the length is always
  // 16. Empty input returns the starting value, "cbf29ce484222325".
  for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<std::size_t>(i)] = digits[h & 15];
  return out;
}

// Calls run synchronously in a fixed order. A group name that matches neither branch produces no
// cases and no error.
void for_each_case(std::string_view group, const std::function<void(const Case&)>& each) {
  if (group == "suites") {
    suite("commonmark-0.31.2.json", "cm", each);
    suite("gfm-0.29.json", "gfm", each);
    site_pages(each);
    whole_texts(each);
  } else if (group == "docs") {
    installed_docs(each);
  }
}

}  // namespace quarnel::render::golden
