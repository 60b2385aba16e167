#include <cstddef>
#include <type_traits>
#include <utility>

#include "morvane/library/diag.hpp"
#include "morvane/library/math/ir/process.hpp"
#include "significant.hpp"
#include "spacing.hpp"

namespace morvane::library::math::ir {

namespace {

using autospace::settle_vary;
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

// The one pass of preprocessing, into `out`. With plain items in `out` the input holds
// neither line breaks nor alignment points.
// `after_break`: the range is a row after a line break, which stands before it in place of
// any earlier item.
template <class Out, class It>
void preprocess_into(It first, It last, bool drop_linebreaks, bool lr_body, Out& out,
                     Preprocessed& res, bool after_break = false) {
  constexpr bool raw_out = std::is_same_v<typename Out::value_type, RawMathItem>;
  const auto keep = [&out](RawMathItem& raw) {
    if constexpr (raw_out) {
      out.push_back(std::move(raw));
    } else {
      out.push_back(std::move(*raw.item()));
    }
  };
  const auto count = static_cast<std::size_t>(last - first);
  if (count > out.capacity()) out.reserve(count);
  std::optional<std::size_t> at;  // the last component that took part in spacing
  // A space since the last component: spaces own nothing, so a flag stands for it.
  bool pending = false;
  for (auto it = first; it != last; ++it) {
    RawMathItem& raw = *it;
    if constexpr (raw_out) {
      if (raw.is_linebreak()) {
        res.saw_linebreak = true;
        if (drop_linebreaks) continue;
        out.push_back(LinebreakItem{});
        pending = false;
        ++res.linebreaks;
        at.reset();
        continue;
      }
      if (raw.is_align()) {
        out.push_back(AlignPointItem{});
        res.saw_align = true;
        continue;
      }
    }
    MathItem& item = *raw.item();
    if (Component* c = item.component()) {
      // Stands for a space right after the item, met once the item has taken its part.
      const bool space_after = c->props.space_after;
      c->props.space_after = false;
      if (c->props.class_ == MathClass::Vary && at) settle_vary(*item_of(out[*at]), *c);
      if (c->props.ignorant) {
        keep(raw);
        if (space_after && at) pending = true;
        continue;
      }
      if (at) {
        if (spacing_keeps(*item_of(out[*at]), std::exchange(pending, false), item))
          out.insert(out.begin() + static_cast<std::ptrdiff_t>(*at) + 1, MathItem(SpaceItem{}));
      }
      at = out.size();
      keep(raw);
      pending = space_after;
      continue;
    }
    if (auto* sp = std::get_if<SpacingItem>(&item.v)) {
      pending = false;
      at.reset();
      if (!sp->weak) {
        keep(raw);
        continue;
      }
      const auto k = last_significant(out);
      if (!k) {
        if (after_break) keep(raw);
        continue;
      }
      if (SpacingItem* earlier = as_weak_spacing(out[*k])) {
        if (sp->width() > earlier->width()) *earlier = *sp;
        continue;
      }
      keep(raw);
      continue;
    }
    if (std::holds_alternative<SpaceItem>(item.v)) {
      if (at) pending = true;
      continue;
    }
    keep(raw);  // a tag
  }
  if (lr_body) return;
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
  preprocess_into(first, last, drop_linebreaks, lr_body, res.items, res);
  return res;
}

ItemList preprocess_plain(std::vector<RawMathItem>::iterator first,
                          std::vector<RawMathItem>::iterator last, bool lr_body) {
  ItemList out;
  Preprocessed unused;
  preprocess_into(first, last, false, lr_body, out, unused);
  return out;
}

RawList preprocess_row(RawMathItem* first, RawMathItem* last, bool after_break, bool final_row,
                       bool& significant) {
  Preprocessed res;
  preprocess_into(first, last, false, /*lr_body=*/true, res.items, res, after_break);
  significant = true;
  if (!final_row) return std::move(res.items);
  if (const auto k = last_significant(res.items); k && as_weak_spacing(res.items[*k]))
    res.items.erase(res.items.begin() + static_cast<std::ptrdiff_t>(*k));
  significant = last_significant(res.items).has_value();
  return std::move(res.items);
}

}  // namespace process

namespace multiline {

AlignedRow split_at_align(RawMathItem* first, RawMathItem* last, const StyleChain& styles) {
  // Each segment's list is made at its size: growing it item by item would allocate and
  // move it again at every doubling, for every row of a long equation.
  const auto segment_size = [last](RawMathItem* from) {
    std::size_t n = 0;
    while (from != last && !from->is_align()) ++from, ++n;
    return n;
  };
  std::vector<ItemList> segments(1);
  segments.back().reserve(segment_size(first));
  bool just_aligned = false;
  for (RawMathItem* r = first; r != last; ++r) {
    if (r->is_align()) {
      segments.emplace_back().reserve(segment_size(r + 1));
      just_aligned = true;
      continue;
    }
    MathItem* item = r->item();
    if (item == nullptr) throw_internal("a line break reached the alignment split");
    if (just_aligned && !std::holds_alternative<TagItem>(item->v) && !item->is_ignorant()) {
      just_aligned = false;
      Component* c = item->component();
      if (segments.size() % 2 == 0 && c != nullptr &&
          (item->effective_class() == MathClass::Binary ||
           item->effective_class() == MathClass::Relation))
        c->props.skip_lspace = true;
    }
    segments.back().push_back(std::move(*item));
  }
  AlignedRow row;
  row.segments.reserve(segments.size());
  for (ItemList& s : segments) {
    if (s.size() == 1) {
      row.segments.push_back(std::move(s.front()));
    } else {
      row.segments.push_back(make_group(std::move(s), styles));
    }
  }
  return row;
}

}  // namespace multiline

}  // namespace morvane::library::math::ir
