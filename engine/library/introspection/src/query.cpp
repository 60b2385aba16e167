// The recorded lookups, their warnings, and `query` and `locate`.

#include "morvane/library/introspection/query.hpp"

#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/label.hpp"

namespace morvane::library {

// Answers element queries and location lookups from scripts and words the warnings given when an
// answer keeps changing. A query call parses its arguments, checks the context and hands an
// introspection to the engine, whose answer becomes an array; locate resolves its selector to one
// location instead. For the warnings, the diagnose methods reduce the history of answers to
// counts, name the selector in words and leave the message to format_convergence_warning.
std::string format_selector(const Selector& selector, std::string_view noun) {
  const auto& n = selector.node();
  const std::string nn(noun);
  switch (n.kind) {
    case Selector::Kind::Elem: {
      const std::string name = n.elem != nullptr ? n.elem->name : "element";
      // With the noun "elements", a heading selector reads "heading elements", and with filters
      // "matching heading elements"; the filters themselves are not spelled out.
      return n.filters ? "matching " + name + " " + nn : name + " " + nn;
    }
    case Selector::Kind::Label:
      return nn + " labelled `" + label_repr(LabelValue{utils::PicoStr::from_raw(n.label.raw)}) +
             "`";
    default:
      return nn + " matching `" + selector.repr() + "`";
  }
}

SourceDiagnostic format_convergence_warning(Span span, const std::array<std::size_t, 6>& counts,
                                            std::string_view text) {
  auto w = SourceDiagnostic::warning(span, SharedString(std::string(text) + " did not stabilize"));
  // Only the last two runs decide. Counts ending in 3, 4 add the hint with the observed numbers;
  // counts ending in 3, 3 leave it out, since then it is not the number of elements that changed.
  if (counts[4] != counts[5]) {
    std::array<std::string, kHistoryLength> texts;
    for (std::size_t i = 0; i < kHistoryLength; ++i) texts[i] = std::to_string(counts[i]);
    w.hint(observed_values_hint("numbers of elements", texts));
  }
  return w;
}

namespace {

template <class A, class Count>
std::array<std::size_t, 6> counts_of(const History<A>& history, Count&& count) {
  // Room for six runs, so kHistoryLength may not be larger; places past it would stay 0.
  std::array<std::size_t, 6> out{};
  for (std::size_t i = 0; i < kHistoryLength; ++i) out[i] = count(history[i].answer);
  return out;
}

}  // namespace

SourceDiagnostic QueryIntrospection::diagnose(const History<Answer>& history) const {
  const auto counts = counts_of(history, [](const Answer& a) { return a.size(); });
  const std::string rendered = format_selector(selector, "elements");
  // For headings counted 2 and then 3 in the last two runs this gives "number of heading
  // elements", for equal counts "query for heading elements".
  const std::string text =
      counts[4] != counts[5] ? "number of " + rendered : "query for " + rendered;
  return format_convergence_warning(span, counts, text);
}

void QueryIntrospection::hash_answer(utils::StableHasher& h, const Answer& a) {
  // The size goes in first, then one hash per item in order, so a reordered or shortened result
  // counts as a different answer. Items that are not content add a default hash.
  h.write_usize(a.size());
  for (const auto& v : a) {
    const Content* c = v.get_if<Content>();
    h.write_u128(c != nullptr ? c->hash128() : utils::Hash128{});
  }
}

SourceDiagnostic QueryFirstIntrospection::diagnose(const History<Answer>& history) const {
  // An optional answer counts as 1 or 0. Found in one run and missing in the next gives 1, 0 and
  // so the hint; two different elements in turn give 1, 1 and a bare warning.
  const auto counts =
      counts_of(history, [](const Answer& a) { return static_cast<std::size_t>(a ? 1 : 0); });
  return format_convergence_warning(span, counts,
                                    "query for the first " + format_selector(selector, "element"));
}

SourceDiagnostic QueryUniqueIntrospection::diagnose(const History<Answer>& history) const {
  const auto counts =
      counts_of(history, [](const Answer& a) { return static_cast<std::size_t>(a ? 1 : 0); });
  return format_convergence_warning(span, counts,
                                    "query for a unique " + format_selector(selector, "element"));
}

SourceDiagnostic QueryLabelIntrospection::diagnose(const History<Answer>& history) const {
  // Wraps the label in a selector to share the wording, which reads "query for a unique element
  // labelled" and then the label.
  return QueryUniqueIntrospection(Selector::label(label), span).diagnose(history);
}

void QueryLabelIntrospection::debug(std::string& out) const {
  out += "QueryLabelIntrospection(" + label_repr(LabelValue{utils::PicoStr::from_raw(label.raw)}) +
         ", " + std::to_string(span.into_raw()) + ")";
}

HintedStrResult<Array> query(Engine& engine, const memo::Tracked<Context>& context, Span span,
                             const LocatableSelector& target) {
  // The context is checked before the engine is asked. The error has no span yet; query_call adds
  // the one of the call.
  if (auto ok = context_introspect(context); !ok) return std::unexpected(std::move(ok.error()));
  return Array{engine.introspect(QueryIntrospection(target.selector, span))};
}

namespace {

SourceResult<Value> query_call(Engine& engine, const memo::Tracked<Context>& context, Args& args) {
  auto target = expect<LocatableSelector>(args, "target");
  if (!target) return std::unexpected(std::move(target.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  auto r = query(engine, context, args.span(), *target);
  if (!r) return std::unexpected(at_span(r.error(), args.span()));
  return Value(std::move(*r));
}

SourceResult<Value> query_record_call(Engine& engine, Args& args) {
  // The entry for calls without a context takes the same path with an empty one, so the check in
  // query alone decides what its absence means. The local has to outlive the call that uses the
  // tracked handle.
  const Context empty;
  return query_call(engine, memo::Tracked<Context>(empty), args);
}

SourceResult<Value> locate_call(Engine& engine, const memo::Tracked<Context>& context, Args& args) {
  auto selector = expect<LocatableSelector>(args, "selector");
  if (!selector) return std::unexpected(std::move(selector.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  // No context check happens here: resolve_unique gets the context and decides for itself, which
  // lets a location pass without one.
  auto loc = selector->resolve_unique(engine, context, args.span());
  if (!loc) return std::unexpected(std::move(loc.error()));
  return Cast<Location>::into(*loc);
}

SourceResult<Value> locate_record_call(Engine& engine, Args& args) {
  const Context empty;
  return locate_call(engine, memo::Tracked<Context>(empty), args);
}

CastInfo selector_info() { return Cast<LocatableSelector>::info(); }
CastInfo array_info() { return CastInfo::of(Value::Kind::Array); }
CastInfo location_info() { return Cast<Location>::info(); }

const ParamInfo query_params[] = {ParamInfo{
    "target",
    "Can be an element function like a `heading` or `figure`, a `<label>` or a more complex "
    "selector like `heading.where(level: 1)`. Only locatable element functions are supported.",
    &selector_info, nullptr, true, false, false, true}};
// Carries two entry points, query_record_call without a context and query_call with one; both end
// in the same body.
const NativeFuncData query_rec{
    "query",
    "Query",
    "Finds elements in the document. It is contextual: call it in a `context` expression, "
    "and it answers from the previous layout of the document.",
    {},
    std::span<const ParamInfo>(query_params),
    &array_info,
    query_record_call,
    nullptr,
    query_call};

const ParamInfo locate_params[] = {ParamInfo{"selector",
                                             "A selector that should match exactly one element.",
                                             &selector_info, nullptr, true, false, false, true}};
const NativeFuncData locate_rec{
    "locate",
    "Locate",
    "Determines the location of an element in the document. Given a location, it returns it "
    "at once; any other selector needs a `context` expression.",
    {},
    std::span<const ParamInfo>(locate_params),
    &location_info,
    locate_record_call,
    nullptr,
    locate_call};

}  // namespace

const NativeFuncData& query_function() { return query_rec; }
const NativeFuncData& locate_function() { return locate_rec; }

}  // namespace morvane::library
