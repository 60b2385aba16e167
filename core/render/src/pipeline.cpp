// The order of the passes over one Markdown text.

#include "pipeline.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quarnel/util/text.hpp"
#include "quarnel/markdown/parser.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/extras/annotate.hpp"
#include "quarnel/extras/icons.hpp"
#include "quarnel/extras/keys.hpp"
#include "quarnel/structure/attrs.hpp"
#include "vocabulary.hpp"
#include "quarnel/structure/frontmatter.hpp"

namespace quarnel::render::parse {

namespace {

using markdown::Node;
using markdown::NodeKind;

bool always(const Run&) { return true; }
bool tabbed(const Run& r) {
  return r.dialect.tabbed && r.text.find("===") != std::string_view::npos;
}
bool md_in_html(const Run& r) { return r.dialect.md_in_html && mentions_markdown(r.text); }
bool admonition_syntax(const Run& r) { return admonitions::may_hold_boxes(r.text); }
// Every code and raw HTML literal is a piece of the current text, so these steps have
// nothing to change in a text without a NUL byte or a tab-vocabulary tag.
bool nul_bytes(const Run& r) { return r.text.find('\0') != std::string_view::npos; }
bool raw_tab_markers(const Run& r) { return tabs::writes_raw_markers(r.text); }
bool md_html_found(const Run& r) { return r.md_html_found; }
bool admonition_flags_found(const Run& r) { return r.admonition_flags_found; }
bool descriptions_possible(const Run& r) { return r.descriptions_possible; }
bool superfences(const Run& r) { return r.dialect.superfences; }
bool attr_list(const Run& r) { return r.dialect.attr_list; }
bool shortcodes(const Run& r) { return r.dialect.emoji || r.dialect.icons; }
bool keys_on(const Run& r) { return r.dialect.keys; }
bool annotations(const Run& r) { return r.dialect.highlight || r.dialect.attr_list; }
void cap(Run& r) {
  cap_nesting(r.root);
  r.nesting_left = false;
}
// A caller may count the nesting in its own walk, unless a step after this one reads the tree.
bool nesting_cap(const Run& r) { return !r.nesting_left || annotations(r); }

void admonition_lines(Run& r) {
  std::optional<std::string> out = admonitions::rewrite_boxes(
      r.text, 1, r.dialect.details, r.dialect.attr_list, r.admonition_flags, &r.box_ends);
  r.admonition_flags_found = !r.admonition_flags.empty();
  if (out && *out != r.text) r.replace_text(std::move(*out));
}

void admonition_flags(Run& r) { admonitions::mark_alerts(r.arena, r.root, r.admonition_flags); }

// A front matter still being typed renders empty instead of as a page of text.
void hold_front_matter(Run& r) {
  if (!r.text.starts_with("---") || !structure::frontmatter::is_unclosed(r.text)) return;
  std::string held = structure::frontmatter::hold_unclosed(r.text);
  if (held != r.text) r.replace_text(std::move(held));
}

void attribute_lists(Run& r) {
  structure::attrs::place_lists(r.arena, r.root, r.lines(), r.problems);
}

std::size_t attribute_list_length(std::string_view text) {
  auto list = structure::attrs::list_at(text);
  return list ? list->length : 0;
}

void shortcodes_pass(Run& r) {
  extras::ShortcodeOptions o;
  o.icons = r.dialect.icons;
  o.emoji = r.dialect.emoji;
  if (r.dialect.attr_list) o.attribute_list_length = attribute_list_length;
  extras::replace_shortcodes(r.arena, r.root, o);
}

void keys_pass(Run& r) {
  if (r.tab_headers.empty()) {
    extras::replace(r.arena, r.root, r.lines());
    return;
  }
  const std::vector<std::string_view> lines = r.written_lines();
  extras::replace(r.arena, r.root, lines);
}

bool annotate_marker(const markdown::Node* n) {
  auto list = structure::attrs::of(n);
  if (!list) return false;
  for (const std::string& c : list->classes)
    if (c == "annotate") return true;
  return false;
}

bool alert_annotates(const markdown::Node* alert) {
  auto flags = vocab::admonition_flags(alert);
  return flags && flags->annotate;
}

void annotations_pass(Run& r) {
  extras::AnnotateOptions o;
  o.highlight = r.dialect.highlight;
  o.attr_list = r.dialect.attr_list;
  o.annotate_marker = annotate_marker;
  o.alert_annotates = alert_annotates;
  extras::wrap_annotated(r.arena, r.root, r.lines(), o);
}

// Steps 1-4 see and may replace the text; 5 parses; the rest change the tree.
constexpr Step kSteps[] = {
    {1, "hold an unclosed front matter", always, hold_front_matter},
    {2, "content-tab line pass", tabbed, tab_lines},
    {3, "Markdown-in-HTML line pass", md_in_html, md_html_lines},
    {4, "admonition line pass", admonition_syntax, admonition_lines},
    {5, "parse", always, parse_text},
    {6, "description-list repair", descriptions_possible, repair_description_lists},
    {7, "Markdown-in-HTML tree steps", md_html_found, md_html_tree},
    {8, "content-tab tree pass", always, tab_tree},
    {9, "tab headers inside list items", tabbed, tab_list_headers},
    {10, "escape raw tab markers", raw_tab_markers, tab_escape_markers},
    {11, "admonition flags", admonition_flags_found, admonition_flags},
    {12, "NUL characters in code blocks", nul_bytes, replace_nul_in_code},
    {13, "code-block titles", superfences, code_titles},
    {14, "attribute lists", attr_list, attribute_lists},
    {15, "icons and emoji", shortcodes, shortcodes_pass},
    {16, "keyboard keys", keys_on, keys_pass},
    {17, "nesting cap", nesting_cap, cap},
    {18, "code annotations", annotations, annotations_pass},
};

}  // namespace

std::span<const Step> steps() { return kSteps; }

void run_steps(Run& run) {
  for (const Step& step : kSteps)
    if (step.run && step.gate(run)) step.run(run);
}

void parse_text(Run& r) {
  markdown::Options o = options();
  const std::uint64_t markers = definition_markers(r.text);
  o.description_lists = markers <= kMaxDefinitionMarkers;
  // A description list needs a details marker that starts its line but for the blockquote
  // marks and blanks the markers counted may have before them; the count sees only lines
  // after a line feed, so a text with a carriage return keeps the repair.
  r.descriptions_possible =
      o.description_lists && (markers > 0 || r.text.find('\r') != std::string_view::npos);
  o.borrow_text = r.text_kept && r.text.data() != r.owned.data();
  o.unlazy_lines = r.box_ends;
  r.root = markdown::parse(r.arena, r.text, o);
}

namespace {

bool ends_later(const markdown::SourcePos& a, const markdown::SourcePos& b) {
  return a.end_line != b.end_line ? a.end_line > b.end_line : a.end_column > b.end_column;
}

void take_end(Node* n, const markdown::SourcePos& from) {
  n->pos.end_line = from.end_line;
  n->pos.end_column = from.end_column;
}

// The node after `n`'s subtree in pre-order within `root`, or nullptr.
Node* next_past_children(const Node* root, Node* n) {
  for (; n != root; n = n->parent)
    if (n->next) return n->next;
  return nullptr;
}

}  // namespace

void repair_description_lists(Run& r) {
  for (Node* list = r.root; list;) {
    // The parser puts only inlines in paragraphs, headings and tables: no list there.
    if (list->kind == NodeKind::Paragraph || list->kind == NodeKind::Heading ||
        list->kind == NodeKind::Table) {
      list = next_past_children(r.root, list);
      continue;
    }
    if (list->kind != NodeKind::DescriptionList) {
      list = markdown::next_preorder(r.root, list);
      continue;
    }
    for (Node* item = list->first; item; item = item->next) {
      Node* term = nullptr;
      for (Node* c = item->first; c; c = c->next)
        if (c->kind == NodeKind::DescriptionTerm) {
          term = c;
          break;
        }
      if (term && term->last && term->last->last &&
          ends_later(term->last->last->pos, term->last->pos)) {
        markdown::SourcePos end = term->last->last->pos;
        take_end(term->last, end);
        take_end(term, end);
      }
      int paragraphs = 0;
      for (Node* d = item->first; d; d = d->next) {
        if (d->kind != NodeKind::DescriptionDetails) continue;
        for (Node* p = d->first; p; p = p->next)
          if (p->kind == NodeKind::Paragraph) ++paragraphs;
      }
      if (paragraphs >= 2) item->small = 0;
      for (Node* d = item->first; d; d = d->next)
        if (d->kind == NodeKind::DescriptionDetails && d->last && d->last->pos.end_line > 0)
          take_end(d, d->last->pos);
      if (item->last && item->last->pos.end_line > 0) take_end(item, item->last->pos);
    }
    if (list->last) take_end(list, list->last->pos);
    list = markdown::next_preorder(r.root, list);
  }
}

void replace_nul_in_code(Run& r) {
  for (Node* n = r.root; n; n = markdown::next_preorder(r.root, n)) {
    if (n->kind != NodeKind::CodeBlock || n->literal.view().find('\0') == std::string_view::npos)
      continue;
    std::string fixed;
    fixed.reserve(n->literal.size() + n->literal.size() / 8);
    for (char c : n->literal.view()) {
      if (c == '\0')
        fixed += "\xEF\xBF\xBD";
      else
        fixed += c;
    }
    n->literal = r.arena.intern(fixed);
  }
}

namespace {

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The words of an info string; a quoted value after "=" stays one word with its spaces.
std::vector<std::string_view> info_words(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && ascii_space(s[i])) ++i;
    if (i >= s.size()) break;
    std::size_t start = i;
    while (i < s.size() && !ascii_space(s[i])) {
      if (s[i] == '=' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\'')) {
        std::size_t close = s.find(s[i + 1], i + 2);
        i = close == std::string_view::npos ? s.size() : close + 1;
      } else {
        ++i;
      }
    }
    words.push_back(s.substr(start, i - start));
  }
  return words;
}

