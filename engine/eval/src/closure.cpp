// Closures: definition with captures by value, context expressions, and the memoised
// call of a closure's body.

#include <algorithm>

#include "morvane/library/introspection/introspector.hpp"
#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/context.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/library.hpp"
#include "morvane/memo/memoize.hpp"
#include "vm.hpp"

namespace morvane::eval {

using syntax::SyntaxKind;
using syntax::SyntaxNode;

namespace {

// Finds the free names of a piece of code and copies their outer bindings.
class CapturesVisitor {
 public:
  CapturesVisitor(const Scopes* external, library::Capturer kind)
      : external_(external), kind_(kind) {}

  void visit(const SyntaxNode& node) {
    switch (node.kind()) {
      case SyntaxKind::Ident:
        capture(node.leaf_text(), false);
        return;
      case SyntaxKind::MathIdent:
        capture(node.leaf_text(), true);
        return;
      case SyntaxKind::FieldAccess:
        visit(ast::FieldAccess::from_untyped(node)->target().to_untyped());
        return;
      case SyntaxKind::MathFieldAccess:
        visit(ast::MathFieldAccess::from_untyped(node)->target().to_untyped());
        return;
      case SyntaxKind::CodeBlock:
      case SyntaxKind::ContentBlock:
        internal_.enter();
        for (const auto& c : node.children()) visit(c);
        internal_.exit();
        return;
      case SyntaxKind::Closure: {
        const auto closure = *ast::Closure::from_untyped(node);
        for (const auto param : closure.params().children()) {
          if (param.variant() == ast::DestructuringItem::Variant::Named)
            visit(param.as<ast::Named>()->expr().to_untyped());
        }
        internal_.enter();
        if (auto name = closure.name()) bind(*name);
        for (const auto param : closure.params().children()) {
          switch (param.variant()) {
            case ast::DestructuringItem::Variant::Pattern:
              for (const auto& ident : param.pattern()->bindings()) bind(ident);
              break;
            case ast::DestructuringItem::Variant::Named:
              bind(param.as<ast::Named>()->name());
              break;
            case ast::DestructuringItem::Variant::Spread:
              if (auto sink = param.as<ast::Spread>()->sink_ident()) bind(*sink);
              break;
          }
        }
        visit(closure.body().to_untyped());
        internal_.exit();
        return;
      }
      case SyntaxKind::LetBinding: {
        const auto let = *ast::LetBinding::from_untyped(node);
        if (auto init = let.init()) visit(init->to_untyped());
        for (const auto& ident : let.kind().bindings()) bind(ident);
        return;
      }
      case SyntaxKind::ForLoop: {
        const auto loop = *ast::ForLoop::from_untyped(node);
        visit(loop.iterable().to_untyped());
        internal_.enter();
        for (const auto& ident : loop.pattern().bindings()) bind(ident);
        visit(loop.body().to_untyped());
        internal_.exit();
        return;
      }
      case SyntaxKind::ModuleImport: {
        const auto import = *ast::ModuleImport::from_untyped(node);
        const ast::Expr source = import.source();
        visit(source.to_untyped());
        const auto renamed = import.new_name();
        if (renamed) bind(*renamed);
        const auto imports = import.imports();
        if (!imports) {
          // A bare import that succeeds binds this name; one that fails ends the code.
          if (!renamed) {
            if (auto name = import.bare_name()) bind_name(*name);
          }
          return;
        }
        if (imports->variant() == ast::Imports::Variant::Wildcard) {
          bind_wildcard(source);
          return;
        }
        if (auto items = imports->items()) {
          for (const auto item : items->iter()) bind(item.bound_name());
        }
        return;
      }
      case SyntaxKind::Named:
        visit(ast::Named::from_untyped(node)->expr().to_untyped());
        return;
      default:
        for (const auto& c : node.children()) visit(c);
    }
  }

  Scope take() { return std::move(captured_); }

 private:
  void bind(ast::Ident ident) { bind_name(std::string(ident.as_str())); }
  void bind_name(std::string name) {
    internal_.top().bind(std::move(name), Binding(Value(), Span::detached()));
  }

  // A wildcard binds what its source's scope holds, which is known here only when the
  // source names a value from outside the analysed code. Any other source (a file
  // above all) is left open: binding a name it might not hold would lose the outer
  // value the code then reads, while capturing one it does hold costs only the copy.
  // After an open wildcard no source name can be trusted, since it may have rebound it.
  void bind_wildcard(ast::Expr source) {
    const Scope* scope = open_wildcard_ ? nullptr : outer_scope(source);
    if (scope == nullptr) {
      open_wildcard_ = true;
      return;
    }
    for (const auto& [name, binding] : *scope) bind_name(name);
  }

