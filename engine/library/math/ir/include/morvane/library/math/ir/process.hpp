#pragma once
// Class conversions, automatic spacing, spaces and explicit spacing, line breaks, and
// the cutting of rows at alignment points.

#include <cstdint>
#include <optional>
#include <vector>

#include "morvane/library/math/ir/item.hpp"
#include <boost/container/small_vector.hpp>

namespace morvane::library::math::ir {

// Rows keep this many raw items before they spill to the heap.
using RawList = boost::container::small_vector<RawMathItem, 8>;

struct Preprocessed {
  RawList items;
  std::uint32_t linebreaks = 0;
  bool saw_linebreak = false;
  bool saw_align = false;
};

// The number of items in each alignment segment of a row, alignment points not counted.
using SegmentSizes = boost::container::small_vector<std::uint32_t, 4>;

// One row of a body cut at its line breaks, preprocessed and cut at its alignment points,
// its segments not yet made into items: a last row holding nothing significant still joins
// it. Kept from row to row, the room of its list of segments with it.
struct OpenRow {
  std::vector<ItemList> segments;
};

namespace process {

// `lr_body`: the clean-up after the last item is the caller's (a left-right group body).
Preprocessed preprocess(std::vector<RawMathItem>::iterator first,
                        std::vector<RawMathItem>::iterator last, bool drop_linebreaks,
                        bool lr_body = false);
// The same for a range without line breaks and alignment points, straight into a list.
ItemList preprocess_plain(std::vector<RawMathItem>::iterator first,
                          std::vector<RawMathItem>::iterator last, bool lr_body = false);
// One row of a body cut at its line breaks, none of them in the range, into `out`, which
// is empty (a row's list is kept from row to row, its room with it); `after_break`: a
// break stands before the row. The body's last row loses its trailing weak spacing, and
// `significant` tells whether anything but tags and ignorant items is left in it: if not,
// the break before it goes and its items join the row before.
void preprocess_row(RawMathItem* first, RawMathItem* last, bool after_break, bool final_row,
                    RawList& out, bool& significant);
// The first line break from `first` on, or `last`; `sizes` the segments' sizes of the row
// before it. One look at each item both finds the row and sizes its lists.
RawMathItem* find_break(RawMathItem* first, RawMathItem* last, SegmentSizes& sizes);
// The same for a row that is not the body's last, into `out`, cut at its alignment points;
// `sizes` as find_break gave them for the row.
void preprocess_row(RawMathItem* first, RawMathItem* last, bool after_break,
                    const SegmentSizes& sizes, OpenRow& out);
// May set the previous item's rspace or the next one's lspace; the space to keep, if any.
std::optional<MathItem> spacing(MathItem& prev, std::optional<MathItem> space, MathItem& next);

}  // namespace process

namespace multiline {

// Segments at alignment points; none of the items may be a line break.
AlignedRow split_at_align(RawMathItem* first, RawMathItem* last, const StyleChain& styles);
// The same with the properties of a segment's group known: what MathProperties::make gives
// for `styles`.
AlignedRow split_at_align(RawMathItem* first, RawMathItem* last, const StyleChain& styles,
                          const MathProperties& group_props);
// The items of a last row that holds nothing significant, added to the row before.
void join_row(OpenRow& row, RawList& items);
// The row's segments, each its one item or a group with `group_props`, which is what
// MathProperties::make gives for `styles`; the row's lists are left empty.
AlignedRow close_row(OpenRow& row, const StyleChain& styles, const MathProperties& group_props);
// All of the row's items in one list, the alignment points between them gone.
ItemList row_items(OpenRow& row);

}  // namespace multiline

}  // namespace morvane::library::math::ir