// Documentation sites write a fence's info string as attributes too: in braces
// ({.python title="a.py"}, { .py .annotate }), or options alone or first (hl_lines="1").
// Read as CommonMark, the language would be "{.python" or hl_lines="1". Such a string
// becomes the language (the first class in braces; none for attributes alone) and its
// title, the form the title step reads; any other string is left as written.
std::optional<std::string> site_info(std::string_view info) {
  const std::string_view t = util::text::trim(info, util::text::Space::Html);
  const bool braced = t.starts_with('{') && t.ends_with('}');
  std::string_view inner = braced ? t.substr(1, t.size() - 2) : t;
  std::vector<std::string_view> words = info_words(inner);
  // Unbraced, only the options sites set on a fence count as attributes: "pythontitle=" is
  // no option, and stays a language as written.
  auto option = [](std::string_view w) {
    for (std::string_view name : {"title=", "hl_lines=", "linenums="})
      if (w.starts_with(name)) return true;
    return false;
  };
  if (!braced && (words.empty() || !option(words.front()))) return std::nullopt;
  // Braces around a bare name ("{toctree}") are another dialect's directive, kept as written.
  auto attribute = [](std::string_view w) {
    return w.starts_with('.') || w.find('=') != std::string_view::npos;
  };
  if (braced && std::none_of(words.begin(), words.end(), attribute)) return std::nullopt;
  std::string language;
  std::string_view title;
  for (std::string_view w : words) {
    if (braced && language.empty() && w.size() > 1 && w.front() == '.')
      language = w.substr(1);
    else if (title.empty() && w.starts_with("title="))
      title = w;
  }
  std::string out = language;
  if (!title.empty()) {
    out += ' ';
    out += title;
  }
  return out;
}

}  // namespace

