#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "morvane/library/diag.hpp"
#include "morvane/library/math/ir/process.hpp"
#include "resolver.hpp"
#include "significant.hpp"
#include "spacing.hpp"

namespace morvane::library::math::ir {

namespace {

using autospace::settle_vary;
using autospace::Sides;
using autospace::sides_of;
using autospace::spacing_keeps;

bool is_linebreak(const RawMathItem& r) { return r.is_linebreak(); }
bool is_linebreak(const MathItem&) { return false; }

template <class T>
SpacingItem* as_weak_spacing(T& r) {
  MathItem* i = item_of(r);
  if (i == nullptr) return nullptr;
  auto* s = std::get_if<SpacingItem>(&i->v);
  return s != nullptr && s->weak ? s : nullptr;
}

// The component of an item the pass has found to be one.
Component& as_component(MathItem& item) {
  if (item.v.index() != 0) __builtin_unreachable();
  return *std::get_if<Component>(&item.v);
}

// Where a pass writes into a list, its size set only when the pass leaves it: the place
// stays in a register rather than in the list. The list grows as pushing into it would.
struct ListEnd {
  MathItem* end = nullptr;
  MathItem* limit = nullptr;

  void open(ItemList& list) {
    end = list.data() + list.size();
    limit = list.data() + list.capacity();
  }
  MathItem* keep(ItemList& list, MathItem& item) {
    if (end == limit) [[unlikely]] {
      list.set_end(end);
      list.push_back(std::move(item));
      open(list);
      return end - 1;
    }
    relocate_into(end, item);
    return end++;
  }
  // A space after `at`.
  void space_after(ItemList& list, MathItem* at) {
    list.set_end(end);
    list.insert(at + 1, MathItem(SpaceItem{}));
    open(list);
  }
};

// What the pass met besides items: a list of plain items needs none of it, and a row
// cut at a break keeps it apart from the row's list.
struct Marks {
  std::uint32_t linebreaks = 0;
  bool saw_linebreak = false;
  bool saw_align = false;
};

// Where the pass puts what it keeps: a flat list of raw items, as the input may hold line
// breaks and alignment points. A position is an index: the list grows as it goes.
struct RawSink {
  static constexpr bool raw_in = true;
  static constexpr bool drops_marks = false;
  struct Pos {
    std::size_t index = kNone;
    static constexpr std::size_t kNone = ~std::size_t{0};
    explicit operator bool() const { return index != kNone; }
  };
  explicit RawSink(RawList& list) : out(list) {}
  RawList& out;

  template <class It>
  void reserve(It first, It last) {
    const auto count = static_cast<std::size_t>(last - first);
    if (count > out.capacity()) out.reserve(count);
  }
  Pos keep(RawMathItem& raw) {
    out.push_back(std::move(raw));
    return {out.size() - 1};
  }
  void linebreak() { out.push_back(LinebreakItem{}); }
  void align() { out.push_back(AlignPointItem{}); }
  Component& component_at(Pos p) { return as_component(*out[p.index].item()); }
  void space_after(Pos p) {
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(p.index) + 1, MathItem(SpaceItem{}));
  }
  // The weak spacing last in the list, past tags and ignorant items: null when something
  // else stands there; `none` when nothing does.
  SpacingItem* last_weak(bool& none) {
    const auto k = last_significant(out);
    none = !k;
    return k ? as_weak_spacing(out[*k]) : nullptr;
  }
  void finish() {}
};

// The same into a list of plain items, the input holding no line breaks and alignment
// points: a position is the item's address.
struct PlainSink {
  static constexpr bool raw_in = false;
  static constexpr bool drops_marks = false;
  using Pos = MathItem*;
  explicit PlainSink(ItemList& list) : out(list) {}
  ItemList& out;
  ListEnd place;

  template <class It>
  void reserve(It first, It last) {
    out.reserve(static_cast<std::size_t>(last - first));
    place.open(out);
  }
  Pos keep(RawMathItem& raw) { return place.keep(out, raw.i); }
  void linebreak() {}
  void align() {}
  Component& component_at(Pos p) { return as_component(*p); }
  void space_after(Pos p) { place.space_after(out, p); }
  SpacingItem* last_weak(bool& none) {
    out.set_end(place.end);
    const auto k = last_significant(out);
    none = !k;
    return k ? as_weak_spacing(out[*k]) : nullptr;
  }
  void finish() { out.set_end(place.end); }
};

// A row's segments, one list each, filled as the pass meets the row's alignment points.
struct RowSink {
  static constexpr bool raw_in = true;
  // The stack keeps a cut row's entries until every row is cut, then tears them down
  // together: a point taken in is left a space there, whose teardown needs no call.
  static constexpr bool drops_marks = true;
  // The segments' list stays where it is through the pass: a position holds its segment
  // by address.
  struct Pos {
    ItemList* segment = nullptr;
    MathItem* item = nullptr;
    explicit operator bool() const { return item != nullptr; }
  };
  RowSink(OpenRow& r, const SegmentSizes& s) : row(r), sizes(s) {}
  OpenRow& row;

