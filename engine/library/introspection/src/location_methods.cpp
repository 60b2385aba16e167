// The six location questions, their warnings, and the location type's methods.

#include "morvane/library/introspection/location_methods.hpp"

#include <cmath>

#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/scope.hpp"
#include "morvane/library/layout/abs.hpp"

namespace morvane::library {

// A location without a page answers 1, so callers get a number and need not handle absence.
PageIntrospection::Answer PageIntrospection::introspect(
    Engine&, const memo::Tracked<Introspector>& i) const {
  return introspector_page(i, location).value_or(1);
}

// Without a known position the answer is a default PagedPosition, so the dictionary built from it
// still has all its keys.
PositionIntrospection::Answer PositionIntrospection::introspect(
    Engine&, const memo::Tracked<Introspector>& i) const {
  return introspector_position(i, location).value_or(PagedPosition{});
}

// Copies the numbering out of the introspector's pointer, so the answer holds its own value; a
// null pointer becomes nullopt.
PageNumberingIntrospection::Answer PageNumberingIntrospection::introspect(
    Engine&, const memo::Tracked<Introspector>& i) const {
  const Numbering* n = introspector_page_numbering(i, location);
  if (n == nullptr) return std::nullopt;
  return *n;
}

// Writes the same flag and content as the overload for a Numbering pointer, with 0 alone for no
// numbering.
void PageNumberingIntrospection::hash_answer(utils::StableHasher& h, const Answer& a) {
  h.write_usize(a ? 1 : 0);
  if (a) a->hash(h);
}

// A missing supplement and an empty one give the same answer, since absence is replaced by empty
// content.
PageSupplementIntrospection::Answer PageSupplementIntrospection::introspect(
    Engine&, const memo::Tracked<Introspector>& i) const {
  return introspector_page_supplement(i, location).value_or(Content::empty());
}

// Absence is kept as nullopt here, and diagnose shows it as the default value.
PathIntrospection::Answer PathIntrospection::introspect(
    Engine&, const memo::Tracked<Introspector>& i) const {
  return introspector_path(i, location);
}

DocumentIntrospection::Answer DocumentIntrospection::introspect(
    Engine&, const memo::Tracked<Introspector>& i) const {
  return introspector_document(i, location);
}

namespace {

// Whole points, as a float in value representation with no decimals.
std::string points(Abs a) {
  // Rounds first, halves away from zero, so 12.5 becomes 13. Positions that differ by less than a
  // point can therefore read the same in a warning.
  return format_float(std::round(a.to_pt()), std::uint8_t{0}, false, "pt");
}

// Builds the warning shared by the six questions; text turns one answer into a string. The
// template must contain {}, because otherwise find returns npos and replace throws
// std::out_of_range.
template <class A, class Text>
SourceDiagnostic location_warning(Location location, Span span, const History<A>& history,
                                  std::string_view subject_template, std::string_view noun,
                                  Text&& text) {
  // Looks the element up in the final introspector only to name it and point at it. If it is not
  // there, the warning still appears and says "element".
  const auto found = history.final_introspector().query_first(Selector::location(location));
  const std::string name = found ? std::string(found->elem().name()) : std::string("element");
  std::string subject(subject_template);
  // With "page number of the {}" and an element named heading, the message reads "page number of
  // the heading did not stabilize".
  subject.replace(subject.find("{}"), 2, name);
  auto w = SourceDiagnostic::warning(span, SharedString(subject + " did not stabilize"));
  // A detached span points at no source, so the hint is left out in that case.
  if (found && !found->span().is_detached())
    w.spanned_hint(SharedString(name + " was created here"), found->span());
  std::array<std::string, kHistoryLength> texts;
  // Renders every answer in the history in order, so the hint can show how the value changed
  // between attempts.
  for (std::size_t i = 0; i < kHistoryLength; ++i) texts[i] = text(history[i].answer);
  w.hint(observed_values_hint(noun, texts));
  return w;
}

}  // namespace

SourceDiagnostic PageIntrospection::diagnose(const History<Answer>& history) const {
  return location_warning(location, span, history, "page number of the {}", "page numbers",
                          [](std::uint64_t p) { return "page " + std::to_string(p); });
}

// Page 2 with x = 12.5pt and y = 40.2pt reads "page 2 at (13pt, 40pt)".
SourceDiagnostic PositionIntrospection::diagnose(const History<Answer>& history) const {
  return location_warning(location, span, history, "{} position", "positions",
                          [](const PagedPosition& p) {
                            return "page " + std::to_string(p.page) + " at (" + points(p.point.x) +
                                   ", " + points(p.point.y) + ")";
                          });
}

// No numbering is shown as the representation of a default Value, the same value that
// page_numbering_call returns for it.
SourceDiagnostic PageNumberingIntrospection::diagnose(const History<Answer>& history) const {
  return location_warning(
      location, span, history, "numbering of the page on which the {} is located", "numberings",
      [](const Answer& n) { return "`" + repr(n ? n->into_value() : Value()) + "`"; });
}

SourceDiagnostic PageSupplementIntrospection::diagnose(const History<Answer>& history) const {
  return location_warning(location, span, history,
                          "supplement of the page on which the {} is located", "supplements",
                          [](const Content& c) { return "`" + repr(Value(c)) + "`"; });
}

SourceDiagnostic PathIntrospection::diagnose(const History<Answer>& history) const {
  return location_warning(
      location, span, history, "path of the document in which the {} is located", "paths",
      [](const Answer& p) { return "`" + repr(p ? Value(Str{*p}) : Value()) + "`"; });
}

// Says only whether a document was found. Two different documents both read "a document", although
// their locations differ as answers.
SourceDiagnostic DocumentIntrospection::diagnose(const History<Answer>& history) const {
  return location_warning(
      location, span, history, "document in which the {} is located", "documents",
      [](const Answer& d) { return d ? std::string("a document") : std::string("none"); });
}

namespace {

// Takes the location the method was called on, then refuses leftover arguments. The methods below
// call this first, so a bad call fails before any question is asked.
SourceResult<Location> take_self(Args& args) {
  auto self = expect<Location>(args, "self");
  if (!self) return std::unexpected(std::move(self.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  return *self;
}

SourceResult<Value> page_call(Engine& engine, Args& args) {
  auto loc = take_self(args);
  if (!loc) return std::unexpected(std::move(loc.error()));
  // The span of the call travels with the question, so a warning from diagnose can point at it.
  const auto page = engine.introspect(PageIntrospection{{*loc, args.span()}});
  // Language integers are signed, so the page is capped before the cast: 2^63 would give 2^63 - 1
  // instead of turning negative.
  return Value(static_cast<std::int64_t>(std::min<std::uint64_t>(page, INT64_MAX)));
}

// Asks for the whole position, so the recorded answer changes when a coordinate moves even if the
// page stays the same. page_call depends on the page alone.
SourceResult<Value> position_call(Engine& engine, Args& args) {
  auto loc = take_self(args);
  if (!loc) return std::unexpected(std::move(loc.error()));
  return Value(paged_position_dict(engine.introspect(PositionIntrospection{{*loc, args.span()}})));
}

SourceResult<Value> page_numbering_call(Engine& engine, Args& args) {
  auto loc = take_self(args);
  if (!loc) return std::unexpected(std::move(loc.error()));
  const auto n = engine.introspect(PageNumberingIntrospection{{*loc, args.span()}});
  // No numbering becomes the default Value, which is why numbering_info lists None besides Str and
  // Func.
  return n ? n->into_value() : Value();
}

CastInfo location_info() { return Cast<Location>::info(); }
CastInfo int_info() { return CastInfo::of(Value::Kind::Int); }
CastInfo dict_info() { return CastInfo::of(Value::Kind::Dict); }
CastInfo numbering_info() {
  return CastInfo::of(Value::Kind::Str) + CastInfo::of(Value::Kind::Func) +
         CastInfo::of(Value::Kind::None);
}

// The three records below hold spans into this array, so it must stay in static storage. The name
// matches the one take_self asks for.
const ParamInfo self_params[] = {
    ParamInfo{"self", "", &location_info, nullptr, true, false, false, true}};

const NativeFuncData page_rec{
    "page",
    "Page",
    "The page number on which this location lies, counted from one. This is the true page "
    "number, not the value of the page counter there: the page counter's `at` gives that.",
    {},
    std::span<const ParamInfo>(self_params),
    &int_info,
    page_call};
const NativeFuncData position_rec{
    "position",
    "Position",
    "A dictionary with the page number and the x and y coordinates of this location, measured "
    "from the top-left corner of the page. When only the page is needed, `page` is cheaper.",
    {},
    std::span<const ParamInfo>(self_params),
    &dict_info,
    position_call};
// Like the two records above, it sets no entry point with a context: these methods need only the
// engine and their arguments.
const NativeFuncData page_numbering_rec{
    "page-numbering",
    "Page Numbering",
    "The page numbering pattern of the page at this location, or none when the page "
    "numbering is none there.",
    {},
    std::span<const ParamInfo>(self_params),
    &numbering_info,
    page_numbering_call};

}  // namespace

// Registers the records with their static data. A new method also has to be added to this list, or
// it will not be in the scope the location type uses.
Scope location_methods_scope() {
  Scope s = Scope::deduplicating();
  for (const NativeFuncData* f : {&page_rec, &position_rec, &page_numbering_rec})
    s.define_func_with_data(*f);
  return s;
}

}  // namespace morvane::library
