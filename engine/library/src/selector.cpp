// Selectors: construction, matching, equality, hashing, representation and release.
// Every walk over the tree uses an explicit stack; representation stops at a fixed depth.

#include "morvane/library/foundations/selector.hpp"

#include "morvane/library/foundations/label.hpp"
#include "morvane/library/foundations/ops.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/styles.hpp"

namespace morvane::library {

using K = Selector::Kind;

// The first filter sits in `first_` and later ones go to `rest_`, so a selector with a single
// filter puts nothing in the list. Pushing A, B, C leaves A in `first_` and B, C in `rest_`, in
// push order.
void SelectorFilters::push(SelectorFilter f) {
  if (!first_) {
    first_ = std::move(f);
  } else {
    rest_.push_back(std::move(f));
  }
}

namespace {

// Sets the kind alone; each factory below fills in the fields its kind uses. It must do so before
// wrapping the node, because afterwards several selectors may share it.
std::shared_ptr<Selector::Node> node_of(K kind) {
  auto n = std::make_shared<Selector::Node>();
  n->kind = kind;
  return n;
}

// False for leaf kinds, which lets release() drop them without building its work list.
bool has_children(const Selector::Node& n) { return !n.members.empty() || n.inner || n.other; }

}  // namespace

// Keeps the address of the element's table, not a copy, so the table must outlive the selector. No
// filters and an empty filter set match the same content, yet equality and hashing tell them
// apart.
Selector Selector::elem(Element e, std::optional<SelectorFilters> filters) {
  auto n = node_of(K::Elem);
  n->elem = &e.table();
  n->filters = std::move(filters);
  return Selector(std::move(n));
}
Selector Selector::location(Location l) {
  auto n = node_of(K::Location);
  n->location = l;
  return Selector(std::move(n));
}
Selector Selector::label(Label l) {
  auto n = node_of(K::Label);
  n->label = l;
  return Selector(std::move(n));
}
Selector Selector::can(TypeId capability) {
  auto n = node_of(K::Can);
  n->capability = capability;
  return Selector(std::move(n));
}
// An empty list is accepted and matches nothing, as no member can supply a match.
Selector Selector::any_of(std::vector<Selector> members) {
  auto n = node_of(K::Or);
  n->members = std::move(members);
  return Selector(std::move(n));
}
// An empty list is accepted here too, but matches all content, as no member can miss.
Selector Selector::all_of(std::vector<Selector> members) {
  auto n = node_of(K::And);
  n->members = std::move(members);
  return Selector(std::move(n));
}
// The `end` selector goes into `other`, the slot that after() uses for its start and within() for
// its ancestor. Walks over the tree therefore treat `inner` and `other` alike for all three kinds.
Selector Selector::before(Selector self, Selector end, bool inclusive) {
  auto n = node_of(K::Before);
  n->inner = std::move(self);
  n->other = std::move(end);
  n->inclusive = inclusive;
  return Selector(std::move(n));
}
Selector Selector::after(Selector self, Selector start, bool inclusive) {
  auto n = node_of(K::After);
  n->inner = std::move(self);
  n->other = std::move(start);
  n->inclusive = inclusive;
  return Selector(std::move(n));
}
Selector Selector::within(Selector self, Selector ancestor) {
  auto n = node_of(K::Within);
  n->inner = std::move(self);
  n->other = std::move(ancestor);
  return Selector(std::move(n));
}

// Builds a node of kind Regex, so plain text and patterns share one path from here on. The text
// "a.b" becomes the pattern "a\.b", which finds the dot itself and not just any character.
StrResult<Selector> Selector::text(std::string_view text) {
  if (text.empty()) return std::unexpected(SharedString("text selector is empty"));
  auto re = Regex::make(regex_escape(text));
  // Escaped text always compiles short of the engine's size limit, and that case has
  // no wording of its own: the engine's message stands.
  if (!re) return std::unexpected(std::move(re.error()));
  auto n = node_of(K::Regex);
  n->regex = std::move(*re);
  return Selector(std::move(n));
}

StrResult<Selector> Selector::regex(Regex re) {
  if (re.pattern().empty()) return std::unexpected(SharedString("regex selector is empty"));
  // A pattern such as `a*` is not empty but still matches the empty string, so it would match at
  // every position. text() needs no such test, because escaped non-empty text requires at least
  // one character.
  if (re.matcher().find("")) return std::unexpected(SharedString("regex matches empty text"));
  auto n = node_of(K::Regex);
  n->regex = std::move(re);
  return Selector(std::move(n));
}

// Reads through `node_` without a null check, as do matches(), hash(), repr() and debug(). A
// moved-from selector has no node, so it may only be assigned to or destroyed.
Selector::Kind Selector::kind() const { return node_->kind; }

Selector& Selector::operator=(Selector&& other) noexcept {
  // On self-assignment, release() would drop the very node that is about to be taken over.
  if (this != &other) {
    release();
    node_ = std::move(other.node_);
  }
  return *this;
}

Selector::~Selector() { release(); }

// A node released last takes its children along; they wait on a local list instead of
// being released by recursion.
void Selector::release() noexcept {
  // The plain reset covers three cases: a moved-from selector, a node that others still hold, and
  // a leaf. In none of them does this call need to take a tree apart.
  if (!node_ || node_.use_count() != 1 || !has_children(*node_)) {
    node_.reset();
    return;
  }
  std::vector<std::shared_ptr<Node>> pending;
  pending.push_back(std::move(node_));
  while (!pending.empty()) {
    std::shared_ptr<Node> n = std::move(pending.back());
    pending.pop_back();
    // Another owner still needs this node with its children in place, so only this reference is
    // dropped.
    if (n.use_count() != 1) continue;
    // Moving the children out leaves null pointers behind. When `n` goes out of scope, the
    // destructors of its nested selectors find nothing to release, so destruction goes one level
    // deep however tall the tree is.
    for (auto& m : n->members) {
      if (m.node_) pending.push_back(std::move(m.node_));
    }
    if (n->inner && n->inner->node_) pending.push_back(std::move(n->inner->node_));
    if (n->other && n->other->node_) pending.push_back(std::move(n->other->node_));
  }
}

// ---- Matching

namespace {

// Compares one field of the content with the wanted value. A label lives in the content's header
// and not among the table's fields, so it is read separately. A label filter on content without a
// label takes the field branch below.
bool filter_holds(const Content& content, const StyleChain* styles, const SelectorFilter& f) {
  const ContentVtable& table = content.elem().table();
  std::optional<Value> field;
  if (f.index == kLabelFieldId && content.header().label) {
    field = Value(LabelValue{utils::PicoStr::from_raw(content.header().label->raw)});
  } else {
    // The index must be checked against this element's own table before it is used to address a
    // field.
    if (f.index >= table.fields.size()) return false;
    const FieldVtable& fv = table.fields[f.index];
    field = styles != nullptr ? fv.get_with_styles(content, *styles) : fv.get(content);
  }
  // A field without a value fails the filter, whatever value the filter asks for.
  return field && ops::equal(*field, f.value);
}

// Every kind but `or` and `and`.
bool match_leaf(const Selector::Node& n, const Content& content, const StyleChain* styles) {
  switch (n.kind) {
    case K::Elem: {
      // Elements are identified by the address of their table, so this is one pointer comparison
      // and no names are involved.
      if (&content.elem().table() != n.elem) return false;
      if (!n.filters) return true;
      for (std::size_t i = 0; i < n.filters->size(); ++i) {
        if (!filter_holds(content, styles, (*n.filters)[i])) return false;
      }
      return true;
    }
    case K::Location:
      return content.header().location && *content.header().location == n.location;
    case K::Label:
      return content.header().label && *content.header().label == n.label;
    case K::Can:
      return content.elem().can_type_id(n.capability);
    // Regex, Before, After and Within end up here and never match. This function sees one piece of
    // content, which does not show what precedes it or what encloses it.
    default:
      return false;
  }
}

bool is_list(K k) { return k == K::Or || k == K::And; }

}  // namespace

// Evaluates nested lists with one frame per open list, while `result` carries the answer of the
// member decided last. For `or` of A and B, where A misses and B matches: A sets false, the walk
// goes on, B sets true, and the frame is popped with true.
bool Selector::matches(const Content& content, const StyleChain* styles) const {
  if (!is_list(node_->kind)) return match_leaf(*node_, content, styles);
  struct Frame {
    const Node* n;
    std::size_t next;
  };
  std::vector<Frame> stack{{node_.get(), 0}};
  bool result = false;
  while (!stack.empty()) {
    // This reference is invalid after the push_back below, so `next` has to be advanced before
    // that push.
    Frame& f = stack.back();
    const bool any = f.n->kind == K::Or;
    // The member just decided may settle the list: `or` on a match, `and` on a miss.
    if (f.next > 0 && result == any) {
      stack.pop_back();
      continue;
    }
    if (f.next == f.n->members.size()) {
      // No member settled the list, so `or` ends in a miss and `and` in a match. This also decides
      // empty lists.
      result = !any;
      stack.pop_back();
      continue;
    }
    const Node& child = *f.n->members[f.next++].node_;
    if (is_list(child.kind)) {
      // The new frame starts at 0, which keeps the check above from taking a stale `result` for
      // the answer of one of its members. Once it is popped, `result` holds the nested list's
      // answer for the parent frame.
      stack.push_back({&child, 0});
    } else {
      result = match_leaf(child, content, styles);
    }
  }
  return result;
}

// ---- Equality

namespace {

// Compares filters position by position, so the same filters pushed in a different order count as
// unequal.
bool filters_equal(const std::optional<SelectorFilters>& a,
                   const std::optional<SelectorFilters>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (a->size() != b->size()) return false;
  for (std::size_t i = 0; i < a->size(); ++i) {
    if ((*a)[i].index != (*b)[i].index || !ops::equal((*a)[i].value, (*b)[i].value)) return false;
  }
  return true;
}

}  // namespace

// Compares structure, not meaning: `or` of A and B differs from `or` of B and A, although both
// match the same content.
bool operator==(const Selector& a, const Selector& b) {
  std::vector<std::pair<const Selector::Node*, const Selector::Node*>> stack{
      {&a.node(), &b.node()}};
  while (!stack.empty()) {
    // The pair is copied out, since a reference into the stack would dangle after the pop.
    auto [x, y] = stack.back();
    stack.pop_back();
    // Copies that share a node are settled here without visiting the subtree.
    if (x == y) continue;
    if (x->kind != y->kind) return false;
    switch (x->kind) {
      case K::Elem:
        if (x->elem != y->elem || !filters_equal(x->filters, y->filters)) return false;
        break;
      case K::Location:
        if (x->location != y->location) return false;
        break;
      case K::Label:
        if (x->label != y->label) return false;
        break;
      case K::Regex:
        if (!(*x->regex == *y->regex)) return false;
        break;
      case K::Can:
        if (x->capability != y->capability) return false;
        break;
      case K::Or:
      case K::And:
        if (x->members.size() != y->members.size()) return false;
        for (std::size_t i = 0; i < x->members.size(); ++i)
          stack.emplace_back(&x->members[i].node(), &y->members[i].node());
        break;
      case K::Before:
      case K::After:
      case K::Within:
        // For Within this compares two untouched defaults, as within() never sets the flag.
        if (x->inclusive != y->inclusive) return false;
        stack.emplace_back(&x->inner->node(), &y->inner->node());
        stack.emplace_back(&x->other->node(), &y->other->node());
        break;
    }
  }
  return true;
}

// ---- Hashing: the items a recursive walk would feed, in the same order.

void Selector::hash(DynHasher& h) const {
  struct Step {
    const Node* n;          // null: write `byte`
    std::uint8_t byte = 0;  // the `inclusive` byte, after both nested selectors
  };
  std::vector<Step> stack{{node_.get()}};
  while (!stack.empty()) {
    const Step s = stack.back();
    stack.pop_back();
    if (s.n == nullptr) {
      h.write_u8(s.byte);
      continue;
    }
    const Node& n = *s.n;
    h.write_usize(static_cast<std::uint64_t>(n.kind));
    switch (n.kind) {
      case K::Elem:
        // Element tables and capabilities enter the hash as addresses, so a hash has meaning only
        // inside the running process.
        h.write_usize(reinterpret_cast<std::uintptr_t>(n.elem));
        h.write_usize(n.filters ? 1 : 0);
        if (n.filters) {
          h.write_usize(n.filters->size());
          for (std::size_t i = 0; i < n.filters->size(); ++i) {
            h.write_u8((*n.filters)[i].index);
            hash_value(h, (*n.filters)[i].value);
          }
        }
        break;
      case K::Location:
        h.write_u128(n.location.v);
        break;
      case K::Label:
        h.write_u64(n.label.raw);
        break;
      case K::Regex: {
        const std::string_view p = n.regex->pattern();
        h.write(p.data(), p.size());
        // The end mark separates the pattern from whatever is hashed next; the byte 0xFF does not
        // occur in valid UTF-8.
        h.write_u8(0xFF);
        break;
      }
      case K::Can:
        h.write_u64(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(n.capability)));
        break;
      case K::Or:
      case K::And:
        // The count keeps different nestings apart. `or(or(a), b)` feeds the counts 2 and 1,
        // `or(or(a, b))` feeds 1 and 2; without them both would feed the same items.
        h.write_usize(n.members.size());
        // Pushed last to first, so that the first member is popped and hashed first.
        for (std::size_t i = n.members.size(); i-- > 0;) stack.push_back({&n.members[i].node()});
        break;
      case K::Before:
      case K::After:
        stack.push_back({nullptr, static_cast<std::uint8_t>(n.inclusive ? 1 : 0)});
        stack.push_back({&n.other->node()});
        stack.push_back({&n.inner->node()});
        break;
      case K::Within:
        stack.push_back({&n.other->node()});
        stack.push_back({&n.inner->node()});
        break;
    }
  }
}