void code_titles(Run& r) {
  constexpr std::string_view key = "title=";
  for (Node* n = r.root; n; n = markdown::next_preorder(r.root, n)) {
    if (n->kind != NodeKind::CodeBlock || !n->code.fenced) continue;
    if (std::optional<std::string> site = site_info(n->code.info))
      n->code.info = r.arena.intern(*site);
    std::string_view info = n->code.info;
    for (std::size_t at = info.find(key); at != std::string_view::npos;
         at = info.find(key, at + 1)) {
      if (at > 0 && !ascii_space(info[at - 1])) continue;
      std::size_t q = at + key.size();
      if (q >= info.size() || (info[q] != '"' && info[q] != '\'')) continue;
      std::size_t close = info.find(info[q], q + 1);
      if (close == std::string_view::npos) continue;
      std::string_view title =
          util::text::trim(info.substr(q + 1, close - q - 1), util::text::Space::Html);
      std::string before(util::text::trim(info.substr(0, at), util::text::Space::Html));
      std::string_view after = util::text::trim(info.substr(close + 1), util::text::Space::Html);
      std::string rest(
          util::text::trim(before + " " + std::string(after), util::text::Space::Html));
      std::string_view lang = rest;
      std::size_t sp = 0;
      while (sp < lang.size() && !ascii_space(lang[sp])) ++sp;
      lang = lang.substr(0, sp);
      if (lang == "math" || lang == "mermaid" || lang == "vegalite" || lang == "vega-lite") {
        n->code.info = r.arena.intern(rest);
      } else if (!title.empty()) {
        n->code.info = r.arena.intern(rest);
        markdown::set_pair(r.arena, n, structure::attrs::kTitleKey, title);
      }
      break;
    }
  }
}

