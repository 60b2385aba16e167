#pragma once
// Stacks: children one after another along a direction, with spacing between them,
// continued in the next region when one is full or a child breaks. The layouter is
// shared with list layout, which feeds it its own items.

#include <cstdint>
#include <vector>

#include "morvane/layout/layout.hpp"
#include "morvane/library/layout/containers.hpp"
#include "morvane/library/layout/dir.hpp"

namespace morvane::layout {

class StackLayouter {
 public:
  StackLayouter(library::Span span, library::Dir dir, const library::Regions& regions);

  const library::Regions& regions() const { return regions_; }
  void layout_spacing(const library::Spacing& spacing, const StyleChain& styles);
  SourceResult<void> layout_fragment(library::Fragment fragment,
                                     library::Axes<library::ResolvedAlignment> align);
  // The current region's items become a frame; the next region starts.
  SourceResult<void> finish_region();
  SourceResult<library::Fragment> finish() &&;

 private:
  struct Item {
    enum class Kind : std::uint8_t { Abs, Fr, Frame };
    Kind kind = Kind::Abs;
    Abs amount;
    library::Fr fr;
    Frame frame;
    library::Axes<library::ResolvedAlignment> align{};
  };
  Abs main_of(Size s) const { return s.get(axis_); }
  Abs cross_of(Size s) const { return s.get(library::other(axis_)); }

  library::Span span_;
  library::Dir dir_;
  library::Axis axis_;
  library::Regions regions_;
  library::Axes<bool> expand_;
  Size initial_;
  Abs used_main_, used_cross_;
  library::Fr fr_{};
  std::vector<Item> items_;
  std::vector<Frame> finished_;
};

// The stack element's body routine: a fragment with one frame per region used.
SourceResult<library::Fragment> layout_stack(const Content& elem, library::Engine& engine,
                                             const library::Locator& locator,
                                             const StyleChain& styles,
                                             const library::Regions& regions);

}  // namespace morvane::layout
