// States: the value, the update element, the memoised sequence, the reads and the
// state type's constructor and methods.

#include "morvane/library/introspection/state.hpp"

#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/ops.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/scope.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "morvane/library/library.hpp"
#include "morvane/memo/memoize.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::library {

// Keeps a value that update elements placed in the document change one after another, and answers
// what it is at a place or at the end. Reads go from get, at or final_ through an introspection to
// state_sequence, which finds the state's update elements and replays them from the initial value
// into a memoised list. A read at a place then picks the entry given by the number of updates
// before it. Updates are matched by key alone, so two states with one key but different initial
// values share their updates and still replay from their own start.
bool operator==(const State& a, const State& b) {
  return a.key.text.view() == b.key.text.view() && ops::equal(a.init, b.init);
}

void State::hash_stable(utils::StableHasher& h) const {
  // The 0xFF byte never occurs in UTF-8 text, so it marks where the key ends and the initial value
  // begins. Both belong in the hash because state_sequence builds its cache key from it.
  h.write(key.text.view());
  h.write_u8(0xFF);
  hash_value(h, init);
}

void State::hash(DynHasher& h) const {
  utils::StableHasher s;
  hash_stable(s);
  h.write_u128(s.finish128());
}

std::string State::repr() const {
  return "state(" + repr_str(key.text.view()) + ", " + library::repr(init) + ")";
}

void State::debug(std::string& out) const {
  out += "State { key: " + repr_str(key.text.view()) + " }";
}

Content State::update(Span span, StateUpdate u) const {
  // No update function runs here. The element takes effect only once it is placed and
  // compute_sequence finds it; the span ties it to the call.
  Content c = Content::make(StateUpdateElem{key, std::move(u)});
  c.set_span(span);
  return c;
}

namespace {

Selector update_selector(const State& s) {
  SelectorFilters f;
  // Field 0 is the key, as field_id and kFields have it. Replaying and counting must use this same
  // selector, or the count in StateAtIntrospection::introspect would no longer index the right
  // value. The initial value plays no part in the match.
  f.push(SelectorFilter{0, Value(s.key)});
  return Selector::elem(StateUpdateElem::elem(), std::move(f));
}

SourceResult<StateSequence> compute_sequence(const State& state, Engine& engine) {
  Value current = state.init;
  // Entry k is the value after k updates, so the list always holds at least the initial one. From
  // 1, setting 5 and then adding 1 gives 1, 5, 6.
  std::vector<Value> values{current};
  const ContentList elems = introspector_query(engine.introspector, update_selector(state));
  values.reserve(elems.size() + 1);
  for (const auto& elem : elems) {
    const StateUpdate& u = elem.elem_data<StateUpdateElem>().update;
    if (u.kind == StateUpdate::Kind::Set) {
      current = u.value;
    } else {
      const Func& f = *u.func;
      // Update functions run without context: they may not ask where they are.
      auto r = call_impl(engine, empty_context(), f,
                         Args(f.span, {Arg{f.span, std::nullopt, current, f.span}}));
      // One failing update fails the whole sequence, also for reads at places before it.
      if (!r) return std::unexpected(std::move(r.error()));
      current = std::move(*r);
    }
    values.push_back(current);
  }
  return StateSequence(std::move(values));
}

}  // namespace

SourceResult<StateSequence> state_sequence(const State& state, Engine& engine) {
  static auto& cache =
      memo::Cache<SourceResult<StateSequence>, memo::Tracked<World>, memo::Tracked<Introspector>,
                  memo::Tracked<Traced>, memo::Tracked<Route>, memo::TrackedMut<Sink>>::make();
  utils::StableHasher h;
  state.hash_stable(h);
  // The closure uses the library without tracking, so its hash has to be in the key; otherwise a
  // result from another library could be returned.
  h.write_u128(engine.library->hash128());
  const Library* library = engine.library;
  // A named copy, since the tracked route refers to it and it has to live until memoize returns.
  const Route route_value = engine.route;
  const auto route = route_value.track();
  return memo::memoize(
      cache, h.finish128(),
      [&](memo::Tracked<World> world, memo::Tracked<Introspector> introspector,
          memo::Tracked<Traced> traced, memo::Tracked<Route> outer, memo::TrackedMut<Sink> sink) {
        // Built from the tracked handles passed in, not from the outer engine, so that what the
        // replay reads is recorded for the cache. The route goes one level deeper.
        Engine inner(world, library, introspector, traced, sink, Route::nested(outer));
        return compute_sequence(state, inner);
      },
      engine.world, engine.introspector, engine.traced, route, engine.sink);
}

