/*
 * Joins content into flat sequences, wraps it in styles, and walks it depth first to read its text
 * or find a node. Joining and styling reuse an outer node where there is one: content_add extends
 * a sequence it is handed, and the style functions add to an outer styled element instead of
 * nesting a second. Text comes by way of a capability: traverse visits the nodes, and plain_text
 * asks each node's table for PlainText, which symbols and text provide here.
 */
#include "morvane/library/foundations/content_ops.hpp"

#include <algorithm>

#include "content_elements.hpp"
#include "morvane/library/foundations/recipe.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/selector.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/text.hpp"

namespace morvane::library {

// ---- the foundation elements' own entries

SharedString sequence_repr(const Content& c) {
  const auto& children = c.elem_data<SequenceElem>().children;
  if (children.empty()) return SharedString("[]");
  std::vector<std::string> parts;
  parts.reserve(children.size());
  for (const Content& child : children) parts.push_back(repr(Value(child)));
  return SharedString("sequence" + pretty_array_like(parts, false));
}

SharedString styled_repr(const Content& c) {
  return SharedString("styled(child: " + repr(Value(c.elem_data<StyledElem>().child)) + ", ..)");
}

SharedString symbol_repr(const Content& c) {
  return SharedString("[" + std::string(c.elem_data<SymbolElem>().text.text.view()) + "]");
}

// Styles take no part in the comparison: two elements around equal children are equal whatever
// styles each one carries.
bool styled_eq(const Content& a, const Content& b) {
  return a.elem_data<StyledElem>().child == b.elem_data<StyledElem>().child;
}

template <>
const PlainText& capability_of<PlainText, SymbolElem>() {
  // Static, because the function hands out a reference that must outlive the call.
  static const PlainText cap{[](const Content& c, std::string& out) {
    // Appends and does not assign, since plain_text passes one buffer through all the nodes.
    out += c.elem_data<SymbolElem>().text.text.view();
  }};
  return cap;
}

template <>
const PlainText& capability_of<PlainText, TextElem>() {
  static const PlainText cap{
      [](const Content& c, std::string& out) { out += c.elem_data<TextElem>().text.text.view(); }};
  return cap;
}

template <>
const Unlabellable& capability_of<Unlabellable, SpaceElem>() {
  static const Unlabellable cap;
  return cap;
}

template <>
const Unlabellable& capability_of<Unlabellable, ParbreakElem>() {
  static const Unlabellable cap;
  return cap;
}

// ---- building and joining

Content sequence(std::vector<Content> items) {
  // No items give the empty content and a single item comes back bare, so a SequenceElem made here
  // has at least two children.
  if (items.empty()) return Content::empty();
  if (items.size() == 1) return std::move(items.front());
  return Content::make(SequenceElem{std::move(items)});
}

// Keeps the result flat in three cases: a left sequence takes in the right side, a right sequence
// takes left at its front, and two other contents become a new pair. So [a, b] joined with [c, d]
// is one sequence of a, b, c, d and not a pair of sequences.
Content content_add(Content left, Content right) {
  if (left.is<SequenceElem>()) {
    auto& children = left.elem_mut<SequenceElem>().children;
    if (right.is<SequenceElem>()) {
      const auto& more = right.elem_data<SequenceElem>().children;
      children.insert(children.end(), more.begin(), more.end());
    } else {
      children.push_back(std::move(right));
    }
    return left;
  }
  if (right.is<SequenceElem>()) {
    auto& children = right.elem_mut<SequenceElem>().children;
    children.insert(children.begin(), std::move(left));
    return right;
  }
  std::vector<Content> both;
  both.reserve(2);
  both.push_back(std::move(left));
  both.push_back(std::move(right));
  return Content::make(SequenceElem{std::move(both)});
}

void content_add_assign(Content& left, Content right) {
  // The exchange leaves a valid empty content in left while the join runs, and passes the old
  // value on without keeping a second handle to it.
  Content taken = std::exchange(left, Content::empty());
  left = content_add(std::move(taken), std::move(right));
}

// ---- styles

Content styled(Content c, Style style) {
  if (c.is<StyledElem>()) {
    c.elem_mut<StyledElem>().styles.apply_one(std::move(style));
    return c;
  }
  return styled_with_map(std::move(c), Styles(std::move(style)));
}

namespace gen {
Content styled_one(Content body, Style style) { return styled(std::move(body), std::move(style)); }
}  // namespace gen

void style_in_place(Content& c, Styles styles) {
  // Without this return, an empty list would still put a StyledElem around c.
  if (styles.empty()) return;
  if (c.is<StyledElem>()) {
    c.elem_mut<StyledElem>().styles.apply(std::move(styles));
    return;
  }
  // The content has to leave c first, because c is then rebuilt as the parent of that same
  // content.
  Content child = std::exchange(c, Content::empty());
  c = Content::make(StyledElem{std::move(child), std::move(styles)});
}

Content styled_with_map(Content c, Styles styles) {
  style_in_place(c, std::move(styles));
  return c;
}

SourceResult<Content> styled_with_recipe(Content c, Engine& engine, Recipe recipe) {
  // A recipe without a selector has nothing to match later, so it is applied at once, and its
  // error is the only one this function can return. One with a selector is stored as a style.
  if (!recipe.selector) return apply_recipe(recipe, engine, std::move(c));
  if (c.is<StyledElem>()) {
    c.elem_mut<StyledElem>().styles.apply_one(Style(std::move(recipe)));
    return c;
  }
  return styled_with_map(std::move(c), Styles(Style(std::move(recipe))));
}

// ---- walking

bool traverse(const Content& c, const std::function<bool(const Content&)>& visit) {
  // Values still to walk, the next one last.
  std::vector<Value> pending;
  // An explicit stack takes the place of recursion, so deeply nested content does not use up the
  // call stack. It holds values and not just contents, since a field may be an array with content
  // inside.
  pending.emplace_back(c);
  while (!pending.empty()) {
    // Moved out before the pop: node and a below point into v, which must stay alive while pushes
    // may reallocate pending.
    Value v = std::move(pending.back());
    pending.pop_back();
    if (const Content* node = v.get_if<Content>()) {
      // The parent is visited before its fields are even read, and a true answer ends the whole
      // walk.
      if (visit(*node)) return true;
      const auto& fields = node->elem().table().fields;
      const std::size_t before = pending.size();
      for (const FieldVtable& f : fields) {
        if (auto field = f.get(*node)) pending.push_back(std::move(*field));
      }
      // Reverses only what this node pushed. Fields f1 and f2 go in as f1, f2; afterwards f1 is on
      // top and is walked with all it contains before f2.
      std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(before), pending.end());
    } else if (const Array* a = v.get_if<Array>()) {
      // Pushed last to first for the same reason. The unsigned index stops at 1 and reads i - 1,
      // as it could not count below zero.
      for (std::size_t i = a->items.size(); i > 0; --i) pending.push_back(a->items[i - 1]);
    }
  }
  return false;
}

