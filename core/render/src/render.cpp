// The render driver: the order of the stages and the code between them.

#include "quarnel/render/render.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <map>
#include <set>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "internal.hpp"
#include "pipeline.hpp"
#include "quarnel/markdown/html.hpp"
#include "quarnel/markdown/tree_text.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/render/writer.hpp"
#include "quarnel/structure/attrs.hpp"
#include "quarnel/structure/frontmatter.hpp"
#include "quarnel/structure/outline.hpp"
#include "quarnel/structure/references.hpp"
#include "quarnel/util/siphash.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"
#include "quarnel/extras/annotate.hpp"
#include "quarnel/extras/icons.hpp"
#include "quarnel/extras/keys.hpp"
#include "quarnel/html/finish.hpp"
#include "quarnel/html/services.hpp"
#include "quarnel/html/rawhtml.hpp"
#include "quarnel/html/sanitize.hpp"
#include "quarnel/tabs/export.hpp"

namespace quarnel::render {

namespace detail {

bool is_local(std::string_view target) { return structure::references::is_local(target); }

}  // namespace detail

namespace {

using markdown::Node;
using markdown::NodeKind;

void collect_reference(Node* n, RenderResult& out);

// What the steps after the raw HTML guards read of the whole tree, gathered in one walk: a
// walk over every node of a large document is paid in memory reads, whatever it looks for.
// No step before the ones that read them changes what is gathered: the guards and the
// raw HTML ids rewrite raw HTML only, the headings steps read.
struct Gathered {
  std::vector<Node*> raw;  // the raw HTML nodes, in document order
  // The nodes with an attribute record, each after the nodes inside it (as they are left).
  std::vector<Node*> attributed;
  // The headings outside inline content (as the outline takes them), in document order,
  // and their texts, taken as the walk leaves each: its nodes are at hand then.
  std::vector<Node*> headings;
  std::vector<std::string> heading_texts;
  // Those of them with an attribute record.
  std::vector<Node*> attributed_headings;
  // With the records: the lines of each top-level block but the front matter.
  std::vector<detail::BlockLines> blocks;
};

// What the walk below does on entering a node of each kind; most kinds (breaks, emphasis)
// ask for nothing, and one table read tells them apart. Below a kind whose content is
// inline, no heading is looked for.
constexpr std::uint8_t kRaw = 1, kReference = 2, kWords = 4, kHeading = 8, kInlineContent = 16;
constexpr auto kGathers = [] {
  std::array<std::uint8_t, 256> t{};
  auto at = [&](NodeKind k) -> std::uint8_t& { return t[static_cast<std::uint8_t>(k)]; };
  // The outline's own rule, read by kind.
  for (std::size_t k = 0; k < t.size(); ++k)
    if (structure::outline::inline_content(static_cast<NodeKind>(k))) t[k] = kInlineContent;
  at(NodeKind::Heading) |= kHeading;
  at(NodeKind::HtmlBlock) = kRaw;
  at(NodeKind::HtmlInline) |= kRaw;
  at(NodeKind::Link) |= kReference;
  at(NodeKind::Image) |= kReference;
  at(NodeKind::CodeBlock) = kReference;
  at(NodeKind::Text) |= kWords;
  at(NodeKind::Code) |= kWords;
  return t;
}();

// One walk: with `records`, the references, the word count and the top-level blocks too;
// with `Count`, the nesting is counted in `levels` and `within` cleared at a node past the
// caps. The two kinds of walk are compiled apart, so that one without the count tests for
// it nowhere.
template <bool Count>
Gathered gather_once(Node* root, bool records, std::size_t text_size, parse::Nesting& levels,
                     bool& within, RenderResult& out) {
  Gathered g;
  // Room for more blocks than a text of the size usually holds, so that the list is rarely
  // grown by doubling, which touches twice the memory it keeps (room never written costs
  // nothing).
  if (records) g.blocks.reserve(text_size / 16 + 1);
  std::uint64_t words = 0;
  // The outermost node entered whose content is inline, while one is.
  const Node* inline_content = nullptr;
  auto enter = [&](Node* n) {
    if (Count && !levels.enter(n)) within = false;
    const std::uint8_t asks = kGathers[static_cast<std::uint8_t>(n->kind)];
    if (asks == 0) return;
    if (!inline_content && (asks & kInlineContent)) {
      inline_content = n;
      if (asks & kHeading) g.headings.push_back(n);
    }
    if (asks & kRaw) g.raw.push_back(n);
    if (!records) return;
    if (asks & kReference) collect_reference(n, out);
    if (asks & kWords) words += detail::count_words(n->literal);
  };
  auto leave = [&](Node* n) {
    if (Count) levels.leave(n);
    if (n == inline_content) {
      if (n->kind == NodeKind::Heading) {
        g.heading_texts.push_back(markdown::heading_text(n));
        if (n->attrs) g.attributed_headings.push_back(n);
      }
      inline_content = nullptr;
    }
    if (n->attrs) g.attributed.push_back(n);
  };
  // Pre-order by the links, each node left once its children are; the top-level blocks
  // one after another, so that their lines are taken on the way.
  enter(root);
  for (Node* top = root->first; top; top = top->next) {
    if (records && top->kind != NodeKind::FrontMatter)
      g.blocks.push_back(detail::block_lines(top->pos));
    for (Node* n = top;;) {
      enter(n);
      if (n->first) {
        n = n->first;
        continue;
      }
      leave(n);
      while (n != top && !n->next) {
        n = n->parent;
        leave(n);
      }
      if (n == top) break;
      n = n->next;
    }
  }
  leave(root);
  if (records) out.words = words;
  return g;
}

// With `nesting`, the parse left the nesting cap to this walk.
Gathered gather(Node* root, bool records, std::size_t text_size, bool nesting, RenderResult& out) {
  const std::size_t references = out.references.size();
  parse::Nesting levels;
  bool within = true;
  Gathered g = nesting ? gather_once<true>(root, records, text_size, levels, within, out)
                       : gather_once<false>(root, records, text_size, levels, within, out);
  if (within) return g;
  // Rare: a tree past the caps is capped, and what was gathered of it taken again.
  parse::cap_nesting(root);
  out.references.erase(out.references.begin() + static_cast<std::ptrdiff_t>(references),
                       out.references.end());
  return gather_once<false>(root, records, text_size, levels, within, out);
}

// Raw form fields shown as text, elements that would swallow the rest of
// the page closed off, and all raw HTML held to the tag budget the HTML parser can take.
void guard_raw_html(markdown::Arena& arena, const std::vector<Node*>& nodes) {
  if (nodes.empty()) return;
  std::vector<std::string> texts;
  texts.reserve(nodes.size());
  for (const Node* n : nodes) texts.emplace_back(n->literal);
  for (std::string& t : texts) html::neutralise_inputs(t);
  html::close_raw_text(texts);
  html::bound(texts);
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (texts[i] != nodes[i]->literal) nodes[i]->literal = arena.intern(texts[i]);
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

// The reference a node makes, if any, in document order.
void collect_reference(Node* n, RenderResult& out) {
  using structure::references::ReferenceKind;
  if ((n->kind == NodeKind::Link || n->kind == NodeKind::Image) &&
      detail::is_local(n->link.url())) {
    out.references.push_back(
        {n->kind == NodeKind::Link ? ReferenceKind::Link : ReferenceKind::Image,
         std::string(n->link.url()), n->pos.start_line});
  } else if (n->kind == NodeKind::CodeBlock) {
    std::string_view info = n->code.info;
    std::size_t s = 0;
    while (s < info.size() && (info[s] == ' ' || info[s] == '\t')) ++s;
    // The info's first word, compared without reading the rest of a long info text.
    const std::string_view rest = info.substr(s);
    auto first_word = [rest](std::string_view word) {
      if (!rest.starts_with(word)) return false;
      const std::size_t end = word.size();
      return end == rest.size() || rest[end] == ' ' || rest[end] == '\t' || rest[end] == '\n';
    };
    if (!first_word("vegalite") && !first_word("vega-lite")) return;
    if (auto url = chart_data_url(n->literal); url && detail::is_local(*url))
      out.references.push_back({ReferenceKind::Data, *url, n->pos.start_line});
  }
}

// The outline's ids and the line of the first heading with each, indexed only when a step
// first asks: most documents have no raw HTML id, attribute-list id or repeated author's id
// to look up. The keys are views of the outline's ids, which stay where they are until the
// render returns; the ids come from the author, so the hash is keyed per process.
class OutlineIds {
 public:
  // The line of the first heading whose anchor is `id`, if any.
  std::optional<std::uint64_t> line_of(const std::vector<structure::outline::OutlineEntry>& outline,
                                       std::string_view id) {
    if (indexed_ != outline.size()) index(outline);
    auto it = lines_.find(id);
    if (it == lines_.end()) return std::nullopt;
    return it->second;
  }

 private:
  void index(const std::vector<structure::outline::OutlineEntry>& outline) {
    lines_.clear();
    lines_.reserve(outline.size());
    for (const structure::outline::OutlineEntry& e : outline) lines_.emplace(e.id, e.line);
    indexed_ = outline.size();
  }

  std::size_t indexed_ = 0;
  std::unordered_map<std::string_view, std::uint64_t, util::siphash::KeyedHash> lines_;
};

// Raw HTML ids that repeat a heading or footnote anchor are removed, and local
// raw images are references.
void raw_ids(markdown::Arena& arena, const std::vector<Node*>& nodes, OutlineIds& outline_ids,
             const structure::dialect::Dialect& dialect,
             std::set<std::string, std::less<>>& raw_ids_seen, RenderResult& out) {
  bool sort = false;
  const bool wide = dialect.attr_list || dialect.superfences;
  for (Node* n : nodes) {
    std::vector<std::pair<std::size_t, std::size_t>> cuts;
    for (const auto& [tag, attrs] : html::raw_tags(n->literal)) {
      for (const html::RawAttr& a : attrs) {
        if (tag == "img" && a.name == "src" && detail::is_local(a.value)) {
          out.references.push_back(
              {structure::references::ReferenceKind::Image, a.value, n->pos.start_line});
          sort = true;
        }
        if (a.name != "id") continue;
        if (a.value.starts_with("fn-") || a.value.starts_with("fnref-") ||
            outline_ids.line_of(out.outline, a.value)) {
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
}

using Key = writer::Position;
Key key_of(const Node* n) { return {n->pos.start_line, n->pos.start_column}; }

// One string from its pieces, its memory taken once: a warning of a document's many
// repeated headings otherwise grows through a copy per piece.
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::size_t size = 0;
  for (std::string_view p : pieces) size += p.size();
  std::string s;
  s.reserve(size);
  for (std::string_view p : pieces) s.append(p);
  return s;
}

// The outline, and a warning for each heading that could not keep its anchor.
void headings(std::span<Node* const> found, std::span<std::string> texts,
              const structure::dialect::Dialect& dialect, writer::HeadingIds& ids,
              OutlineIds& outline_ids, RenderResult& out) {
  auto list = structure::outline::headings(
      found, texts,
      dialect.site ? structure::outline::SlugStyle::Site : structure::outline::SlugStyle::Default);
  const std::size_t first = out.outline.size();
  out.outline.reserve(first + list.size());
  // The entries of the headings that could not keep their anchor: warned of once the whole
  // outline stands. An id an author asks for and cannot have is held by an earlier heading,
  // which any look-up of the whole outline finds first.
  std::vector<std::size_t> repeated;
  for (structure::outline::HeadingInfo& h : list) {
    if (h.duplicate) repeated.push_back(out.outline.size());
    // The headings come in document order, so each key goes last in the map.
    ids.ids.insert_or_assign(ids.ids.end(), key_of(h.node), h.id);
    out.outline.push_back({h.level, std::move(h.text), std::move(h.id), h.line});
  }
  for (std::size_t i : repeated) {
    const structure::outline::OutlineEntry& e = out.outline[i];
    std::optional<structure::attrs::Attrs> asked = structure::attrs::of(list[i - first].node);
    if (asked && asked->id) {
      std::string holder = "an earlier heading";
      if (auto line = outline_ids.line_of(out.outline, *asked->id))
        holder = "the heading on line " + std::to_string(*line);
      out.warnings.push_back({joined({"heading \"", e.text, "\" sets the id \"", *asked->id,
                                      "\", which ", holder, " already has; its anchor is #", e.id}),
                              e.line});
    } else {
      out.warnings.push_back(
          {joined({"heading \"", e.text, "\" repeats an earlier heading; its anchor is #", e.id}),
           e.line});
    }
  }
}

// An attribute-list id already held elsewhere is removed with a warning. Elements are
// taken as they are left, so an inner element's list counts before its parent's.
void attribute_list_ids(markdown::Arena& arena, const std::vector<Node*>& attributed,
                        OutlineIds& outline_ids,
                        const std::set<std::string, std::less<>>& raw_id_set, RenderResult& out) {
  std::map<std::string, std::uint64_t, std::less<>> seen;
  for (Node* n : attributed) {
    if (!n->attrs || n->attrs->id.empty() || n->kind == NodeKind::Heading) continue;
    std::optional<structure::attrs::Attrs> list = structure::attrs::of(n);
    if (!list || !list->id) continue;
    const std::string& id = *list->id;
    const std::uint64_t line = n->attrs->list_pos.start_line;
    std::string holder;
    if (id.starts_with("fn-") || id.starts_with("fnref-")) {
      holder = "a footnote's id";
    } else {
      if (auto heading = outline_ids.line_of(out.outline, id))
        holder = "the anchor of the heading on line " + std::to_string(*heading);
      if (holder.empty() && raw_id_set.contains(id)) holder = "a raw HTML element's id";
      if (auto it = seen.find(id); holder.empty() && it != seen.end())
        holder = "the id of an attribute list on line " + std::to_string(it->second);
    }
    if (holder.empty()) {
      seen.emplace(id, line);
      continue;
    }
    out.warnings.push_back(
        {"attribute list id \"" + id + "\" is already " + holder + "; the id was removed", line});
    list->id.reset();
    structure::attrs::attach(arena, n, *list, n->attrs->list_pos);
  }
}

// The front-matter block of a Markdown text, cut and read once for every step that
// needs it.
struct FrontMatter {
  std::optional<std::string_view> block;
  std::vector<structure::frontmatter::Entry> entries;
};

FrontMatter read_front_matter(std::string_view text) {
  FrontMatter f;
  f.block = structure::frontmatter::block(text);
  if (f.block) f.entries = structure::frontmatter::entries(*f.block);
  return f;
}

// The front matter shown as a definition list, "tables" keys left out.
std::string front_matter_html(const FrontMatter& front) {
  if (!front.block) return {};
  std::vector<const structure::frontmatter::Entry*> shown;
  for (const structure::frontmatter::Entry& e : front.entries)
    if (e.key != "tables" && !e.key.starts_with("tables.")) shown.push_back(&e);
  if (shown.empty()) return {};
  std::size_t lines = 0;
  for (char c : *front.block) lines += c == '\n';
  if (!front.block->empty() && front.block->back() != '\n') ++lines;
  std::string html = "<dl class=\"qnv-front-matter\" data-sourcepos=\"1:1-" +
                     std::to_string(lines + 2) + ":3\">\n";
  for (const structure::frontmatter::Entry* e : shown)
    html += "<dt>" + util::text::escape_html(e->key) + "</dt><dd>" +
            util::text::escape_html(e->value) + "</dd>\n";
  html += "</dl>\n";
  return html;
}

// The classes of headings that end in an attribute list.
void heading_classes(const std::vector<Node*>& headings, writer::HeadingIds& ids) {
  for (Node* n : headings) {
    std::optional<structure::attrs::Attrs> list = structure::attrs::of(n);
    if (!list || list->classes.empty()) continue;
    std::string joined;
    for (const std::string& c : list->classes) {
      if (!joined.empty()) joined += ' ';
      joined += c;
    }
    ids.classes[key_of(n)] = std::move(joined);
  }
}

// A language tag of 2-3 letters and parts of 1-8 letters or digits, as written: "lang",
// else "language", the last of a repeated key.
std::optional<std::string> language(const FrontMatter& front) {
  const std::string* lang = nullptr;
  const std::string* language = nullptr;
  for (const structure::frontmatter::Entry& e : front.entries) {
    if (e.list) continue;
    if (e.key == "lang")
      lang = &e.value;
    else if (e.key == "language")
      language = &e.value;
  }
  const std::string* chosen = lang ? lang : language;
  if (!chosen) return std::nullopt;
  std::string_view v = *chosen;
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
  };
  while (!v.empty() && space(v.front())) v.remove_prefix(1);
  while (!v.empty() && space(v.back())) v.remove_suffix(1);
  if (v.empty()) return std::nullopt;
  auto letter = [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t start = 0;
  bool first = true;
  while (true) {
    std::size_t dash = v.find('-', start);
    std::string_view part =
        v.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
    if (first) {
      if (part.size() < 2 || part.size() > 3) return std::nullopt;
      for (char c : part)
        if (!letter(c)) return std::nullopt;
    } else {
      if (part.empty() || part.size() > 8) return std::nullopt;
      for (char c : part)
        if (!letter(c) && !digit(c)) return std::nullopt;
    }
    first = false;
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  return std::string(v);
}

// Appends the tree's HTML to `html`. Room for twice the text is asked for first: HTML
// rarely grows past that, and a string grown by doubling touches twice the memory it
// keeps (pages asked for and never written cost nothing). The writer writes into that room
// itself, mapping it in a stretch at a time ahead of the writing.
// The ranges of the raw HTML written go to `raw`, counted in `html`.
void write(Node* root, const writer::HeadingIds& ids, std::size_t text_size, std::string& html,
           std::vector<html::TextRange>& raw) {
  html.reserve(html.size() + 2 * text_size);
  const markdown::Options options = parse::options();
  markdown::Hooks hooks = writer::preview_hooks(ids);
  std::vector<markdown::ByteRange> ranges;
  hooks.raw_ranges = &ranges;
  const std::size_t base = html.size();
  // Writing into memory cannot fail; a failed write would leave what was written.
  (void)markdown::write_html(root, options, hooks, html);
  raw.clear();
  raw.reserve(ranges.size());
  for (const markdown::ByteRange& r : ranges) raw.push_back({base + r.begin, base + r.end});
}

// The standalone page's static tab groups, from the finishing pass's tokens.
void export_tabs(std::span<const html::LayoutToken> tokens, std::set<std::string, std::less<>>& ids,
                 std::string& out) {
  tabs::ExportContext context;
  context.ids.swap(ids);
  tabs::export_page(tokens, out, context);
  ids.swap(context.ids);
}

// The sanitiser's filters and the finishing pass look words up in the key table and the
// icon archive, and hand tab groups to their exporter. The render builds its own
// configurations with them rather than installing them process-wide: whatever first uses a
// shared configuration (an export reading its URL schemes) fixes that set for good, and a
// render after it would drop every key and icon.
const html::Services& vocabularies() {
  static const html::Services services = [] {
    html::Services s;
    s.is_key_name = [](std::string_view name) { return extras::is_name(name); };
    s.valid_icon_name = [](std::string_view name) { return extras::valid_icon_name(name); };
    s.valid_annotation_number = [](std::string_view text) {
      return extras::marker_number(text).has_value();
    };
    s.icon_svg = [](std::string_view name) { return extras::icon_svg(name); };
    s.tabs_export = export_tabs;
    return html::with_defaults(std::move(s));
  }();
  return services;
}

// Built once, on first use, and only read afterwards.
const html::Config& preview_cleaner() {
  static const html::Config config = html::builder(false, vocabularies());
  return config;
}
const html::Config& material_cleaner() {
  static const html::Config config = html::builder(true, vocabularies());
  return config;
}

// The configuration that cleans a page of the dialect.
const html::Config& cleaner_for(const structure::dialect::Dialect& dialect) {
  return dialect.attr_list || dialect.superfences ? material_cleaner() : preview_cleaner();
}

// Without the dialect's custom elements (nor the empty classes step between), the cleaner
// writes its tags as the finishing pass's last phase would rewrite them.
bool cleaner_marks(const structure::dialect::Dialect& dialect) {
  return dialect == structure::dialect::Dialect{};
}

// Whether every custom element the writer's page of another dialect holds is one of annotated
// code, whose tags the cleaner then writes as the finishing pass's annotations phase does,
// marking the others as for the plain dialect: the finishing pass need not read the page
// again. Raw HTML may spell one otherwise (in capitals): the finishing pass finds it left
// and the page is cleaned again unmarked.
bool only_annotations(std::string_view html) {
  for (std::size_t at = html.find("qnv-"); at != std::string_view::npos;
       at = html.find("qnv-", at + 4)) {
    const bool tag =
        (at >= 1 && html[at - 1] == '<') || (at >= 2 && html[at - 1] == '/' && html[at - 2] == '<');
    if (!tag) continue;
    const std::string_view name = html.substr(at + 4);
    if (!name.starts_with("annotat") && !name.starts_with("notes")) return false;
  }
  return true;
}

// ` class=""` left by the sanitiser's class filter is dropped from opening tags.
std::string drop_empty_classes(const std::string& html) {
  constexpr std::string_view empty = " class=\"\"";
  std::string out;
  out.reserve(html.size());
  std::size_t copied = 0;
  for (const html::Tag& tag : html::tags(html)) {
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

// What the steps of one render share.
struct State {
  std::string_view text;
  util::format::Format format;
  const structure::dialect::Dialect& dialect;
  Style style;
  // Dropped once the tree is no longer read, so that the sanitiser's output takes its
  // memory, already faulted in, rather than fresh pages.
  std::unique_ptr<markdown::Arena> own_arena = std::make_unique<markdown::Arena>();
  markdown::Arena* arena = own_arena.get();  // a tree render's nodes live in the caller's arena
  Node* root = nullptr;
  // Whether the records a tree render does not give are wanted.
  bool records = true;
  // The parse left the nesting cap to the walk of the raw HTML guards.
  bool nesting_left = false;
  Gathered gathered{};
  // With the records: the lines of each top-level block but the front matter.
  std::vector<detail::BlockLines> block_lines{};
  FrontMatter front{};
  writer::HeadingIds ids{};
  // The outline's ids, looked up by the steps after the headings.
  OutlineIds outline_ids{};
  std::set<std::string, std::less<>> raw_id_set{};
  std::string html{};
  // The ranges of `html` the writer wrote from the document as they were (its raw HTML).
  std::vector<html::TextRange> raw{};
  // The page as the step before the last wrote it: the next step writes into its memory,
  // already faulted in, rather than into fresh pages.
  std::string spare{};
  // The cleaner marked the page's tags for the finishing pass (all of them when complete).
  bool marked = false;
  bool complete = false;
  html::MarkedLeft left{};
  RenderResult out{};
};

struct Step {
  std::string_view name;
  bool (*gate)(const State&);
  void (*run)(State&);
  // Fills only records a tree render does not give (blocks, references, words, tables,
  // language): neither the tree nor the HTML, outline or warnings depend on it.
  bool records_only = false;
};

bool always(const State&) { return true; }
bool markdown_text(const State& s) { return s.format == util::format::Format::Markdown; }
bool site_classes(const State& s) {
  // A page the cleaner marked whole for the site dialect has no empty class in its tags:
  // one would have left it incomplete.
  if (s.marked && s.complete) return false;
  return (s.dialect.attr_list || s.dialect.superfences || s.dialect.site) &&
         s.html.find(" class=\"\"") != std::string::npos;
}

// The order of a render; the tests read the names.
constexpr Step kSteps[] = {
    {"parse", always,
     [](State& s) {
       // The text outlives the tree: the tree is dropped before the render returns.
       s.root = parse::parse_as_uncapped(*s.arena, s.text, s.format, s.dialect, s.nesting_left);
     }},
    {"raw HTML guards", always,
     [](State& s) {
       // The references, the word count and the block lines too, which nothing after changes.
       s.gathered = gather(s.root, s.records, s.text.size(), s.nesting_left, s.out);
       s.block_lines = std::move(s.gathered.blocks);
       guard_raw_html(*s.arena, s.gathered.raw);
     }},
    {"front matter", markdown_text, [](State& s) { s.front = read_front_matter(s.text); }},
    {"headings", always,
     [](State& s) {
       headings(s.gathered.headings, s.gathered.heading_texts, s.dialect, s.ids, s.outline_ids,
                s.out);
     }},
    {"raw HTML ids", always,
     [](State& s) {
       raw_ids(*s.arena, s.gathered.raw, s.outline_ids, s.dialect, s.raw_id_set, s.out);
     }},
    {"attribute-list ids", always,
     [](State& s) {
       attribute_list_ids(*s.arena, s.gathered.attributed, s.outline_ids, s.raw_id_set, s.out);
     }},
    {"front matter list", markdown_text, [](State& s) { s.html = front_matter_html(s.front); }},
    {"heading classes", always,
     [](State& s) { heading_classes(s.gathered.attributed_headings, s.ids); }},
    {"write", always, [](State& s) { write(s.root, s.ids, s.text.size(), s.html, s.raw); }},
    {"table options and language", markdown_text,
     [](State& s) {
       if (s.front.block)
         s.out.tables = structure::tables::front_matter_block(*s.front.block).first;
       s.out.lang = language(s.front);
     },
     true},
    {"sanitise", always,
     [](State& s) {
       if (s.arena == s.own_arena.get()) {
         s.root = nullptr;
         s.gathered = {};
         s.arena = nullptr;
         s.own_arena.reset();
       }
       const html::Config& cleaner = cleaner_for(s.dialect);
       s.marked = cleaner_marks(s.dialect);
       if (s.marked)
         s.spare = cleaner.clean_marked_written(s.html, s.raw, s.complete, s.left);
       else if ((s.marked = only_annotations(s.html)))
         s.spare = cleaner.clean_marked_written(s.html, s.raw, s.complete, s.left, s.style);
       else
         s.spare = cleaner.clean_written(s.html, s.raw);
       s.html.swap(s.spare);
     }},
    // After the tree is dropped: the records take its memory, already faulted in.
    {"blocks", always,
     [](State& s) {
       detail::collect_blocks(s.block_lines, s.text, s.out.blocks);
       s.block_lines = {};
     },
     true},
    {"empty classes", site_classes, [](State& s) { s.html = drop_empty_classes(s.html); }},
    {"finish", always,
     [](State& s) {
       if (!s.marked ||
           !html::finish_marked(s.html, s.spare, s.style, vocabularies(), s.complete, s.left)) {
         // A page with a custom element is cleaned again, unmarked, from the writer's HTML.
         if (s.marked) {
           s.marked = false;
           s.html = cleaner_for(s.dialect).clean_written(s.spare, s.raw);
           if (site_classes(s)) s.html = drop_empty_classes(s.html);
         }
         html::finish(s.html, s.spare, s.style, vocabularies());
       }
       s.spare = {};
     }},
};

// A tree render stops before this step until its HTML is asked for.
constexpr std::size_t kFirstHtmlStep = [] {
  std::size_t i = 0;
  while (i < std::size(kSteps) && kSteps[i].name != "front matter list") ++i;
  return i;
}();
static_assert(kSteps[0].name == "parse" && kFirstHtmlStep < std::size(kSteps));

constexpr auto kStepNames = [] {
  std::array<std::string_view, std::size(kSteps)> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = kSteps[i].name;
  return names;
}();

// The text is taken as UTF-8; anything else is decoded lossily once, into `decoded`, so that
// every step sees valid text.
std::string_view valid_text(std::string_view input, std::string& decoded) {
  if (util::utf8::is_valid(input)) return input;
  decoded = util::utf8::lossy(input);
  return decoded;
}

}  // namespace

std::span<const std::string_view> step_names() { return kStepNames; }

namespace detail {

WrittenPage written_page(std::string_view input, util::format::Format format,
                         const structure::dialect::Dialect& dialect) {
  std::string decoded;
  State state{valid_text(input, decoded), format, dialect, Style::Preview};
  for (const Step& step : kSteps) {
    if (step.name == "sanitise") break;
    if (step.gate(state)) step.run(state);
  }
  WrittenPage page;
  page.html = std::move(state.html);
  page.raw = std::move(state.raw);
  page.cleaner = &cleaner_for(dialect);
  page.marked = cleaner_marks(dialect);
  return page;
}

}  // namespace detail

RenderResult render_styled(std::string_view input, util::format::Format format,
                           const structure::dialect::Dialect& dialect, Style style) {
  std::string decoded;
  State state{valid_text(input, decoded), format, dialect, style};
  for (const Step& step : kSteps)
    if (step.gate(state)) step.run(state);
  state.out.html = std::move(state.html);
  return std::move(state.out);
}

struct TreeRender::Run {
  Run(std::string_view text, util::format::Format format,
      const structure::dialect::Dialect& dialect, Style style)
      : state{text, format, dialect, style} {
    state.records = false;
  }
  State state;
  std::size_t next = 1;  // the parse was the caller's
  void run_to(std::size_t end) {
    for (; next < end; ++next)
      if (!kSteps[next].records_only && kSteps[next].gate(state)) kSteps[next].run(state);
  }
};

TreeRender::TreeRender(markdown::Arena& arena, markdown::Node* root, std::string_view text,
                       util::format::Format format, const structure::dialect::Dialect& dialect,
                       Style style)
    : run_(std::make_unique<Run>(text, format, dialect, style)) {
  run_->state.arena = &arena;
  run_->state.root = root;
  run_->run_to(kFirstHtmlStep);
}

TreeRender::~TreeRender() = default;

const std::vector<structure::outline::OutlineEntry>& TreeRender::outline() const {
  return run_->state.out.outline;
}
const std::vector<Warning>& TreeRender::warnings() const { return run_->state.out.warnings; }

const std::string& TreeRender::html() {
  run_->run_to(std::size(kSteps));
  return run_->state.html;
}

RenderResult render_with(std::string_view text, util::format::Format format,
                         const structure::dialect::Dialect& dialect) {
  return render_styled(text, format, dialect, Style::Preview);
}

RenderResult render(std::string_view text) {
  return render_styled(text, util::format::Format::Markdown, structure::dialect::Dialect{},
                       Style::Preview);
}

}  // namespace quarnel::render
