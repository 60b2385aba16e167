// Call expressions: arguments, what `target.field(..)` means, and calling a function
// value with the stack guard and call trace points.

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/array.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/dict.hpp"
#include "morvane/library/foundations/fields.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "stack_guard.hpp"
#include "vm.hpp"

namespace morvane::eval {

using syntax::SyntaxKind;
using K = Value::Kind;

namespace {

// The name and value go straight into the argument: each is moved once.
template <class Name, class V>
void add_value_arg(std::vector<library::Arg>& out, Span span, Name&& name, V&& v, Span value_span) {
  out.emplace_back(span, std::forward<Name>(name), std::forward<V>(v), value_span);
}

// A method's receiver, put first in its argument list.
struct Receiver {
  Value value;
  Span span;
};

SourceResult<Args> collect_args(Vm& vm, ast::Args node, std::optional<Receiver> receiver,
                                Span call_span);

}  // namespace

SourceResult<FieldCallee> eval_field_callee(Vm& vm, const syntax::SyntaxNode& access,
                                            std::string_view name, Span field_span, Value target,
                                            bool in_math) {
  std::optional<Value> found;
  bool method = false;
  auto from_scope = [&](const Scope& scope) {
    const Binding* b = scope.get(name);
    if (b == nullptr) return false;
    if (b->deprecation) {
      for (auto d : library::at_span(HintedString(*b->deprecation), field_span)) {
        d.severity = library::Severity::Warning;
        vm.engine.sink_warn(std::move(d));
      }
    }
    found = b->value;
    method = true;
    return true;
  };
  const Span access_span = access.span();
  if (!from_scope(library::type_scope(library::type_of(target)))) {
    const Content* content = target.get_if<Content>();
    if (content == nullptr || !from_scope(content->elem().scope())) {
      const auto kind = target.kind();
      auto sink = library::WarningSink::at(vm.engine, field_span);
      auto f = library::field(target, name, sink);
      if (kind == K::Symbol || kind == K::Func || kind == K::Type || kind == K::Module) {
        if (!f) return std::unexpected(error_at(field_span, f.error().view()));
        found = std::move(*f);
      } else {
        const bool elem = content != nullptr;
        const std::string owner =
            elem ? std::string(content->elem().name()) : std::string(library::type_name_of(target));
        if (!f) {
          return std::unexpected(error_at(access_span, std::string(elem ? "element " : "type ") +
                                                           owner + " has no method `" +
                                                           std::string(name) + "`"));
        }
        std::string message;
        if (kind == K::Dict) {
          message = "cannot directly call dictionary keys as functions";
        } else if (kind == K::Args) {
          message = "cannot directly call named argument fields as functions";
        } else {
          message = "`" + std::string(name) + "` is not a valid method for " +
                    (elem ? "element" : "type") + " `" + owner + "`";
        }
        HintedString failure{SharedString(message)};
        const std::string text(access.full_text().view());
        if (library::func_from_value(*f)) {
          failure.push_hint(SharedString(std::string("to call the stored function, ") +
                                         (in_math ? "use code mode and " : "") +
                                         "wrap the field access in parentheses: `" +
                                         (in_math ? "#" : "") + "(" + text + ")(..)`"));
        } else if (in_math) {
          failure.push_hint(SharedString("try adding a space before the parentheses"));
        } else {
          const char* what = kind == K::Dict ? "key" : kind == K::Args ? "argument" : "field";
          failure.push_hint(SharedString("to access the `" + std::string(name) + "` " + what +
                                         ", remove the function arguments: `" + text + "`"));
        }
        if (kind == K::Dict) {
          failure.push_hint(SharedString(
              "dictionary keys cannot be used with method syntax as keys could conflict with built-in method names"));
        } else if (kind == K::Args) {
          failure.push_hint(SharedString(
              "named arguments cannot be used with method syntax as argument names could conflict with built-in method names"));
        }
        return std::unexpected(error_at(access_span, std::move(failure)));
      }
    }
  }
  if (vm.inspected && *vm.inspected == access_span) vm.trace(*found);
  auto f = library::func_from_value(*found);
  if (!f)
    return FieldCallee{FieldCallee::Kind::NotCallable, Func(), Value(),
                       std::optional<HintedString>(std::move(f.error()))};
  if (method)
    return FieldCallee{FieldCallee::Kind::Method, std::move(*f), std::move(target), std::nullopt};
  return FieldCallee{FieldCallee::Kind::Plain, std::move(*f), Value(), std::nullopt};
}

namespace {

SourceResult<Args> spanned_args(Vm& vm, ast::Args node, Span span) {
  auto args = eval_args(vm, node);
  if (args && args->span().is_detached()) args->set_span(span);
  return args;
}

// The members calls through a module's field found last on this thread. A loop or a
// per-cell function calls `calc.rem` and the like over and over, and a module's
// definitions never change once it is shared, so the member found stays the one to find.
// An entry refers to its module weakly: it keeps no definitions alive, and while it
// holds the module's control block no other module can be made at that address.
class ModuleMembers {
 public:
  // `shadowed` tells whether a method of the module type takes the name first; it is
  // asked only for a member not found here, as the type's methods never change.
  template <class Shadowed>
  const Binding* find(const library::Module& m, std::string_view name, const Shadowed& shadowed) {
    for (const Entry& e : entries_) {
      if (e.binding != nullptr && e.repr == m.inner.get() && e.name == name &&
          same_owner(e.module, m.inner))
        return e.binding;
    }
    if (shadowed()) return nullptr;
    const Binding* b = m.inner->scope.get(name);
    if (b == nullptr) return nullptr;
    Entry& e = entries_[next_];
    next_ = (next_ + 1) % entries_.size();
    e.module = m.inner;
    e.repr = m.inner.get();
    e.name.assign(name);
    e.binding = b;
    return b;
  }

