/*
 * Writes a value into a hasher as a sequence of typed items, in which a kind number comes before
 * each value's payload. The entry point is value: it unrolls arrays, dictionaries and arguments on
 * its own stack and leaves other kinds to payload_of_kind. Functions, modules and contents have
 * helpers, and those for arguments and scopes call value again for what they hold. Counts and
 * presence flags precede parts of varying length, so neighbouring parts do not run together. The
 * order of writes decides the hash, so reordering them changes it.
 */
#pragma once
// The items a value feeds into a hasher, for any hasher with the stable hasher's item set.
// Collections are walked with an explicit stack: a value may nest as deep as a script
// likes.

#include <cstring>
#include <type_traits>
#include <vector>

#include "morvane/library/foundations/bounds.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/value.hpp"
#include "morvane/library/visualize/color.hpp"
#include "morvane/library/visualize/gradient.hpp"
#include "morvane/library/visualize/tiling.hpp"
#include "symbol_select.hpp"

namespace morvane::library::feed {

utils::Hash128 style_hash(const Style& s);

// Flattened: a content inside a value is often the one item of a field (a supplement,
// say), and the writes, left as calls, then each store and reload the hasher's state.
template <class H>
[[gnu::flatten]] void content(H& h, const Content& c) {
  const Header& hd = c.header();
  // The address of the table stands for the element type, so hashes that include it cannot be
  // relied on across processes.
  h.write_usize(reinterpret_cast<std::uintptr_t>(&c.elem().table()));
  // The flag is written even when there is no label; without it, a label's number could be taken
  // for the item that follows.
  h.write_usize(hd.label ? 1 : 0);
  if (hd.label) h.write_u64(hd.label->raw);
  h.write_usize(hd.location ? 1 : 0);
  if (hd.location) h.write_u128(hd.location->v);
  h.write_usize(c.lifecycle_low());
  // The count comes first, so the words after it cannot be confused with the element hash.
  h.write_usize(hd.lifecycle.high().size());
  for (std::uint64_t w : hd.lifecycle.high()) h.write_u64(w);
  h.write_u128(c.elem_hash());
  h.write_u64(c.span().into_raw());
}

// Gives the exact bit pattern, so 0.0 and -0.0 feed different items although they compare equal.
// Copying the bytes is the defined way to read them, where a pointer cast would not be.
inline std::uint64_t bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Declared ahead because args and scope call it, while value itself reaches them through func and
// payload_of_kind.
template <class H>
void value(H& h, const Value& root);

// Writes the same sequence as the Args branch in value, which adds only the kind in front. A
// change to one needs the same change in the other.
template <class H>
void args(H& h, const Args& a) {
  h.write_u64(a.span().into_raw());
  h.write_usize(a.items().size());
  for (const Arg& arg : a.items()) {
    h.write_u64(arg.span.into_raw());
    h.write_isize(arg.name ? 1 : 0);
    if (arg.name) h.write_str(arg.name->view());
    value(h, arg.value);
    h.write_u64(arg.value_span.into_raw());
  }
}

template <class H>
void scope(H& h, const Scope& s) {
  h.write_usize(s.size());
  for (const auto& [name, b] : s) {
    h.write_str(name);
    value(h, b.value);
    // Shifted by one so that a capture whose enumerator is 0 differs from no capture at all.
    h.write_isize(b.captured ? 1 + static_cast<std::int64_t>(*b.captured) : 0);
    h.write_u64(b.span.into_raw());
    h.write_isize(b.category ? 1 : 0);
    if (b.category) h.write_u8(b.category->id);
    h.write_isize(b.deprecation ? 1 : 0);
    if (b.deprecation) {
      h.write_str(b.deprecation->message.view());
      h.write_isize(b.deprecation->until ? 1 : 0);
      if (b.deprecation->until) h.write_str(b.deprecation->until->view());
    }
  }
  h.write_u8(s.deduplicate() ? 1 : 0);
  h.write_isize(s.category() ? 1 : 0);
  if (s.category()) h.write_u8(s.category()->id);
}

// A function's kind, data and span. A `with` chain is written from the outside in: its
// kinds, then the innermost function, then each level's arguments and span on the way
// back out, so a long chain needs no recursion.
template <class H>
void func(H& h, const Func& f) {
  // For f.with(1).with(2) this writes 4 and 4, then f's kind, data and span, then the arguments
  // and span of with(1), and last those of with(2).
  std::vector<const Func*> chain;
  const Func* at = &f;
  while (at->with()) {
    h.write_isize(4);
    chain.push_back(at);
    at = &at->with()->func;
  }
  if (at->native() != nullptr) {
    h.write_isize(0);
    h.write_usize(reinterpret_cast<std::uintptr_t>(at->native()));
  } else if (at->element() != nullptr) {
    h.write_isize(1);
    h.write_usize(reinterpret_cast<std::uintptr_t>(at->element()));
  } else if (at->plugin()) {
    h.write_isize(3);
    h.write_u128(at->plugin()->module_hash);
    h.write_u128(at->plugin()->state);
    h.write_str(at->plugin()->name.view());
  } else {
    h.write_isize(2);
    // A function with no closure writes an empty hash in its place, so this kind feeds the same
    // number of items either way.
    h.write_u128(at->closure() ? closure_hash(*at->closure()) : utils::Hash128{});
  }
  h.write_u64(at->span.into_raw());
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    args(h, (*it)->with()->args);
    h.write_u64((*it)->span.into_raw());
  }
}

