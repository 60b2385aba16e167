// Term lists: the default separator, the children's cast with its deprecated array form.

#include "morvane/library/model/terms.hpp"

#include "items.hpp"
#include "method_support.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/terms.hpp"
#include "morvane/library/model/list_caps.hpp"

namespace morvane::library {

namespace {

// Makes an element usable as a function value, which is how the scope can offer it under a name.
// The function refers to the table by address, so the table must outlive it.
Value element_value(const ContentVtable& table) {
  Func f;
  f.set_element(&table);
  return Value(std::move(f));
}

// A term item from one value: an item as it is, or an array of a term and a description.
HintedStrResult<Content> term_item_of(const Value& v) {
  if (const Array* a = v.get_if<Array>()) {
    // The length is checked before either entry is read. The first entry becomes the term and the
    // second the description; a shorter or longer array is an error.
    if (a->items.size() != 2)
      return std::unexpected(HintedString("array must contain exactly two entries"));
    auto term = Cast<Content>::from(a->items[0]);
    if (!term) return std::unexpected(std::move(term.error()));
    auto description = Cast<Content>::from(a->items[1]);
    if (!description) return std::unexpected(std::move(description.error()));
    return Content::make(TermItem{std::move(*term), std::move(*description)});
  }
  if (Cast<Content>::castable(v)) {
    auto c = Cast<Content>::from(v);
    if (!c) return std::unexpected(std::move(c.error()));
    // Content that is not a term item is refused with its own message, because the cast itself
    // succeeded and a type error would mislead.
    if (c->is<TermItem>()) return *c;
    return std::unexpected(HintedString("expected term item or array"));
  }
  // Reached by values that are neither an array nor castable to content; the error names both
  // accepted kinds.
  return std::unexpected(
      (CastInfo::of(Value::Kind::Array) + CastInfo::of(Value::Kind::Content)).error(v));
}

}  // namespace

// A weak horizontal space of 0.6em. The lambda runs on the first call, and the object is never
// freed, so every caller shares one element that stays valid.
const Content& terms_default_separator() {
  static const Content* const sep = [] {
    HElem h;
    h.amount = Spacing::rel(Rel{Ratio{}, Length{0, 0.6}});
    h.weak = true;
    return new Content(Content::make(std::move(h)));
  }();
  return *sep;
}

// Takes the named settings first and then the items. A failure at any step returns at once, so no
// partly filled element gets out.
SourceResult<Content> terms_construct(Engine& engine, Args& args) {
  TermsElem e;
  MORVANE_CHECK(items::take(args, "tight", e.tight));
  MORVANE_CHECK(items::take(args, "separator", e.separator));
  MORVANE_CHECK(items::take(args, "indent", e.indent));
  MORVANE_CHECK(items::take(args, "hanging-indent", e.hanging_indent));
  MORVANE_CHECK(items::take(args, "spacing", e.spacing));
  // The array form still works but draws a warning that names the replacement. This happens before
  // the children are read from the same arguments.
  items::warn_arrays(engine, args, "terms.item", "terms.item(term, description)");
  // Each child goes through term_item_of, so items and two-entry arrays both end up as term items
  // in the list.
  MORVANE_TRY(children, items::read<TermItem>(args, term_item_of));
  e.children = std::move(children);
  return Content::make(std::move(e));
}

// Holds one name, "item", which lets a document write terms.item to build an entry by hand.
Scope terms_scope() {
  Scope s = Scope::deduplicating();
  s.define("item", element_value(TermItem::table()));
  return s;
}

template <>
const Locatable& capability_of<Locatable, TermsElem>() {
  // A capability without data: the lookup just needs an object with a stable address to show that
  // the element has it.
  static const Locatable cap;
  return cap;
}
template <>
const Tagged& capability_of<Tagged, TermsElem>() {
  static const Tagged cap;
  return cap;
}
template <>
const Tagged& capability_of<Tagged, TermItem>() {
  static const Tagged cap;
  return cap;
}

}  // namespace morvane::library
