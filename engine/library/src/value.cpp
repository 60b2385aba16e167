/*
 * Implements the shared behaviour of values: releasing nested ones, hashing, display as content,
 * spans, scopes and debug text. Release is the delicate part: a thread-local list lets the
 * outermost release take over values freed during its run, so deep nesting uses heap memory
 * instead of the call stack. Debug text does recurse, and is held to a fixed depth by a per-thread
 * counter. The remaining functions mostly choose a case by the value's kind.
 */
#include "morvane/library/foundations/value.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "feed.hpp"
#include "foundations.hpp"
#include "raw.hpp"
#include "text.hpp"
#include "morvane/library/foundations/bounds.hpp"
#include "morvane/library/foundations/decimal.hpp"
#include "morvane/library/foundations/element_support.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/symbol.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "morvane/library/visualize/tiling.hpp"

namespace morvane::library {
namespace {

// Counts content hashes really computed, not those answered from the cache.
std::atomic<std::uint64_t> g_bytes_hashes{0};

// Values whose release was reached while another release was running; the outermost
// release owns the list and empties it, so releasing never recurses through a nested
// value. A plain pointer, so values released after this thread's own objects are gone
// (statics at exit) still find a usable answer.
thread_local std::vector<Value>* t_pending = nullptr;

}  // namespace

// True when releasing this value would also release values inside it. A shared container gives
// false, since dropping one of several references frees no items; an empty one has nothing to
// free. Of the functions, only a `with` application held by a single owner counts.
bool Value::owns_nested() const noexcept {
  switch (kind()) {
    case Kind::Array: {
      const auto& items = std::get<Array>(repr_).items;
      return !items.empty() && items.is_unique();
    }
    case Kind::Dict: {
      const auto& p = std::get<Dict>(repr_).p;
      return p && p.use_count() == 1 && !p->entries.empty();
    }
    case Kind::Args: {
      const auto& items = std::get<Args>(repr_).items();
      return !items.empty() && items.is_unique();
    }
    case Kind::Func: {
      const Func& f = std::get<Func>(repr_);
      return f.kind() == Func::Kind::With && f.shared().use_count() == 1;
    }
    default:
      return false;
  }
}

// Expects owns_nested() to hold: the dictionary case reads its entries without testing the
// pointer.
void Value::drop_nested() noexcept {
  // A collection whose entries own nothing nested goes with its own destructor: that
  // recursion is one level deep, and the small dictionaries a call's arguments hold
  // need no list built and freed.
  const auto flat = [](const auto& values, const auto& of) {
    for (const auto& x : values)
      if (of(x).owns_nested()) return false;
    return true;
  };
  const auto self = [](const Value& x) -> const Value& { return x; };
  switch (kind()) {
    case Kind::Array:
      if (flat(std::get<Array>(repr_).items, self)) return;
      break;
    case Kind::Dict:
      if (flat(std::get<Dict>(repr_).p->entries,
               [](const auto& e) -> const Value& { return e.second; }))
        return;
      break;
    case Kind::Args:
      if (flat(std::get<Args>(repr_).items(), [](const Arg& a) -> const Value& { return a.value; }))
        return;
      break;
    default:
      break;
  }
  // A release is already running on this thread, so the value is handed to its list and this call
  // returns without going deeper.
  if (t_pending != nullptr) {
    t_pending->push_back(std::move(*this));
    return;
  }
  // The containers taken out of released values, their items still to go. Items leave
  // from the back, one at a time, so this list is as long as the nesting is deep and no
  // longer: releasing a loaded file's million records builds no list of a million.
  using Entries = decltype(std::declval<DictRepr&>().entries.take_entries());
  using Open = std::variant<std::vector<Value>, Entries, std::vector<Arg>>;
  // A deque, as growing it must not move the containers: the map's entries may not be
  // moved without a possible throw, and a vector would copy them instead.
  std::deque<Open> open;
  // Values released while the loop runs, and the parts of `with` records.
  std::vector<Value> pending;
  pending.push_back(std::move(*this));
  // Must be set before the loop, so that values destroyed inside it join `pending` instead of
  // starting a release of their own.
  t_pending = &pending;
  const auto of = [](auto& item) -> Value& {
    if constexpr (std::is_same_v<std::decay_t<decltype(item)>, Value>) {
      return item;
    } else if constexpr (std::is_same_v<std::decay_t<decltype(item)>, Arg>) {
      return item.value;
    } else {
      return item.second;
    }
  };
  // For [[1], [2]], the first round moves the outer items into `open`. The next takes [2] from the
  // back and opens it in turn; its number is dropped where it stands and the empty container
  // popped. Then [1] goes the same way. `open` never holds more than two containers here, one per
  // level.
  for (;;) {
    // Declared inside the loop so that it is destroyed at the end of each round, by which time its
    // children have been moved out.
    Value v;
    if (!pending.empty()) {
      v = std::move(pending.back());
      pending.pop_back();
    } else if (!open.empty()) {
      // The next item that owns nested values; the others (numbers, text) go where
      // they stand.
      const bool found = std::visit(
          [&](auto& items) {
            while (!items.empty()) {
              Value& last = of(items.back());
              if (last.owns_nested()) {
                v = std::move(last);
                items.pop_back();
                return true;
              }
              items.pop_back();
            }
            return false;
          },
          open.back());
      if (!found) {
        // This container is used up; the next round carries on with the one below it, which is its
        // parent when it came from there.
        open.pop_back();
        continue;
      }
    } else {
      break;
    }
    // Move the children out of the sole buffer, so `v` itself releases nothing nested.
    switch (v.kind()) {
      case Kind::Array: {
        auto& items = std::get<Array>(v.repr_).items;
        // The items are taken only from a sole owner. A shared buffer is left as it is and just
        // loses one reference when `v` goes.
        if (items.is_unique() && !items.empty()) open.emplace_back(std::move(items.make_mut()));
        break;
      }
      case Kind::Dict: {
        auto& p = std::get<Dict>(v.repr_).p;
        if (p && p.use_count() == 1) open.emplace_back(p->entries.take_entries());
        break;
      }
      case Kind::Args: {
        auto& items = std::get<Args>(v.repr_).items_mut();
        if (items.is_unique() && !items.empty()) open.emplace_back(std::move(items.make_mut()));
        break;
      }
      case Kind::Func: {
        // A chain of `with` applications, as long as a script's loop made it.
        auto& f = std::get<Func>(v.repr_);
        if (f.kind() != Func::Kind::With || f.shared().use_count() != 1) break;
        std::shared_ptr<const WithRepr> with = f.take_with();
        // The sole owner: the record was made mutable and is not seen by anyone else.
        auto& record = const_cast<WithRepr&>(*with);
        // Both parts go on the list instead of being released with the record, so a long chain is
        // undone one application per round.
        pending.push_back(Value(std::move(record.func)));
        pending.push_back(Value(std::move(record.args)));
        with.reset();
        break;
      }
      default:
        break;
    }
  }
  // The list is a local of this call, so the pointer must be cleared before returning; a later
  // release on this thread then starts afresh.
  t_pending = nullptr;
}

// Frees a chain of `with` records in a loop. Each record's inner link is detached before the
// assignment to `next` frees that record, so its destructor has no chain left to follow. The loop
// stops at the first record someone else still holds, because the rest of the chain belongs to
// that owner too.
void Func::drop_with_chain() noexcept {
  std::shared_ptr<const WithRepr> next = take_with();
  while (next && next.use_count() == 1) {
    // The sole owner: the record was made mutable and is not seen by anyone else.
    std::shared_ptr<const WithRepr> inner = const_cast<WithRepr&>(*next).func.take_with();
    next = std::move(inner);
  }
}

// Empty data gets no representation at all, so a null pointer is the form both factories give to
// empty bytes.
Bytes Bytes::from(std::string data) {
  if (data.empty()) return Bytes{};
  auto r = std::make_shared<BytesRepr>();
  r->data = std::move(data);
  return Bytes{std::move(r)};
}

// Keeps a view and copies nothing, so the data must outlive every Bytes that shares this
// representation.
Bytes Bytes::of_static(std::string_view data) {
  if (data.empty()) return Bytes{};
  auto r = std::make_shared<BytesRepr>();
  r->borrowed = data;
  return Bytes{std::move(r)};
}

std::string_view Bytes::view() const { return p ? p->view() : std::string_view(); }

// The hash is cached in the representation, with a default Hash128 meaning not computed yet. Null
// bytes use one static empty representation, so they share a cached hash as well.
utils::Hash128 Bytes::content_hash() const {
  static const BytesRepr empty;
  const BytesRepr& r = p ? *p : empty;
  utils::Hash128 h = r.hash.get();
  if (h == utils::Hash128{}) {
    const std::string_view bytes = r.view();
    utils::StableHasher s;
    // The length goes in before the content, so it is part of what the hash covers.
    s.write_usize(bytes.size());
    s.write(bytes.data(), bytes.size());
    h = s.finish128();
    // Relaxed order is enough, as the counter is a plain tally and no other data is published
    // through it.
    g_bytes_hashes.fetch_add(1, std::memory_order_relaxed);
    r.hash.set(h);
  }
  return h;
}

std::uint64_t bytes_hash_computations() { return g_bytes_hashes.load(std::memory_order_relaxed); }

utils::Hash128 feed::style_hash(const Style& s) { return s.hash128(); }

void hash_value(utils::StableHasher& h, const Value& v) { feed::value(h, v); }
void hash_value(DynHasher& h, const Value& v) { feed::value(h, v); }
utils::Hash128 value_hash128(const Value& v) {
  utils::StableHasher h;
  feed::value(h, v);
  return h.finish128();
}

Content display(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::None:
      return Content::empty();
    case Value::Kind::Int:
      return Content::make(
          TextElem{Str{SharedString(format_int_with_base(*v.get_if<std::int64_t>(), 10))}});
    case Value::Kind::Float:
      return Content::make(TextElem{Str{SharedString(display_float(*v.get_if<double>()))}});
    case Value::Kind::Str:
      return Content::make(TextElem{*v.get_if<Str>()});
    case Value::Kind::Symbol:
      return symbol_elem_packed(symbol_get(*v.get_if<Symbol>()));
    case Value::Kind::Version: {
      std::string text;
      for (auto c : v.get_if<Version>()->components) {
        // Testing the text so far puts dots between components only: 1, 2, 3 gives "1.2.3" with
        // none in front.
        if (!text.empty()) text += '.';
        text += std::to_string(c);
      }
      return Content::make(TextElem{Str{SharedString(text)}});
    }
    case Value::Kind::Decimal:
      return Content::make(TextElem{Str{SharedString(decimal::display(*v.get_if<Decimal>()))}});
    case Value::Kind::Content:
      return *v.get_if<Content>();
    case Value::Kind::Module:
      if (const auto& inner = v.get_if<Module>()->inner) return inner->content;
      return Content::empty();
    // Kinds without a form of their own, such as booleans, lengths, arrays and dictionaries,
    // appear as inline raw text holding their repr.
    default: {
      RawElem raw;
      raw.text = RawContent{Str{SharedString(repr(v))}};
      raw.block = false;
      raw.lang = std::optional<Str>(Str{"mrvc"});
      return Content::make(std::move(raw));
    }
  }
}

