// The function type's scope: `with` applies arguments ahead of a call's own, `where`
// turns an element function into a selector over its fields.

#include "method_support.hpp"
#include "morvane/library/foundations/selector.hpp"

namespace morvane::library {

namespace {

using namespace methods;
using K = Value::Kind;

constexpr ParamInfo kSelf = MORVANE_SELF(Func);

SourceResult<Value> with_call(Engine&, Args& args) {
  MORVANE_TRY(self, expect<Func>(args, "self"));
  // Everything else, positional and named, is stored; the list is left empty.
  Args stored(args.span(), {});
  // The receiver must already have been taken, or it would be stored as one of the applied
  // arguments.
  std::swap(stored.items_mut(), args.items_mut());
  Func f;
  f.span = self.span;
  // Moves from `self`, which is why its span is copied on the line before. The wrapper sits behind
  // a shared pointer to const, and `func_equal` uses the identity of that pointer as a shortcut.
  f.set_with(std::make_shared<const WithRepr>(WithRepr{std::move(self), std::move(stored)}));
  return Value(std::move(f));
}
// The seventh flag is set, unlike in the rows of the number types: this one row stands for all the
// remaining arguments.
const ParamInfo with_params[] = {kSelf, ParamInfo{"arguments", "The arguments to apply.", &any_info,
                                                  nullptr, true, false, true, true}};
const NativeFuncData with_rec{"with",
                              "With",
                              "Returns a new function that has the given arguments pre-applied.",
                              {},
                              std::span<const ParamInfo>(with_params),
                              &func_info,
                              with_call};

// Builds the selector in three steps: collect the named arguments, check that the receiver is a
// bare element function, then turn each name into a field id paired with its value.
SourceResult<Value> where_call(Engine&, Args& args) {
  MORVANE_TRY(self, expect<Func>(args, "self"));
  const Dict named_args = args.to_named();
  auto& list = args.items_mut().make_mut();
  // The named arguments were copied into the dictionary just above, so they can be removed; only
  // positional ones remain in the list.
  std::erase_if(list, [](const Arg& a) { return a.name.has_value(); });
  // An element function with arguments applied by `with` is turned down too, since those arguments
  // would have no place in the selector.
  if (self.element() == nullptr || self.with()) {
    return std::unexpected(
        message_at(SharedString("`where()` can only be called on element functions"), args.span()));
  }
  SelectorFilters filters;
  // Without named arguments the filter list stays empty, and the selector is limited by the
  // element alone.
  if (named_args.p) {
    for (const auto& [key, value] : named_args.p->entries) {
      std::optional<std::uint8_t> id;
      // `label` is handled before the field lookup and gets the reserved id 255, so an element's
      // own field table is not asked about it.
      if (key == "label") {
        id = 255;
      } else {
        id = self.element()->field_id(key);
      }
      // One unknown name fails the whole call, and the filters collected so far are dropped.
      if (!id) {
        return std::unexpected(
            message_at(SharedString("element `" + std::string(self.element()->name) +
                                    "` does not have field `" + key.str() + "`"),
                       args.span()));
      }
      filters.push(SelectorFilter{*id, value});
    }
  }
  return into_dyn(Selector::elem(Element(*self.element()), std::move(filters)));
}
const ParamInfo where_params[] = {kSelf, ParamInfo{"fields", "The field values to match.",
                                                   &any_info, nullptr, true, false, true, true}};
// A selector is described by its own type record and not by a value kind, so this goes through
// `of_type`.
CastInfo selector_info() { return CastInfo::of_type(Type{&Selector::type_record()}); }
const NativeFuncData where_rec{"where",
                               "Where",
                               "A selector for this element with the given field values.",
                               {},
                               std::span<const ParamInfo>(where_params),
                               &selector_info,
                               where_call};

// `func_equal` compares native functions by the address of their record, so each method keeps a
// single static one.
const NativeFuncData* const kMethods[] = {&with_rec, &where_rec};

}  // namespace

Scope function_scope() {
  Scope s = Scope::deduplicating();
  for (const NativeFuncData* r : kMethods) s.define_func_with_data(*r);
  return s;
}

}  // namespace morvane::library
