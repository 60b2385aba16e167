// Contexts, their tracked questions, the context element and its show rule.

#include "morvane/library/foundations/context.hpp"

#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/scope.hpp"
#include "morvane/library/foundations/styles.hpp"

namespace morvane::library {

// Shared by the three questions below, so a missing location and missing styles are reported in
// the same words.
HintedString context_unknown_error() {
  return HintedString("can only be used when context is known")
      .with_hint("try wrapping this in a `context` expression")
      .with_hint("the `context` expression should wrap everything that depends on this function");
}

namespace {

// The requires test lets this compile for a chain type that has no hash128 member. For such a
// type, and for a null chain, the result is the default hash, which the constructor treats as no
// hash given.
template <class Chain>
utils::Hash128 own_hash(const Chain* chain) {
  if constexpr (requires { chain->hash128(); }) {
    if (chain != nullptr) return chain->hash128();
  }
  return {};
}

}  // namespace

// A hash that is passed in wins; a default one counts as absent, and the chain is then asked for
// its own. The chain is held by pointer, so it must outlive the context.
Context::Context(std::optional<Location> location, const StyleChain* styles,
                 utils::Hash128 styles_hash)
    : location_(location),
      styles_(styles),
      styles_hash_(styles_hash != utils::Hash128{} ? styles_hash : own_hash(styles)) {}

HintedStrResult<Location> Context::location() const {
  if (location_) return *location_;
  return std::unexpected(context_unknown_error());
}

HintedStrResult<const StyleChain*> Context::styles() const {
  if (styles_ != nullptr) return styles_;
  return std::unexpected(context_unknown_error());
}

// Either fact is enough here. A context with styles but no location passes this check and still
// fails location().
HintedStrResult<void> Context::introspect() const {
  if (location_ || styles_ != nullptr) return {};
  return std::unexpected(context_unknown_error());
}

namespace {

using Call = memo::Surface<Context>::Call;

// The count goes in before the parts, so lists of different lengths do not run together in the
// hash.
void hash_error(utils::StableHasher& h, const HintedString& e) {
  h.write_usize(e.parts().size());
  for (const auto& p : e.parts()) h.write_str(p.view());
}

// An answer with the hash it is recorded with: a tag for success or failure, then the
// fact, or the error.
template <class T>
struct Answer {
  T result;
  utils::Hash128 hash;
  utils::Hash128 hash128() const { return hash; }
};

// Serves both the first asking and the replay at the end, so the two hash an answer in the same
// way and a change to what is hashed reaches both.
Answer<HintedStrResult<Location>> ask_location(const Context& c) {
  auto r = c.location();
  utils::StableHasher h;
  h.write_u8(r ? 0 : 1);
  if (r) {
    h.write_u128(r->v);
  } else {
    hash_error(h, r.error());
  }
  return {std::move(r), h.finish128()};
}

Answer<HintedStrResult<const StyleChain*>> ask_styles(const Context& c) {
  auto r = c.styles();
  utils::StableHasher h;
  h.write_u8(r ? 0 : 1);
  if (r) {
    // The styles enter by their hash and not by their address, so two chains in different places
    // with the same hash give the same recorded answer.
    h.write_u128(c.styles_hash());
  } else {
    hash_error(h, r.error());
  }
  return {std::move(r), h.finish128()};
}

Answer<HintedStrResult<void>> ask_introspect(const Context& c) {
  auto r = c.introspect();
  utils::StableHasher h;
  h.write_u8(r ? 0 : 1);
  // Success carries no value here, so the tag alone makes up the hash.
  if (!r) hash_error(h, r.error());
  return {std::move(r), h.finish128()};
}

}  // namespace

HintedStrResult<Location> context_location(const memo::Tracked<Context>& context) {
  // Asking through the tracked wrapper, and not calling location() directly, is what gets the
  // question recorded. The kind and the function must pair up as they do in replay, which has only
  // the kind to go by.
  return context.ask(Call{memo::Surface<Context>::kLocation}, ask_location).result;
}
HintedStrResult<const StyleChain*> context_styles(const memo::Tracked<Context>& context) {
  return context.ask(Call{memo::Surface<Context>::kStyles}, ask_styles).result;
}
HintedStrResult<void> context_introspect(const memo::Tracked<Context>& context) {
  return context.ask(Call{memo::Surface<Context>::kIntrospect}, ask_introspect).result;
}

// ---- The context element

namespace {

// C++ has no arrays of length zero, so the array holds one null and the table takes a span of
// length 0 over it.
const char* const kNoKeywords[] = {nullptr};
const char* const kCapabilityNames[] = {"Locatable"};

SourceResult<Content> construct(Engine&, Args& args) {
  return std::unexpected(
      Diagnostics({SourceDiagnostic::error(args.span(), "cannot be constructed manually")}));
}
// The element has no settable fields: the arguments stay unread and no styles come out.
SourceResult<Styles> set(Engine&, Args&) { return Styles{}; }
std::optional<std::uint8_t> field_id(std::string_view) { return std::nullopt; }
Scope scope() { return Scope{}; }
// The pointer is untyped and the asker casts it back, so it must point to exactly the type that id
// names. Null means the element lacks the capability.
const void* capability(TypeId id) {
  static const Locatable locatable{};
  return id == type_id<Locatable>() ? &locatable : nullptr;
}
// The cast must name the element's real type, since the delete runs that type's destructor.
void drop(Inner* inner) { delete static_cast<InnerOf<ContextElem>*>(inner); }
Content clone(const Content& c) { return Content::clone_impl<ContextElem>(c); }
// The span is hashed next to the function, so equal functions with different spans give different
// input to the hash.
utils::Hash128 hash(const Content& c) {
  const Func& f = c.elem_data<ContextElem>().func;
  utils::StableHasher h;
  hash_value(h, Value(f));
  h.write_u64(f.span.into_raw());
  return h.finish128();
}
void debug(const Content& c, std::string& out) {
  out += "ContextElem { func: ";
  out += library::debug(Value(c.elem_data<ContextElem>().func));
  out += " }";
}
ElementStore& store() {
  static ElementStore s;
  return s;
}
// Offers no child: the element holds a function, and the content it yields exists only once
// context_rule has called it.
void children(const Content&, void*, ChildVisitor) {}

// Filled by position, so the order must follow the declaration of ContentVtable. The empty field
// list means that traverse visits this element but does not go into its function.
const ContentVtable kTable = {
    "context",
    "Context",
    "Executes a `context` block.",
    "engine/library/src/context.cpp",
    "ContextElem",
    std::span<const char* const>(kNoKeywords, 0),
    std::span<const FieldVtable>(),
    field_id,
    construct,
    set,
    nullptr,
    scope,
    capability,
    drop,
    clone,
    hash,
    debug,
    nullptr,
    nullptr,
    store,
    children,
    std::span<const char* const>(kCapabilityNames, 1),
};

}  // namespace

const ContentVtable& ContextElem::table() { return kTable; }

SourceResult<Content> context_rule(const Content& elem, Engine& engine, const StyleChain& styles,
                                   utils::Hash128 styles_hash) {
  const auto& loc = elem.header().location;
  // The context made below needs a location to answer with, so its absence is reported as an
  // internal error at the element's span.
  if (!loc || !elem.is<ContextElem>()) {
    return std::unexpected(
        at_span(internal_error("context element shown without a location"), elem.span()));
  }
  // The context borrows styles by address and tracked is made from the context, so all of them
  // have to stay alive until call_impl returns.
  const Context context(*loc, &styles, styles_hash);
  const memo::Tracked<Context> tracked(context);
  // The function runs in that context, so contextual calls inside it see these styles.
  const Func& f = elem.elem_data<ContextElem>().func;
  auto value = call_impl(engine, tracked, f, Args(f.span, {}));
  if (!value) return std::unexpected(std::move(value.error()));
  // The function may return something other than content; display turns the value into content for
  // the caller.
  return display(*value);
}

}  // namespace morvane::library

namespace morvane::memo {

// Puts the question to c again and returns just the hash, for comparison with the recorded one.
// Each kind must lead to the function used when it was first asked, or an unchanged context would
// look changed.
utils::Hash128 Surface<library::Context>::replay(const library::Context& c, const Call& call) {
  switch (call.kind) {
    case kLocation:
      return library::ask_location(c).hash;
    case kStyles:
      return library::ask_styles(c).hash;
    case kIntrospect:
      return library::ask_introspect(c).hash;
  }
  return {};
}

}  // namespace morvane::memo