StateAtIntrospection::Answer StateAtIntrospection::introspect(
    Engine& engine, const memo::Tracked<Introspector>& i) const {
  // Reads go through the introspector given here, not the one the engine holds. The same one must
  // serve both the replay and the count, or the two could disagree.
  Engine inner(engine.world, engine.library, i, engine.traced, engine.sink, engine.route);
  auto seq = state_sequence(state, inner);
  if (!seq) return std::unexpected(std::move(seq.error()));
  const std::size_t n = introspector_query_count_before(i, update_selector(state), location);
  // With values 1, 5, 6, no update before the location gives 1, one gives 5 and two give 6. The
  // bound keeps a larger count on the last value.
  return (*seq)[std::min(n, seq->size() - 1)];
}

StateFinalIntrospection::Answer StateFinalIntrospection::introspect(
    Engine& engine, const memo::Tracked<Introspector>& i) const {
  Engine inner(engine.world, engine.library, i, engine.traced, engine.sink, engine.route);
  auto seq = state_sequence(state, inner);
  if (!seq) return std::unexpected(std::move(seq.error()));
  // The sequence is never empty, so this index exists even when the document has no update.
  return (*seq)[seq->size() - 1];
}

void StateAtIntrospection::hash_answer(utils::StableHasher& h, const Answer& a) {
  // The leading 0 or 1 keeps a value and an error apart. Of errors only their number and messages
  // enter, so a changed span alone does not make a new answer.
  h.write_usize(a ? 0 : 1);
  if (a) {
    hash_value(h, *a);
  } else {
    h.write_usize(a.error().size());
    for (const auto& d : a.error()) h.write_str(d.message.view());
  }
}

namespace {

constexpr std::string_view kStateHelpPage = "engine/docs/layout-convergence.md#state";

SourceDiagnostic state_warning(const State& state, Span span,
                               const History<SourceResult<Value>>& history) {
  auto w = SourceDiagnostic::warning(
      span,
      SharedString("value of `state(" + repr_str(state.key.text.view()) + ")` did not converge"));
  std::array<std::string, kHistoryLength> texts;
  for (std::size_t k = 0; k < kHistoryLength; ++k) {
    const auto& a = history[k].answer;
    // A failed run still takes its place in the list, so the texts line up with the runs.
    texts[k] = a ? "`" + repr(*a) + "`" : std::string("(errored)");
  }
  w.hint(observed_values_hint("values", texts));
  w.hint(SharedString("see " + std::string(kStateHelpPage) + " for help"));
  return w;
}

}  // namespace

SourceDiagnostic StateAtIntrospection::diagnose(const History<Answer>& history) const {
  return state_warning(state, span, history);
}
SourceDiagnostic StateFinalIntrospection::diagnose(const History<Answer>& history) const {
  return state_warning(state, span, history);
}

void StateAtIntrospection::debug(std::string& out) const {
  // Only the low 16 bits of the location are printed, so two locations can look alike here.
  out += "StateAtIntrospection(" + state.repr() + ", " + std::to_string(location.v.lo & 0xFFFF) +
         ", " + std::to_string(span.into_raw()) + ")";
}
void StateFinalIntrospection::debug(std::string& out) const {
  out += "StateFinalIntrospection(" + state.repr() + ", " + std::to_string(span.into_raw()) + ")";
}