  // Each segment's list is made at its size: growing it item by item would allocate and
  // move it again at every doubling, for every row of a long equation.
  const SegmentSizes& sizes;

  template <class It>
  void reserve(It, It) {
    row.segments.clear();
    for (const std::uint32_t n : sizes) row.segments.emplace_back().reserve(n);
    current = row.segments.data();
    place.open(*current);
  }
  Pos keep(RawMathItem& raw) { return {current, place.keep(*current, raw.i)}; }
  [[noreturn]] void linebreak() { throw_internal("a line break reached the alignment split"); }
  void align() {
    current->set_end(place.end);
    ++current;
    place.open(*current);
  }
  Component& component_at(Pos p) { return as_component(*p.item); }
  void space_after(Pos p) {
    if (p.segment == current) {
      place.space_after(*current, p.item);
    } else {
      p.segment->insert(p.item + 1, MathItem(SpaceItem{}));
    }
  }
  // As a flat list's: an alignment point before the segment stands there as something
  // other than spacing.
  SpacingItem* last_weak(bool& none) {
    current->set_end(place.end);
    const auto k = last_significant(*current);
    none = !k && current == row.segments.data();
    return k ? as_weak_spacing((*current)[*k]) : nullptr;
  }
  void finish() { current->set_end(place.end); }

  ItemList* current = nullptr;
  ListEnd place;
};

// A side key holds every class as itself.
static_assert(static_cast<std::size_t>(MathClass::Special) < autospace::kClassSlots);

// The one pass of preprocessing, into `out`. With plain items in `out` the input holds
// neither line breaks nor alignment points.
// `after_break`: the range is a row after a line break, which stands before it in place of
// any earlier item.
// Inlined into each way in: the pass is most of their work.
template <class Sink, class It>
[[gnu::always_inline]] inline void preprocess_with(It first, It last, bool drop_linebreaks,
                                                   Sink& out, Marks& res, bool after_break) {
  out.reserve(first, last);
  typename Sink::Pos at{};  // the last component that took part in spacing
  // What the spacing reads of that component, kept from when it was the next one: a
  // component's class and size stay as they are once the pass is past it.
  Sides at_sides{};
  // A space since the last component: spaces own nothing, so a flag stands for it.
  bool pending = false;
  for (auto it = first; it != last; ++it) {
    RawMathItem& raw = *it;
    if constexpr (Sink::raw_in) {
      if (raw.is_linebreak()) {
        res.saw_linebreak = true;
        if (drop_linebreaks) continue;
        out.linebreak();
        pending = false;
        ++res.linebreaks;
        at = {};
        continue;
      }
      if (raw.is_align()) {
        out.align();
        res.saw_align = true;
        if constexpr (Sink::drops_marks) raw.drop_mark();
        continue;
      }
    }
    // Not a mark: the entry's item itself.
    MathItem& item = raw.i;
    if (Component* c = item.component()) {
      // Stands for a space right after the item, met once the item has taken its part.
      const bool space_after = c->props.space_after;
      c->props.space_after = false;
      // The sides, read first, tell a varying class too: their key holds the class. Its
      // settling changes the class alone, which is read again then.
      Sides sides = sides_of(*c);
      if (sides.as_next >> 1 == static_cast<unsigned>(MathClass::Vary)) [[unlikely]] {
        if (at) {
          settle_vary(out.component_at(at), *c);
          sides = sides_of(*c);
        }
      }
      if (c->props.ignorant) {
        out.keep(raw);
        if (space_after && at) pending = true;
        continue;
      }
      if (at) {
        if (spacing_keeps(out.component_at(at), at_sides, std::exchange(pending, false), *c, sides))
          out.space_after(at);
      }
      at = out.keep(raw);
      at_sides = sides;
      pending = space_after;
      continue;
    }
    if (auto* sp = std::get_if<SpacingItem>(&item.v)) {
      pending = false;
      at = {};
      if (!sp->weak) {
        out.keep(raw);
        continue;
      }
      bool none = false;
      SpacingItem* earlier = out.last_weak(none);
      if (none) {
        if (after_break) out.keep(raw);
        continue;
      }
      if (earlier != nullptr) {
        if (sp->width() > earlier->width()) *earlier = *sp;
        continue;
      }
      out.keep(raw);
      continue;
    }
    if (std::holds_alternative<SpaceItem>(item.v)) {
      if (at) pending = true;
      continue;
    }
    out.keep(raw);  // a tag
  }
  out.finish();
}

// The pass into a flat list, with the clean-up after a body's last item unless `lr_body`.
template <class Out, class It>
[[gnu::always_inline]] inline void preprocess_into(It first, It last, bool drop_linebreaks,
                                                   bool lr_body, Out& out, Marks& res,
                                                   bool after_break = false) {
  std::conditional_t<std::is_same_v<Out, ItemList>, PlainSink, RawSink> sink{out};
  preprocess_with(first, last, drop_linebreaks, sink, res, after_break);
  if (lr_body) return;
  if constexpr (std::is_same_v<Out, ItemList>) {
    // The list's end is still at hand: the walk back from it needs no index, and a plain
    // list holds no line break.
    MathItem* const p = past_significant(out.data(), sink.place.end);
    if (p != out.data() && as_weak_spacing(p[-1])) out.erase(p - 1);
    return;
  }
  if (const auto k = last_significant(out); k && as_weak_spacing(out[*k]))
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(*k));
  if (const auto k = last_significant(out); k && is_linebreak(out[*k])) {
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(*k));
    --res.linebreaks;
  }
}

}  // namespace

