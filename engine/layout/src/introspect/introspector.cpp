#include "morvane/layout/introspector.hpp"

#include <variant>

namespace morvane::layout {

using library::ElementIntrospectorBuilder;
using library::FrameGroup;
using library::TagItem;
using library::Transform;

namespace {

// Walks a page's frame in item order with an explicit stack: frames may nest a hundred
// thousand groups deep.
void index_page(ElementIntrospectorBuilder& builder, const Frame& page, std::uint64_t number) {
  struct Open {
    const Frame* frame;
    Transform ts;
    std::size_t next;
  };
  std::vector<Open> stack{{&page, Transform::identity(), 0}};
  while (!stack.empty()) {
    Open& top = stack.back();
    const auto items = top.frame->items();
    if (top.next == items.size()) {
      stack.pop_back();
      continue;
    }
    const auto& [pos, item] = items[top.next++];
    if (const auto* g = std::get_if<FrameGroup>(&item.v)) {
      const Transform ts = top.ts.pre_concat(Transform::translate(pos.x, pos.y))
                               .pre_concat(g->transform);
      stack.push_back({&g->frame, ts, 0});
      continue;
    }
    const auto* tag = std::get_if<TagItem>(&item.v);
    if (tag == nullptr || !tag->indexed) continue;
    if (tag->kind == TagItem::Kind::Start) {
      const library::Point at = library::transform(pos, top.ts);
      builder.visit(ElementIntrospectorBuilder::Item::start(tag->element,
                                                            library::PagedPosition{number, at}));
    } else {
      builder.add_key(tag->key, tag->location);
      builder.visit(ElementIntrospectorBuilder::Item::end(tag->location));
    }
  }
}

}  // namespace

PagedIntrospector::PagedIntrospector(const std::vector<Page>& pages)
    : index_([&] {
        ElementIntrospectorBuilder builder;
        for (std::size_t i = 0; i < pages.size(); ++i) index_page(builder, pages[i].frame, i + 1);
        return std::move(builder).finish();
      }()),
      page_count_(pages.size()) {
  numberings_.reserve(pages.size());
  supplements_.reserve(pages.size());
  for (const Page& p : pages) {
    numberings_.push_back(p.numbering);
    supplements_.push_back(p.supplement);
  }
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
