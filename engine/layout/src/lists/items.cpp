// The item layouter shared by bullet and numbered lists: a label column, bodies beside
// it, labels on their body's first baseline or boxed to its first frame, stacked.

#include <algorithm>
#include <atomic>

#include "../flow/flow_internal.hpp"
#include "morvane/layout/lists.hpp"
#include "morvane/layout/stack.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/introspection/tag.hpp"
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

std::atomic<std::size_t> g_item_layouts{0};

// Whether the frame or a group inside it holds an introspection tag.
bool holds_tags(const Frame& frame) {
  return holds_tag(frame, [](const TagItem&) { return true; });
}

// Where the only tags of a label's frame are the pair its own wrapper element left at the
// top: their indices and the location they share.
struct WrapperTags {
  std::size_t start = 0, end = 0;
  library::Location location;
};

std::optional<WrapperTags> wrapper_tags(const Frame& frame) {
  std::optional<std::size_t> start, end;
  const auto items = frame.items();
  for (std::size_t k = 0; k < items.size(); ++k) {
    const FrameItem& item = items[k].second;
    if (const auto* g = std::get_if<library::FrameGroup>(&item.v)) {
      if (holds_tags(g->frame)) return std::nullopt;
      continue;
    }
    const auto* tag = std::get_if<TagItem>(&item.v);
    if (tag == nullptr) continue;
    auto& slot = tag->kind == TagItem::Kind::Start ? start : end;
    if (slot) return std::nullopt;
    slot = k;
  }
  if (!start || !end || *start > *end) return std::nullopt;
  const auto& first = std::get<TagItem>(items[*start].second.v);
  const auto& last = std::get<TagItem>(items[*end].second.v);
  if (first.location != last.location || !first.element.location()) return std::nullopt;
  return WrapperTags{*start, *end, first.location};
}

// A bullet list's labels are one shared marker, each wrapped in the same marking element.
// Its frame depends on the locator only through the location of that element, so the
// frame laid out for one label serves the next in the same region with the location the
// next label's locator hands out: the long list lays its marker out once instead of once
// per item. A frame with any other tag is laid out afresh.
class LabelReuse {
 public:
  SourceResult<Frame> layout(library::Engine& engine, const Content& label,
                             const library::Locator& locator, const StyleChain& styles,
                             Region region) {
    pending_.reset();
    if (serves(label, region)) {
      // The copy with its own location is written where the label is placed.
      if (tags_) pending_ = location_for(engine, label, locator);
      return frame_;
    }
    auto frame = layout_frame(engine, label, locator, styles, region);
    if (!frame) return frame;
    last_.reset();
    tags_.reset();
    if (!holds_tags(*frame)) {
      last_ = label;
    } else if (auto tags = wrapper_tags(*frame)) {
      // Only when the location asked for again is the one the layout handed out: then
      // the wrapper was the first thing located under this locator.
      key_ = label.hash128();
      library::SplitLocator split(locator);
      if (split.next_location(engine, key_, label.span()) == tags->location) {
        last_ = label;
        tags_ = *tags;
      }
    }
    if (last_) {
      region_ = region;
      frame_ = *frame;
    }
    return frame;
  }

  // Puts the frame `layout` gave last at `at` in `into` as `Frame::push_frame` does. A
  // served label that takes a location of its own has its items written straight into
  // place, in a list reserved for `more` items to come, rather than copied once to
  // relocate them and again to place them.
  void place(Frame& into, Point at, Frame label, std::size_t more) {
    if (!pending_) {
      into.push_frame(at, std::move(label));
      return;
    }
    const library::Location location = *pending_;
    pending_.reset();
    const bool inlined = label.hardness() == library::FrameHardness::Soft &&
                         (into.is_empty() || label.item_count() <= 5);
    if (!inlined) {
      into.push_frame(at, relocated(location));
      return;
    }
    const auto items = frame_.items();
    into.reserve(items.size() + more);
    for (std::size_t k = 0; k < items.size(); ++k)
      into.push(items[k].first + at, relabelled(items[k].second, k, location));
  }