namespace process {

std::optional<MathItem> spacing(MathItem& prev, std::optional<MathItem> space, MathItem& next) {
  if (spacing_keeps(prev, space.has_value(), next)) return space;
  return std::nullopt;
}

Preprocessed preprocess(std::vector<RawMathItem>::iterator first,
                        std::vector<RawMathItem>::iterator last, bool drop_linebreaks,
                        bool lr_body) {
  Preprocessed res;
  Marks marks;
  preprocess_into(first, last, drop_linebreaks, lr_body, res.items, marks);
  res.linebreaks = marks.linebreaks;
  res.saw_linebreak = marks.saw_linebreak;
  res.saw_align = marks.saw_align;
  return res;
}

ItemList preprocess_plain(std::vector<RawMathItem>::iterator first,
                          std::vector<RawMathItem>::iterator last, bool lr_body) {
  ItemList out;
  // A body of one component, as most left-right groups' are, is the component alone:
  // nothing stands before it to space it against, nor after it to clean up.
  if (last - first == 1) {
    if (Component* c = first->i.component()) {
      c->props.space_after = false;
      out.reserve(1);
      out.push_back(std::move(first->i));
      return out;
    }
  }
  Marks unused;
  preprocess_into(first, last, false, lr_body, out, unused);
  return out;
}

void preprocess_row(RawMathItem* first, RawMathItem* last, bool after_break, bool final_row,
                    RawList& out, bool& significant) {
  Marks unused;
  preprocess_into(first, last, false, /*lr_body=*/true, out, unused, after_break);
  significant = true;
  if (!final_row) return;
  if (const auto k = last_significant(out); k && as_weak_spacing(out[*k]))
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(*k));
  significant = last_significant(out).has_value();
}

RawMathItem* find_break(RawMathItem* first, RawMathItem* last, SegmentSizes& sizes) {
  sizes.clear();
  for (RawMathItem* segment = first;;) {
    // Most entries are items: the search for the next mark is all of the work.
    RawMathItem* const mark =
        std::find_if(segment, last, [](const RawMathItem& r) { return r.item() == nullptr; });
    sizes.push_back(static_cast<std::uint32_t>(mark - segment));
    if (mark == last || mark->is_linebreak()) return mark;
    segment = mark + 1;
  }
}

void preprocess_row(RawMathItem* first, RawMathItem* last, bool after_break,
                    const SegmentSizes& sizes, OpenRow& out) {
  RowSink sink{out, sizes};
  Marks unused;
  preprocess_with(first, last, false, sink, unused, after_break);
}

}  // namespace process

