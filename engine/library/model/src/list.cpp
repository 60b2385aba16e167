// Bullet lists: markers, their casts and resolution by depth, the children's cast, and
// the in-place styling of items that realization uses when it groups them.

#include "morvane/library/generated/text.hpp"
#include "morvane/library/model/list.hpp"

#include "items.hpp"
#include "method_support.hpp"
#include "morvane/library/generated/enum.hpp"
#include "morvane/library/generated/list.hpp"
#include "morvane/library/generated/terms.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/foundations/array.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/context.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/model/list_caps.hpp"

namespace morvane::library {

namespace {

// Holds what a bullet list needs before layout: the choice of marker by nesting depth, the casts
// between markers and script values, the construction of a list from its arguments, and the
// styling of grouped items. A marker is either a list of contents or a function of the depth. The
// cast from a value refuses an empty array, and the depth lookup relies on that. Equality and
// hashing follow the marker's value, so they agree with the cast.
Content text_content(std::string_view s) {
  TextElem t;
  t.text = Str{SharedString(s)};
  return Content::make(std::move(t));
}

Value element_value(const ContentVtable& table) {
  Func f;
  f.set_element(&table);
  return Value(std::move(f));
}

// A list item from one value: an item's body, or any other content as a new body.
HintedStrResult<Content> list_item_of(const Value& v) {
  // Refused up front with an error that names content as the expected kind.
  if (!Cast<Content>::castable(v))
    return std::unexpected(CastInfo::of(Value::Kind::Content).error(v));
  auto c = Cast<Content>::from(v);
  if (!c) return std::unexpected(std::move(c.error()));
  ListItem item;
  // A value that already is a list item contributes its body, so one item does not end up nested
  // inside another.
  item.body = c->is<ListItem>() ? c->elem_data<ListItem>().body : *c;
  Content out = Content::make(std::move(item));
  // Only a value that was content to begin with passes its span on; one converted from another
  // kind does not.
  if (v.kind() == Value::Kind::Content) out.set_span(c->span());
  return out;
}

}  // namespace

// Built once and never freed, so the reference stays valid for the whole run. Its three bullets
// repeat with depth.
const ListMarker& ListMarker::standard() {
  static const ListMarker* const m = new ListMarker{
      std::vector<Content>{text_content("\u2022"), text_content("\u2023"), text_content("\u2013")}};
  return *m;
}

SourceResult<Content> ListMarker::resolve(Engine& engine, const StyleChain& styles,
                                          std::size_t depth) const {
  if (const auto* list = std::get_if<std::vector<Content>>(&v))
    return (*list)[depth % list->size()];
  // The function sees the styles but no location. The context is a local that the tracked handle
  // refers to, so it has to outlive the call below.
  const Context context(std::nullopt, &styles);
  const memo::Tracked<Context> tracked(context);
  Args args(Span::detached(), {});
  // The depth is passed as the first positional argument, as it came in and without the wrapping
  // used for lists.
  args.insert(0, Span::detached(), CallArg(static_cast<std::uint64_t>(depth)).value);
  auto r = call_impl(engine, tracked, std::get<Func>(v), std::move(args));
  if (!r) return std::unexpected(std::move(r.error()));
  // The function may return a value of another kind than content; display turns it into content.
  return display(*r);
}

bool operator==(const ListMarker& a, const ListMarker& b) {
  const Func* fa = std::get_if<Func>(&a.v);
  const Func* fb = std::get_if<Func>(&b.v);
  // If either side is a function both must be, so a function never equals a list, whatever it
  // would return.
  if (fa != nullptr || fb != nullptr)
    return fa != nullptr && fb != nullptr && Value(*fa) == Value(*fb);
  return std::get<std::vector<Content>>(a.v) == std::get<std::vector<Content>>(b.v);
}

Value Cast<ListMarker>::into(const ListMarker& m) {
  if (const Func* f = std::get_if<Func>(&m.v)) return Value(*f);
  const auto& list = std::get<std::vector<Content>>(m.v);
  // A single marker is written as bare content rather than an array of one. The cast back turns
  // that into a one-element list again, so the round trip keeps the marker.
  if (list.size() == 1) return Value(list[0]);
  std::vector<Value> items;
  items.reserve(list.size());
  for (const Content& c : list) items.emplace_back(c);
  return Value(array_from(std::move(items)));
}
bool Cast<ListMarker>::castable(const Value& v) {
  return Cast<Content>::castable(v) || v.kind() == Value::Kind::Array || Cast<Func>::castable(v);
}
HintedStrResult<ListMarker> Cast<ListMarker>::from(const Value& v) {
  // Content is tried first, so a value that casts to content becomes a single marker even if a
  // later branch would also accept it.
  if (Cast<Content>::castable(v)) {
    auto c = Cast<Content>::from(v);
    if (!c) return std::unexpected(std::move(c.error()));
    return ListMarker{std::vector<Content>{std::move(*c)}};
  }
  if (const Array* a = v.get_if<Array>()) {
    // Keeps the rule that a marker list has at least one entry, on which the lookup by depth
    // depends.
    if (a->items.empty())
      return std::unexpected(HintedString("array must contain at least one marker"));
    std::vector<Content> list;
    for (const Value& item : a->items) list.push_back(display(item));
    return ListMarker{std::move(list)};
  }
  if (Cast<Func>::castable(v)) {
    auto f = Cast<Func>::from(v);
    if (!f) return std::unexpected(std::move(f.error()));
    return ListMarker{std::move(*f)};
  }
  return std::unexpected(info().error(v));
}
CastInfo Cast<ListMarker>::info() {
  return CastInfo::of(Value::Kind::Content) + CastInfo::of(Value::Kind::Array) +
         CastInfo::of(Value::Kind::Func);
}
void hash_value(utils::StableHasher& h, const ListMarker& m) {
  // Hashes the value form, so a marker hashes like the value it would be written as.
  hash_value(h, Cast<ListMarker>::into(m));
}

// A custom spacing wins. Otherwise a tight list uses the paragraph leading and a loose one the
// paragraph spacing, read through a ParElem with no fields set so that the styles decide.
Length list_item_gap(bool tight, const Smart<Length>& spacing, const StyleChain& styles) {
  if (spacing.is_custom()) return spacing.custom_value();
  const ParElem par;
  return tight ? par.get_leading(styles) : par.get_spacing(styles);
}

// Styles go into the item's parts rather than around it, because a wrapped item would no longer
// answer is<ListItem>() and its siblings. Content of another kind is wrapped whole.
Content list_item_styled(Content item, Styles styles) {
  if (styles.empty()) return item;
  if (item.is<ListItem>()) {
    ListItem& e = item.elem_mut<ListItem>();
    e.body = styled_with_map(std::move(e.body), std::move(styles));
    return item;
  }
  if (item.is<EnumItem>()) {
    EnumItem& e = item.elem_mut<EnumItem>();
    e.body = styled_with_map(std::move(e.body), std::move(styles));
    return item;
  }
  if (item.is<TermItem>()) {
    TermItem& e = item.elem_mut<TermItem>();
    // The term gets a copy and the description the moved original; in the other order the term
    // would be styled from a moved-from value.
    e.term = styled_with_map(std::move(e.term), styles);
    e.description = styled_with_map(std::move(e.description), std::move(styles));
    return item;
  }
  return styled_with_map(std::move(item), std::move(styles));
}

// The named settings are taken out first, then items::read turns what is given as children into
// list items through list_item_of.
SourceResult<Content> list_construct(Engine&, Args& args) {
  ListElem e;
  MORVANE_CHECK(items::take(args, "tight", e.tight));
  MORVANE_CHECK(items::take(args, "marker", e.marker));
  MORVANE_CHECK(items::take(args, "indent", e.indent));
  MORVANE_CHECK(items::take(args, "body-indent", e.body_indent));
  MORVANE_CHECK(items::take(args, "spacing", e.spacing));
  MORVANE_CHECK(items::take(args, "marker-align", e.marker_align));
  MORVANE_TRY(children, items::read<ListItem>(args, list_item_of));
  e.children = std::move(children);
  return Content::make(std::move(e));
}

Scope list_scope() {
  Scope s = Scope::deduplicating();
  s.define("item", element_value(ListItem::table()));
  return s;
}

// These specializations attach capabilities to the element types. Each object is a function-local
// static, so the returned reference does not dangle.
template <>
const Locatable& capability_of<Locatable, ListElem>() {
  static const Locatable cap;
  return cap;
}
template <>
const Tagged& capability_of<Tagged, ListElem>() {
  static const Tagged cap;
  return cap;
}
template <>
const Tagged& capability_of<Tagged, ListItem>() {
  static const Tagged cap;
  return cap;
}

}  // namespace morvane::library