SourceResult<Value> State::get(Engine& engine, const memo::Tracked<Context>& context,
                               Span span) const {
  const timing::TimingScope scope("state.get", span.into_raw());
  // Reads at the place the context stands for; without a location the error gets the span of the
  // call.
  auto loc = context_location(context);
  if (!loc) return std::unexpected(at_span(loc.error(), span));
  return engine.introspect(StateAtIntrospection{*this, *loc, span});
}

SourceResult<Value> State::at(Engine& engine, const memo::Tracked<Context>& context, Span span,
                              const LocatableSelector& selector) const {
  const timing::TimingScope scope("state.at", span.into_raw());
  // The selector has to settle on one location first. Its failure already comes as full
  // diagnostics and is passed on as it is.
  auto loc = selector.resolve_unique(engine, context, span);
  if (!loc) return std::unexpected(std::move(loc.error()));
  return engine.introspect(StateAtIntrospection{*this, *loc, span});
}

SourceResult<Value> State::final_(Engine& engine, const memo::Tracked<Context>& context,
                                  Span span) const {
  // The end of the document needs no location, so only the right to introspect is checked.
  if (auto ok = context_introspect(context); !ok) return std::unexpected(at_span(ok.error(), span));
  return engine.introspect(StateFinalIntrospection{*this, span});
}

// ---- The update element

