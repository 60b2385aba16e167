// Numbered lists: the enclosing lists' numbers, the children's cast with its deprecated
// array form, and the numbers the items show.

#include "morvane/library/generated/text.hpp"
#include "morvane/library/model/enum.hpp"

#include <limits>

#include "items.hpp"
#include "method_support.hpp"
#include "morvane/library/foundations/array.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/model/list_caps.hpp"
#include "morvane/library/foundations/context.hpp"
#include "morvane/library/generated/enum.hpp"
#include "morvane/library/generated/foundations.hpp"

namespace morvane::library {

namespace {

Value element_value(const ContentVtable& table) {
  Func f;
  f.set_element(&table);
  return Value(std::move(f));
}

// A numbered item from one value: an item as it is, a number and a body, or content as a
// new body with no number.
HintedStrResult<Content> enum_item_of(const Value& v) {
  // The array form has to be tested before content. A pair of 3 and a body makes an item numbered
  // 3; a pair with auto leaves the number to the running count.
  if (const Array* a = v.get_if<Array>()) {
    if (a->items.size() != 2)
      return std::unexpected(HintedString("array must contain exactly two entries"));
    auto number = Cast<Smart<std::uint64_t>>::from(a->items[0]);
    if (!number) return std::unexpected(std::move(number.error()));
    auto body = Cast<Content>::from(a->items[1]);
    if (!body) return std::unexpected(std::move(body.error()));
    EnumItem item;
    item.number = *number;
    item.body = std::move(*body);
    return Content::make(std::move(item));
  }
  if (Cast<Content>::castable(v)) {
    auto c = Cast<Content>::from(v);
    if (!c) return std::unexpected(std::move(c.error()));
    // An item passes through as it is; wrapping it again would put an item inside an item's body
    // and hide its number.
    if (c->is<EnumItem>()) return *c;
    EnumItem item;
    item.body = *c;
    Content out = Content::make(std::move(item));
    // Only a value that was content already has a span worth passing on; for other castable values
    // the cast has just made the content.
    if (v.kind() == Value::Kind::Content) out.set_span(c->span());
    return out;
  }
  return std::unexpected(
      (CastInfo::of(Value::Kind::Array) + CastInfo::of(Value::Kind::Content)).error(v));
}

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

}  // namespace

// Outer numbers come first, so the list runs from the outermost list to the innermost: outer {2}
// folded with inner {3} gives {2, 3}. enum_item_numbers relies on this order when it appends an
// item's own number last.
EnumParents fold(const EnumParents& inner, const EnumParents& outer) {
  EnumParents out = outer;
  out.numbers.insert(out.numbers.end(), inner.numbers.begin(), inner.numbers.end());
  return out;
}
void hash_value(utils::StableHasher& h, const EnumParents& p) {
  h.write_usize(p.numbers.size());
  for (std::uint64_t n : p.numbers) h.write_u64(n);
}
void BlockTraits<EnumParents>::debug(std::string& out, const EnumParents& p) {
  out += "Parents(";
  for (std::size_t i = 0; i < p.numbers.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(p.numbers[i]);
  }
  out += ')';
}
Value BlockTraits<EnumParents>::into_value(const EnumParents& p) {
  std::vector<Value> items;
  for (std::uint64_t n : p.numbers) items.push_back(CallArg(n).value);
  return Value(array_from(std::move(items)));
}

// Compares the value forms, which covers patterns and functions with one rule.
bool operator==(const Numbering& a, const Numbering& b) { return a.into_value() == b.into_value(); }
void debug_value(std::string& out, const Numbering& n) { out += repr(n.into_value()); }

const Numbering& enum_default_numbering() {
  // Allocated once and never deleted, so the reference stays valid even while other statics are
  // destroyed at exit.
  static const Numbering* const n = [] {
    auto p = NumberingPattern::parse("1.");
    if (!p) throw_internal("the default list numbering does not parse");
    return new Numbering{std::move(*p)};
  }();
  return *n;
}

// Gives one number per child, in child order. Counting begins at the set start, else at the child
// count when reversed, else at 1. Three plain items get 1, 2, 3, or 3, 2, 1 reversed. An item's
// own number replaces the running one and counting goes on from it: 5 on the second item gives 1,
// 5, 6.
std::vector<std::uint64_t> enum_item_values(const EnumElem& list, const StyleChain& styles) {
  const bool reversed = list.get_reversed(styles);
  const Smart<std::uint64_t> start = list.get_start(styles);
  std::uint64_t n = start.is_custom() ? start.custom_value()
                    : reversed        ? static_cast<std::uint64_t>(list.children.size())
                                      : 1;
  std::vector<std::uint64_t> out;
  out.reserve(list.children.size());
  for (const Content& child : list.children) {
    if (child.is<EnumItem>()) {
      const Smart<std::uint64_t> own = child.elem_data<EnumItem>().get_number(styles);
      if (own.is_custom()) n = own.custom_value();
    }
    // Pushed for children that are not items too, so that the result keeps the same length and
    // indexes as list.children.
    out.push_back(n);
    if (reversed) {
      // The count stops at 0 going down and at kMax going up instead of wrapping: a reversed list
      // of three with start 1 gets 1, 0, 0.
      n = n > 0 ? n - 1 : 0;
    } else {
      n = n < kMax ? n + 1 : kMax;
    }
  }
  return out;
}

// Returns the values and what each item shows. With parents {2} and value 3, a full numbering
// receives {2, 3}; otherwise a pattern formats 3 with its piece for depth 1, and a function
// receives only {3}.
SourceResult<EnumNumbers> enum_item_numbers(Engine& engine, const EnumElem& list,
                                            const StyleChain& styles, Span span) {
  EnumNumbers out;
  out.values = enum_item_values(list, styles);
  const Numbering numbering = list.get_numbering(styles);
  const bool full = list.get_full(styles);
  const EnumParents parents = EnumElem::get_parents(styles);
  // The context carries the styles but no location. It and its tracked wrapper stay outside the
  // loop because every numbering call uses them.
  const Context context(std::nullopt, &styles);
  const memo::Tracked<Context> tracked(context);
  std::vector<std::uint64_t> numbers = parents.numbers;
  // A spare last slot that each round overwrites with the item's value. The vector does not grow
  // after this, so the spans taken from it below stay valid.
  numbers.push_back(0);
  out.shown.reserve(out.values.size());
  for (std::uint64_t n : out.values) {
    const auto* pattern = std::get_if<NumberingPattern>(&numbering.v);
    if (!full && pattern != nullptr) {
      TextElem t;
      // The number of enclosing lists picks the piece of the pattern: 0 in an outermost list, 1 in
      // a list directly within it.
      t.text = Str{SharedString(pattern->apply_kth(engine, span, parents.numbers.size(), n))};
      out.shown.push_back(Content::make(std::move(t)));
      continue;
    }
    numbers.back() = n;
    const std::span<const std::uint64_t> args =
        full ? std::span<const std::uint64_t>(numbers)
             : std::span<const std::uint64_t>(&numbers.back(), 1);
    auto v = numbering.apply(engine, tracked, span, args);
    // The first item whose numbering fails ends the whole list with that error; the numbers shown
    // so far are dropped.
    if (!v) return std::unexpected(std::move(v.error()));
    out.shown.push_back(display(*v));
  }
  return out;
}

SourceResult<Content> enum_construct(Engine& engine, Args& args) {
  EnumElem e;
  MORVANE_CHECK(items::take(args, "tight", e.tight));
  MORVANE_CHECK(items::take(args, "numbering", e.numbering));
  MORVANE_CHECK(items::take(args, "start", e.start));
  MORVANE_CHECK(items::take(args, "full", e.full));
  MORVANE_CHECK(items::take(args, "reversed", e.reversed));
  MORVANE_CHECK(items::take(args, "indent", e.indent));
  MORVANE_CHECK(items::take(args, "body-indent", e.body_indent));
  MORVANE_CHECK(items::take(args, "spacing", e.spacing));
  MORVANE_CHECK(items::take(args, "number-align", e.number_align));
  // Asked for while args still holds the children as they were passed; enum_item_of then turns
  // each of them into content, and an array can no longer be told from an item.
  items::warn_arrays(engine, args, "enum.item", "enum.item(number)[body]");
  MORVANE_TRY(children, items::read<EnumItem>(args, enum_item_of));
  e.children = std::move(children);
  return Content::make(std::move(e));
}

Scope enum_scope() {
  Scope s = Scope::deduplicating();
  s.define("item", element_value(EnumItem::table()));
  return s;
}

template <>
const Locatable& capability_of<Locatable, EnumElem>() {
  static const Locatable cap;
  return cap;
}
template <>
const Tagged& capability_of<Tagged, EnumElem>() {
  static const Tagged cap;
  return cap;
}
template <>
const Tagged& capability_of<Tagged, EnumItem>() {
  static const Tagged cap;
  return cap;
}

}  // namespace morvane::library