  // The scope of the module, type or native function that an identifier, or a path of
  // fields through such values, names in the external scopes.
  const Scope* outer_scope(ast::Expr source) const {
    if (external_ == nullptr) return nullptr;
    std::vector<ast::Ident> fields;
    ast::Expr at = source;
    while (const auto access = at.as<ast::FieldAccess>()) {
      fields.push_back(access->field());
      at = access->target();
    }
    const auto root = at.as<ast::Ident>();
    if (!root || internal_.find(root->as_str()) != nullptr) return nullptr;
    const Binding* outer = external_->find(root->as_str());
    if (outer == nullptr) return nullptr;
    const Scope* scope = library::value_scope(outer->value);
    for (auto it = fields.rbegin(); it != fields.rend() && scope != nullptr; ++it) {
      const Binding* member = scope->get(it->as_str());
      scope = member != nullptr ? library::value_scope(member->value) : nullptr;
    }
    return scope;
  }

  void capture(std::string_view name, bool math) {
    if (internal_.find(name) != nullptr) return;
    if (external_ == nullptr) {
      captured_.bind(std::string(name), Binding(Value(), Span::detached()));
      return;
    }
    const Binding* b = nullptr;
    if (math) {
      if (auto found = external_->get_in_math(name)) b = *found;
    } else {
      b = external_->find(name);
    }
    if (b != nullptr) captured_.bind(std::string(name), b->capture(kind_));
  }