// ---- Representation and debug form

namespace {

constexpr int kMaxReprDepth = 64;

// Recursive, but bounded: the root has depth 0, nodes down to depth 64 are written out, and
// anything at depth 65 becomes "..".
std::string repr_at(const Selector::Node& n, int depth) {
  if (depth > kMaxReprDepth) return "..";
  switch (n.kind) {
    case K::Elem: {
      std::string name = n.elem->name;
      if (!n.filters) return name;
      Dict d;
      for (std::size_t i = 0; i < n.filters->size(); ++i) {
        const SelectorFilter& f = (*n.filters)[i];
        // The label is tested first because its id is not an index into the table. An index
        // outside the table prints as "?" instead of reading past the end.
        const char* field = f.index == kLabelFieldId          ? "label"
                            : f.index < n.elem->fields.size() ? n.elem->fields[f.index].name
                                                              : "?";
        d.make_mut().entries.insert(field, f.value);
      }
      return name + ".where" + repr(Value(std::move(d)));
    }
    case K::Location:
      return "location(..)";
    case K::Label:
      return label_repr(LabelValue{utils::PicoStr::from_raw(n.label.raw)});
    case K::Regex:
      return n.regex->repr();
    case K::Can:
      return "selector(..)";
    case K::Or:
    case K::And: {
      std::vector<std::string> parts;
      parts.reserve(n.members.size());
      for (const auto& m : n.members) parts.push_back(repr_at(m.node(), depth + 1));
      return std::string(n.kind == K::Or ? "selector.or" : "selector.and") +
             pretty_array_like(parts, false);
    }
    case K::Before:
    case K::After: {
      std::string out = repr_at(n.inner->node(), depth + 1);
      out += n.kind == K::Before ? ".before(" : ".after(";
      out += repr_at(n.other->node(), depth + 1);
      // Only the non-default value is shown, so an inclusive `before` prints as `a.before(b)`.
      if (!n.inclusive) out += ", inclusive: false";
      out += ')';
      return out;
    }
    case K::Within:
      return repr_at(n.inner->node(), depth + 1) + ".within(" +
             repr_at(n.other->node(), depth + 1) + ")";
  }
  return "..";
}

// Indexed by the numeric value of the kind, so the order here must follow the declaration order of
// Selector::Kind.
constexpr const char* kKindNames[] = {"Elem", "Location", "Label",  "Regex", "Can",
                                      "Or",   "And",      "Before", "After", "Within"};

// Appends to one shared string under the same depth limit as repr_at. Unlike that form, it prints
// raw field indices and always states `inclusive`.
void debug_at(const Selector::Node& n, int depth, std::string& out) {
  if (depth > kMaxReprDepth) {
    out += "..";
    return;
  }
  out += kKindNames[static_cast<int>(n.kind)];
  switch (n.kind) {
    case K::Elem:
      out += "(Element(";
      out += n.elem->name;
      out += "), ";
      if (!n.filters) {
        out += "None)";
        break;
      }
      out += "Some([";
      for (std::size_t i = 0; i < n.filters->size(); ++i) {
        if (i > 0) out += ", ";
        out += '(' + std::to_string((*n.filters)[i].index) + ", " +
               library::debug((*n.filters)[i].value) + ')';
      }
      out += "]))";
      break;
    case K::Location:
      out += "(..)";
      break;
    case K::Label:
      out += '(' + label_repr(LabelValue{utils::PicoStr::from_raw(n.label.raw)}) + ')';
      break;
    case K::Regex:
      out += '(';
      n.regex->debug(out);
      out += ')';
      break;
    case K::Can:
      out += "(..)";
      break;
    case K::Or:
    case K::And:
      out += "([";
      for (std::size_t i = 0; i < n.members.size(); ++i) {
        if (i > 0) out += ", ";
        debug_at(n.members[i].node(), depth + 1, out);
      }
      out += "])";
      break;
    case K::Before:
    case K::After:
      out += n.kind == K::Before ? " { selector: " : " { selector: ";
      debug_at(n.inner->node(), depth + 1, out);
      out += n.kind == K::Before ? ", end: " : ", start: ";
      debug_at(n.other->node(), depth + 1, out);
      out += n.inclusive ? ", inclusive: true }" : ", inclusive: false }";
      break;
    case K::Within:
      out += " { selector: ";
      debug_at(n.inner->node(), depth + 1, out);
      out += ", ancestor: ";
      debug_at(n.other->node(), depth + 1, out);
      out += " }";
      break;
  }
}

}  // namespace

std::string Selector::repr() const { return repr_at(*node_, 0); }
void Selector::debug(std::string& out) const { debug_at(*node_, 0, out); }

}  // namespace morvane::library
