// Values as selectors, and the checks of the two validated kinds: locatable selectors
// for introspection, showable selectors for show rules. The checks walk with explicit
// stacks and report the first failure in the order a recursive walk would meet it.

#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/showable.hpp"
#include "morvane/library/introspection/query.hpp"

#include <shared_mutex>
#include <unordered_map>

namespace morvane::library {

using K = Selector::Kind;
using VK = Value::Kind;

namespace {

// Judges by kind alone, so true does not promise a successful cast: an empty string or a function
// that is no element passes here and is refused in Cast<Selector>::from.
bool selector_castable(const Value& v) {
  switch (v.kind()) {
    case VK::Str:
    case VK::Symbol:
    case VK::Func:
    case VK::Type:
    case VK::Label:
      return true;
    case VK::Dyn:
      return dyn_cast<Selector>(v) != nullptr || dyn_cast<Regex>(v) != nullptr ||
             dyn_cast<LocationValue>(v) != nullptr;
    default:
      return false;
  }
}

CastInfo of_record(const TypeRecord& r) { return CastInfo::of_type(Type{&r}); }

// An element function as a selector, one shared selector per element: queries name the
// same few elements over and over, and a shared one keeps its hash for the index's
// caches. Never released, as a worker may still ask while the process exits.
Selector element_selector(const ContentVtable& elem) {
  // Caps the map, whose entries are never removed. Past the cap, callers still get a correct
  // selector, just not a shared one.
  constexpr std::size_t kBound = 4096;
  static auto* lock = new std::shared_mutex;
  static auto* shared = new std::unordered_map<const ContentVtable*, Selector>;
  {
    // Lookups take the shared lock, so threads that ask for known elements do not wait for each
    // other. The inner scope ends it before the exclusive lock is requested; holding both would
    // deadlock.
    const std::shared_lock guard(*lock);
    if (auto it = shared->find(&elem); it != shared->end()) return it->second;
  }
  Selector made = Selector::elem(Element(elem));
  const std::unique_lock guard(*lock);
  // Another thread may have added the element between the two locks. `emplace` then leaves that
  // entry alone, and this call returns its own selector, which is equal but has a node of its own.
  if (shared->size() < kBound) shared->emplace(&elem, made);
  return made;
}

}  // namespace

bool Cast<Selector>::castable(const Value& v) { return selector_castable(v); }

CastInfo Cast<Selector>::info() {
  return CastInfo::of(VK::Str) + CastInfo::of(VK::Func) + CastInfo::of(VK::Label) +
         of_record(Regex::type_record()) + of_record(LocationValue::type_record()) +
         of_record(Selector::type_record());
}

// Tries the forms one after another. A value that is already a selector is returned as it is,
// strings and symbols become text selectors, and functions and types must lead to an element.
// Whatever fits no branch gets the error built from info().
HintedStrResult<Selector> Cast<Selector>::from(const Value& v) {
  if (const Selector* s = dyn_cast<Selector>(v)) return *s;
  if (v.kind() == VK::Str || v.kind() == VK::Symbol) {
    auto text = Cast<Str>::from(v);
    if (!text) return std::unexpected(std::move(text.error()));
    auto s = Selector::text(text->text.view());
    if (!s) return std::unexpected(HintedString(std::move(s.error())));
    return std::move(*s);
  }
  if (v.kind() == VK::Func || v.kind() == VK::Type) {
    auto f = Cast<Func>::from(v);
    if (!f) return std::unexpected(std::move(f.error()));
    // An ordinary function converts to Func without trouble, so the missing element has to be
    // caught before the dereference below.
    if (f->element() == nullptr)
      return std::unexpected(HintedString("only element functions can be used as selectors"));
    return element_selector(*f->element());
  }
  if (const LabelValue* l = v.get_if<LabelValue>())
    return Selector::label(Label{l->name.into_raw()});
  if (const Regex* re = dyn_cast<Regex>(v)) {
    // A regex value may be empty or match empty text, so it can still be refused at this point.
    auto s = Selector::regex(*re);
    if (!s) return std::unexpected(HintedString(std::move(s.error())));
    return std::move(*s);
  }
  if (const LocationValue* l = dyn_cast<LocationValue>(v)) return Selector::location(l->location);
  return std::unexpected(info().error(v));
}

// ---- Locatable selectors

StrResult<void> check_locatable(const Selector& s) {
  // Raw node pointers suffice, because `s` keeps the whole tree alive during the walk.
  std::vector<const Selector::Node*> stack{&s.node()};
  while (!stack.empty()) {
    const Selector::Node& n = *stack.back();
    stack.pop_back();
    switch (n.kind) {
      case K::Elem: {
        const Element e(*n.elem);
        // Both conditions count: an element that has Locatable is still refused if it is also
        // marked QueryExempt.
        if (!e.can_type_id(type_id<Locatable>()) || e.can_type_id(type_id<QueryExempt>())) {
          return std::unexpected(SharedString(std::string(e.name()) + " is not locatable"));
        }
        break;
      }
      case K::Location:
      case K::Label:
        break;
      case K::Regex:
        return std::unexpected(SharedString("text is not locatable"));
      case K::Can:
        return std::unexpected(SharedString("capability is not locatable"));
      case K::Or:
      case K::And:
        // Reverse pushing makes members come off the stack in written order. For `or` of a regex
        // and a capability, the error reported is the one about text.
        for (std::size_t i = n.members.size(); i-- > 0;) stack.push_back(&n.members[i].node());
        break;
      case K::Before:
      case K::After:
      case K::Within:
        // `other` goes first so that the whole `inner` subtree is checked before it. The bound or
        // ancestor must be locatable as well.
        stack.push_back(&n.other->node());
        stack.push_back(&n.inner->node());
        break;
    }
  }
  return {};
}

// Accepts the same values as Cast<Selector>. A string therefore gets past this test and fails
// later with "text is not locatable" instead of a type mismatch.
bool Cast<LocatableSelector>::castable(const Value& v) { return selector_castable(v); }

CastInfo Cast<LocatableSelector>::info() {
  return CastInfo::of(VK::Label) + CastInfo::of(VK::Func) +
         of_record(LocationValue::type_record()) + of_record(Selector::type_record());
}

HintedStrResult<LocatableSelector> Cast<LocatableSelector>::from(const Value& v) {
  // Testing here, before the general cast, makes a mismatch list only the types named by this
  // info(), which leaves out strings and regexes.
  if (!castable(v)) return std::unexpected(info().error(v));
  auto s = Cast<Selector>::from(v);
  if (!s) return std::unexpected(std::move(s.error()));
  if (auto ok = check_locatable(*s); !ok)
    return std::unexpected(HintedString(std::move(ok.error())));
  return LocatableSelector{std::move(*s)};
}

// Selector::hash takes a type-erased hasher, so the stable one is wrapped and receives the same
// writes.
void LocatableSelector::hash(utils::StableHasher& h) const {
  ErasedHasher<utils::StableHasher> erased(h);
  selector.hash(erased);
}

// Turns the selector into the location of its one match, attaching `span` to each error on the
// way.
SourceResult<Location> LocatableSelector::resolve_unique(Engine& engine,
                                                         const memo::Tracked<Context>& context,
                                                         Span span) const {
  // A location selector already holds the answer, so it needs neither a context nor a query.
  // Nothing checks here that an element exists at that location.
  if (selector.kind() == K::Location) return selector.node().location;
  if (auto ok = context_introspect(context); !ok) return std::unexpected(at_span(ok.error(), span));
  auto found = engine.introspect(QueryUniqueIntrospection(selector, span));
  if (!found) return std::unexpected(at_span(HintedString(std::move(found.error())), span));
  // The optional must be tested before it is read below; an element without a location is reported
  // as an internal error.
  if (!found->header().location) {
    return std::unexpected(at_span(internal_error("queried element has no location"), span));
  }
  return *found->header().location;
}

// ---- Showable selectors

HintedStrResult<void> check_showable(const Selector& s) {
  // The flag records whether a node sits inside an `or` or `and`. The root starts with false, and
  // members are pushed with true.
  std::vector<std::pair<const Selector::Node*, bool>> stack{{&s.node(), false}};
  while (!stack.empty()) {
    const auto [n, nested] = stack.back();
    stack.pop_back();
    switch (n->kind) {
      case K::Elem:
      case K::Label:
        break;
      case K::Regex:
        // A regex, and so a text selector too, is accepted only as the whole selector. `regex`
        // alone passes, while `or` of `heading` and `regex` fails.
        if (nested) return std::unexpected(HintedString("this selector cannot be used with show"));
        break;
      case K::Or:
      case K::And:
        for (std::size_t i = n->members.size(); i-- > 0;)
          stack.emplace_back(&n->members[i].node(), true);
        break;
      case K::Within:
        return std::unexpected(HintedString("this selector cannot currently be used with show")
                                   .with_hint("support for this is planned for the future"));
      // Location, Can, Before and After are refused at any depth, without a look at their nested
      // selectors.
      default:
        return std::unexpected(HintedString("this selector cannot be used with show"));
    }
  }
  return {};
}

bool Cast<ShowableSelector>::castable(const Value& v) { return selector_castable(v); }

CastInfo Cast<ShowableSelector>::info() {
  return CastInfo::of(VK::Symbol) + CastInfo::of(VK::Str) + CastInfo::of(VK::Label) +
         CastInfo::of(VK::Func) + of_record(Regex::type_record()) +
         of_record(Selector::type_record());
}

HintedStrResult<ShowableSelector> Cast<ShowableSelector>::from(const Value& v) {
  if (!castable(v)) return std::unexpected(info().error(v));
  auto s = Cast<Selector>::from(v);
  if (!s) return std::unexpected(std::move(s.error()));
  // This error already carries its hints, so it is passed on unwrapped, unlike the plain string
  // from check_locatable.
  if (auto ok = check_showable(*s); !ok) return std::unexpected(std::move(ok.error()));
  return ShowableSelector{std::move(*s)};
}

}  // namespace morvane::library