// Here rather than with the other ways out of a body: the pass is then built into it, one
// frame for both.
void Resolver::place_plain(std::size_t start, const StyleChain& styles, MathItem& out) {
  const auto first = items.begin() + static_cast<std::ptrdiff_t>(start);
  ItemList list;
  Marks unused;
  preprocess_into(first, items.end(), false, /*lr_body=*/false, list, unused);
  items.erase(first, items.end());
  // `out` is a space, which owns nothing: it is built over without being torn down.
  if (list.size() == 1) {
    ::new (static_cast<void*>(&out)) MathItem(std::move(list.front()));
    return;
  }
  ::new (static_cast<void*>(&out))
      MathItem(GroupKind{std::move(list)}, props(styles, std::nullopt, Span::detached()), styles);
}

namespace multiline {

namespace {

// Whether an item is the one after an alignment point that the point's space rule reads:
// anything but a tag or an ignorant item.
bool opens_segment(const MathItem& item) {
  return !std::holds_alternative<TagItem>(item.v) && !item.is_ignorant();
}

// An operator opening an odd segment takes no space before it.
void open_odd_segment(MathItem& item) {
  Component* c = item.component();
  if (c != nullptr && (item.effective_class() == MathClass::Binary ||
                       item.effective_class() == MathClass::Relation))
    c->props.skip_lspace = true;
}

// The row cut at its alignment points, each segment's group given `group_props()`.
// Segments are built in the row itself, each list made at its size: growing one item by
// item would allocate and move it again at every doubling.
template <class GroupProps>
AlignedRow split_row(RawMathItem* first, RawMathItem* last, const StyleChain& styles,
                     const GroupProps& group_props) {
  std::size_t count = 1;
  for (RawMathItem* r = first; r != last; ++r) count += r->is_align() ? 1 : 0;
  AlignedRow row;
  row.segments.reserve(count);
  bool just_aligned = false;
  RawMathItem* r = first;
  for (std::size_t segment = 0; segment < count; ++segment) {
    if (segment > 0) {
      ++r;  // the alignment point before the segment
      just_aligned = true;
    }
    RawMathItem* const end =
        std::find_if(r, last, [](const RawMathItem& x) { return x.is_align(); });
    const auto take = [&](RawMathItem& raw) -> MathItem& {
      MathItem* item = raw.item();
      if (item == nullptr) throw_internal("a line break reached the alignment split");
      if (just_aligned && opens_segment(*item)) {
        just_aligned = false;
        if (segment % 2 == 1) open_odd_segment(*item);
      }
      return *item;
    };
    if (end - r == 1) {
      row.segments.push_back(std::move(take(*r)));
    } else {
      ItemList list;
      list.reserve(static_cast<std::size_t>(end - r));
      for (RawMathItem* x = r; x != end; ++x) list.push_back(std::move(take(*x)));
      row.segments.emplace_back(GroupKind{std::move(list)}, group_props(), styles);
    }
    r = end;
  }
  return row;
}

}  // namespace

AlignedRow split_at_align(RawMathItem* first, RawMathItem* last, const StyleChain& styles) {
  return split_row(first, last, styles,
                   [&] { return MathProperties::make(styles, std::nullopt, Span::detached()); });
}

AlignedRow split_at_align(RawMathItem* first, RawMathItem* last, const StyleChain& styles,
                          const MathProperties& group_props) {
  return split_row(first, last, styles, [&]() -> const MathProperties& { return group_props; });
}

void join_row(OpenRow& row, RawList& items) {
  ItemList& segment = row.segments.back();
  for (RawMathItem& raw : items) {
    if (MathItem* i = raw.item()) segment.push_back(std::move(*i));
  }
}

AlignedRow close_row(OpenRow& row, const StyleChain& styles, const MathProperties& group_props) {
  AlignedRow out;
  out.segments.reserve(row.segments.size());
  for (std::size_t segment = 0; segment < row.segments.size(); ++segment) {
    ItemList& list = row.segments[segment];
    if (segment % 2 == 1) {
      const auto opener = std::find_if(list.begin(), list.end(), opens_segment);
      if (opener != list.end()) open_odd_segment(*opener);
    }
    if (list.size() == 1) {
      out.segments.push_back(std::move(list.front()));
    } else {
      out.segments.emplace_back(GroupKind{std::move(list)}, group_props, styles);
    }
  }
  return out;
}

ItemList row_items(OpenRow& row) {
  std::size_t n = 0;
  for (const ItemList& s : row.segments) n += s.size();
  ItemList list;
  list.reserve(n);
  for (ItemList& s : row.segments) {
    for (MathItem& i : s) list.push_back(std::move(i));
  }
  return list;
}

}  // namespace multiline

}  // namespace morvane::library::math::ir
