/*
 * Looks up a named member on a value by dispatching on the value's kind. The outer `field` handles
 * symbols, versions, content, dictionaries, functions, arguments, types and modules, and passes
 * other kinds on to `fields::field`, which knows lengths, relative lengths, alignments and
 * strokes. Function, type and module lookups share `scope_member`, which reports deprecations to
 * the caller's sink. Failures travel back as error text in the result.
 */
#include "morvane/library/foundations/fields.hpp"

#include "morvane/library/foundations/bounds.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "morvane/library/layout/align.hpp"
#include "morvane/library/foundations/symbol.hpp"
#include "morvane/library/visualize/stroke.hpp"

namespace morvane::library {
namespace {

// The message for a missing member is built only when the member is missing: member
// access sits in every loop that calls `calc.rem` and the like.
template <class Missing>
StrResult<Value> scope_member(const Scope& scope, std::string_view name, WarningSink& sink,
                              Missing&& missing) {
  const Binding* b = scope.get(name);
  if (b == nullptr) return std::unexpected(SharedString(missing()));
  // A deprecated binding still resolves: the warning goes to the sink and the value is returned as
  // usual.
  if (b->deprecation) sink.emit(HintedString(*b->deprecation));
  return b->value;
}

// The name is applied to the symbol as a modifier instead of being looked up in a scope, so
// warnings are left to `symbol_modified`, which gets the sink.
StrResult<Value> symbol_modifier(const Symbol& s, std::string_view name, WarningSink& sink) {
  auto out = symbol_modified(s, name, sink);
  if (!out) return std::unexpected(std::move(out.error()));
  return Value(std::move(*out));
}

}  // namespace

StrResult<Value> field(const Value& v, std::string_view name, WarningSink& sink) {
  switch (v.kind()) {
    case Value::Kind::Symbol:
      return symbol_modifier(*v.get_if<Symbol>(), name, sink);
    case Value::Kind::Version: {
      const auto& c = v.get_if<Version>()->components;
      const std::size_t i = name == "major" ? 0 : name == "minor" ? 1 : name == "patch" ? 2 : 3;
      // A version can hold fewer than three components: for 1.2, `patch` gives index 2, which is
      // not below the size of 2, so this reports an error instead of reading past the end.
      if (i >= c.size()) return std::unexpected(SharedString("unknown version component"));
      return Value(static_cast<std::int64_t>(c[i]));
    }
    case Value::Kind::Content: {
      const Content& c = *v.get_if<Content>();
      auto r = c.field_by_name(name);
      if (!r) return std::unexpected(r.error().message(c.elem(), name));
      return std::move(*r);
    }
    case Value::Kind::Dict: {
      if (const Value* x = v.get_if<Dict>()->get(name)) return *x;
      return std::unexpected(SharedString("dictionary does not contain key " + repr_str(name)));
    }
    case Value::Kind::Func: {
      const Scope* scope = value_scope(v);
      // Must stay ahead of the dereference below, as a function without a scope yields null here.
      if (scope == nullptr)
        return std::unexpected(SharedString("cannot access fields on user-defined functions"));
      return scope_member(*scope, name, sink, [&] {
        // `func_name` can return nothing, in which case an empty name goes into the message.
        return "function `" + std::string(func_name(*v.get_if<Func>()).value_or("")) +
               "` does not contain field `" + std::string(name) + "`";
      });
    }
    case Value::Kind::Args: {
      const auto& items = v.get_if<Args>()->items();
      // Searching from the back makes the last of several equal names win: for `a: 1, a: 2` the
      // result is 2. The test decrements after comparing, so an empty list skips the loop and the
      // unsigned index does not wrap inside it.
      for (std::size_t i = items.size(); i-- > 0;) {
        if (items[i].name && items[i].name->view() == name) return items[i].value;
      }
      return std::unexpected(SharedString("no named argument " + repr_str(name)));
    }
    case Value::Kind::Type: {
      const Type t = *v.get_if<Type>();
      return scope_member(type_scope(t), name, sink, [&] {
        return "type " + std::string(type_long_name(t)) + " does not contain field `" +
               std::string(name) + "`";
      });
    }
    case Value::Kind::Module: {
      const Module& m = *v.get_if<Module>();
      // Shared by the two ways a name can be missing: a module without `inner`, and a scope
      // without the name.
      const auto missing = [&] {
        return m.name ? "module `" + std::string(m.name->view()) + "` does not contain `" +
                            std::string(name) + "`"
                      : "module does not contain `" + std::string(name) + "`";
      };
      if (!m.inner) return std::unexpected(SharedString(missing()));
      return scope_member(m.inner->scope, name, sink, missing);
    }
    default:
      // The sink is not passed on, so lookups from here on emit no deprecation warnings.
      return fields::field(v, name);
  }
}

namespace fields {

SharedString missing_field(std::string_view type, std::string_view name) {
  return SharedString(std::string(type) + " does not contain field \"" + std::string(name) + "\"");
}

SharedString no_fields(std::string_view type) {
  return SharedString("cannot access fields on type " + std::string(type));
}

StrResult<Value> field(const Value& v, std::string_view name) {
  if (const Length* l = v.get_if<Length>()) {
    if (name == "em") return Value(l->em);
    // The result is still a length, with its em part cleared: for 3pt + 2em this gives 3pt.
    if (name == "abs") return Value(Length{l->abs, 0});
    return std::unexpected(missing_field("length", name));
  }
  if (const Rel* r = v.get_if<Rel>()) {
    // `ratio` and `length` are the names scripts use for the struct's `rel` and `abs`.
    if (name == "ratio") return Value(r->rel);
    if (name == "length") return Value(r->abs);
    return std::unexpected(missing_field("relative length", name));
  }
  if (const Alignment* a = dyn_cast<Alignment>(v)) return alignment_field(*a, name);
  if (const StrokeValue* s = dyn_cast<StrokeValue>(v)) return stroke_field(s->stroke, name);
  // Reached only when the type matched none of the cases above. An unknown name on a length or
  // relative length gets `missing_field` instead, so the two messages tell a wrong name from a
  // wrong type.
  return std::unexpected(no_fields(type_name_of(v)));
}

}  // namespace fields
}  // namespace morvane::library