  // The width of the label's frame, for measuring: a frame that serves needs no tags of
  // its own for that, though its location is asked for as its layout would.
  SourceResult<Abs> width(library::Engine& engine, const Content& label,
                          const library::Locator& locator, const StyleChain& styles,
                          Region region) {
    if (serves(label, region)) {
      // Only a measured place asks the document for the location: a keyed one is a pure
      // hash, whose value the width does not need.
      if (tags_ && measured(locator)) (void)location_for(engine, label, locator);
      return frame_.width();
    }
    auto frame = layout(engine, label, locator, styles, region);
    if (!frame) return std::unexpected(std::move(frame.error()));
    return frame->width();
  }

 private:
  static bool measured(const library::Locator& locator) {
    return locator.outer() != nullptr &&
           locator.outer()->resolve().kind == library::Resolved::Kind::Measure;
  }

  bool serves(const Content& label, Region region) const {
    return last_ && last_->shares_block_with(label) && last_->span() == label.span() &&
           region_.size == region.size && region_.expand == region.expand;
  }

  library::Location location_for(library::Engine& engine, const Content& label,
                                 const library::Locator& locator) const {
    library::SplitLocator split(locator);
    return split.next_location(engine, key_, label.span());
  }

  // The frame's `k`-th item, its wrapper's tags moved to `location`.
  FrameItem relabelled(const FrameItem& from, std::size_t k, library::Location location) const {
    FrameItem item = from;
    if (k == tags_->start || k == tags_->end) {
      auto& tag = std::get<TagItem>(item.v);
      tag.location = location;
      if (k == tags_->start) tag.element.set_location(location);
    }
    return item;
  }

  Frame relocated(library::Location location) const {
    Frame out = frame_.hardness() == library::FrameHardness::Hard ? Frame::hard(frame_.size())
                                                                  : Frame::soft(frame_.size());
    if (frame_.baseline()) out.set_baseline(*frame_.baseline());
    const auto items = frame_.items();
    out.reserve(items.size());
    for (std::size_t k = 0; k < items.size(); ++k)
      out.push(items[k].first, relabelled(items[k].second, k, location));
    return out;
  }

  std::optional<Content> last_;
  std::optional<library::Location> pending_;
  std::optional<WrapperTags> tags_;
  utils::Hash128 key_;
  Region region_;
  Frame frame_;
};

// The frame item of a tag that realization made.
std::optional<TagItem> tag_item(const Content& c) {
  if (!c.is<library::TagElem>()) return std::nullopt;
  const library::Tag& tag = c.elem_data<library::TagElem>().tag;
  TagItem item;
  const bool start = tag.kind == library::Tag::Kind::Start;
  item.kind = start ? TagItem::Kind::Start : TagItem::Kind::End;
  item.location = start ? tag.element.location().value_or(library::Location{}) : tag.location;
  item.key = tag.key;
  if (start) item.element = tag.element;
  item.indexed = tag.flags.indexed;
  return item;
}

// An item's start and end tags, when the list was given both.
std::optional<std::pair<TagItem, TagItem>> item_tags(const Content& tags) {
  if (!tags.is<library::SequenceElem>()) return std::nullopt;
  const auto& children = tags.elem_data<library::SequenceElem>().children;
  if (children.size() != 2) return std::nullopt;
  auto start = tag_item(children[0]);
  auto end = tag_item(children[1]);
  if (!start || !end) return std::nullopt;
  return std::pair{std::move(*start), std::move(*end)};
}

Region measuring(Abs width) { return Region{Size{width, Abs::inf()}, Axes<bool>{false, false}}; }

}  // namespace

std::size_t item_layouts() { return g_item_layouts.load(std::memory_order_relaxed); }