namespace {

// Standard C++ has no arrays of length zero, so a single null stands here and the table takes a
// span of length 0 over it.
const char* const kNoKeywords[] = {nullptr};
const StateUpdateElem& update_of(const Content& c) { return c.elem_data<StateUpdateElem>(); }

SourceResult<Content> construct(Engine&, Args& args) {
  // Scripts get these elements through State::update, so a direct construction fails whatever the
  // arguments.
  return std::unexpected(
      Diagnostics({SourceDiagnostic::error(args.span(), "cannot be constructed manually")}));
}
SourceResult<Styles> set(Engine&, Args&) { return Styles{}; }
Scope empty_scope() { return Scope{}; }
std::optional<std::uint8_t> field_id(std::string_view name) {
  // The id must match the index in kFields and the filter in update_selector. The update itself is
  // not reachable as a field.
  if (name == "key") return 0;
  return std::nullopt;
}
CastInfo key_info() { return CastInfo::of(Value::Kind::Str); }
// The key is part of every update element, so it counts as set without a look at the content, and
// styles never supply it.
bool key_is_set(const Content&) { return true; }
std::optional<Value> key_get(const Content& c) { return Value(update_of(c).key); }
std::optional<Value> key_get_styles(const Content& c, const StyleChain&) { return key_get(c); }
std::optional<Value> key_from_styles(const StyleChain&) { return std::nullopt; }
void key_materialize(Content&, const StyleChain&) {}
bool key_eq(const Content& a, const Content& b) {
  return update_of(a).key.text.view() == update_of(b).key.text.view();
}
const FieldVtable kFields[] = {{
    "key",
    "The key that identifies the state.",
    "engine/library/introspection/src/state.cpp",
    "StateUpdateElem::key",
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
const void* capability(TypeId id) {
  // The static gives the returned pointer a lifetime beyond the call. Asking for any other
  // capability yields null; kCaps lists the same one by name.
  static const Locatable locatable{};
  return id == type_id<Locatable>() ? &locatable : nullptr;
}
// Works only for an Inner created for this element, since the cast is not checked at run time.
void drop(Inner* inner) { delete static_cast<InnerOf<StateUpdateElem>*>(inner); }
Content clone(const Content& c) { return Content::clone_impl<StateUpdateElem>(c); }
utils::Hash128 hash(const Content& c) {
  const auto& e = update_of(c);
  utils::StableHasher h;
  h.write(e.key.text.view());
  h.write_u8(0xFF);
  // The kind separates setting a value from running a function, even where the rest would hash
  // alike.
  h.write_usize(static_cast<std::uint64_t>(e.update.kind));
  if (e.update.kind == StateUpdate::Kind::Set) {
    hash_value(h, e.update.value);
  } else {
    hash_value(h, Value(*e.update.func));
    // The function's span counts too, so the same function written in two places gives two
    // different elements.
    h.write_u64(e.update.func->span.into_raw());
  }
  return h.finish128();
}
// Whole-element equality follows the hash and so covers the update, while key_eq compares only the
// key.
bool eq(const Content& a, const Content& b) { return hash(a) == hash(b); }
void debug(const Content& c, std::string& out) {
  out += "StateUpdateElem { key: " + repr_str(update_of(c).key.text.view()) + " }";
}
ElementStore& store() {
  static ElementStore s;
  return s;
}
void no_children(const Content&, void*, ChildVisitor) {}
const char* const kCaps[] = {"Locatable"};

// Filled by position, so the entries must keep the order of the members of ContentVtable.
const ContentVtable kTable = {
    "state-update",
    "State Update",
    "Executes an update of a state.",
    "engine/library/introspection/src/state.cpp",
    "StateUpdateElem",
    std::span<const char* const>(kNoKeywords, 0),
    std::span<const FieldVtable>(kFields),
    field_id,
    construct,
    set,
    nullptr,
    empty_scope,
    capability,
    drop,
    clone,
    hash,
    debug,
    eq,
    nullptr,
    store,
    no_children,
    std::span<const char* const>(kCaps, 1),
};

}  // namespace

const ContentVtable& StateUpdateElem::table() { return kTable; }

// ---- The type, its constructor and its methods

namespace {

SourceResult<Value> construct_call(Engine&, Args& args) {
  auto key = expect<Str>(args, "key");
  if (!key) return std::unexpected(std::move(key.error()));
  // A missing initial value is not an error: eat then gives an empty optional, which becomes none
  // below. The key has to be taken first, as both are read from the same arguments.
  auto init = eat<Value>(args);
  if (!init) return std::unexpected(std::move(init.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  return Cast<State>::into(State{std::move(*key), init->value_or(Value())});
}

// The state arrives as the first argument of each method call, so this has to run before other
// arguments are taken.
SourceResult<State> self_of(Args& args) { return expect<State>(args, "self"); }

SourceResult<Value> get_call(Engine& engine, const memo::Tracked<Context>& context, Args& args) {
  auto self = self_of(args);
  if (!self) return std::unexpected(std::move(self.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  return self->get(engine, context, args.span());
}

SourceResult<Value> at_call(Engine& engine, const memo::Tracked<Context>& context, Args& args) {
  auto self = self_of(args);
  if (!self) return std::unexpected(std::move(self.error()));
  auto selector = expect<LocatableSelector>(args, "selector");
  if (!selector) return std::unexpected(std::move(selector.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  return self->at(engine, context, args.span(), *selector);
}

SourceResult<Value> final_call(Engine& engine, const memo::Tracked<Context>& context, Args& args) {
  auto self = self_of(args);
  if (!self) return std::unexpected(std::move(self.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  return self->final_(engine, context, args.span());
}

SourceResult<Value> update_call(Engine&, Args& args) {
  auto self = self_of(args);
  if (!self) return std::unexpected(std::move(self.error()));
  auto arg = args_detail::take_positional(args);
  if (!arg) return std::unexpected(Diagnostics({args.missing_argument("update")}));
  StateUpdate u;
  // Functions always become update functions, so a state cannot be set to one. Symbols are tried
  // as functions as well, and a symbol that does not cast to one ends in an error instead of being
  // stored.
  if (Cast<Func>::castable(arg->value) || arg->value.kind() == Value::Kind::Symbol) {
    auto f = Cast<Func>::from(arg->value);
    if (!f) return std::unexpected(args_detail::cast_failure(*arg, std::move(f.error())));
    u.kind = StateUpdate::Kind::Func;
    u.func = std::move(*f);
  } else {
    // The kind keeps its default here, which has to be Set for compute_sequence to read the value.
    u.value = arg->value;
  }
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  return Value(self->update(args.span(), std::move(u)));
}

// F is a template argument because the record wants a plain function pointer, which could not
// carry F along. The local context lives until F returns.
template <SourceResult<Value> (*F)(Engine&, const memo::Tracked<Context>&, Args&)>
SourceResult<Value> without_context(Engine& engine, Args& args) {
  const Context empty;
  return F(engine, memo::Tracked<Context>(empty), args);
}

CastInfo state_info() { return Cast<State>::info(); }
CastInfo str_info() { return CastInfo::of(Value::Kind::Str); }
CastInfo any_info() { return CastInfo::any(); }
CastInfo content_info() { return CastInfo::of(Value::Kind::Content); }
CastInfo selector_info() { return Cast<LocatableSelector>::info(); }
// Matches the fallback in construct_call; the two have to change together.
std::optional<Value> none_default() { return Value(); }

const ParamInfo construct_params[] = {
    ParamInfo{"key", "The key that identifies this state.", &str_info, nullptr, true, false, false,
              true},
    ParamInfo{"init", "The initial value of the state.", &any_info, none_default, true, false,
              false, false}};
// Neither this record nor update_rec has a contextual entry: creating a state or an update reads
// nothing from the document.
const NativeFuncData construct_rec{"state",
                                   "Construct",
                                   "Create a new state identified by a key.",
                                   {},
                                   std::span<const ParamInfo>(construct_params),
                                   &state_info,
                                   construct_call};
const ParamInfo self_params[] = {
    ParamInfo{"self", "", &state_info, nullptr, true, false, false, true}};
const ParamInfo at_params[] = {
    ParamInfo{"self", "", &state_info, nullptr, true, false, false, true},
    ParamInfo{"selector", "The place at which the state's value should be retrieved.",
              &selector_info, nullptr, true, false, false, true}};
const ParamInfo update_params[] = {
    ParamInfo{"self", "", &state_info, nullptr, true, false, false, true},
    ParamInfo{"update", "The new value, or a function from the previous value to the new one.",
              &any_info, nullptr, true, false, false, true}};

// Pairs the plain entry with the contextual one; both end in get_call.
const NativeFuncData get_rec{"get",
                             "Get",
                             "Retrieves the value of the state at the current location.",
                             {},
                             std::span<const ParamInfo>(self_params),
                             &any_info,
                             without_context<get_call>,
                             nullptr,
                             get_call};
const NativeFuncData at_rec{
    "at",
    "At",
    "Retrieves the value of the state at the given selector's unique match.",
    {},
    std::span<const ParamInfo>(at_params),
    &any_info,
    without_context<at_call>,
    nullptr,
    at_call};
const NativeFuncData final_rec{"final",
                               "Final",
                               "Retrieves the value of the state at the end of the document.",
                               {},
                               std::span<const ParamInfo>(self_params),
                               &any_info,
                               without_context<final_call>,
                               nullptr,
                               final_call};
const NativeFuncData update_rec{"update",
                                "Update",
                                "Updates the value of the state.",
                                {},
                                std::span<const ParamInfo>(update_params),
                                &content_info,
                                update_call};

const NativeFuncData* state_constructor() { return &construct_rec; }
Scope state_scope() {
  Scope s = Scope::deduplicating();
  // A further method needs its own record and a place in this list, or scripts will not find it on
  // the type.
  for (const NativeFuncData* f : {&get_rec, &at_rec, &final_rec, &update_rec})
    s.define_func_with_data(*f);
  return s;
}

}  // namespace

const TypeRecord& State::type_record() {
  // Made once, at the first call. The constructor and the scope are passed as functions and are
  // not called here.
  static const TypeRecord record{"state",
                                 "state",
                                 "State",
                                 "Manages stateful parts of your document: a value that "
                                 "placed updates change in document order.",
                                 "engine/library/introspection/src/state.cpp",
                                 "State",
                                 {},
                                 state_constructor,
                                 state_scope,
                                 {},
                                 nullptr,
                                 {},
                                 {}};
  return record;
}

}  // namespace morvane::library