// Leaves out the kind, so the caller must write it first: true feeds a 1 here, and only the kind
// before it keeps that apart from other payloads.
template <class H>
void payload_of_kind(H& h, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::None:
    case Value::Kind::Auto:
      return;
    case Value::Kind::Bool:
      h.write_u8(*v.get_if<bool>() ? 1 : 0);
      return;
    case Value::Kind::Int:
      h.write_i64(*v.get_if<std::int64_t>());
      return;
    case Value::Kind::Float:
      h.write_u64(bits(*v.get_if<double>()));
      return;
    case Value::Kind::Length:
      h.write_u64(bits(v.get_if<Length>()->abs));
      h.write_u64(bits(v.get_if<Length>()->em));
      return;
    case Value::Kind::Angle:
      h.write_u64(bits(v.get_if<Angle>()->rad));
      return;
    case Value::Kind::Ratio:
      h.write_u64(bits(v.get_if<Ratio>()->v));
      return;
    case Value::Kind::Relative: {
      const Rel& r = *v.get_if<Rel>();
      h.write_u64(bits(r.rel.v));
      h.write_u64(bits(r.abs.abs));
      h.write_u64(bits(r.abs.em));
      return;
    }
    case Value::Kind::Fraction:
      h.write_u64(bits(v.get_if<Fr>()->v));
      return;
    case Value::Kind::Color:
      // Colours hash as they compare: through their bytes and wrapped hues.
      if constexpr (std::is_base_of_v<DynHasher, H>) {
        hash_color(h, *v.get_if<Color>());
      } else {
        // A hasher not derived from DynHasher is wrapped for the call. Gradients, tilings and
        // dynamic objects below make the same choice.
        ErasedHasher<H> erased(h);
        hash_color(erased, *v.get_if<Color>());
      }
      return;
    // By contents, as they compare: equal gradients made in another run hash alike.
    case Value::Kind::Gradient:
      if constexpr (std::is_base_of_v<DynHasher, H>) {
        hash_gradient(h, *v.get_if<Gradient>());
      } else {
        ErasedHasher<H> erased(h);
        hash_gradient(erased, *v.get_if<Gradient>());
      }
      return;
    case Value::Kind::Tiling:
      if constexpr (std::is_base_of_v<DynHasher, H>) {
        hash_tiling(h, *v.get_if<Tiling>());
      } else {
        ErasedHasher<H> erased(h);
        hash_tiling(erased, *v.get_if<Tiling>());
      }
      return;
    case Value::Kind::Symbol: {
      symbol_select::feed(h, *v.get_if<Symbol>());
      return;
    }
    case Value::Kind::Version: {
      const auto& c = v.get_if<Version>()->components;
      // The count goes in first, and the components follow as one block of raw memory, in the byte
      // order of the host.
      h.write_usize(c.size());
      if (!c.empty()) h.write(c.begin(), c.size() * sizeof(std::uint32_t));
      return;
    }
    case Value::Kind::Str:
      h.write_str(v.get_if<Str>()->text.view());
      return;
    case Value::Kind::Bytes:
      h.write_u128(v.get_if<Bytes>()->content_hash());
      return;
    case Value::Kind::Label:
      h.write_u64(v.get_if<LabelValue>()->name.into_raw());
      return;
    case Value::Kind::Datetime: {
      // Each part gets room of its own: days stay below 32, and month and day together below 512.
      // 2024-03-15 packs to 2024 * 512 + 3 * 32 + 15 = 1036399, and 13:45:30 to 49530 seconds.
      const Datetime& d = *v.get_if<Datetime>();
      const bool date = d.year.has_value(), time = d.hour.has_value();
      // Wider first: a year near the limits of its range must not overflow the packing.
      const auto packed_date = static_cast<std::int32_t>(
          date ? (std::int64_t{*d.year} * 512) + (d.month.value_or(0) * 32) + d.day.value_or(0)
               : 0);
      const std::uint64_t packed_time = time ? (std::uint64_t{*d.hour} * 3600) +
                                                   (std::uint64_t{d.minute.value_or(0)} * 60) +
                                                   d.second.value_or(0)
                                             : 0;
      // The leading number tells the shapes apart: 2 for date and time, 1 for time only, 0 for the
      // rest. In the combined form the date fills the upper 64 bits and the seconds the lower, so
      // neither disturbs the other.
      if (date && time) {
        h.write_isize(2);
        h.write_i128((static_cast<utils::Int128>(packed_date) << 64) |
                     static_cast<utils::Int128>(packed_time));
      } else if (time) {
        h.write_isize(1);
        h.write_u64(packed_time);
      } else {
        h.write_isize(0);
        h.write_i32(packed_date);
      }
      // Kept out of the packed seconds, and written only when there is a time of day for it to
      // refine.
      if (time) h.write_u32(d.nanosecond);
      return;
    }
    case Value::Kind::Decimal: {
      const Decimal& d = *v.get_if<Decimal>();
      // The serialised form: flags (scale in bits 16-23, sign in bit 31), then the
      // coefficient's low, middle and high words, each little-endian.
      const std::uint32_t words[4] = {
          (std::uint32_t{d.scale} << 16) | (d.negative ? 0x80000000u : 0u), d.lo, d.mid, d.hi};
      unsigned char bytes[16];
      // Bytes are shifted out one by one, so the host's byte order plays no part. A positive
      // decimal of scale 2 has 0x00020000 as its first word and gives 00 00 02 00.
      for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k)
          bytes[i * 4 + k] = static_cast<unsigned char>(words[i] >> (8 * k));
      }
      h.write_usize(16);
      h.write(bytes, 16);
      return;
    }
    case Value::Kind::Duration: {
      const Duration& d = *v.get_if<Duration>();
      // One total instead of two fields, so durations of equal length feed alike however they are
      // split between seconds and nanos. The cast comes before the multiplication, which could
      // overflow 64 bits.
      h.write_i128(static_cast<utils::Int128>(d.seconds) * 1000000000 + d.nanos);
      return;
    }
    case Value::Kind::Content:
      content(h, *v.get_if<Content>());
      return;
    case Value::Kind::Styles: {
      const auto& list = v.get_if<Styles>()->list;
      h.write_usize(list.size());
      // Each style goes in as a finished hash of fixed size, so the count and the hashes are
      // enough to delimit the list.
      for (const Style& s : list) h.write_u128(style_hash(s));
      return;
    }
    case Value::Kind::Func:
      func(h, *v.get_if<Func>());
      return;
    case Value::Kind::Type:
      h.write_usize(reinterpret_cast<std::uintptr_t>(v.get_if<Type>()->record));
      return;
    case Value::Kind::Module: {
      const Module& m = *v.get_if<Module>();
      h.write_isize(m.name ? 1 : 0);
      if (m.name) h.write_str(m.name->view());
      if (m.inner) {
        scope(h, m.inner->scope);
        content(h, m.inner->content);
        h.write_isize(m.inner->file ? 1 : 0);
        if (m.inner->file) h.write_u16(m.inner->file->into_raw());
      }
      return;
    }
    case Value::Kind::Dyn: {
      const Dyn& d = *v.get_if<Dyn>();
      // An empty dynamic value adds nothing here; the kind already written is all that stands for
      // it.
      if (d.ops == nullptr || !d.object) return;
      if constexpr (std::is_base_of_v<DynHasher, H>) {
        d.ops->dyn_hash(d.object.get(), h);
      } else {
        ErasedHasher<H> erased(h);
        d.ops->dyn_hash(d.object.get(), erased);
      }
      return;
    }
    case Value::Kind::Array:
    case Value::Kind::Dict:
    case Value::Kind::Args:
      return;  // walked by `value`
  }
}