SourceResult<Fragment> layout_items(ItemsConfig config, std::vector<ItemContent> items,
                                    library::Engine& engine, const library::Locator& locator,
                                    const StyleChain& styles, const Regions& regions) {
  const timing::TimingScope scope("layout_items", config.span);
  g_item_layouts.fetch_add(1, std::memory_order_relaxed);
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

  const StyleChain& bodies = config.body_styles ? *config.body_styles : styles;
  const auto body_styles_of = [&](const ItemContent& item) {
    return item.body_styles ? bodies.chain(*item.body_styles) : bodies;
  };
  const Abs available = regions.size.x - config.indent - config.body_indent;
  LabelReuse measured, placed, boxed;
  Abs widest;
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto width =
        measured.width(engine, items[i].label, locators[i].label, styles, measuring(available));
    if (!width) return std::unexpected(std::move(width.error()));
    widest.set_max(*width);
  }
  config.label_width = widest.min(available);

  // A fixed width gives the bodies their width; otherwise they are measured.
  if (!(regions.size.x.is_finite() && regions.axis_flags.x)) {
    Abs widest_body;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const StyleChain body_styles = body_styles_of(items[i]);
      auto frame =
          layout_frame(engine, items[i].body, locators[i].body, body_styles, measuring(available));
      if (!frame) return std::unexpected(std::move(frame.error()));
      widest_body.set_max(frame->width());
    }
    config.body_width = widest_body.min(available - config.label_width);
  }

  StackLayouter stack(config.span, library::kTtb, regions);
  const library::Spacing gutter =
      library::Spacing::rel(library::Rel{library::Ratio{0}, config.gutter});
  const Abs body_offset = config.indent + config.label_width + config.body_indent;
  const auto align = styles_alignment(styles);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const timing::TimingScope item_scope("layout_item", items[i].body.span());
    if (i > 0) stack.layout_spacing(gutter, styles);
    if (stack.regions().is_full()) {
      if (auto r = stack.finish_region(); !r) return std::unexpected(std::move(r.error()));
    }

    Regions body_regions = stack.regions();
    if (config.body_width) {
      body_regions.size.x = *config.body_width;
      body_regions.axis_flags.x = true;
    } else {
      body_regions.size.x = body_regions.size.x - body_offset;
    }

    const StyleChain body_styles = body_styles_of(items[i]);
    const Region label_region{Size{config.label_width, stack.regions().full_height},
                              Axes<bool>{true, false}};
    LabelReuse* laid = &placed;
    auto label = placed.layout(engine, items[i].label, locators[i].label, styles, label_region);
    if (!label) return std::unexpected(std::move(label.error()));
    auto body =
        layout::layout_fragment(engine, items[i].body, locators[i].body, body_styles, body_regions);
    if (!body) return std::unexpected(std::move(body.error()));
    std::size_t first = first_content(body->frames);
    const bool has_first = first < body->frames.size();

    Abs label_down, body_down;
    if (!config.baseline) {
      Abs height = label->height();
      if (has_first) height.set_max(body->frames[first].height());
      auto in_box = boxed.layout(engine, items[i].label, locators[i].label, styles,
                                 Region{Size{config.label_width, height}, Axes<bool>{true, true}});
      if (!in_box) return std::unexpected(std::move(in_box.error()));
      label = std::move(in_box);
      laid = &boxed;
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
            layout::layout_fragment(engine, items[i].body, locators[i].body, body_styles, lowered);
        if (!moved) return std::unexpected(std::move(moved.error()));
        body = std::move(moved);
        if (first_content(body->frames) == 1) first = 1;
      }
    }

    auto tags = item_tags(items[i].tags);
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
        // The label goes with one frame only: moved, its items are not copied again.
        const std::size_t more = part.item_count() + (tags ? 2 : 0);
        laid->place(frame, Point{label_x, label_down}, std::move(*label), more);
      }
      frame.push_frame(Point{body_x, body_down}, std::move(part));
      out.push_back(std::move(frame));
    }
    if (tags && !out.empty()) {
      out.front().prepend(Point{}, FrameItem{std::move(tags->first)});
      out.back().push(Point{Abs::zero(), out.back().height()}, FrameItem{std::move(tags->second)});
    }
    if (auto r = stack.layout_fragment(Fragment{std::move(out)}, align); !r)
      return std::unexpected(std::move(r.error()));
  }
  return std::move(stack).finish();
}

}  // namespace morvane::layout::lists
