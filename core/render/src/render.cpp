// The render driver: the order of the stages and the code between them.

#include "quarnel/render/render.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "internal.hpp"
#include "quarnel/markdown/html.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/render/writer.hpp"
#include "quarnel/util/utf8.hpp"

#if QUARNEL_RENDER_HTML
#include "quarnel/html/finish.hpp"
#include "quarnel/html/rawhtml.hpp"
#include "quarnel/html/sanitize.hpp"
#endif

namespace quarnel::render {

namespace detail {

namespace {
bool white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool has_scheme(std::string_view t) {
  std::size_t colon = t.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;  // one letter: a drive
  auto alpha = [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
  if (!alpha(t[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    char c = t[i];
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}
}  // namespace

bool is_local(std::string_view t) {
  while (!t.empty() && white(t.front())) t.remove_prefix(1);
  while (!t.empty() && white(t.back())) t.remove_suffix(1);
  if (t.empty() || t.starts_with('#') || t.starts_with("//")) return false;
  if (!has_scheme(t)) return true;
  std::string_view scheme = t.substr(0, t.find(':'));
  return scheme.size() == 4 && (scheme[0] | 0x20) == 'f' && (scheme[1] | 0x20) == 'i' &&
         (scheme[2] | 0x20) == 'l' && (scheme[3] | 0x20) == 'e';
}

}  // namespace detail

namespace {

using markdown::Node;
using markdown::NodeKind;

bool raw_html(const Node* n) {
  return n->kind == NodeKind::HtmlBlock || n->kind == NodeKind::HtmlInline;
}

std::vector<Node*> raw_html_nodes(Node* root) {
  std::vector<Node*> nodes;
  for (Node* n = root; n; n = markdown::next_preorder(root, n))
    if (raw_html(n)) nodes.push_back(n);
  return nodes;
}

// Stages 2 to 4: raw form fields shown as text, elements that would swallow the rest of
// the page closed off, and all raw HTML held to the tag budget the HTML parser can take.
void guard_raw_html([[maybe_unused]] markdown::Arena& arena, [[maybe_unused]] const std::vector<Node*>& nodes) {
#if QUARNEL_RENDER_HTML
  if (nodes.empty()) return;
  std::vector<std::string> texts;
  texts.reserve(nodes.size());
  for (const Node* n : nodes) texts.emplace_back(n->literal);
  for (std::string& t : texts) rawhtml::neutralise_inputs(t);
  rawhtml::close_raw_text(texts);
  rawhtml::bound(texts);
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (texts[i] != nodes[i]->literal) nodes[i]->literal = arena.intern(texts[i]);
#endif
}

void collect_blocks(Node* root, std::string_view text, RenderResult& out) {
  std::vector<std::string_view> lines = parse::source_lines(text);
  for (Node* c = root->first; c; c = c->next) {
    if (c->kind == NodeKind::FrontMatter) continue;
    out.blocks.push_back(blocks::block(lines, c->pos.start_line, c->pos.end_line, c->pos.end_column));
  }
}

// The "/data/url" of a chart source, read with a depth limit: the JSON value is copied
// and walked recursively, so deeper text counts as no JSON.
std::optional<std::string> chart_data_url(std::string_view source) {
  constexpr int kMaxDepth = 128;
  bool too_deep = false;
  auto limit = [&](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
    if (depth > kMaxDepth) too_deep = true;
    return !too_deep;
  };
  nlohmann::json doc = nlohmann::json::parse(source, limit, /*allow_exceptions=*/false);
  if (too_deep || doc.is_discarded() || !doc.is_object()) return std::nullopt;
  auto data = doc.find("data");
  if (data == doc.end() || !data->is_object()) return std::nullopt;
  auto url = data->find("url");
  if (url == data->end() || !url->is_string()) return std::nullopt;
  return url->get<std::string>();
}

void collect_references(Node* root, RenderResult& out) {
  using references::ReferenceKind;
  for (Node* n = root; n; n = markdown::next_preorder(root, n)) {
    if ((n->kind == NodeKind::Link || n->kind == NodeKind::Image) && detail::is_local(n->link.url())) {
      out.references.push_back({n->kind == NodeKind::Link ? ReferenceKind::Link : ReferenceKind::Image,
                                std::string(n->link.url()), n->pos.start_line});
    } else if (n->kind == NodeKind::CodeBlock) {
      std::string_view info = n->code.info;
      std::size_t s = 0;
      while (s < info.size() && (info[s] == ' ' || info[s] == '\t')) ++s;
      std::size_t e = s;
      while (e < info.size() && info[e] != ' ' && info[e] != '\t' && info[e] != '\n') ++e;
      std::string_view word = info.substr(s, e - s);
      if (word != "vegalite" && word != "vega-lite") continue;
      if (auto url = chart_data_url(n->literal); url && detail::is_local(*url))
        out.references.push_back({ReferenceKind::Data, *url, n->pos.start_line});
    }
  }
}

// Stage 8: raw HTML ids that repeat a heading or footnote anchor are removed, and local
// raw images are references.
void raw_ids([[maybe_unused]] markdown::Arena& arena, [[maybe_unused]] const std::vector<Node*>& nodes,
             [[maybe_unused]] const std::set<std::string, std::less<>>& anchors,
             [[maybe_unused]] const dialect::Dialect& dialect,
             [[maybe_unused]] std::set<std::string, std::less<>>& raw_ids_seen,
             [[maybe_unused]] RenderResult& out) {
#if QUARNEL_RENDER_HTML
  bool sort = false;
  const bool wide = dialect.attr_list || dialect.superfences;
  for (Node* n : nodes) {
    std::vector<std::pair<std::size_t, std::size_t>> cuts;
    for (const auto& [tag, attrs] : sanitize::raw_tags(n->literal)) {
      for (const sanitize::RawAttr& a : attrs) {
        if (tag == "img" && a.name == "src" && detail::is_local(a.value)) {
          out.references.push_back({references::ReferenceKind::Image, a.value, n->pos.start_line});
          sort = true;
        }
        if (a.name != "id") continue;
        if (a.value.starts_with("fn-") || a.value.starts_with("fnref-") || anchors.contains(a.value)) {
          out.warnings.push_back({"raw HTML id \"" + a.value +
                                      "\" repeats a heading or footnote anchor; it was removed",
                                  n->pos.start_line});
          cuts.emplace_back(a.start, a.end);
        } else if (tag == "a" || tag == "li" ||
                   (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6') ||
                   (wide && (tag == "p" || tag == "img"))) {
          raw_ids_seen.insert(a.value);
        }
      }
    }
    if (cuts.empty()) continue;
    std::string text(n->literal);
    std::sort(cuts.begin(), cuts.end());
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it)
      if (it->second <= text.size() && it->first < it->second)
        text.erase(it->first, it->second - it->first);
    n->literal = arena.intern(text);
  }
  if (sort)
    std::stable_sort(out.references.begin(), out.references.end(),
                     [](const auto& a, const auto& b) { return a.line < b.line; });
#endif
}

std::string write(Node* root, const writer::HeadingIds& ids) {
  std::string html;
  const markdown::Options options = parse::options();
  markdown::Hooks hooks = writer::preview_hooks(ids);
  // Writing into memory cannot fail; a failed write would leave what was written.
  (void)markdown::write_html(root, options, hooks, [&html](std::string_view s) {
    html.append(s);
    return true;
  });
  return html;
}

#if QUARNEL_RENDER_HTML
// Stage 16: ` class=""` left by the sanitiser's class filter is dropped from opening tags.
std::string drop_empty_classes(const std::string& html) {
  constexpr std::string_view empty = " class=\"\"";
  std::string out;
  out.reserve(html.size());
  std::size_t copied = 0;
  for (const sanitize::Tag& tag : sanitize::tags(html)) {
    if (tag.closing || tag.rest.find(empty) == std::string_view::npos) continue;
    out.append(html, copied, tag.start - copied);
    out += '<';
    out += tag.name;
    std::string_view rest = tag.rest;
    for (std::size_t at; (at = rest.find(empty)) != std::string_view::npos;) {
      out += rest.substr(0, at);
      rest.remove_prefix(at + empty.size());
    }
    out += rest;
    out += '>';
    copied = tag.end;
  }
  out.append(html, copied);
  return out;
}
#endif

}  // namespace

RenderResult render_styled(std::string_view input, format::Format format,
                           const dialect::Dialect& dialect, [[maybe_unused]] Style style) {
  // The text is taken as UTF-8; anything else is decoded lossily once, here, so that every
  // stage below sees valid text.
  std::string decoded;
  std::string_view text = input;
  if (!utf8::is_valid(input)) {
    decoded = utf8::lossy(input);
    text = decoded;
  }
  RenderResult out;
  markdown::Arena arena;
  Node* root = parse::parse_as(arena, text, format, dialect);

  std::vector<Node*> raw = raw_html_nodes(root);
  guard_raw_html(arena, raw);
  collect_blocks(root, text, out);
  collect_references(root, out);

  // Stage 7 (outline and heading anchors), stage 9 (attribute-list ids), stage 10 (the
  // front-matter table), stage 11 (heading classes) and stage 14 (table options and
  // language) join here with the outline, attribute-list and front-matter modules.
  writer::HeadingIds ids;
  std::set<std::string, std::less<>> anchors;
  std::set<std::string, std::less<>> raw_id_set;
  raw_ids(arena, raw, anchors, dialect, raw_id_set, out);

  std::string html = write(root, ids);
  out.words = detail::count_words(root);

#if QUARNEL_RENDER_HTML
  const auto& cleaner = dialect.attr_list || dialect.superfences ? sanitize::MATERIAL_SANITIZER
                                                                  : sanitize::SANITIZER;
  html = cleaner.clean(html);
  if ((dialect.attr_list || dialect.superfences || dialect.site) &&
      html.find(" class=\"\"") != std::string::npos)
    html = drop_empty_classes(html);
  html = finish::finish(html, static_cast<finish::Style>(style));
#endif
  out.html = std::move(html);
  return out;
}

RenderResult render_with(std::string_view text, format::Format format,
                         const dialect::Dialect& dialect) {
  return render_styled(text, format, dialect, Style::Preview);
}

RenderResult render(std::string_view text) {
  return render_styled(text, format::Format::Markdown, dialect::Dialect{}, Style::Preview);
}

RenderResult render_document(std::string_view text, const std::filesystem::path& document) {
  // The folder's dialect joins here with the dialect module; until then every folder
  // reads the default dialect.
  return render_styled(text, format::of(document), dialect::Dialect{}, Style::Preview);
}

}  // namespace quarnel::render
