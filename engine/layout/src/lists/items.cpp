// The item layouter shared by bullet and numbered lists: a label column, bodies beside
// it, labels on their body's first baseline or boxed to its first frame, stacked.

#include <algorithm>

#include "../flow/flow_internal.hpp"
#include "morvane/layout/lists.hpp"
#include "morvane/layout/stack.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout::lists {

using library::Axes;
using library::Fragment;
using library::FrameItem;
using library::Point;
using library::Region;
using library::Regions;
using library::TagItem;

namespace {

bool only_tags(const Frame& frame) {
  return std::all_of(frame.items().begin(), frame.items().end(), [](const auto& entry) {
    return std::holds_alternative<TagItem>(entry.second.v);
  });
}

// The body frame the label goes with: the second when the first holds only tags (the
// body moved on to the next region) and something real follows.
std::size_t first_content(const std::vector<Frame>& frames) {
  if (frames.size() < 2 || !only_tags(frames.front())) return 0;
  const bool later =
      std::any_of(frames.begin() + 1, frames.end(), [](const Frame& f) { return !only_tags(f); });
  return later ? 1 : 0;
}

Region measuring(Abs width) { return Region{Size{width, Abs::inf()}, Axes<bool>{false, false}}; }

}  // namespace

SourceResult<Fragment> layout_items(ItemsConfig config, std::vector<ItemContent> items,
                                    library::Engine& engine, const library::Locator& locator,
                                    const StyleChain& styles, const Regions& regions) {
  const timing::TimingScope scope("layout_items", config.span);
  library::SplitLocator split(locator);
  struct Locators {
    library::Locator label, body;
  };
  std::vector<Locators> locators;
  locators.reserve(items.size());
  for (const ItemContent& item : items) {
    library::Locator label = split.next(item.label.span());
    library::Locator body = split.next(item.body.span());
    locators.push_back(Locators{std::move(label), std::move(body)});
  }

  const Abs available = regions.size.x - config.indent - config.body_indent;
  Abs widest;
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto frame =
        layout_frame(engine, items[i].label, locators[i].label, styles, measuring(available));
    if (!frame) return std::unexpected(std::move(frame.error()));
    widest.set_max(frame->width());
  }
  config.label_width = widest.min(available);

  // A fixed width gives the bodies their width; otherwise they are measured.
  if (!(regions.size.x.is_finite() && regions.axis_flags.x)) {
    Abs widest_body;
    for (std::size_t i = 0; i < items.size(); ++i) {
      auto frame =
          layout_frame(engine, items[i].body, locators[i].body, styles, measuring(available));
      if (!frame) return std::unexpected(std::move(frame.error()));
      widest_body.set_max(frame->width());
    }
    config.body_width = widest_body.min(available - config.label_width);
  }

  StackLayouter stack(config.span, library::kTtb, regions);
  const library::Spacing gutter =
      library::Spacing::rel(library::Rel{library::Ratio{0}, config.gutter});
  const Abs body_offset = config.indent + config.label_width + config.body_indent;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const timing::TimingScope item_scope("layout_item", items[i].body.span());
    if (i > 0) stack.layout_spacing(gutter, styles);
    if (stack.regions().is_full()) {
      if (auto r = stack.finish_region(); !r) return std::unexpected(std::move(r.error()));
    }
    const auto align = styles_alignment(styles);

    Regions body_regions = stack.regions();
    if (config.body_width) {
      body_regions.size.x = *config.body_width;
      body_regions.axis_flags.x = true;
    } else {
      body_regions.size.x = body_regions.size.x - body_offset;
    }

    const Region label_region{Size{config.label_width, stack.regions().full_height},
                              Axes<bool>{true, false}};
    auto label = layout_frame(engine, items[i].label, locators[i].label, styles, label_region);
    if (!label) return std::unexpected(std::move(label.error()));
    auto body =
        layout::layout_fragment(engine, items[i].body, locators[i].body, styles, body_regions);
    if (!body) return std::unexpected(std::move(body.error()));
    std::size_t first = first_content(body->frames);
    const bool has_first = first < body->frames.size();

    Abs label_down, body_down;
    if (!config.baseline) {
      Abs height = label->height();
      if (has_first) height.set_max(body->frames[first].height());
      auto boxed = layout_frame(engine, items[i].label, locators[i].label, styles,
                                Region{Size{config.label_width, height}, Axes<bool>{true, true}});
      if (!boxed) return std::unexpected(std::move(boxed.error()));
      label = std::move(boxed);
    } else {
      Abs delta;
      if (has_first && body->frames[first].baseline() && label->baseline())
        delta = *body->frames[first].baseline() - *label->baseline();
      if (delta >= Abs::zero()) {
        label_down = delta;
      } else {
        body_down = -delta;
        Regions lowered = body_regions;
        lowered.size.y = lowered.size.y - body_down;
        auto moved =
            layout::layout_fragment(engine, items[i].body, locators[i].body, styles, lowered);
        if (!moved) return std::unexpected(std::move(moved.error()));
        body = std::move(moved);
        if (first_content(body->frames) == 1) first = 1;
      }
    }

    std::vector<Frame> out;
    out.reserve(body->frames.size());
    for (std::size_t k = 0; k < body->frames.size(); ++k) {
      Frame& part = body->frames[k];
      Size size{part.width() + body_offset, part.height() + body_down};
      if (k == first) size.y.set_max(label->height() + label_down);
      Frame frame = Frame::soft(size);
      const Abs body_x = config.rtl ? Abs::zero() : body_offset;
      if (k == first) {
        const Abs label_x =
            config.rtl ? size.x - (config.indent + config.label_width) : config.indent;
        frame.push_frame(Point{label_x, label_down}, *label);
      }
      frame.push_frame(Point{body_x, body_down}, std::move(part));
      out.push_back(std::move(frame));
    }
    if (auto r = stack.layout_fragment(Fragment{std::move(out)}, align); !r)
      return std::unexpected(std::move(r.error()));
  }
  return std::move(stack).finish();
}

}  // namespace morvane::layout::lists
