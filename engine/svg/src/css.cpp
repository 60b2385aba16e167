/*
 * Flattens CSS into element attributes, so later code reads a property the same way whether it
 * came from a sheet, a `style` attribute or the markup. Sheet text becomes a list of rules, one
 * per selector, which is sorted by specificity and then by position. Each element is then tested
 * against that list, and the declarations that match are written with `Element::set` in cascade
 * order. The order of those calls is the cascade itself: there is no record of where a value came
 * from. Selectors outside the supported subset are dropped at parse time, and matching works from
 * the last compound back to the first.
 */
#include <algorithm>
#include <tuple>

#include "dom.hpp"
#include "values.hpp"

namespace morvane::svg::detail {

namespace {

// One bracketed test. For a two-character operator only the first character is kept: `[lang|=en]`
// gives op '|' and value "en".
struct AttrTest {
  std::string name;
  char op = 0;  // 0: present, '=', '~', '^', '$', '*', '|'
  std::string value;
};

// Tests that one element must pass together, such as `g.a#b`. The combinator sits on the
// right-hand compound because matching starts there and moves left.
struct Compound {
  std::string tag;  // empty: any
  std::vector<std::string> ids, classes;
  std::vector<AttrTest> attrs;
  bool first_child = false;
  char combinator = 0;  // how it joins the compound before it: ' ' or '>'
};

// Parts are in source order, so the last one describes the element being styled. A parsed selector
// has at least one part, which `apply_styles` relies on when it takes size() - 1.
struct Selector {
  std::vector<Compound> parts;
  std::uint32_t specificity = 0;
};

struct Declaration {
  std::string name, value;
  bool important = false;
};

// A comma list becomes several rules, each with its own copy of the declarations, because each
// selector has its own specificity.
struct Rule {
  Selector selector;
  std::vector<Declaration> declarations;
  std::size_t order = 0;
};

// Bytes from 0x80 up count as name characters, so UTF-8 names pass through undecoded.
bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Consumes the name from the front of `s`. An empty result means no name was there, which the
// selector parser treats as a syntax error.
std::string read_name(std::string_view& s) {
  std::size_t n = 0;
  while (n < s.size() && name_char(s[n])) ++n;
  std::string out(s.substr(0, n));
  s.remove_prefix(n);
  return out;
}

std::string strip_comments(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    const auto open = s.find("/*");
    if (open == std::string_view::npos) {
      out.append(s);
      break;
    }
    out.append(s.substr(0, open));
    const auto close = s.find("*/", open + 2);
    if (close == std::string_view::npos) break;
    s.remove_prefix(close + 2);
  }
  return out;
}

// Reads compounds until the text is used up. Anything unsupported returns nullopt for the selector
// as a whole, since matching on the part understood would style too many elements.
std::optional<Selector> parse_selector(std::string_view s) {
  Selector sel;
  s = trim(s);
  char pending = 0;
  std::uint32_t ids = 0, classes = 0, types = 0;
  while (!s.empty()) {
    Compound c;
    c.combinator = sel.parts.empty() ? 0 : (pending ? pending : ' ');
    pending = 0;
    bool any = false;
    if (s.front() == '*') {
      s.remove_prefix(1);
      any = true;
    } else if (name_char(s.front())) {
      c.tag = read_name(s);
      ++types;
      any = true;
    }
    while (!s.empty()) {
      const char k = s.front();
      if (k == '#' || k == '.') {
        s.remove_prefix(1);
        std::string n = read_name(s);
        if (n.empty()) return std::nullopt;
        (k == '#' ? c.ids : c.classes).push_back(std::move(n));
        ++(k == '#' ? ids : classes);
      } else if (k == '[') {
        s.remove_prefix(1);
        skip_ws(s);
        AttrTest t;
        t.name = read_name(s);
        skip_ws(s);
        if (t.name.empty() || s.empty()) return std::nullopt;
        if (s.front() != ']') {
          // Whatever character precedes '=' is stored here. An unknown one is not a parse error:
          // the test then fails in `matches_compound`.
          if (s.front() != '=') {
            t.op = s.front();
            s.remove_prefix(1);
            if (s.empty() || s.front() != '=') return std::nullopt;
          } else {
            t.op = '=';
          }
          s.remove_prefix(1);
          skip_ws(s);
          if (!s.empty() && (s.front() == '"' || s.front() == '\'')) {
            const char q = s.front();
            const auto end = s.find(q, 1);
            if (end == std::string_view::npos) return std::nullopt;
            t.value = std::string(s.substr(1, end - 1));
            s.remove_prefix(end + 1);
          } else {
            t.value = read_name(s);
          }
          skip_ws(s);
          if (s.empty() || s.front() != ']') return std::nullopt;
        }
        s.remove_prefix(1);
        c.attrs.push_back(std::move(t));
        ++classes;
      } else if (k == ':') {
        s.remove_prefix(1);
        if (read_name(s) != "first-child") return std::nullopt;
        c.first_child = true;
        ++classes;
      } else {
        break;
      }
      any = true;
    }
    if (!any) return std::nullopt;
    sel.parts.push_back(std::move(c));
    // The size before skipping whitespace shows whether a space was there. Without a space or '>',
    // text left over is something the compound loop could not read, as in `a*`, and the selector
    // is rejected.
    const std::size_t before = s.size();
    skip_ws(s);
    if (!s.empty() && s.front() == '>') {
      pending = '>';
      s.remove_prefix(1);
      skip_ws(s);
    } else if (!s.empty() && (s.front() == '+' || s.front() == '~')) {
      return std::nullopt;
    } else if (!s.empty() && before == s.size()) {
      return std::nullopt;
    }
  }
  // A '>' with nothing after it leaves `pending` set, so `g >` is rejected.
  if (sel.parts.empty() || pending) return std::nullopt;
  // One byte per count, capped at 255 so that many classes cannot carry over into the id byte.
  // `g.a.b > #c` has one id, two classes and one type: 0x010201.
  sel.specificity = std::min<std::uint32_t>(ids, 255) << 16 |
                    std::min<std::uint32_t>(classes, 255) << 8 |
                    std::min<std::uint32_t>(types, 255);
  return sel;
}

std::vector<Declaration> parse_declarations(std::string_view s) {
  std::vector<Declaration> out;
  while (!s.empty()) {
    const auto semi = s.find(';');
    std::string_view d = s.substr(0, semi);
    s.remove_prefix(semi == std::string_view::npos ? s.size() : semi + 1);
    // Only the first colon separates name from value, so later colons stay in the value.
    const auto colon = d.find(':');
    if (colon == std::string_view::npos) continue;
    Declaration decl;
    decl.name = std::string(trim(d.substr(0, colon)));
    std::string_view value = trim(d.substr(colon + 1));
    // The mark is removed only if the word after the last '!' is exactly "important"; otherwise
    // the value keeps its text.
    const auto bang = value.rfind('!');
    if (bang != std::string_view::npos && trim(value.substr(bang + 1)) == "important") {
      decl.important = true;
      value = trim(value.substr(0, bang));
    }
    decl.value = std::string(value);
    if (!decl.name.empty()) out.push_back(std::move(decl));
  }
  return out;
}

// Appends to `rules`, so positions run on from one sheet to the next and a later sheet wins ties.
void parse_sheet(std::string_view text, std::vector<Rule>& rules) {
  const std::string clean = strip_comments(text);
  std::string_view s = clean;
  while (!s.empty()) {
    skip_ws(s);
    if (s.empty()) break;
    if (s.front() == '@') {
      // At-rules are left out, with their block when they have one.
      const auto semi = s.find(';'), brace = s.find('{');
      // A semicolon before any brace ends a statement such as `@import`. Otherwise the block is
      // skipped by counting braces, so rules nested in it go too.
      if (brace != std::string_view::npos && (semi == std::string_view::npos || brace < semi)) {
        int depth = 0;
        std::size_t i = brace;
        for (; i < s.size(); ++i) {
          if (s[i] == '{') ++depth;
          if (s[i] == '}' && --depth == 0) break;
        }
        // In an unclosed block `i` stops at s.size(), and the min keeps i + 1 from passing the
        // end.
        s.remove_prefix(std::min(s.size(), i + 1));
      } else {
        s.remove_prefix(semi == std::string_view::npos ? s.size() : semi + 1);
      }
      continue;
    }
    const auto open = s.find('{');
    if (open == std::string_view::npos) break;
    const auto close = s.find('}', open);
    const std::string_view selectors = s.substr(0, open);
    const std::string_view body =
        s.substr(open + 1, (close == std::string_view::npos ? s.size() : close) - open - 1);
    s.remove_prefix(close == std::string_view::npos ? s.size() : close + 1);
    const auto decls = parse_declarations(body);
    std::string_view list = selectors;
    while (!list.empty()) {
      const auto comma = list.find(',');
      auto sel = parse_selector(list.substr(0, comma));
      list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
      // The size before the push is the rule's position. A selector that failed to parse is left
      // out alone; the others in its list still apply.
      if (sel) rules.push_back({std::move(*sel), decls, rules.size()});
    }
  }
}

bool has_word(std::string_view list, std::string_view word) {
  while (!list.empty()) {
    skip_ws(list);
    std::size_t n = 0;
    while (n < list.size() && list[n] != ' ' && list[n] != '\t' && list[n] != '\n') ++n;
    if (list.substr(0, n) == word) return true;
    list.remove_prefix(n);
  }
  return false;
}

bool matches_compound(const Document& doc, std::uint32_t i, const Compound& c) {
  const Element& e = doc.at(i);
  if (!c.tag.empty() && c.tag != e.tag) return false;
  for (const auto& id : c.ids) {
    const auto* v = e.attr("id");
    if (v == nullptr || *v != id) return false;
  }
  for (const auto& cls : c.classes) {
    const auto* v = e.attr("class");
    if (v == nullptr || !has_word(*v, cls)) return false;
  }
  for (const auto& t : c.attrs) {
    const auto* v = e.attr(t.name);
    if (v == nullptr) return false;
    const std::string_view a = *v;
    bool ok = true;
    switch (t.op) {
      case 0:
        break;
      case '=':
        ok = a == t.value;
        break;
      case '~':
        ok = has_word(a, t.value);
        break;
      case '^':
        // Every string starts with the empty string, so an empty value is ruled out explicitly,
        // here and in the two cases below.
        ok = !t.value.empty() && a.starts_with(t.value);
        break;
      case '$':
        ok = !t.value.empty() && a.ends_with(t.value);
        break;
      case '*':
        ok = !t.value.empty() && a.find(t.value) != std::string_view::npos;
        break;
      case '|':
        // The hyphen makes "en" match "en" and "en-US" but not "enx".
        ok = a == t.value || a.starts_with(t.value + "-");
        break;
      default:
        ok = false;
    }
    if (!ok) return false;
  }
  // Text nodes are passed over, so the first element among the siblings decides. The root has no
  // parent and never matches.
  if (c.first_child) {
    if (e.parent == kNone) return false;
    for (std::uint32_t sib : doc.at(e.parent).children) {
      if (doc.at(sib).is_text()) continue;
      if (sib != i) return false;
      break;
    }
  }
  return true;
}

// Right to left; a descendant step tries every ancestor. `steps` bounds the work a
// long chain of descendant steps over a deep tree could take: past it, no match.
bool matches(const Document& doc, std::uint32_t i, const Selector& sel, std::size_t part,
             std::size_t& steps) {
  if (++steps > 100'000) return false;
  if (!matches_compound(doc, i, sel.parts[part])) return false;
  if (part == 0) return true;
  const char comb = sel.parts[part].combinator;
  std::uint32_t p = doc.at(i).parent;
  if (comb == '>') return p != kNone && matches(doc, p, sel, part - 1, steps);
  // The nearest ancestor that fits may fail further left: for `a > b c`, an inner b may not be a
  // child of a while an outer one is. The walk therefore goes on after a failure.
  for (; p != kNone; p = doc.at(p).parent)
    if (matches(doc, p, sel, part - 1, steps)) return true;
  return false;
}

}  // namespace

// The user sheet is parsed first, so at equal specificity the document's own sheets override it.
// Per element the order is: normal sheet rules, normal inline style, important sheet rules,
// important inline style.
void apply_styles(Document& doc, const Options& options) {
  std::vector<Rule> rules;
  if (options.style_sheet) parse_sheet(*options.style_sheet, rules);
  for (const auto& e : doc.nodes) {
    if (e.tag != "style") continue;
    const auto* type = e.attr("type");
    if (type != nullptr && !type->empty() && *type != "text/css") continue;
    std::string text;
    // The sheet may be split over several text nodes, so they are joined before parsing.
    for (std::uint32_t c : e.children)
      if (doc.at(c).is_text()) text += doc.at(c).text;
    parse_sheet(text, rules);
  }
  std::stable_sort(rules.begin(), rules.end(), [](const Rule& a, const Rule& b) {
    return std::tie(a.selector.specificity, a.order) < std::tie(b.selector.specificity, b.order);
  });
  // Points into `rules`, which must not change after the sort.
  std::vector<const Declaration*> important;
  for (std::uint32_t i = 0; i < doc.nodes.size(); ++i) {
    if (doc.nodes[i].is_text()) continue;
    important.clear();
    for (const auto& r : rules) {
      // Starts afresh for each pair of element and rule, so one costly selector does not use up
      // the allowance of the next.
      std::size_t steps = 0;
      if (!matches(doc, i, r.selector, r.selector.parts.size() - 1, steps)) continue;
      for (const auto& d : r.declarations) {
        if (d.important)
          important.push_back(&d);
        else
          doc.nodes[i].set(d.name, d.value);
      }
    }
    std::vector<Declaration> inline_important;
    if (const auto* style = doc.nodes[i].attr("style")) {
      // The attribute is copied and parsed in full before the first `set`, so `style` is not read
      // again once the attribute list changes.
      for (auto& d : parse_declarations(strip_comments(*style))) {
        if (d.important)
          inline_important.push_back(std::move(d));
        else
          doc.nodes[i].set(d.name, std::move(d.value));
      }
    }
    for (const auto* d : important) doc.nodes[i].set(d->name, d->value);
    for (auto& d : inline_important) doc.nodes[i].set(d.name, std::move(d.value));
  }
}

}  // namespace morvane::svg::detail
