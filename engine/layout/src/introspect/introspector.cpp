#include "morvane/layout/introspector.hpp"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <variant>

#include "morvane/timing/timing.hpp"

namespace morvane::layout {

using library::ElementIntrospectorBuilder;
using library::FrameGroup;
using library::TagItem;
using library::Transform;

namespace {

using BuilderItem = ElementIntrospectorBuilder::Item;

// What the walk over the pages collects: the top-level items, the items of groups that
// name a parent element (spliced in after that parent), and the locations already seen.
struct Discovery {
  ElementIntrospectorBuilder builder;
  std::vector<BuilderItem> top;
  std::unordered_set<library::Location, library::LocationKey> seen;
  library::MultiMap<utils::Hash128, library::Location, library::Hash128Key> keys;
};

// Walks a page's frame in item order with an explicit stack: frames may nest a hundred
// thousand groups deep.
void discover_page(Discovery& d, const Frame& page, std::uint64_t number) {
  struct Open {
    const Frame* frame;
    Transform ts;
    std::size_t next;
    std::vector<BuilderItem>* out;
    std::optional<library::Location> parent;  // set: `out` is this group's own list
  };
  std::vector<std::unique_ptr<std::vector<BuilderItem>>> lists;
  std::vector<Open> stack{{&page, Transform::identity(), 0, &d.top, std::nullopt}};
  while (!stack.empty()) {
    Open& top = stack.back();
    const auto items = top.frame->items();
    if (top.next == items.size()) {
      if (top.parent) d.builder.add_pending(*top.parent, std::move(*top.out));
      stack.pop_back();
      continue;
    }
    const auto& [pos, item] = items[top.next++];
    if (const auto* g = std::get_if<FrameGroup>(&item.v)) {
      const Transform ts =
          top.ts.pre_concat(Transform::translate(pos.x, pos.y)).pre_concat(g->transform);
      std::vector<BuilderItem>* out = top.out;
      std::optional<library::Location> parent;
      if (g->parent) {
        lists.push_back(std::make_unique<std::vector<BuilderItem>>());
        out = lists.back().get();
        parent = g->parent->location;
      }
      stack.push_back({&g->frame, ts, 0, out, parent});
      continue;
    }
    const auto* tag = std::get_if<TagItem>(&item.v);
    if (tag == nullptr || !tag->indexed) continue;
    if (tag->kind == TagItem::Kind::Start) {
      if (!d.seen.insert(tag->location).second) continue;
      const library::Point at = library::transform(pos, top.ts);
      top.out->push_back(BuilderItem::start(tag->element, library::PagedPosition{number, at}));
    } else {
      d.builder.add_key(tag->key, tag->location);
      d.keys.insert(tag->key, tag->location);
      top.out->push_back(BuilderItem::end(tag->location));
    }
  }
}

}  // namespace

PagedIntrospector::PagedIntrospector(const std::vector<Page>& pages)
    : index_([&] {
        const timing::TimingScope scope("introspect pages");
        Discovery d;
        for (std::size_t i = 0; i < pages.size(); ++i) discover_page(d, pages[i].frame, i + 1);
        for (BuilderItem& item : d.top) d.builder.visit(std::move(item));
        keys_ = std::move(d.keys);
        return std::move(d.builder).finish();
      }()),
      page_count_(std::max<std::uint64_t>(pages.size(), 1)) {
  numberings_.reserve(pages.size());
  supplements_.reserve(pages.size());
  for (const Page& p : pages) {
    numberings_.push_back(p.numbering);
    supplements_.push_back(p.supplement);
  }
}

// The candidate nearest after the anchor's element (itself included), else the earliest
// before it: the smallest distance from the anchor, counted forward with wrap-around.
std::optional<library::Location> PagedIntrospector::locator(utils::Hash128 key,
                                                            library::Location anchor) const {
  const auto* list = keys_.get(key);
  if (list == nullptr || list->size() == 0) return std::nullopt;
  constexpr std::uint64_t kAbsent = UINT64_MAX;
  const auto index_of = [&](library::Location l) -> std::uint64_t {
    const auto sp = index_.span_of(l);
    return sp ? sp->start : kAbsent;
  };
  const std::uint64_t a = index_of(anchor);
  std::optional<library::Location> best;
  std::uint64_t best_d = 0;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const library::Location loc = (*list)[i];
    const std::uint64_t d = index_of(loc) - a;  // unsigned: modulo 2^64
    if (!best || d < best_d) {
      best = loc;
      best_d = d;
    }
  }
  return best;
}

std::optional<std::uint64_t> PagedIntrospector::page(library::Location l) const {
  if (const auto* e = index_.element_at(l)) return e->second.page;
  return std::nullopt;
}

std::optional<library::DocumentPosition> PagedIntrospector::position(library::Location l) const {
  if (const auto* e = index_.element_at(l)) return e->second;
  return std::nullopt;
}

const library::Numbering* PagedIntrospector::page_numbering(library::Location l) const {
  const auto p = page(l);
  if (!p || *p == 0 || *p > numberings_.size()) return nullptr;
  const auto& n = numberings_[*p - 1];
  return n ? &*n : nullptr;
}

std::optional<Content> PagedIntrospector::page_supplement(library::Location l) const {
  const auto p = page(l);
  if (!p || *p == 0 || *p > supplements_.size()) return std::nullopt;
  return supplements_[*p - 1];
}

}  // namespace morvane::layout

namespace morvane::library {

const Introspector& Output<layout::PagedDocument>::introspector(const layout::PagedDocument& d) {
  return *d.introspector;
}

}  // namespace morvane::library
