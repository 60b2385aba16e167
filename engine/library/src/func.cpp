/*
 * Gives native functions, element functions, closures, plugins and `with` wrappers a common set of
 * operations: name, scope, text form, equality and conversion from a value. Name and scope look
 * through wrappers by way of `func_innermost`, while `func_repr` and `func_equal` take the
 * wrapping into account. Closures are compared by a hash of their contents, which is computed on
 * first need and kept in the closure.
 */
#include "morvane/library/foundations/func.hpp"

#include "feed.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/math/elements.hpp"
#include "morvane/library/foundations/ops.hpp"
#include "morvane/library/foundations/ty.hpp"

namespace morvane::library {

// The kind of a function sits in the low bits of its static record's address.
static_assert(alignof(NativeFuncData) >= 8 && alignof(ContentVtable) >= 8);

utils::Hash128 closure_hash(const ClosureRepr& c) {
  // A kept hash is returned as it is, so nothing that feeds it may change after the first call.
  // Closures built by `func_from_closure` are held as const for the rest of their life.
  const utils::Hash128 kept = c.hash.get();
  if (kept != utils::Hash128{}) return kept;
  utils::StableHasher h;
  c.node.hash(h);
  // The count goes in before the items, so that the end of the defaults cannot be confused with
  // what is hashed next.
  h.write_usize(c.defaults.size());
  for (const Value& v : c.defaults) hash_value(h, v);
  feed::scope(h, c.captured);
  h.write_usize(c.num_pos_params);
  utils::Hash128 out = h.finish128();
  if (out == utils::Hash128{}) out.lo = 1;  // zero means "not computed"
  c.hash.set(out);
  return out;
}

Func func_from_closure(ClosureRepr closure) {
  Func f;
  f.set_closure(std::make_shared<const ClosureRepr>(std::move(closure)));
  return f;
}

// Follows pointers without copying. The reference returned is `f` itself or lies inside its chain
// of wrappers, so it is valid only as long as `f` keeps that chain alive.
const Func& func_innermost(const Func& f) {
  const Func* at = &f;
  while (at->with()) at = &at->with()->func;
  return *at;
}

std::optional<std::string_view> func_name(const Func& f) {
  const Func& at = func_innermost(f);
  if (at.native() != nullptr) return std::string_view(at.native()->name);
  if (at.element() != nullptr) return std::string_view(at.element()->name);
  // A closure without a name falls through to the empty result.
  if (at.closure() && at.closure()->name) return at.closure()->name->view();
  if (at.plugin()) return at.plugin()->name.view();
  return std::nullopt;
}

// Closures and plugins have no scope and give null, which callers must check for.
const Scope* func_scope(const Func& f) {
  const Func& at = func_innermost(f);
  if (at.native() != nullptr) return &at.native()->scope();
  if (at.element() != nullptr) return &Element(*at.element()).scope();
  return nullptr;
}

std::string func_repr(const Func& f) {
  // Tested first because `func_name` looks through wrappers and would give the name of the
  // function inside.
  if (f.with()) return "(..) => ..";
  if (auto name = func_name(f)) return std::string(*name);
  return "(..) => ..";
}

// Peels one `with` layer off both sides at a time, comparing the stored arguments, and then
// compares what is left by its kind.
bool func_equal(const Func& a, const Func& b) {
  const Func* x = &a;
  const Func* y = &b;
  while (x->with() && y->with()) {
    if (x->with() != y->with() && !ops::equal(Value(x->with()->args), Value(y->with()->args)))
      return false;
    // The same wrapper object means that the rest of both chains is the same too.
    if (x->with() == y->with()) return true;
    x = &x->with()->func;
    y = &y->with()->func;
  }
  // One chain was longer: `f.with(1)` and `f` end up here and differ.
  if (x->with() || y->with()) return false;
  // Native functions are equal only if they share a record. If just one side is native, the other
  // pointer is null and the result is false.
  if (x->native() != nullptr || y->native() != nullptr) return x->native() == y->native();
  if (x->element() != nullptr || y->element() != nullptr) return x->element() == y->element();
  if (x->plugin() || y->plugin()) {
    return x->plugin() && y->plugin() &&
           (x->plugin() == y->plugin() || (x->plugin()->module_hash == y->plugin()->module_hash &&
                                           x->plugin()->state == y->plugin()->state &&
                                           x->plugin()->name.view() == y->plugin()->name.view()));
  }
  if (x->closure() == y->closure()) return true;
  // Reached only for distinct closure objects; the call fills both hash caches for later
  // comparisons.
  return x->closure() && y->closure() && closure_hash(*x->closure()) == closure_hash(*y->closure());
}

HintedStrResult<Func> func_from_value(const Value& v) {
  if (const Func* f = v.get_if<Func>()) return *f;
  if (const Type* t = v.get_if<Type>()) {
    auto ctor = type_constructor(*t);
    if (!ctor) return std::unexpected(HintedString(std::move(ctor.error())));
    // The constructor arrives as a general value and has to hold a function for this dereference.
    return *ctor->get_if<Func>();
  }
  if (const Symbol* s = v.get_if<Symbol>()) {
    // An accent mark puts itself on its argument; an opening delimiter wraps it in its pair.
    if (const NativeFuncData* accent = math::get_accent_func(symbol_get(*s))) {
      Func f;
      f.set_native(accent);
      return f;
    }
    // Accents are tried first, so a symbol known to both lookups acts as an accent.
    if (const NativeFuncData* wrapper = math::get_lr_wrapper_func(symbol_get(*s))) {
      Func f;
      f.set_native(wrapper);
      return f;
    }
    return std::unexpected(
        HintedString(SharedString("symbol " + std::string(symbol_get(*s)) + " is not callable")));
  }
  return std::unexpected(CastInfo::of(Value::Kind::Func).error(v));
}

}  // namespace morvane::library
