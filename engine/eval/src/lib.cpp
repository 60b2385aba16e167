// The entries: a file into a module, a text into a value; both memoised.

#include <algorithm>
#include <new>

#include "morvane/library/introspection/introspector.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/decimal.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/module.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/memo/memoize.hpp"
#include "morvane/realize/realize.hpp"
#include "morvane/syntax/parser.hpp"
#include "morvane/syntax/rooted_path.hpp"
#include "morvane/timing/timing.hpp"
#include "vm.hpp"

namespace morvane::eval {

using library::Introspector;
using library::Module;
using library::Route;
using library::Sink;
using library::Traced;
using library::World;

namespace {

// Runs the evaluator's entries: a source file into a module, a text or a ready code tree into a
// value, and closures on behalf of the library. They go through guarded, which counts nesting on
// the thread and lets only the outermost entry turn a Stopped exception into a diagnostic. eval
// and eval_string hash their untracked inputs into a key and pass the tracked ones to the cache,
// whose miss runs eval_file or eval_text. Those report syntax problems, build an Engine and a Vm
// over the library's base scopes, run the body, and refuse a flow event that is still pending at
// the end.
const library::Introspector& empty_introspector() {
  static const library::EmptyIntrospector i;
  return i;
}

SourceDiagnostic from_syntax(const syntax::SyntaxDiagnostic& d) {
  SourceDiagnostic out;
  out.severity =
      d.severity == syntax::Severity::Error ? library::Severity::Error : library::Severity::Warning;
  out.span = d.span;
  out.message = d.message;
  auto& hints = out.hints.make_mut();
  for (const auto& h : d.hints) hints.push_back(library::Hint{h.v, h.span});
  return out;
}

// Syntax warnings go to the sink; the errors are returned.
Diagnostics report_syntax(Engine& engine, const syntax::SyntaxNode& root) {
  const auto diags = root.errors_and_warnings();
  // Converted only as far as the cap keeps them: text with an error in every byte
  // otherwise makes a diagnostic per byte.
  const auto converted = [](const auto& list, library::Severity severity) {
    constexpr std::size_t kLimit = library::kDiagnosticsPerFile;
    std::vector<SourceDiagnostic> out;
    // One place more than the limit, for the note that stands for the diagnostics left out.
    out.reserve(std::min(list.size(), kLimit + 1));
    for (std::size_t i = 0; i < list.size() && i < kLimit; ++i) out.push_back(from_syntax(list[i]));
    // With three more entries than the limit, the list ends in one note that covers three and sits
    // at the first entry left out.
    if (list.size() > kLimit)
      out.push_back(library::not_shown(severity, list[kLimit].span.span(), list.size() - kLimit));
    return out;
  };
  // Sent before the caller looks at the errors, so warnings come through even when the text is
  // then refused.
  for (auto& w : converted(diags.warnings, library::Severity::Warning))
    engine.sink_warn(std::move(w));
  return Diagnostics(converted(diags.errors, library::Severity::Error));
}

// How many entries are running on this thread: only the outermost turns a stop into an
// error, so that nothing memoised keeps it.
thread_local int t_entries = 0;

}  // namespace

// The counter belongs to one thread: work carried on in another thread would start from 0 and pass
// for an outermost entry. This pair allows the depth to be read in one place and set in another.
int entry_depth() { return t_entries; }
void set_entry_depth(int depth) { t_entries = depth; }

namespace {

template <class R, class Body>
R guarded(Body&& body) {
  ++t_entries;
  // The destructor lowers the count on a normal return and also when an exception passes through,
  // so a stop cannot leave the depth too high.
  struct Leave {
    ~Leave() { --t_entries; }
  } leave;
  // A nested entry lets the stop fly on. When one file imports another, the inner eval is at depth
  // 2 and does not catch, so the caches in between unwind without storing a result, and the outer
  // one at depth 1 reports it.
  if (t_entries > 1) return body();
  try {
    return body();
  } catch (const Stopped& s) {
    // The error is built from the message alone and has no place in the source.
    return std::unexpected(error_at(Span::detached(), s.message.view()));
  }
}

SourceResult<Module> eval_file(const memo::Tracked<World>& world, const library::Library& library,
                               const memo::Tracked<Traced>& traced, memo::TrackedMut<Sink>& sink,
                               const memo::Tracked<Route>& route, const syntax::Source& source) {
  // Sits inside the memoised body, so it counts real evaluations and not answers from the cache.
  count_body_evaluation();
  const syntax::FileId id = source.id();
  // import_file refuses cycles with a diagnostic before it gets here, so meeting one now means
  // that a caller skipped that check.
  if (library::contains(route, id))
    library::throw_internal("Tried to cyclicly evaluate " + id.debug());
  const memo::Tracked<Introspector> introspector(empty_introspector());
  // Adds this file to the route, which is how imports further down recognise it as being under
  // evaluation and measure their depth.
  Engine engine(world, &library, introspector, traced, sink, Route::nested(route, id));
  // The scopes keep a pointer to this object, so it has to be declared before the Vm and outlive
  // it.
  const library::ScopesBase base = library.scopes_base();
  const auto& root = source.root();
  Vm vm(std::move(engine), library::empty_context(), Scopes(&base), root.span());
  auto errors = report_syntax(vm.engine, root);
  // Syntax errors normally end the evaluation; with vm.inspected set, the tree is evaluated in
  // spite of them.
  if (!errors.empty() && !vm.inspected) return std::unexpected(std::move(errors));
  const auto markup = ast::Markup::from_untyped(root);
  SourceResult<Content> content =
      markup ? eval_markup(vm, *markup) : SourceResult<Content>(Content());
  if (!content) return std::unexpected(std::move(content.error()));
  // An event that is still pending here found no loop or function to take it, such as a break at
  // the top level of the file.
  if (vm.flow) return std::unexpected(forbidden(*vm.flow));
  std::string name;
  if (const auto* path = id.find()) {
    if (auto stem = path->vpath().file_stem()) name = std::string(*stem);
  }
  // The top scope is moved out and becomes the module's scope, so the names the file bound are
  // what importers see. Nothing may evaluate in this Vm afterwards.
  Module m = library::module_new(name, std::move(vm.scopes.top()));
  m = library::module_with_content(std::move(m), std::move(*content));
  return library::module_with_file_id(std::move(m), id);
}

SourceResult<Value> eval_text(const memo::Tracked<World>& world, const library::Library& library,
                              memo::TrackedMut<Sink>& sink,
                              const memo::Tracked<Introspector>& introspector,
                              const memo::Tracked<library::Context>& context, std::string_view text,
                              const SpanSpec& spans, syntax::SyntaxMode mode, Scope scope) {
  using syntax::SyntaxMode;
  syntax::SyntaxNode root = mode == SyntaxMode::Code   ? syntax::parse_code(text)
                            : mode == SyntaxMode::Math ? syntax::parse_math(text)
                                                       : syntax::parse(text);
  Span span = Span::detached();
  if (const Span* single = std::get_if<Span>(&spans)) {
    span = *single;
    // The nodes of parsed text get the caller's span, so errors point at the place the text came
    // from. With a detached span the tree is left as parsed.
    if (!span.is_detached()) root.synthesize(span);
  } else {
    const auto& mapping = std::get<SpanMapping>(spans);
    span = mapping.report;
    // The nodes get positions in the file the mapping names; if that cannot be done, the error
    // goes to the report span, the one place known to the caller.
    if (auto mapped = root.synthesize_mapped(mapping.id, mapping.mapper); !mapped) {
      return std::unexpected(error_at(mapping.report, mapped.error()));
    }
  }
  // These locals are referred to by the engine, so they are declared ahead of it and live until
  // the evaluation is over.
  const Traced no_trace;
  const memo::Tracked<Traced> traced(no_trace);
  const Route outermost;
  Engine engine(world, &library, introspector, traced, sink, outermost);
  auto errors = report_syntax(engine, root);
  // Unlike eval_file, this has no exception for inspection: an error in the text always ends the
  // evaluation.
  if (!errors.empty()) return std::unexpected(std::move(errors));
  const library::ScopesBase base = library.scopes_base();
  Scopes scopes(&base);
  // The caller's names form the outer level and a fresh scope is opened above them, so a binding
  // made by the text shadows a name it was given instead of replacing it.
  scopes.top() = std::move(scope);
  scopes.enter();
  Vm vm(std::move(engine), context, std::move(scopes), root.span());
  SourceResult<Value> out = Value();
  switch (mode) {
    case SyntaxMode::Code:
      // The conversion is used unchecked because the same mode chose the parser above; a new mode
      // has to be added in both places.
      out = eval_code(vm, *ast::Code::from_untyped(root));
      break;
    case SyntaxMode::Markup: {
      auto c = eval_markup(vm, *ast::Markup::from_untyped(root));
      if (!c) return std::unexpected(std::move(c.error()));
      out = Value(std::move(*c));
      break;
    }
    case SyntaxMode::Math: {
      const auto math = *ast::Math::from_untyped(root);
      auto v =
          eval_expr(vm, ast::Expr::from_untyped(math.to_untyped()).value_or(ast::Expr::none()));
      if (!v) return v;
      // Text evaluated as math is an equation of its own, inline.
      library::EquationElem e;
      e.block = false;
      e.body = library::display(*v);
      out = Value(Content::make(std::move(e)));
      break;
    }
  }
  if (!out) return out;
  // The text ran in a Vm of its own, so a break in it cannot reach a loop around the caller and is
  // an error instead.
  if (vm.flow) return std::unexpected(forbidden(*vm.flow));
  return out;
}

// Adapts eval_string to the form routines() hands out. It fills in an empty introspector and an
// empty context, so text evaluated this way cannot draw on either of the caller's.
SourceResult<Value> eval_string_routine(Engine& engine, std::string_view text, Span span,
                                        syntax::SyntaxMode mode, Scope scope) {
  const memo::Tracked<Introspector> none(empty_introspector());
  return eval_string(engine.world, *engine.library, engine.sink, none, library::empty_context(),
                     text, span, mode, std::move(scope));
}

}  // namespace

SourceResult<Module> eval(const memo::Tracked<World>& world, const library::Library& library,
                          const memo::Tracked<Traced>& traced, memo::TrackedMut<Sink>& sink,
                          const memo::Tracked<Route>& route, const syntax::Source& source) {
  const timing::TimingScope scope("eval", source.root().span());
  return guarded<SourceResult<Module>>([&] {
    static auto& cache =
        memo::Cache<SourceResult<Module>, memo::Tracked<World>, memo::Tracked<Traced>,
                    memo::TrackedMut<Sink>, memo::Tracked<Route>>::make();
    utils::StableHasher h;
    // The library and the source reach the body by capture and not as tracked arguments, so the
    // cache notices a change in them only through this key. Anything else the lambda captures and
    // depends on would have to be hashed as well.
    h.write_u128(library.hash128());
    h.write_u128(source.hash128());
    return memo::memoize(
        cache, h.finish128(),
        [&](memo::Tracked<World> w, memo::Tracked<Traced> t, memo::TrackedMut<Sink> s,
            memo::Tracked<Route> r) { return eval_file(w, library, t, s, r, source); },
        world, traced, sink, route);
  });
}

SourceResult<Value> eval_string(const memo::Tracked<World>& world, const library::Library& library,
                                memo::TrackedMut<Sink>& sink,
                                const memo::Tracked<Introspector>& introspector,
                                const memo::Tracked<library::Context>& context,
                                std::string_view text, const SpanSpec& spans,
                                syntax::SyntaxMode mode, Scope scope) {
  return guarded<SourceResult<Value>>([&] {
    static auto& cache =
        memo::Cache<SourceResult<Value>, memo::Tracked<World>, memo::TrackedMut<Sink>,
                    memo::Tracked<Introspector>, memo::Tracked<library::Context>>::make();
    utils::StableHasher h;
    h.write_u128(library.hash128());
    h.write_str(text);
    // The variant's index comes first, so a single span and a mapping cannot be mistaken for each
    // other when the numbers after it happen to agree.
    h.write_usize(spans.index());
    if (const Span* single = std::get_if<Span>(&spans)) {
      h.write_u64(single->into_raw());
    } else {
      const auto& mapping = std::get<SpanMapping>(spans);
      h.write_u64(mapping.id.into_raw());
      h.write_u64(mapping.report.into_raw());
      h.write_u64(mapping.mapper.len);
      // The count precedes the pairs, so it is clear where they end and the mode and scope begin.
      h.write_usize(mapping.mapper.pairs.size());
      for (const auto& [from, to] : mapping.mapper.pairs) {
        h.write_u64(from);
        h.write_u64(to);
      }
    }
    // The same text parses differently as code, markup or math, so the mode is part of the key.
    h.write_u8(static_cast<std::uint8_t>(mode));
    // Names, values and spans all count: a changed value alters the result, and a changed span
    // alters where diagnostics about it point.
    h.write_usize(scope.size());
    for (const auto& [name, b] : scope) {
      h.write_str(name);
      library::hash_value(h, b.value);
      h.write_u64(b.span.into_raw());
    }
    return memo::memoize(
        cache, h.finish128(),
        [&](memo::Tracked<World> w, memo::TrackedMut<Sink> s, memo::Tracked<Introspector> i,
            memo::Tracked<library::Context> c) {
          // The scope is passed as a copy, because eval_text takes its own and moves it into the
          // Vm.
          return eval_text(w, library, s, i, c, text, spans, mode, scope);
        },
        world, sink, introspector, context);
  });
}

// Evaluates a tree that is already parsed, with no cache in between. The root has to be a code
// node, since its conversion below is not checked.
SourceResult<Value> eval_code_tree(const memo::Tracked<World>& world,
                                   const library::Library& library, memo::TrackedMut<Sink>& sink,
                                   const syntax::SyntaxNode& root) {
  return guarded<SourceResult<Value>>([&]() -> SourceResult<Value> {
    const memo::Tracked<Introspector> introspector(empty_introspector());
    const Traced no_trace;
    const memo::Tracked<Traced> traced(no_trace);
    // The nested route is built on this one, so it must live as long as the engine.
    const Route outermost;
    // A level for the file, as a file's evaluation has.
    Engine engine(world, &library, introspector, traced, sink,
                  Route::nested(outermost.track(), root.span().id()));
    auto errors = report_syntax(engine, root);
    if (!errors.empty()) return std::unexpected(std::move(errors));
    const library::ScopesBase base = library.scopes_base();
    Vm vm(std::move(engine), library::empty_context(), Scopes(&base), root.span());
    auto out = eval_code(vm, *ast::Code::from_untyped(root));
    if (!out) return out;
    if (vm.flow) return std::unexpected(forbidden(*vm.flow));
    return out;
  });
}

namespace {

// The decimal constructor asks whether its float argument was written as a literal, to
// warn that the literal's digits were already rounded.
std::optional<std::string> float_literal_at(Engine& engine, Span span) {
  const auto id = span.id();
  if (!id) return std::nullopt;
  const auto source = library::world_source(engine.world, *id);
  if (!source) return std::nullopt;
  const auto node = source->find(span);
  // Only an argument written as a number in place is a float node; a variable that holds a float
  // has no literal to show, so the lookup gives nothing.
  if (!node || node->kind() != syntax::SyntaxKind::Float) return std::nullopt;
  return std::string(node->get().leaf_text());
}

}  // namespace

// Collects the functions through which the library calls back into the evaluator. Calling it also
// has an effect of its own: it registers the float literal lookup with the decimal type.
library::Routines routines() {
  library::decimal::set_float_literal_lookup(float_literal_at);
  library::Routines r;
  r.eval_closure = [](Engine& engine, const memo::Tracked<library::Context>& context, const Func& f,
                      const library::ClosureRepr& closure, Args args) {
    // A closure may be called while no evaluation is running on the thread. It is then the
    // outermost entry, and without guarded a stop would escape as an exception.
    return guarded<SourceResult<Value>>(
        [&] { return eval_closure(engine, context, f, closure, std::move(args)); });
  };
  r.eval_closure_uncached = [](Engine& engine, const memo::Tracked<library::Context>& context,
                               const Func& f, const library::ClosureRepr& closure, Args args) {
    // The arguments are moved inside the lambda, which works because guarded runs its body at most
    // once.
    return guarded<SourceResult<Value>>(
        [&] { return eval_closure_uncached(engine, context, f, closure, std::move(args)); });
  };
  r.eval_string = eval_string_routine;
  r.realize = realize::realize;
  return r;
}

// Has to run before the library needs to call a closure or evaluate a string, since this is where
// it is given the functions for that.
void install() { library::set_routines(routines()); }

}  // namespace morvane::eval