  Scopes internal_;
  Scope captured_;
  const Scopes* external_;
  library::Capturer kind_;
  bool open_wildcard_ = false;
};

void hash_args(utils::StableHasher& h, const Args& args) {
  h.write_u64(args.span().into_raw());
  h.write_usize(args.items().size());
  for (const auto& a : args.items()) {
    h.write_u64(a.span.into_raw());
    h.write_u8(a.name ? 1 : 0);
    if (a.name) h.write_str(a.name->view());
    library::hash_value(h, a.value);
    h.write_u64(a.value_span.into_raw());
  }
}

// The closure expression called last on this thread, read once: its name, its body and,
// when every parameter is a plain identifier, those identifiers. A closure called over
// and over (a grid's per-cell function) then binds its arguments without walking its
// parameter list each time. The node is held, so the views into it stay valid and its
// tree, the key, cannot be freed and another put at its place.
struct ReadClosure {
  SyntaxNode node;
  std::optional<ast::Ident> name;
  ast::Expr body = ast::Expr::none();
  std::vector<ast::Ident> params;
  bool plain = false;  // all parameters are plain identifiers
};

const ReadClosure* read_closure(const SyntaxNode& node, const ast::Closure& def) {
  thread_local std::optional<ReadClosure> last;
  const auto kids = node.children();
  if (last && !kids.empty() && last->node.children().data() == kids.data()) return &*last;
  ReadClosure read{node, def.name(), def.body(), {}, true};
  for (const auto param : def.params().children()) {
    const auto pattern = param.variant() == ast::DestructuringItem::Variant::Pattern
                             ? param.pattern()
                             : std::nullopt;
    const auto ident = pattern && pattern->variant() == ast::Pattern::Variant::Normal
                           ? ast::Ident::from_untyped(pattern->to_untyped())
                           : std::nullopt;
    if (!ident) {
      read.plain = false;
      read.params.clear();
      break;
    }
    read.params.push_back(*ident);
  }
  if (kids.empty()) {
    // Without children there is no identity to key on; such a node is read every time.
    thread_local std::optional<ReadClosure> once;
    once = std::move(read);
    return &*once;
  }
  last = std::move(read);
  return &*last;
}

// Evaluates the body with the parameters bound; a return ends it with its value.
SourceResult<Value> finish_body(Vm& vm, const ast::Expr& body) {
  auto out = eval_expr(vm, body);
  if (!out) return out;
  if (vm.flow) {
    switch (vm.flow->kind) {
      case FlowEvent::Kind::Return:
        if (vm.flow->value) return std::move(*vm.flow->value);
        return out;
      default:
        return std::unexpected(forbidden(*vm.flow));
    }
  }
  return out;
}

SourceResult<Value> run_closure(Engine engine, const memo::Tracked<library::Context>& context,
                                const Func& f, const library::ClosureRepr& closure, Args args) {
  count_body_evaluation();
  const SyntaxNode& node = closure.node;
  const auto def = ast::Closure::from_untyped(node);
  const ReadClosure* read = def ? read_closure(node, *def) : nullptr;
  const ast::Expr body =
      read ? read->body : ast::Expr::from_untyped(node).value_or(ast::Expr::none());

  Vm vm(std::move(engine), context, Scopes::over_captured(closure.captured),
        body.to_untyped().span());
  // Room for the parameters, the closure's own name and a sink.
  if (const std::size_t params = closure.num_pos_params + closure.defaults.size(); params > 0)
    vm.scopes.top().reserve(params + 2);
  if (def && closure.defaults.empty() && args.items().size() == closure.num_pos_params &&
      std::none_of(args.items().begin(), args.items().end(),
                   [](const library::Arg& a) { return a.name.has_value(); })) {
    // One positional argument for each positional parameter, none named: every parameter
    // takes the next argument and nothing is left over, so the arguments are moved in
    // place instead of being taken out of the list one by one.
    if (read->plain) {
      // Binding does not call back into closures, so `read` stays this closure's.
      if (read->name) vm.bind(*read->name, Value(f));
      if (!read->params.empty()) {
        // A list the caller keeps for its next call (a grid's per-cell numbers) is read
        // in place: making it unique would copy the whole list for every call.
        if (args.items().is_unique()) {
          std::vector<library::Arg>& list = args.items_mut().make_mut();
          for (std::size_t i = 0; i < read->params.size(); ++i)
            vm.bind(read->params[i], std::move(list[i].value));
        } else {
          for (std::size_t i = 0; i < read->params.size(); ++i)
            vm.bind(read->params[i], args.items()[i].value);
        }
      }
      return finish_body(vm, body);
    }
    if (auto name = def->name()) vm.bind(*name, Value(f));
    std::vector<library::Arg>* list =
        closure.num_pos_params > 0 ? &args.items_mut().make_mut() : nullptr;
    std::size_t next = 0;
    std::optional<ast::Ident> sink_ident;
    bool has_sink = false;
    for (const auto param : def->params().children()) {
      if (param.variant() == ast::DestructuringItem::Variant::Spread) {
        has_sink = true;
        sink_ident = param.as<ast::Spread>()->sink_ident();
        continue;
      }
      // Without defaults every other parameter is a pattern.
      const auto pattern = *param.pattern();
      const auto ident = pattern.variant() == ast::Pattern::Variant::Normal
                             ? ast::Ident::from_untyped(pattern.to_untyped())
                             : std::nullopt;
      Value v = std::move((*list)[next++].value);
      if (ident) {
        vm.bind(*ident, std::move(v));
      } else if (auto r = destructure(vm, pattern, std::move(v)); !r) {
        return std::unexpected(std::move(r.error()));
      }
    }
    if (has_sink && sink_ident) vm.bind(*sink_ident, Value(Args(args.span(), {})));
  } else if (def) {
    if (auto name = def->name()) vm.bind(*name, Value(f));
    std::size_t num_pos = 0;
    for (const auto& a : args.items()) num_pos += a.name ? 0 : 1;
    const std::size_t surplus =
        num_pos > closure.num_pos_params ? num_pos - closure.num_pos_params : 0;
    std::size_t defaults = 0;
    bool has_sink = false;
    std::optional<ast::Ident> sink_ident;
    std::vector<library::Arg> sink_pos;
    for (const auto param : def->params().children()) {
      switch (param.variant()) {
        case ast::DestructuringItem::Variant::Pattern: {
          const auto pattern = *param.pattern();
          const auto ident = pattern.variant() == ast::Pattern::Variant::Normal
                                 ? ast::Ident::from_untyped(pattern.to_untyped())
                                 : std::nullopt;
          auto v = library::expect<Value>(
              args, ident ? ident->as_str() : std::string_view("pattern parameter"));
          if (!v) return std::unexpected(std::move(v.error()));
          if (ident) {
            vm.bind(*ident, std::move(*v));
          } else if (auto r = destructure(vm, pattern, std::move(*v)); !r) {
            return std::unexpected(std::move(r.error()));
          }
          break;
        }
        case ast::DestructuringItem::Variant::Named: {
          const auto named = *param.as<ast::Named>();
          const Value* fallback =
              defaults < closure.defaults.size() ? &closure.defaults[defaults] : nullptr;
          ++defaults;
          auto v = library::named<Value>(args, named.name().as_str());
          if (!v) return std::unexpected(std::move(v.error()));
          vm.bind(named.name(), *v ? std::move(**v) : (fallback ? *fallback : Value()));
          break;
        }
        case ast::DestructuringItem::Variant::Spread: {
          has_sink = true;
          sink_ident = param.as<ast::Spread>()->sink_ident();
          if (num_pos >= closure.num_pos_params) {
            auto taken = args.consume(surplus);
            if (!taken) return std::unexpected(std::move(taken.error()));
            sink_pos = std::move(*taken);
          }
          break;
        }
      }
    }
    if (has_sink) {
      auto rest = args.items();
      std::vector<library::Arg> items(rest.begin(), rest.end());
      args.items_mut() = utils::CowVec<library::Arg>();
      if (sink_ident) {
        for (auto& a : sink_pos) items.push_back(std::move(a));
        vm.bind(*sink_ident, Value(Args(args.span(), std::move(items))));
      }
    }
    if (auto done = library::finish(args); !done) return std::unexpected(std::move(done.error()));
  }

  return finish_body(vm, body);
}

}  // namespace

SourceResult<Value> eval_closure_expr(Vm& vm, ast::Closure node) {
  library::ClosureRepr repr;
  for (const auto param : node.params().children()) {
    if (param.variant() == ast::DestructuringItem::Variant::Named) {
      auto v = eval_expr(vm, param.as<ast::Named>()->expr());
      if (!v) return v;
      repr.defaults.push_back(std::move(*v));
    } else if (param.variant() == ast::DestructuringItem::Variant::Pattern) {
      ++repr.num_pos_params;
    }
  }
  CapturesVisitor visitor(&vm.scopes, library::Capturer::FromFunction);
  visitor.visit(node.to_untyped());
  repr.captured = visitor.take();
  repr.node = node.to_untyped();
  if (auto name = node.name()) repr.name = SharedString(name->as_str());
  Func f = library::func_from_closure(std::move(repr));
  f.span = node.params().to_untyped().span();
  return Value(std::move(f));
}

Content eval_contextual(Vm& vm, ast::Contextual node) {
  const ast::Expr body = node.body();
  CapturesVisitor visitor(&vm.scopes, library::Capturer::FromContext);
  visitor.visit(body.to_untyped());
  library::ClosureRepr repr;
  repr.captured = visitor.take();
  repr.node = body.to_untyped();
  Func f = library::func_from_closure(std::move(repr));
  f.span = body.to_untyped().span();
  Content c = Content::make(library::ContextElem{std::move(f)});
  c.set_span(body.to_untyped().span());
  return c;
}

SourceResult<Value> eval_closure(Engine& engine, const memo::Tracked<library::Context>& context,
                                 const Func& f, const library::ClosureRepr& closure, Args args) {
  using library::Introspector;
  using library::Route;
  using library::Sink;
  using library::Traced;
  using library::World;
  static auto& cache =
      memo::Cache<SourceResult<Value>, memo::Tracked<World>, memo::Tracked<Introspector>,
                  memo::Tracked<Traced>, memo::Tracked<Route>, memo::Tracked<library::Context>,
                  memo::TrackedMut<Sink>>::make();
  utils::StableHasher h;
  // A function called here is the innermost of its chain, without stored arguments: its
  // closure and its span are all of it the call depends on, and hashing it as a value
  // would copy it first.
  if (f.with()) {
    library::hash_value(h, Value(f));
  } else {
    h.write_u64(f.span.into_raw());
  }
  h.write_u128(library::closure_hash(closure));
  h.write_u128(engine.library->hash128());
  hash_args(h, args);
  const utils::Hash128 key = h.finish128();
  const library::Library* library = engine.library;
  const Route route_value = engine.route;
  const auto route = route_value.track();
  return memo::memoize(
      cache, key,
      [&](memo::Tracked<World> world, memo::Tracked<Introspector> introspector,
          memo::Tracked<Traced> traced, memo::Tracked<Route> outer,
          memo::Tracked<library::Context> ctx, memo::TrackedMut<Sink> sink) {
        Engine inner(world, library, introspector, traced, sink, Route::nested(outer));
        return run_closure(std::move(inner), ctx, f, closure, std::move(args));
      },
      engine.world, engine.introspector, engine.traced, route, context, engine.sink);
}

SourceResult<Value> eval_closure_uncached(Engine& engine,
                                          const memo::Tracked<library::Context>& context,
                                          const Func& f, const library::ClosureRepr& closure,
                                          Args args) {
  // What the cached call's body runs in, over the caller's own inputs: its reads are
  // recorded where the caller's are, and its warnings reach the caller's sink at once.
  const library::Route route_value = engine.route;
  Engine inner(engine.world, engine.library, engine.introspector, engine.traced, engine.sink,
               library::Route::nested(route_value.track()));
  return run_closure(std::move(inner), context, f, closure, std::move(args));
}

}  // namespace morvane::eval
