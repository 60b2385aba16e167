// Writable places, field reads and the methods that change a collection in place.

#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/array.hpp"
#include "morvane/library/foundations/dict.hpp"
#include "morvane/library/foundations/fields.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "vm.hpp"

namespace morvane::eval {

using syntax::SyntaxKind;
using K = Value::Kind;

std::string missing_method(std::string_view type, std::string_view method) {
  return "type " + std::string(type) + " has no method `" + std::string(method) + "`";
}

// The union of the array and dictionary names. Whether the target's own type has the method is
// settled in `call_method_mut`, so `push` on a dictionary passes here and is refused there.
bool is_mutating_method(std::string_view name) {
  return name == "push" || name == "pop" || name == "insert" || name == "remove";
}
bool is_dict_mutating_method(std::string_view name) { return name == "insert" || name == "remove"; }

namespace {

// Resolves a name to the storage behind its binding. Two steps can refuse, finding the binding and
// getting write access to it, and both errors are placed at the identifier.
SourceResult<Value*> ident_access(Vm& vm, ast::Ident ident) {
  const Span span = ident.to_untyped().span();
  // Tracing comes before the write access, so an inspected variable is recorded with the value it
  // has before the change, even when the write is then refused.
  if (vm.inspected && *vm.inspected == span) {
    if (auto b = vm.scopes.get(ident.as_str())) vm.trace((*b)->value);
  }
  auto b = vm.scopes.get_mut(ident.as_str());
  if (!b) return std::unexpected(error_at(span, std::move(b.error())));
  auto w = (*b)->write();
  if (!w) return std::unexpected(error_at(span, w.error().view()));
  return *w;
}

// Only `at`, `first` and `last` called as methods can yield a place inside a collection. Other
// calls produce a value that nobody holds, so there is nothing to write to.
SourceResult<Value*> call_access(Vm& vm, ast::FuncCall call) {
  const Span span = call.to_untyped().span();
  const auto field = call.callee().as<ast::FieldAccess>();
  const std::string_view name = field ? field->field().as_str() : std::string_view();
  if (!field || (name != "at" && name != "first" && name != "last")) {
    // The call is still evaluated, so an error inside it is reported in preference to the
    // complaint about a temporary value.
    auto v = eval_expr(vm, *ast::Expr::from_untyped(call.to_untyped()));
    if (!v) return std::unexpected(std::move(v.error()));
    return std::unexpected(error_at(span, "cannot mutate a temporary value"));
  }
  // Arguments come before the target's place: evaluating them can run code that changes the same
  // collection, which could leave an already taken pointer dangling.
  auto args = eval_args(vm, call.args());
  if (!args) return std::unexpected(std::move(args.error()));
  if (args->span().is_detached()) args->set_span(span);
  auto place = access(vm, field->target());
  if (!place) return place;
  Value& target = **place;
  // Gathering the lookup in one lambda gives its failures a single exit, where the call's
  // tracepoint is added. Errors from the arguments or from reaching the target have returned
  // earlier and do not get it.
  auto body = [&]() -> SourceResult<Value*> {
    Value* out = nullptr;
    if (Array* a = std::get_if<Array>(&target.repr_mut())) {
      library::StrResult<Value*> r = nullptr;
      if (name == "at") {
        auto index = library::expect<std::int64_t>(*args, "index");
        if (!index) return std::unexpected(std::move(index.error()));
        r = library::array_at_mut(*a, *index);
      } else {
        r = name == "first" ? library::array_first_mut(*a) : library::array_last_mut(*a);
      }
      if (!r) return std::unexpected(error_at(span, r.error().view()));
      out = *r;
    } else if (Dict* d = std::get_if<Dict>(&target.repr_mut()); d != nullptr && name == "at") {
      auto key = library::expect<Str>(*args, "key");
      if (!key) return std::unexpected(std::move(key.error()));
      auto r = library::dict_at_mut(*d, key->text.view());
      if (!r) return std::unexpected(error_at(span, std::move(r.error())));
      out = *r;
    } else {
      // Reached by other types, and by dictionaries for `first` and `last`. The type's scope
      // decides the message: a method that exists there returns a temporary, while an unknown name
      // is a missing method.
      const auto& scope = library::type_scope(library::type_of(target));
      if (scope.get(name) != nullptr)
        return std::unexpected(error_at(span, "cannot mutate a temporary value"));
      return std::unexpected(error_at(span, missing_method(library::type_name_of(target), name)));
    }
    // Surplus arguments are looked for after the lookup, so a bad index or key is reported first.
    if (auto done = library::finish(*args); !done) return std::unexpected(std::move(done.error()));
    return out;
  };
  auto r = body();
  if (!r) {
    library::trace_diagnostics(
        r.error(), vm.engine.world,
        [name] { return library::Tracepoint::call(SharedString(name)); }, span);
  }
  return r;
}

}  // namespace

// Returns a pointer into live storage, not a copy, so it must be used before the collection
// changes again. The walk recurses towards the variable and resolves on the way back: for
// `a.b.at(0)` the call asks for the place of `a.b`, which asks for `a`; then `b` is looked up in
// that dictionary and element 0 in that array.
SourceResult<Value*> access(Vm& vm, ast::Expr expr) {
  switch (expr.kind()) {
    case SyntaxKind::Parenthesized:
      return access(vm, ast::Parenthesized::from_untyped(expr.to_untyped())->expr());
    case SyntaxKind::Ident:
      return ident_access(vm, *expr.as<ast::Ident>());
    case SyntaxKind::FieldAccess: {
      const auto field = *expr.as<ast::FieldAccess>();
      auto dict = access_dict(vm, field);
      if (!dict) return std::unexpected(std::move(dict.error()));
      auto r = library::dict_at_mut(**dict, field.field().as_str());
      if (!r) return std::unexpected(error_at(expr.to_untyped().span(), std::move(r.error())));
      return *r;
    }
    case SyntaxKind::FuncCall:
      return call_access(vm, *expr.as<ast::FuncCall>());
    default: {
      // Evaluated only so that the expression's own error wins over the general one.
      auto v = eval_expr(vm, expr);
      if (!v) return std::unexpected(std::move(v.error()));
      return std::unexpected(error_at(expr.to_untyped().span(), "cannot mutate a temporary value"));
    }
  }
}

// Yields the dictionary that holds the field rather than the field's entry, so the caller decides
// how to treat the key. When the target is something else, its type picks the error, which points
// at the target and not at the field.
SourceResult<Dict*> access_dict(Vm& vm, ast::FieldAccess node) {
  const ast::Expr target = node.target();
  auto place = access(vm, target);
  if (!place) return std::unexpected(std::move(place.error()));
  Value& v = **place;
  if (Dict* d = std::get_if<Dict>(&v.repr_mut())) return d;
  const Span span = target.to_untyped().span();
  const std::string type(library::type_name_of(v));
  switch (v.kind()) {
    case K::Content:
    case K::Func:
    case K::Args:
    case K::Module:
      return std::unexpected(error_at(span, "cannot mutate fields on " + type));
    case K::Length:
    case K::Relative:
    case K::Version: {
      HintedString h(SharedString("fields on " + type + " are not yet mutable"));
      h.push_hint(
          SharedString("try creating a new " + type + " with the updated field value instead"));
      return std::unexpected(error_at(span, std::move(h)));
    }
    default: {
      // Alignments and strokes are dynamic values; their types name them.
      if (type == "alignment" || type == "stroke") {
        HintedString h(SharedString("fields on " + type + " are not yet mutable"));
        h.push_hint(
            SharedString("try creating a new " + type + " with the updated field value instead"));
        return std::unexpected(error_at(span, std::move(h)));
      }
      return std::unexpected(error_at(span, type + " does not have accessible fields"));
    }
  }
}

// Tries the ordinary fields first. If that fails and the target is an element function, the name
// is looked up as a settable field in the current styles, and the original error is kept for when
// this finds nothing.
SourceResult<Value> access_field(Vm& vm, const Value& target, std::string_view name, Span span) {
  auto sink = library::WarningSink::at(vm.engine, span);
  auto r = library::field(target, name, sink);
  if (r) return std::move(*r);
  if (const Func* f = target.get_if<Func>(); f != nullptr && f->element() != nullptr) {
    const library::Element elem(*f->element());
    if (auto id = elem.field_id(name)) {
      auto chain = library::context_styles(vm.context);
      if (chain && *chain != nullptr) {
        if (auto v = elem.field_from_styles(*id, **chain)) return std::move(*v);
      } else if (!chain) {
        // No styles are available from the context. The field is tried against an empty chain just
        // to choose the error: if it would resolve there, the lack of context is the real cause
        // and is reported; otherwise the plain field error below applies.
        const library::StyleChain defaults;
        if (elem.field_from_styles(*id, defaults))
          return std::unexpected(error_at(span, std::move(chain.error())));
      }
    }
  }
  return std::unexpected(error_at(span, r.error().view()));
}

SourceResult<Value> eval_field_access(Vm& vm, ast::FieldAccess node) {
  auto target = eval_expr(vm, node.target());
  if (!target) return target;
  // The span is that of the field name, so errors and warnings point at the name and not at the
  // whole expression.
  return access_field(vm, *target, node.field().as_str(), node.field().to_untyped().span());
}

// Changes `target` in place. Each branch takes its arguments in the order the method declares
// them, and the shared tail then refuses any that are left over.
SourceResult<Value> call_method_mut(Value& target, std::string_view method, Args args, Span span) {
  // Places a library error at the call's span and wraps a success as a value; a routine that
  // returns nothing gives the default `Value`.
  auto at = [span](auto r) -> SourceResult<Value> {
    if (!r) return std::unexpected(error_at(span, std::string(r.error().view())));
    if constexpr (std::is_same_v<std::decay_t<decltype(*r)>, void>) {
      return Value();
    } else {
      return Value(std::move(*r));
    }
  };
  // Starts as a success, because `push` and the dictionary's `insert` produce no result and leave
  // it untouched.
  SourceResult<Value> out = Value();
  if (Array* a = std::get_if<Array>(&target.repr_mut())) {
    if (method == "push") {
      auto v = library::expect<Value>(args, "value");
      if (!v) return std::unexpected(std::move(v.error()));
      library::array_push(*a, std::move(*v));
    } else if (method == "pop") {
      out = at(library::array_pop(*a));
    } else if (method == "insert") {
      auto i = library::expect<std::int64_t>(args, "index");
      if (!i) return std::unexpected(std::move(i.error()));
      auto v = library::expect<Value>(args, "value");
      if (!v) return std::unexpected(std::move(v.error()));
      out = at(library::array_insert(*a, *i, std::move(*v)));
    } else if (method == "remove") {
      auto i = library::expect<std::int64_t>(args, "index");
      if (!i) return std::unexpected(std::move(i.error()));
      auto d = library::named<Value>(args, "default");
      if (!d) return std::unexpected(std::move(d.error()));
      out = at(library::array_remove(*a, *i, std::move(*d)));
    } else {
      return std::unexpected(error_at(span, missing_method("array", method)));
    }
  } else if (Dict* d = std::get_if<Dict>(&target.repr_mut())) {
    if (method == "insert") {
      auto k = library::expect<Str>(args, "key");
      if (!k) return std::unexpected(std::move(k.error()));
      auto v = library::expect<Value>(args, "value");
      if (!v) return std::unexpected(std::move(v.error()));
      library::dict_insert(*d, std::string(k->text.view()), std::move(*v));
    } else if (method == "remove") {
      auto k = library::expect<Str>(args, "key");
      if (!k) return std::unexpected(std::move(k.error()));
      auto def = library::named<Value>(args, "default");
      if (!def) return std::unexpected(std::move(def.error()));
      out = at(library::dict_remove(*d, k->text.view(), std::move(*def)));
    } else {
      return std::unexpected(error_at(span, missing_method("dictionary", method)));
    }
  } else {
    return std::unexpected(error_at(span, missing_method(library::type_name_of(target), method)));
  }
  // The method's own error comes first. Leftover arguments are examined only after it has
  // succeeded, when the change is already made.
  if (!out) return out;
  if (auto done = library::finish(args); !done) return std::unexpected(std::move(done.error()));
  return out;
}

}  // namespace morvane::eval