// Fills in a span only where it is still detached, so a position set earlier, closer to the source
// of the value, is kept. Values other than content and functions come back unchanged.
Value spanned(Value v, Span span) {
  if (Content* c = std::get_if<Content>(&v.repr_mut())) {
    if (c->span().is_detached()) c->set_span(span);
  } else if (Func* f = std::get_if<Func>(&v.repr_mut())) {
    if (f->span.is_detached()) f->span = span;
  }
  return v;
}

// The pointer for a module leads into its shared representation and is valid only while that
// lives. Null means the value has no scope to look in; a type gives a scope even if it is empty.
const Scope* value_scope(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Module: {
      const auto& inner = v.get_if<Module>()->inner;
      return inner ? &inner->scope : nullptr;
    }
    case Value::Kind::Type:
      return &type_scope(*v.get_if<Type>());
    case Value::Kind::Func:
      return func_scope(*v.get_if<Func>());
    default:
      return nullptr;
  }
}

namespace {

// Counts the nested debug calls on this thread. The constructor raises the counter even past the
// limit and the destructor lowers it unconditionally, so the two stay balanced on every way out.
// Level 64 still prints; level 65 gives "..".
struct DebugDepth {
  static constexpr int kMax = 64;
  static inline thread_local int depth = 0;
  bool ok;
  DebugDepth() : ok(++depth <= kMax) {}
  ~DebugDepth() { --depth; }
};

// Not-a-number and the infinities are named here, so format_float is only given finite numbers.
std::string float_debug(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  return format_float(v, std::nullopt, true, "");
}

void debug_into(std::string& out, const Value& v);

void list_debug(std::string& out, const Value* begin, const Value* end) {
  out += '[';
  for (const Value* it = begin; it != end; ++it) {
    if (it != begin) out += ", ";
    debug_into(out, *it);
  }
  out += ']';
}

void debug_into(std::string& out, const Value& v) {
  DebugDepth guard;
  if (!guard.ok) {
    out += "..";
    return;
  }
  switch (v.kind()) {
    case Value::Kind::None:
      out += "None";
      return;
    case Value::Kind::Auto:
      out += "Auto";
      return;
    case Value::Kind::Bool:
      out += *v.get_if<bool>() ? "true" : "false";
      return;
    case Value::Kind::Int:
      out += std::to_string(*v.get_if<std::int64_t>());
      return;
    case Value::Kind::Float:
      out += float_debug(*v.get_if<double>());
      return;
    case Value::Kind::Length:
      out += length_repr(*v.get_if<Length>());
      return;
    case Value::Kind::Relative:
      out += rel_repr(*v.get_if<Rel>());
      return;
    case Value::Kind::Angle:
      // The angle is stored in radians and divided by pi/180, so half of pi comes out as 90
      // degrees.
      out += float_debug(v.get_if<Angle>()->rad / 0.017453292519943295) + "deg";
      return;
    case Value::Kind::Ratio:
      out += float_debug(v.get_if<Ratio>()->v * 100) + "%";
      return;
    case Value::Kind::Fraction:
      out += float_debug(v.get_if<Fr>()->v) + "fr";
      return;
    case Value::Kind::Str:
      out += repr_str(v.get_if<Str>()->text.view());
      return;
    case Value::Kind::Bytes:
      out += "Bytes(" + std::to_string(v.get_if<Bytes>()->size()) + ")";
      return;
    case Value::Kind::Label:
      out += "Label(" + v.get_if<LabelValue>()->name.debug() + ")";
      return;
    case Value::Kind::Tiling:
      out += tiling_repr(*v.get_if<Tiling>());
      return;
    case Value::Kind::Symbol:
      out += "Symbol(" + repr_str(symbol_get(*v.get_if<Symbol>())) + ")";
      return;
    case Value::Kind::Version:
      out += "Version(" + repr(v) + ")";
      return;
    case Value::Kind::Decimal:
      out += "Decimal(" + decimal_text(*v.get_if<Decimal>()) + ")";
      return;
    case Value::Kind::Datetime: {
      const Datetime& d = *v.get_if<Datetime>();
      // With both a year and an hour it is a Datetime, with an hour alone a Time, and otherwise a
      // Date.
      out += d.year && d.hour ? "Datetime(" : d.hour ? "Time(" : "Date(";
      out += repr(v) + ")";
      return;
    }
    case Value::Kind::Duration: {
      const Duration& d = *v.get_if<Duration>();
      out += "Duration { seconds: " + std::to_string(d.seconds) +
             ", nanos: " + std::to_string(d.nanos) + " }";
      return;
    }
    case Value::Kind::Content:
      out += v.get_if<Content>()->debug();
      return;
    case Value::Kind::Styles:
      out += "Styles [" + std::to_string(v.get_if<Styles>()->list.size()) + " styles]";
      return;
    case Value::Kind::Array: {
      const auto& items = v.get_if<Array>()->items;
      list_debug(out, items.begin(), items.end());
      return;
    }
    case Value::Kind::Dict: {
      out += '{';
      const Dict& d = *v.get_if<Dict>();
      bool first = true;
      // A dictionary without a representation is an empty one and prints as {}.
      if (d.p) {
        for (const auto& [k, x] : d.p->entries) {
          if (!first) out += ", ";
          first = false;
          out += repr_str(k) + ": ";
          debug_into(out, x);
        }
      }
      out += '}';
      return;
    }
    case Value::Kind::Args: {
      out += '[';
      bool first = true;
      for (const Arg& a : v.get_if<Args>()->items()) {
        if (!first) out += ", ";
        first = false;
        if (a.name) out += std::string(a.name->view()) + ": ";
        debug_into(out, a.value);
      }
      out += ']';
      return;
    }
    case Value::Kind::Type:
      out += "Type(" + std::string(type_long_name(*v.get_if<Type>())) + ")";
      return;
    case Value::Kind::Module: {
      const Module& m = *v.get_if<Module>();
      out += "Module { name: " + (m.name ? repr_str(m.name->view()) : std::string("None")) +
             ", scope: .., content: .. }";
      return;
    }
    case Value::Kind::Dyn: {
      const Dyn& d = *v.get_if<Dyn>();
      // A dynamic value lacking its operations or its object adds nothing to the text.
      if (d.ops != nullptr && d.object) d.ops->debug(d.object.get(), out);
      return;
    }
    // Kinds with no case above, functions and colors among them, use their repr.
    default:
      out += repr(v);
      return;
  }
}

}  // namespace

std::string debug(const Value& v) {
  std::string out;
  debug_into(out, v);
  return out;
}

// Appends to the caller's text. When reached from inside a running debug call on the same thread,
// it continues that call's depth count instead of starting again at zero.
void gen::debug_value(std::string& out, const Value& v) { debug_into(out, v); }

}  // namespace morvane::library
