// Parser settings, line splitting and the entry points of the parse.

#include "quarnel/util/text.hpp"
#include "quarnel/render/parse.hpp"

#include <algorithm>

#include "pipeline.hpp"
#include "quarnel/util/bytes16.hpp"
#include "quarnel/adocdoc/convert.hpp"
#include "quarnel/asciidoc/parser.hpp"

namespace quarnel::render::parse {

markdown::Options options() {
  markdown::Options o;
  o.strikethrough = true;
  o.tables = true;
  o.autolinks = true;
  o.task_lists = true;
  o.footnotes = true;
  o.alerts = true;
  o.math_dollars = true;
  o.math_code = true;
  o.front_matter_delimiter = "---";
  o.description_lists = false;
  o.sourcepos = true;
  o.github_pre_lang = true;
  return o;
}

std::vector<std::string_view> source_lines(std::string_view text) {
  return util::text::source_lines(text);
}

std::uint64_t definition_markers(std::string_view text) {
  // From each ":" and "~" that memchr finds back to its line's start: most lines have
  // neither, and the way back stops at the marker before, so the work stays linear.
  std::uint64_t count = 0;
  for (char mark : {':', '~'}) {
    for (std::size_t at = text.find(mark); at != std::string_view::npos;
         at = text.find(mark, at + 1)) {
      if (at + 1 >= text.size() || (text[at + 1] != ' ' && text[at + 1] != '\t')) continue;
      std::size_t i = at;
      while (i > 0 && (text[i - 1] == ' ' || text[i - 1] == '\t' || text[i - 1] == '>')) --i;
      if (i == 0 || text[i - 1] == '\n') ++count;
    }
  }
  return count;
}

bool mentions_markdown(std::string_view text) {
  constexpr std::string_view word = "markdown";
  // Byte by byte, a long page took eight steps a byte; sixteen bytes a step go to each "ma"
  // (in any case), far rarer, and the rest of the word is read from there.
  const auto word_at = [&](std::size_t i) {
    if (text.size() - i < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
      if ((text[i + k] | 0x20) != word[k]) return false;
    return true;
  };
  const auto pair_at = [&](std::size_t k) {  // "m" at k - 1, "a" at k
    return (text[k] | 0x20) == 'a' && (text[k - 1] | 0x20) == 'm' && word_at(k - 1);
  };
  if (text.size() < word.size()) return false;
  std::size_t k = 1;
  for (; text.size() - k >= 16; k += 16) {
    const util::bytes16::Bytes v = util::bytes16::load(text.data() + k) | 0x20;
    const util::bytes16::Bytes before = util::bytes16::load(text.data() + k - 1) | 0x20;
    if (!util::bytes16::any((v == 'a') & (before == 'm'))) continue;
    for (std::size_t j = k; j < k + 16; ++j)
      if (pair_at(j)) return true;
  }
  for (; k < text.size(); ++k)
    if (pair_at(k)) return true;
  return false;
}

namespace {

// The document node of an AsciiDoc text, whose position spans the text. The parse found
// the text's line feeds when it viewed the text itself: they are counted then, not found
// again.
markdown::Node* asciidoc_root(markdown::Arena& arena, std::string_view text,
                              const asciidoc::Document& doc) {
  std::uint32_t lines = 0;
  if (doc.source.data() == text.data() && doc.source.size() == text.size() &&
      text.size() <= UINT32_MAX) {
    lines = static_cast<std::uint32_t>(doc.line_feeds.size());
  } else {
    // memchr from line feed to line feed: far fewer steps than one per byte of a long text.
    for (std::size_t at = text.find('\n'); at != std::string_view::npos;
         at = text.find('\n', at + 1))
      ++lines;
  }
  if (!text.empty() && text.back() != '\n') ++lines;
  // The last piece of the text cut after every line feed, without its line break.
  std::string_view body = text;
  if (body.ends_with('\n')) body.remove_suffix(1);
  std::size_t cut = body.rfind('\n');
  std::string_view last = cut == std::string_view::npos ? body : body.substr(cut + 1);
  if (last.ends_with('\r')) last.remove_suffix(1);
  markdown::SourcePos pos{1, 1, std::max<std::uint32_t>(lines, 1),
                          static_cast<std::uint32_t>(last.size())};
  return arena.make(markdown::NodeKind::Document, pos);
}

}  // namespace

markdown::Node* parse_as_uncapped(markdown::Arena& arena, std::string_view text,
                                  util::format::Format format,
                                  const structure::dialect::Dialect& dialect, bool& nesting_left) {
  if (format != util::format::Format::AsciiDoc)
    return parse_kept_text(arena, text, dialect, nesting_left);
  asciidoc::Document doc = asciidoc::parse_borrowing(text);
  markdown::Node* root = asciidoc_root(arena, text, doc);
  adocdoc::document_nodes(std::move(doc), arena, root);
  // The footnote blocks come last, ordered by number; the tree keeps no number of its
  // own, and the writer shows only numbered definitions, so they are numbered here.
  std::uint32_t footnotes = 0;
  for (markdown::Node* node = root->first; node != nullptr; node = node->next)
    if (node->kind == markdown::NodeKind::FootnoteDefinition)
      node->footnote_def.number = ++footnotes;
  tabs::escape_raw_markers(arena, root);
  nesting_left = true;
  return root;
}

markdown::Node* parse_as(markdown::Arena& arena, std::string_view text, util::format::Format format,
                         const structure::dialect::Dialect& dialect) {
  if (format == util::format::Format::AsciiDoc) {
    bool nesting_left = false;
    markdown::Node* root = parse_as_uncapped(arena, text, format, dialect, nesting_left);
    cap_nesting(root);
    return root;
  }
  std::vector<structure::dialect::Problem> dropped;
  return parse_reporting(arena, text, dialect, dropped);
}

markdown::Node* parse_reporting(markdown::Arena& arena, std::string_view text,
                                const structure::dialect::Dialect& dialect,
                                std::vector<structure::dialect::Problem>& problems) {
  Run run{.arena = arena, .dialect = dialect, .problems = problems, .text = text};
  run_steps(run);
  return run.root;
}

markdown::Node* parse_kept_text(markdown::Arena& arena, std::string_view text,
                                const structure::dialect::Dialect& dialect, bool& nesting_left) {
  std::vector<structure::dialect::Problem> dropped;
  Run run{.arena = arena,
          .dialect = dialect,
          .problems = dropped,
          .text = text,
          .text_kept = true,
          .nesting_left = true};
  run_steps(run);
  nesting_left = run.nesting_left;
  return run.root;
}

}  // namespace quarnel::render::parse