 private:
  struct Entry {
    std::weak_ptr<const library::ModuleRepr> module;
    const library::ModuleRepr* repr = nullptr;  // the module itself, its owner may hold more
    std::string name;
    const Binding* binding = nullptr;
  };
  static bool same_owner(const std::weak_ptr<const library::ModuleRepr>& held,
                         const std::shared_ptr<const library::ModuleRepr>& m) {
    return !held.owner_before(m) && !m.owner_before(held);
  }
  std::array<Entry, 4> entries_;
  std::size_t next_ = 0;
};

// The function a module's member holds, when calling it through the field needs nothing
// but the function: no method of the module type can take the name first, the member
// gives no deprecation notice, and the field access is not the one inspected. Valid
// while the module is.
const Func* module_member_func(const Vm& vm, const Value& target, std::string_view name,
                               Span access_span) {
  const auto* m = target.get_if<library::Module>();
  if (m == nullptr || !m->inner) return nullptr;
  if (vm.inspected && *vm.inspected == access_span) return nullptr;
  thread_local ModuleMembers members;
  const Binding* b = members.find(
      *m, name, [&] { return library::type_scope(library::type_of(target)).get(name) != nullptr; });
  if (b == nullptr || b->deprecation) return nullptr;
  return b->value.get_if<Func>();
}

// The arguments of a mutating method call. `a.push(x)` and `d.insert(k, v)` in a loop
// were mostly the list of arguments built and taken apart again, so one or two plain
// positional values are kept as they are until the receiver is known; `build` makes the
// list every other call needs, exactly as evaluating the arguments would have.
struct MutatingArgs {
  std::array<Value, 2> values;
  std::array<Span, 2> spans;
  std::size_t count = 0;
  std::optional<Args> args;