std::string plain_text(const Content& c) {
  // Many contents asked for their text are one run of it (a displayed number): no walk.
  if (c.is<TextElem>()) return std::string(c.elem_data<TextElem>().text.text.view());
  std::string out;
  traverse(c, [&](const Content& node) {
    // A node without the capability adds nothing itself, yet its fields are still walked.
    if (const void* cap = node.elem().table().capability(type_id<PlainText>())) {
      static_cast<const PlainText*>(cap)->plain_text(node, out);
    }
    return false;
  });
  return out;
}

std::optional<Content> query_first_naive(const Content& c, const Selector& selector) {
  std::optional<Content> found;
  traverse(c, [&](const Content& node) {
    if (!selector.matches(node)) return false;
    // Copied out, because node refers to a value that lives only for this step of the walk.
    found = node;
    return true;
  });
  return found;
}

Content repeat(const Content& c, std::size_t n) {
  // The callers bound the count; a larger one is a defect, not something to allocate.
  constexpr std::size_t kMax = std::size_t{1} << 24;
  if (n > kMax) throw_internal("content repeated " + std::to_string(n) + " times");
  // Going through sequence, n = 0 gives the empty content and n = 1 gives c without a wrapper.
  return sequence(std::vector<Content>(n, c));
}

Value content_list_value(const std::vector<Content>& items) {
  std::vector<Value> out;
  out.reserve(items.size());
  for (const Content& c : items) out.emplace_back(c);
  return Value(Array{utils::CowVec<Value>(std::move(out))});
}

Value content_lists_value(const std::vector<std::vector<Content>>& lists) {
  std::vector<Value> out;
  out.reserve(lists.size());
  for (const auto& l : lists) out.push_back(content_list_value(l));
  return Value(Array{utils::CowVec<Value>(std::move(out))});
}

}  // namespace morvane::library
