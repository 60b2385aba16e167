/*
 * Turns the text of a style into a checked, immutable Style, or into an error that says what is
 * wrong. parse_style gets a Node tree from detail::read_tree, sorts the root's children into
 * macros, locales, citation and bibliography, then runs check over them and check_macros over the
 * macros. check writes into a node the index of the macro it calls, and check_macros builds its
 * call graph from those indices, so the two must run in that order.
 */
#include "morvane/csl/style.hpp"

#include <algorithm>
#include <optional>

#include "tree.hpp"

namespace morvane::csl {

// The names match the tags in the rule table behind read_tree, except that InfoChild, which stands
// for any child of `info`, gives `info`; its real tag is in Node::tag.
std::string_view element_name(El el) {
  switch (el) {
    case El::Style:
      return "style";
    case El::Info:
      return "info";
    case El::Locale:
      return "locale";
    case El::Macro:
      return "macro";
    case El::Citation:
      return "citation";
    case El::Bibliography:
      return "bibliography";
    case El::Sort:
      return "sort";
    case El::Key:
      return "key";
    case El::Layout:
      return "layout";
    case El::Text:
      return "text";
    case El::Number:
      return "number";
    case El::Date:
      return "date";
    case El::DatePart:
      return "date-part";
    case El::Names:
      return "names";
    case El::Name:
      return "name";
    case El::NamePart:
      return "name-part";
    case El::EtAl:
      return "et-al";
    case El::Substitute:
      return "substitute";
    case El::Label:
      return "label";
    case El::Group:
      return "group";
    case El::Choose:
      return "choose";
    case El::If:
      return "if";
    case El::ElseIf:
      return "else-if";
    case El::Else:
      return "else";
    case El::Terms:
      return "terms";
    case El::Term:
      return "term";
    case El::Single:
      return "single";
    case El::Multiple:
      return "multiple";
    case El::StyleOptions:
      return "style-options";
    case El::InfoChild:
      return "info";
  }
  return "";
}

// The pointer reaches into the node's own attrs, so it is valid only until they change or the node
// goes away. Null means absent; an attribute written as empty gives a pointer to an empty string.
const std::string* Node::attr(std::string_view name) const {
  for (const auto& [k, v] : attrs)
    if (k == name) return &v;
  return nullptr;
}

std::string_view Node::attr_or(std::string_view name, std::string_view fallback) const {
  const std::string* v = attr(name);
  return v ? std::string_view(*v) : fallback;
}

// Returns the position in macros, which is what Node::macro stores, so the vector must not be
// reordered once check has run.
std::int32_t Style::find_macro(std::string_view name) const {
  for (std::size_t i = 0; i < macros.size(); ++i)
    if (macros[i].name == name) return static_cast<std::int32_t>(i);
  return -1;
}

namespace {

std::string at(const Node& n) { return "line " + std::to_string(n.line) + ": "; }

std::string missing(const Node& n, std::string_view what) {
  return at(n) + "`" + std::string(element_name(n.kind)) + "` needs " + std::string(what);
}

// Required attributes, macro references resolved, and `choose` in order.
std::optional<std::string> check(Node& n, const Style& style, El parent = El::Style) {
  switch (n.kind) {
    case El::Text:
      if (!n.attr("variable") && !n.attr("macro") && !n.attr("term") && !n.attr("value"))
        return missing(n, "one of the attributes `variable`, `macro`, `term` or `value`");
      break;
    case El::Key:
      if (!n.attr("variable") && !n.attr("macro"))
        return missing(n, "the attribute `variable` or `macro`");
      break;
    case El::Label:
      // A label directly inside `names` may leave out `variable`; anywhere else it must name one.
      if (parent != El::Names && !n.attr("variable")) return missing(n, "the attribute `variable`");
      break;
    case El::Date:
      if (parent != El::Locale && !n.attr("variable"))
        return missing(n, "the attribute `variable`");
      break;
    case El::Number:
    case El::Names:
      if (!n.attr("variable")) return missing(n, "the attribute `variable`");
      break;
    case El::DatePart:
    case El::NamePart:
      if (!n.attr("name")) return missing(n, "the attribute `name`");
      break;
    case El::Choose: {
      if (n.children.empty() || n.children.front().kind != El::If)
        return missing(n, "an `if` first");
      // The loop starts past the leading `if`. For `if`, `else`, `else-if` it stops at index 1,
      // since 1 + 1 is not 3.
      for (std::size_t i = 1; i < n.children.size(); ++i) {
        if (n.children[i].kind == El::If) return at(n.children[i]) + "`choose` holds one `if`";
        if (n.children[i].kind == El::Else && i + 1 != n.children.size())
          return at(n.children[i]) + "`else` must come last in `choose`";
      }
      break;
    }
    case El::If:
    case El::ElseIf: {
      static constexpr std::string_view kConditions[] = {
          "type",    "variable", "is-numeric",  "is-uncertain-date",
          "locator", "position", "disambiguate"};
      if (std::none_of(std::begin(kConditions), std::end(kConditions),
                       [&](std::string_view c) { return n.attr(c); }))
        return missing(n, "a condition");
      break;
    }
    default:
      break;
  }
  if (n.kind == El::Text || n.kind == El::Key) {
    if (const std::string* m = n.attr("macro")) {
      // find_macro searches all of the style's macros, so a reference may point forward to one
      // defined later. The -1 for an unknown name leaves with an error and never reaches
      // check_macros.
      n.macro = style.find_macro(*m);
      if (n.macro < 0) return at(n) + "unknown macro `" + *m + "`";
    }
  }
  // The node's own kind is passed down as the parent, which is what the label and date cases look
  // at. The first error found ends the walk.
  for (Node& c : n.children)
    if (auto e = check(c, style, n.kind)) return e;
  return std::nullopt;
}

// Collects the macros called by text nodes anywhere below n, in document order. A macro called
// twice is listed twice, which costs one more look but adds no depth.
void calls(const Node& n, std::vector<std::int32_t>& out) {
  if (n.macro >= 0 && n.kind == El::Text) out.push_back(n.macro);
  for (const Node& c : n.children) calls(c, out);
}

// Macros calling each other form a graph: a cycle is refused, and so is a chain of calls
// deeper than the bound.
std::optional<std::string> check_macros(const Style& style) {
  const std::size_t n = style.macros.size();
  std::vector<std::vector<std::int32_t>> edges(n);
  for (std::size_t i = 0; i < n; ++i) calls(style.macros[i].node, edges[i]);
  // depth[i]: the longest chain of calls from i, computed by an explicit stack.
  std::vector<int> depth(n, -1);
  std::vector<std::uint8_t> state(n, 0);  // 0 new, 1 on the stack, 2 done
  for (std::size_t s = 0; s < n; ++s) {
    if (state[s]) continue;
    std::vector<std::pair<std::int32_t, std::size_t>> stack{{static_cast<std::int32_t>(s), 0}};
    state[s] = 1;
    while (!stack.empty()) {
      auto& [m, next] = stack.back();
      if (next < edges[m].size()) {
        // next is advanced before the push because emplace_back may reallocate the stack and leave
        // m and next dangling; the continue below leads to a fresh fetch.
        const std::int32_t c = edges[m][next++];
        // State 1 means c is still on the current chain of calls, so this edge closes a cycle; a
        // macro that calls itself directly is caught here too.
        if (state[c] == 1)
          return at(style.macros[c].node) + "macro `" + style.macros[c].name +
                 "` calls itself (through `" + style.macros[m].name + "`)";
        if (state[c] == 0) {
          state[c] = 1;
          stack.emplace_back(c, 0);
        }
        continue;
      }
      int d = 1;
      // All callees are done by now, so their depths are final. If a calls b and b calls c, then c
      // gets 1, b gets 2 and a gets 3.
      for (std::int32_t c : edges[m]) d = std::max(d, depth[c] + 1);
      depth[m] = d;
      state[m] = 2;
      // The depth counts macros, the first one included, and a chain of exactly kMaxMacroDepth
      // passes.
      if (d > kMaxMacroDepth)
        return at(style.macros[m].node) + "macros nest deeper than " +
               std::to_string(kMaxMacroDepth) + " calls from `" + style.macros[m].name + "`";
      stack.pop_back();
    }
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::shared_ptr<const Style>, StyleError> parse_style(std::string_view text) {
  auto tree = detail::read_tree(text, "style");
  if (!tree) return std::unexpected(StyleError{std::move(tree.error())});
  auto style = std::make_shared<Style>();
  Node& root = *tree;
  // A dependent style only names its parent: it has no rendering of its own.
  for (const Node& c : root.children) {
    if (c.kind != El::Info) continue;
    for (const Node& i : c.children)
      if (i.tag == "link" && i.attr_or("rel", "") == "independent-parent")
        return std::unexpected(StyleError{"a dependent style (its parent is " +
                                          std::string(i.attr_or("href", "")) +
                                          "): only independent styles are loaded"});
  }
  const std::string* version = root.attr("version");
  if (!version) return std::unexpected(StyleError{missing(root, "the attribute `version`")});
  if (!version->starts_with("1.0"))
    return std::unexpected(
        StyleError{at(root) + "CSL version " + *version + " is not supported (1.0.x is)"});
  style->version = *version;
  const std::string* cls = root.attr("class");
  if (!cls) return std::unexpected(StyleError{missing(root, "the attribute `class`")});
  if (*cls == "note")
    style->style_class = StyleClass::Note;
  else if (*cls != "in-text")
    return std::unexpected(StyleError{at(root) + "unknown style class `" + *cls + "`"});
  style->default_locale = std::string(root.attr_or("default-locale", ""));
  bool has_citation = false;
  // The children are taken out so that each can be moved into its own field; root keeps its
  // attributes but no copy of the subtrees.
  std::vector<Node> children = std::move(root.children);
  root.children.clear();
  for (Node& c : children) {
    switch (c.kind) {
      case El::Info:
        // A repeated `title` or `id` overwrites the earlier one.
        for (const Node& i : c.children) {
          if (i.tag == "title")
            style->title = i.text;
          else if (i.tag == "id")
            style->id = i.text;
        }
        break;
      case El::Locale:
        style->locales.push_back(std::move(c));
        break;
      case El::Macro: {
        const std::string* name = c.attr("name");
        if (!name) return std::unexpected(StyleError{missing(c, "the attribute `name`")});
        if (style->find_macro(*name) >= 0)
          return std::unexpected(StyleError{at(c) + "macro `" + *name + "` is defined twice"});
        // name points into c. A braced list is evaluated left to right, so the string is copied
        // before c is moved from.
        style->macros.push_back(Macro{*name, std::move(c)});
        break;
      }
      case El::Citation:
        if (has_citation) return std::unexpected(StyleError{at(c) + "a second `citation`"});
        has_citation = true;
        style->citation = std::move(c);
        break;
      case El::Bibliography:
        if (style->has_bibliography)
          return std::unexpected(StyleError{at(c) + "a second `bibliography`"});
        style->has_bibliography = true;
        style->bibliography = std::move(c);
        break;
      default:
        break;
    }
  }
  if (!has_citation) return std::unexpected(StyleError{missing(root, "a `citation`")});
  // Counts direct children only; zero layouts fail, and so do two or more.
  const auto has_layout = [](const Node& n) {
    return std::count_if(n.children.begin(), n.children.end(),
                         [](const Node& c) { return c.kind == El::Layout; }) == 1;
  };
  if (!has_layout(style->citation))
    return std::unexpected(StyleError{missing(style->citation, "one `layout`")});
  if (style->has_bibliography && !has_layout(style->bibliography))
    return std::unexpected(StyleError{missing(style->bibliography, "one `layout`")});
  style->root = std::move(root);
  const Style& s = *style;
  // Checking waits until every macro has been collected, or a call to a macro further down would
  // be reported as unknown. s is a const view of the same object: check changes nodes through
  // m.node while find_macro reads only the names.
  for (Macro& m : style->macros)
    if (auto e = check(m.node, s)) return std::unexpected(StyleError{std::move(*e)});
  if (auto e = check(style->citation, s)) return std::unexpected(StyleError{std::move(*e)});
  if (style->has_bibliography)
    if (auto e = check(style->bibliography, s)) return std::unexpected(StyleError{std::move(*e)});
  for (Node& l : style->locales)
    if (auto e = check(l, s)) return std::unexpected(StyleError{std::move(*e)});
  // Runs last because it indexes its tables with the macro numbers that check stored.
  if (auto e = check_macros(s)) return std::unexpected(StyleError{std::move(*e)});
  return std::shared_ptr<const Style>(std::move(style));
}

}  // namespace morvane::csl