unsigned Nesting::named_container_step(const Node* n) {
  // A tab adds no level beyond its group's.
  const auto tab = vocab::tab_kind(n);
  return tab && *tab != vocab::TabKind::TabGroup ? 0 : 1;
}

namespace {

// One pre-order walk by the parent links, the levels counted on the way down and up;
// `flag` is given each node past the caps.
template <class Flag>
void walk_nesting(Node* root, Flag&& flag) {
  Nesting nesting;
  for (Node* n = root;;) {
    if (n->first) {
      if (!nesting.enter(n)) flag(n);
      n = n->first;
      continue;
    }
    if (!nesting.enter_leaf(n)) flag(n);
    while (n != root && !n->next) {
      n = n->parent;
      nesting.leave(n);
    }
    if (n == root) break;
    n = n->next;
  }
}

}  // namespace

void cap_nesting(Node* root) {
  if (!root) return;
  // Almost every tree is within the caps: a first walk only asks whether one is not, and
  // keeps nothing but its levels, which then stay in registers.
  bool past = false;
  walk_nesting(root, [&](Node*) { past = true; });
  if (!past) return;
  std::vector<Node*> flagged;
  walk_nesting(root, [&](Node* n) { flagged.push_back(n); });
  for (Node* n : flagged) {
    if (n->kind == NodeKind::DescriptionList) {
      if (n->parent && n->parent->parent && n->parent->parent->kind == NodeKind::DescriptionItem)
        n->parent->parent->small = 0;
      for (Node* item = n->first; item; item = item->next)
        for (Node* part = item->first; part; part = part->next)
          while (Node* c = part->first) markdown::insert_before(n, c);
    } else {
      while (Node* c = n->first) markdown::insert_before(n, c);
    }
    markdown::detach(n);
  }
}

}  // namespace quarnel::render::parse