  void build(Span call_span) {
    if (args) return;
    std::vector<library::Arg> items;
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
      add_value_arg(items, spans[i], std::nullopt, std::move(values[i]), spans[i]);
    args.emplace(call_span, std::move(items));
  }
};

SourceResult<MutatingArgs> mutating_args(Vm& vm, ast::Args node, Span span) {
  MutatingArgs out;
  std::array<const syntax::SyntaxNode*, 2> exprs{};
  bool plain = true;
  for (const ast::Arg arg : node.items()) {
    if (arg.variant() != ast::Arg::Variant::Pos || out.count == out.values.size()) {
      plain = false;
      break;
    }
    exprs[out.count++] = &arg.to_untyped();
  }
  if (!plain) {
    auto a = spanned_args(vm, node, span);
    if (!a) return std::unexpected(std::move(a.error()));
    out.count = 0;
    out.args = std::move(*a);
    return out;
  }
  for (std::size_t i = 0; i < out.count; ++i) {
    const auto cast = ast::Expr::from_untyped(*exprs[i]);
    auto v = eval_expr(vm, cast ? *cast : ast::Expr::none());
    if (!v) return std::unexpected(std::move(v.error()));
    out.values[i] = std::move(*v);
    out.spans[i] = exprs[i]->span();
  }
  return out;
}

// The two calls that cannot fail with plain values of the right kinds, made; false for
// every other, which goes through the method with its list. Both return none.
bool push_or_insert(Value& target, std::string_view name, MutatingArgs& a) {
  if (a.args) return false;
  if (a.count == 1 && name == "push") {
    if (Array* arr = std::get_if<Array>(&target.repr_mut())) {
      library::array_push(*arr, std::move(a.values[0]));
      return true;
    }
  } else if (a.count == 2 && name == "insert" && a.values[0].kind() == K::Str) {
    if (Dict* d = std::get_if<Dict>(&target.repr_mut())) {
      library::dict_insert(*d, std::string(a.values[0].get_if<Str>()->text.view()),
                           std::move(a.values[1]));
      return true;
    }
  }
  return false;
}

// The member function `name` of the module a plain variable holds, when reading the
// variable would give nothing but its value (no deprecation notice, not the expression
// inspected) and the member can be called without it. `p.f(x)` in a loop then copies
// neither the module nor its name: the function is copied instead, which for a native
// one is two words, and it keeps its own record alive whatever the arguments rebind.
[[gnu::noinline]] std::optional<Func> module_variable_member(const Vm& vm, ast::Expr target,
                                                             std::string_view name,
                                                             Span access_span) {
  const Binding* b = vm.scopes.find(target.as<ast::Ident>()->as_str());
  if (b == nullptr || b->deprecation) return std::nullopt;
  if (vm.inspected && *vm.inspected == target.to_untyped().span()) return std::nullopt;
  const Func* member = module_member_func(vm, b->value, name, access_span);
  if (member == nullptr) return std::nullopt;
  return *member;
}

// The call of such a member. Out of line, as the lookup is: inlined, they made every
// other method call's code larger and slower.
[[gnu::noinline]] SourceResult<Value> call_module_member(Vm& vm, ast::FuncCall node, Func member) {
  const Span span = node.to_untyped().span();
  auto a = spanned_args(vm, node.args(), span);
  if (!a) return std::unexpected(std::move(a.error()));
  // The copy takes the call's span here, as `call_func` would give it to a copy.
  if (member.span.is_detached()) member.span = span;
  return call_func(vm, member, std::move(*a), span);
}

SourceResult<Value> eval_field_call(Vm& vm, ast::FuncCall node, ast::FieldAccess access) {
  const Span span = node.to_untyped().span();
  const std::string_view name = access.field().as_str();
  std::optional<Args> args;
  Value target;
  if (is_mutating_method(name)) {
    auto a = mutating_args(vm, node.args(), span);
    if (!a) return std::unexpected(std::move(a.error()));
    auto place = access_place(vm, access.target());
    if (!place) return std::unexpected(std::move(place.error()));
    if (push_or_insert(**place, name, *a)) return Value();
    a->build(span);
    Value& v = **place;
    if (v.kind() == K::Array || (v.kind() == K::Dict && is_dict_mutating_method(name))) {
      return library::trace(
          call_method_mut(v, name, std::move(*a->args), span), vm.engine.world,
          [name] { return library::Tracepoint::call(SharedString(name)); }, span);
    }
    target = v;
    args = std::move(*a->args);
  } else {
    const ast::Expr target_expr = access.target();
    if (target_expr.to_untyped().kind() == SyntaxKind::Ident) {
      if (auto member = module_variable_member(vm, target_expr, name, access.to_untyped().span()))
        return call_module_member(vm, node, std::move(*member));
    }
    auto t = eval_expr(vm, target_expr);
    if (!t) return t;
    target = std::move(*t);
  }
  if (!args) {
    if (const Func* member = module_member_func(vm, target, name, access.to_untyped().span())) {
      // `target` holds the module, and with it the member, until the call returns.
      auto a = spanned_args(vm, node.args(), span);
      if (!a) return std::unexpected(std::move(a.error()));
      return call_func(vm, *member, std::move(*a), span);
    }
  }
  const Span target_span = access.target().to_untyped().span();
  auto callee = eval_field_callee(vm, access.to_untyped(), name, access.field().to_untyped().span(),
                                  std::move(target), false);
  if (!callee) return std::unexpected(std::move(callee.error()));
  if (callee->kind == FieldCallee::Kind::NotCallable) {
    return std::unexpected(error_at(access.to_untyped().span(), std::move(*callee->failure)));
  }
  const bool method = callee->kind == FieldCallee::Kind::Method;
  if (!args) {
    // The receiver goes into the list as it is made: inserted afterwards, it cost a
    // method call without arguments two allocations more.
    std::optional<Receiver> receiver;
    if (method) receiver = Receiver{std::move(callee->target), target_span};
    auto a = collect_args(vm, node.args(), std::move(receiver), span);
    if (!a) return std::unexpected(std::move(a.error()));
    if (a->span().is_detached()) a->set_span(span);
    return call_func(vm, callee->func, std::move(*a), span);
  }
  if (method) {
    args->insert(0, args->span(), std::move(callee->target));
    auto& items = args->items_mut().make_mut();
    items[0].value_span = target_span;
  }
  return call_func(vm, callee->func, std::move(*args), span);
}

}  // namespace

SourceResult<Value*> access_place(Vm& vm, ast::Expr expr) { return access(vm, expr); }

NamedParts named_parts(ast::Named named) {
  const auto kids = named.to_untyped().children();
  // The name leads and the value ends a well-formed pair; anything else takes the
  // views' own search.
  const bool leads = !kids.empty() && kids.front().kind() == SyntaxKind::Ident;
  const std::string_view name = leads ? kids.front().leaf_text() : named.name().as_str();
  if (!kids.empty()) {
    if (const auto last = ast::Expr::from_untyped(kids.back())) return {name, *last};
  }
  return {name, named.expr()};
}

SourceResult<Args> eval_args(Vm& vm, ast::Args node) {
  return collect_args(vm, node, std::nullopt, Span::detached());
}

namespace {

SourceResult<Args> collect_args(Vm& vm, ast::Args node, std::optional<Receiver> receiver,
                                Span call_span) {
  std::vector<library::Arg> items;
  items.reserve(node.to_untyped().children().size() + (receiver ? 1 : 0));
  if (receiver)
    add_value_arg(items, call_span, std::nullopt, std::move(receiver->value), receiver->span);
  for (const ast::Arg arg : node.items()) {
    const Span span = arg.to_untyped().span();
    switch (arg.variant()) {
      case ast::Arg::Variant::Pos: {
        const auto cast = ast::Expr::from_untyped(arg.to_untyped());
        auto v = eval_expr(vm, cast ? *cast : ast::Expr::none());
        if (!v) return std::unexpected(std::move(v.error()));
        add_value_arg(items, span, std::nullopt, std::move(*v), span);
        break;
      }
      case ast::Arg::Variant::Named: {
        const auto [name, e] = named_parts(*arg.as<ast::Named>());
        auto v = eval_expr(vm, e);
        if (!v) return std::unexpected(std::move(v.error()));
        add_value_arg(items, span, SharedString(name), std::move(*v), e.to_untyped().span());
        break;
      }
      case ast::Arg::Variant::Spread: {
        auto v = eval_expr(vm, arg.as<ast::Spread>()->expr());
        if (!v) return std::unexpected(std::move(v.error()));
        switch (v->kind()) {
          case K::None:
            break;
          case K::Array:
            for (const Value& x : v->get_if<Array>()->items)
              add_value_arg(items, span, std::nullopt, x, span);
            break;
          case K::Dict: {
            const Dict& d = *v->get_if<Dict>();
            if (d.p) {
              for (const auto& [k, x] : d.p->entries)
                add_value_arg(items, span, SharedString(k), x, span);
            }
            break;
          }
          case K::Args:
            for (const library::Arg& a : v->get_if<Args>()->items()) items.push_back(a);
            break;
          default:
            return std::unexpected(
                error_at(span, "cannot spread " + std::string(library::type_name_of(*v))));
        }
        break;
      }
    }
  }
  return Args(Span::detached(), std::move(items));
}

}  // namespace

SourceResult<Value> eval_call(Vm& vm, ast::FuncCall node) {
  vm.step();
  const Span span = node.to_untyped().span();
  if (!vm.engine.route.check_call_depth())
    return std::unexpected(error_at(span, "maximum function call depth exceeded"));
  const ast::Expr callee = node.callee();
  if (auto access = callee.as<ast::FieldAccess>()) return eval_field_call(vm, node, *access);
  auto v = eval_expr(vm, callee);
  if (!v) return v;
  auto f = library::func_from_value(*v);
  if (!f) {
    hint_if_shadowed_std(vm, callee, f.error());
    return std::unexpected(error_at(callee.to_untyped().span(), std::move(f.error())));
  }
  auto args = spanned_args(vm, node.args(), span);
  if (!args) return std::unexpected(std::move(args.error()));
  return call_func(vm, *f, std::move(*args), span);
}

SourceResult<Value> call_func(Vm& vm, const Func& f, Args args, Span span) {
  // A copy only when the function takes the call's span.
  std::optional<Func> spanned;
  if (f.span.is_detached()) {
    spanned.emplace(f);
    spanned->span = span;
  }
  const Func& func = spanned ? *spanned : f;
  auto body = [&]() -> SourceResult<Value> {
    auto r = library::call_impl(vm.engine, vm.context, func, std::move(args));
    if (!r) {
      const auto name = library::func_name(func);
      library::trace_diagnostics(
          r.error(), vm.engine.world,
          [&] {
            return library::Tracepoint::call(name ? std::optional(SharedString(*name))
                                                  : std::nullopt);
          },
          span);
    }
    return r;
  };
  return with_enough_stack(body, span);
}

}  // namespace morvane::eval
