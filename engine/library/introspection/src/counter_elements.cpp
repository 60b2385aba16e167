// The counter's update and display elements. Neither is made from markup: the
// counter's methods and layout make them.

#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/introspection/counter.hpp"

namespace morvane::library {

namespace {

// C++ has no arrays of length zero, so this holds one null entry and the tables take a span of
// length 0 over it.
const char* const kNoKeywords[] = {nullptr};

// Both element tables use this constructor, so a script call to either element ends in this error
// whatever its arguments are.
SourceResult<Content> construct(Engine&, Args& args) {
  return std::unexpected(
      Diagnostics({SourceDiagnostic::error(args.span(), "cannot be constructed manually")}));
}
SourceResult<Styles> set(Engine&, Args&) { return Styles{}; }
Scope scope() { return Scope{}; }
// Each element type has a store of its own, made on first use. The two must not be merged, as each
// table hands out its own.
ElementStore& update_store() {
  static ElementStore s;
  return s;
}
ElementStore& display_store() {
  static ElementStore s;
  return s;
}
void no_children(const Content&, void*, ChildVisitor) {}

// ---- The update element

const CounterUpdateElem& update_of(const Content& c) { return c.elem_data<CounterUpdateElem>(); }

// The id is the field's position in kUpdateFields. The update selector filters on field 0 by
// number, so `key` must stay first.
std::optional<std::uint8_t> update_field_id(std::string_view name) {
  if (name == "key") return 0;
  return std::nullopt;
}
CastInfo key_info() { return Cast<CounterKey>::info(); }
// The key is a required field: it is set on each element, and the style chain neither supplies nor
// changes it. That is why the style functions below read the element itself, return nothing or do
// nothing.
bool key_is_set(const Content&) { return true; }
std::optional<Value> key_get(const Content& c) { return update_of(c).key.into_value(); }
std::optional<Value> key_get_styles(const Content& c, const StyleChain&) { return key_get(c); }
std::optional<Value> key_from_styles(const StyleChain&) { return std::nullopt; }
void key_materialize(Content&, const StyleChain&) {}
bool key_eq(const Content& a, const Content& b) { return update_of(a).key == update_of(b).key; }

// The entries are matched by position, so a new one must go exactly where FieldVtable declares it.
const FieldVtable kUpdateFields[] = {{
    "key",
    "The key that identifies the counter.",
    "engine/library/introspection/src/counter_elements.cpp",
    "CounterUpdateElem::key",
    true,
    false,
    true,
    false,
    false,
    key_info,
    nullptr,
    key_is_set,
    key_get,
    key_get_styles,
    key_from_styles,
    key_materialize,
    key_eq,
    FieldKind::Required,
}};

// A counter's run reaches this through the Count capability and so gets the element's own update
// instead of the default step.
std::optional<CounterUpdate> count_update(const Content& c) { return update_of(c).update; }

// The pointer comes back untyped and the caller casts it to the type it asked for, so each id must
// return an object of just that type. The objects are static, which keeps the pointers valid, and
// null means the element lacks the capability.
const void* update_capability(TypeId id) {
  static const Locatable locatable{};
  static const Count count{count_update};
  if (id == type_id<Locatable>()) return &locatable;
  if (id == type_id<Count>()) return &count;
  return nullptr;
}
// The block must be deleted as the type it was made as, so that the key and the update in it are
// destroyed.
void update_drop(Inner* inner) { delete static_cast<InnerOf<CounterUpdateElem>*>(inner); }
Content update_clone(const Content& c) { return Content::clone_impl<CounterUpdateElem>(c); }
utils::Hash128 update_hash(const Content& c) {
  utils::StableHasher h;
  update_of(c).key.hash(h);
  update_of(c).update.hash(h);
  return h.finish128();
}
// The update has no comparison of its own here and is compared by hash. As that hash takes in a
// function's span, the same function written at two places gives two different updates.
bool update_eq(const Content& a, const Content& b) {
  return update_of(a).key == update_of(b).key && update_hash(a) == update_hash(b);
}
void update_debug(const Content& c, std::string& out) {
  out += "CounterUpdateElem { key: " + update_of(c).key.repr() + " }";
}
const char* const kUpdateCaps[] = {"Locatable", "Count"};

const ContentVtable kUpdateTable = {
    "counter-update",
    "Counter Update",
    "Executes an update of a counter.",
    "engine/library/introspection/src/counter_elements.cpp",
    "CounterUpdateElem",
    std::span<const char* const>(kNoKeywords, 0),
    std::span<const FieldVtable>(kUpdateFields),
    update_field_id,
    construct,
    set,
    nullptr,
    scope,
    update_capability,
    update_drop,
    update_clone,
    update_hash,
    update_debug,
    update_eq,
    nullptr,
    update_store,
    no_children,
    std::span<const char* const>(kUpdateCaps, 2),
};

// ---- The display element

const CounterDisplayElem& display_of(const Content& c) { return c.elem_data<CounterDisplayElem>(); }

std::optional<std::uint8_t> no_field(std::string_view) { return std::nullopt; }
// Display elements are locatable because the display rule answers for the element's own location.
// They offer no Count, unlike updates.
const void* display_capability(TypeId id) {
  static const Locatable locatable{};
  static const QueryExempt exempt{};
  if (id == type_id<Locatable>()) return &locatable;
  if (id == type_id<QueryExempt>()) return &exempt;
  return nullptr;
}
void display_drop(Inner* inner) { delete static_cast<InnerOf<CounterDisplayElem>*>(inner); }
Content display_clone(const Content& c) { return Content::clone_impl<CounterDisplayElem>(c); }
// The flag before the numbering keeps a display without one apart from a display with one. The
// counter is dereferenced, so it must be set before the element is hashed, compared or printed.
utils::Hash128 display_hash(const Content& c) {
  const auto& d = display_of(c);
  utils::StableHasher h;
  d.counter->key.hash(h);
  h.write_usize(d.numbering ? 1 : 0);
  if (d.numbering) d.numbering->hash(h);
  h.write_u8(d.both ? 1 : 0);
  return h.finish128();
}
// Equality rests on the hash alone, so whatever is added to the element must be added to
// display_hash, or two different displays compare equal.
bool display_eq(const Content& a, const Content& b) { return display_hash(a) == display_hash(b); }
void display_debug(const Content& c, std::string& out) {
  out += "CounterDisplayElem { counter: " + display_of(c).counter->repr() + " }";
}
const char* const kDisplayCaps[] = {"Locatable", "QueryExempt"};

// The field list is empty and no_field knows no name, so the counter and the numbering cannot be
// reached as fields.
const ContentVtable kDisplayTable = {
    "counter-display",
    "Counter Display",
    "Executes a display of a counter.",
    "engine/library/introspection/src/counter_elements.cpp",
    "CounterDisplayElem",
    std::span<const char* const>(kNoKeywords, 0),
    std::span<const FieldVtable>(),
    no_field,
    construct,
    set,
    nullptr,
    scope,
    display_capability,
    display_drop,
    display_clone,
    display_hash,
    display_debug,
    display_eq,
    nullptr,
    display_store,
    no_children,
    std::span<const char* const>(kDisplayCaps, 2),
};

}  // namespace

const ContentVtable& CounterUpdateElem::table() { return kUpdateTable; }
const ContentVtable& CounterDisplayElem::table() { return kDisplayTable; }

}  // namespace morvane::library