template <class H>
void value(H& h, const Value& root) {
  // One pending write. Value uses v, Key uses key, and U64 and Isize share n; the other fields
  // stay unused. Pointers and views refer into root, which must not change during the walk.
  struct Item {
    enum class K : std::uint8_t { Value, Key, U64, Isize } k;
    const Value* v = nullptr;
    std::string_view key;
    std::uint64_t n = 0;
  };
  // Most values are scalars (every field of a shape, every length and colour): they
  // write the same items without the stack and its allocation.
  const Value::Kind root_kind = root.kind();
  // The items must match what the loop below would write for the same value, kind first, or a
  // value would hash differently alone than through the stack.
  if (root_kind != Value::Kind::Array && root_kind != Value::Kind::Dict &&
      root_kind != Value::Kind::Args) {
    h.write_isize(static_cast<std::int64_t>(root_kind));
    payload_of_kind(h, root);
    return;
  }
  std::vector<Item> stack;
  stack.push_back({Item::K::Value, &root, {}, 0});
  while (!stack.empty()) {
    // Copied before the pop, as a reference would dangle once the element is gone and new items
    // are pushed.
    const Item it = stack.back();
    stack.pop_back();
    switch (it.k) {
      case Item::K::Key:
        h.write_str(it.key);
        continue;
      case Item::K::U64:
        h.write_u64(it.n);
        continue;
      case Item::K::Isize:
        h.write_isize(static_cast<std::int64_t>(it.n));
        continue;
      case Item::K::Value:
        break;
    }
    const Value& v = *it.v;
    h.write_isize(static_cast<std::int64_t>(v.kind()));
    if (const Array* a = v.get_if<Array>()) {
      // Sizes keep nestings apart: ((1), 2) feeds sizes 2 and 1 before its numbers, ((1, 2),)
      // feeds 1 and 2, though both hold the same numbers.
      h.write_usize(a->items.size());
      // The last item pushed comes out first, so pushing from the back feeds the items in their
      // own order. An empty array pushes nothing.
      for (std::size_t i = a->items.size(); i-- > 0;)
        stack.push_back({Item::K::Value, &a->items[i], {}, 0});
    } else if (const Dict* d = v.get_if<Dict>()) {
      h.write_usize(d->size());
      // The size is written even if there is no storage behind the dictionary. With storage, pairs
      // are fed in stored order, so that order is part of the hash.
      if (d->p) {
        const auto& entries = d->p->entries;
        for (auto e = entries.end(); e != entries.begin();) {
          --e;
          stack.push_back({Item::K::Value, &e->second, {}, 0});
          // Pushed after its value, so it comes off the stack just before it.
          stack.push_back({Item::K::Key, nullptr, e->first, 0});
        }
      }
    } else if (const Args* args = v.get_if<Args>()) {
      h.write_u64(args->span().into_raw());
      const auto& items = args->items();
      h.write_usize(items.size());
      // Five pushes in reverse: each argument comes out as span, name flag, name if present, value
      // and value span, with nested values fully walked before the value span.
      for (std::size_t i = items.size(); i-- > 0;) {
        const Arg& arg = items[i];
        stack.push_back({Item::K::U64, nullptr, {}, arg.value_span.into_raw()});
        stack.push_back({Item::K::Value, &arg.value, {}, 0});
        if (arg.name) stack.push_back({Item::K::Key, nullptr, arg.name->view(), 0});
        stack.push_back({Item::K::Isize, nullptr, {}, arg.name ? 1u : 0u});
        stack.push_back({Item::K::U64, nullptr, {}, arg.span.into_raw()});
      }
    } else {
      // Functions and modules met here may call value again through args or scope, and each such
      // call has a stack of its own.
      payload_of_kind(h, v);
    }
  }
}

}  // namespace morvane::library::feed
