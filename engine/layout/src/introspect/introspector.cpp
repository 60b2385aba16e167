#include "morvane/layout/introspector.hpp"

#include <algorithm>
#include <bit>
#include <memory>
#include <utility>
#include <variant>

#include "morvane/parallel/pool.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout {

using library::ElementIntrospectorBuilder;
using library::FrameGroup;
using library::TagItem;
using library::Transform;

namespace {

using BuilderItem = ElementIntrospectorBuilder::Item;

// The locations whose start tags the walk has met: sized once for all of them, open
// addressed, so that each start costs a probe or two and no node of its own. The zero
// location, which no hash is likely to give, is kept apart as the empty slot's mark.
class SeenLocations {
 public:
  void reserve(std::size_t n) {
    std::size_t cap = 16;
    while (cap < 2 * n) cap *= 2;
    slots_.assign(cap, library::Location{});
    mask_ = cap - 1;
  }
  // Whether `l` was new.
  bool insert(library::Location l) {
    if (l == library::Location{}) return !std::exchange(zero_, true);
    if (2 * (size_ + 1) > slots_.size()) grow();
    for (std::size_t i = home(l);; i = (i + 1) & mask_) {
      if (slots_[i] == l) return false;
      if (slots_[i] == library::Location{}) {
        slots_[i] = l;
        ++size_;
        return true;
      }
    }
  }

 private:
  std::size_t home(library::Location l) const {
    const library::LocationKey key;
    return key(l) & mask_;
  }
  void grow() {
    std::vector<library::Location> old = std::move(slots_);
    reserve(std::max<std::size_t>(old.size(), 8));
    for (const library::Location& l : old) {
      if (l == library::Location{}) continue;
      std::size_t i = home(l);
      while (slots_[i] != library::Location{}) i = (i + 1) & mask_;
      slots_[i] = l;
    }
  }

  std::vector<library::Location> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
  bool zero_ = false;
};

// What the walk over the pages collects: the items of groups that name a parent element
// (spliced in after that parent) and the locations already seen. The top-level items
// stay in the pages' ops, visited from there once every group is known.
struct Discovery {
  ElementIntrospectorBuilder builder;
  SeenLocations seen;
};

void replay_page(Discovery& d, PageTags& tags, std::uint64_t number);

}  // namespace

namespace {

// Walks `root`'s items in item order, as a level with transform `ts` in the top-level
// list, with an explicit stack: frames may nest a hundred thousand groups deep.
void walk_into(PageTags& out, const Frame& root, const Transform& root_ts) {
  // A level's items are taken once, when it opens: a page of text has some hundred
  // items, and asking the frame for them at each would cost a call every time. Its
  // transform is only worked out when a start tag in it needs it, from its place and
  // its group's transform: most groups are lines of text that hold no tag.
  struct Open {
    std::span<const std::pair<library::Point, library::FrameItem>> items;
    Transform ts;
    bool ts_known;
    library::Point at;                 // where the group stands in its parent
    const Transform* group = nullptr;  // the group's own transform
    std::size_t next;
    std::uint32_t list;
    std::optional<library::Location> parent;  // set: `list` is this group's own list
  };
  std::vector<Open> stack{{root.items(), root_ts, true, {}, nullptr, 0, 0, std::nullopt}};
  // The transform of the innermost level, each level's taken from its parent's.
  auto top_ts = [&stack]() -> const Transform& {
    std::size_t known = stack.size() - 1;
    while (!stack[known].ts_known) --known;
    for (std::size_t i = known + 1; i < stack.size(); ++i) {
      Open& o = stack[i];
      o.ts = stack[i - 1].ts.pre_concat(Transform::translate(o.at.x, o.at.y)).pre_concat(*o.group);
      o.ts_known = true;
    }
    return stack.back().ts;
  };
  while (!stack.empty()) {
    Open& top = stack.back();
    const auto items = top.items;
    if (top.next == items.size()) {
      if (top.parent)
        out.ops.push_back(
            {PageTags::Op::Kind::CloseGroup, top.list, *top.parent, {}, {}, {}, std::nullopt});
      stack.pop_back();
      continue;
    }
    const auto& [pos, item] = items[top.next++];
    if (const auto* g = std::get_if<FrameGroup>(&item.v)) {
      std::uint32_t list = top.list;
      std::optional<library::Location> parent;
      // A footnote entry's piece is read where it stands: its parent only carries what
      // the entry leaves open on to its next piece.
      if (g->parent && !g->parent->from_footnote) {
        list = ++out.groups;
        parent = g->parent->location;
      }
      stack.push_back({g->frame.items(), {}, false, pos, &g->transform, 0, list, parent});
      continue;
    }
    const auto* tag = std::get_if<TagItem>(&item.v);
    if (tag == nullptr || !tag->indexed) continue;
    if (tag->kind == TagItem::Kind::Start) {
      ++out.starts;
      out.ops.push_back({PageTags::Op::Kind::Start,
                         top.list,
                         tag->location,
                         library::transform(pos, top_ts()),
                         {},
                         tag->element,
                         tag->element.label()});
    } else {
      out.ops.push_back(
          {PageTags::Op::Kind::End, top.list, tag->location, {}, tag->key, {}, std::nullopt});
    }
  }
}

}  // namespace

PageTags walk_page_tags(const Frame& page) {
  PageTags out;
  // A page of text holds a few dozen tags: room for them at once spares the list its
  // first few moves of every op, each a handle to copy and release.
  constexpr std::size_t kTypicalOps = 32;
  out.ops.reserve(kTypicalOps);
  walk_into(out, page, Transform::identity());
  // Taken here, on the worker that walked the page, while its tags are at hand.
  utils::StableHasher h;
  h.write_usize(out.ops.size());
  h.write_u32(out.groups);
  for (const PageTags::Op& op : out.ops) {
    // The kind, the list and which parts follow in one word.
    const bool group = op.kind == PageTags::Op::Kind::CloseGroup;
    h.write_u64(static_cast<std::uint64_t>(op.kind) | (std::uint64_t{op.list} << 8) |
                (group ? std::uint64_t{1} << 40 : std::uint64_t{1} << 41));
    h.write_u128(op.location.v);
    if (group) continue;
    if (op.kind == PageTags::Op::Kind::Start) {
      h.write_u64(std::bit_cast<std::uint64_t>(op.at.x.to_raw()));
      h.write_u64(std::bit_cast<std::uint64_t>(op.at.y.to_raw()));
      op.element.hash(h);  // its parts, not a hash finished apart
    } else {
      h.write_u128(op.key);
    }
  }
  out.digest = h.finish128();
  return out;
}

namespace {

void replay_page(Discovery& d, PageTags& tags, std::uint64_t number) {
  std::vector<std::vector<BuilderItem>> lists(tags.groups);
  for (PageTags::Op& op : tags.ops) {
    switch (op.kind) {
      case PageTags::Op::Kind::Start:
        if (!d.seen.insert(op.location)) {
          op.kind = PageTags::Op::Kind::Dropped;
          break;
        }
        if (op.list == 0) break;
        lists[op.list - 1].push_back(BuilderItem::start(
            std::move(op.element), library::PagedPosition{number, op.at}, op.location, op.label));
        break;
      case PageTags::Op::Kind::End:
        d.builder.add_key(op.key, op.location);
        if (op.list != 0) lists[op.list - 1].push_back(BuilderItem::end(op.location));
        break;
      case PageTags::Op::Kind::CloseGroup:
        d.builder.add_pending(op.location, std::move(lists[op.list - 1]));
        break;
      case PageTags::Op::Kind::Dropped:
        break;
    }
  }
}

// The page's top-level items, in order, after every page has given its groups.
void visit_page(Discovery& d, PageTags& tags, std::uint64_t number) {
  for (PageTags::Op& op : tags.ops) {
    if (op.list != 0) continue;
    if (op.kind == PageTags::Op::Kind::Start) {
      d.builder.visit_start(std::move(op.element), library::PagedPosition{number, op.at},
                            op.location, op.label);
    } else if (op.kind == PageTags::Op::Kind::End) {
      d.builder.visit_end(op.location);
    }
  }
}

}  // namespace

std::vector<PageTags> PagedIntrospector::walk(const std::vector<Page>& pages) {
  // A page of text is walked in a microsecond or two: one page per task would spend
  // about as long handing out the tasks, and neighbouring threads would keep writing
  // into the same cache lines of the results.
  constexpr std::size_t kPagesPerTask = 16;
  std::vector<PageTags> walked(pages.size());
  page_run_pool().for_each_batched(pages.size(), kPagesPerTask, [&](std::size_t i) {
    walked[i] = walk_page_tags(pages[i].frame);
  });
  return walked;
}

PagedIntrospector::PagedIntrospector(const std::vector<Page>& pages)
    : PagedIntrospector(pages, walk(pages)) {}

PagedIntrospector::PagedIntrospector(const std::vector<Page>& pages, std::span<PageTags> walked)
    : index_([&] {
        const timing::TimingScope scope("introspect pages");
        Discovery d;
        // Sized once for every element the pages start: the sets grow by rehashing
        // every node otherwise, several times over for a large document, and the
        // elements' list would move every element it holds.
        std::size_t starts = 0;
        for (const PageTags& t : walked) starts += t.starts;
        d.seen.reserve(starts);
        d.builder.reserve(starts);
        for (std::size_t i = 0; i < pages.size(); ++i) replay_page(d, walked[i], i + 1);
        for (std::size_t i = 0; i < pages.size(); ++i) visit_page(d, walked[i], i + 1);
        // What is left of the ops are shells whose elements moved into the index: tens
        // of thousands of handles to release and a large block per page, in no order.
        page_run_pool().for_each_batched(walked.size(), 16, [&](std::size_t i) {
          std::vector<PageTags::Op>().swap(walked[i].ops);
        });
        return std::move(d.builder).finish();
      }()),
      page_count_(std::max<std::uint64_t>(pages.size(), 1)) {
  numberings_.reserve(pages.size());
  supplements_.reserve(pages.size());
  for (const Page& p : pages) {
    numberings_.push_back(p.numbering);
    supplements_.push_back(p.supplement);
  }
  sources_.reserve(walked.size());
  for (std::size_t i = 0; i < walked.size() && i < pages.size(); ++i)
    sources_.emplace_back(walked[i].digest, marks_of(pages[i]));
}

utils::Hash128 PagedIntrospector::marks_of(const Page& page) {
  utils::StableHasher h;
  h.write_u8(page.numbering ? 1 : 0);
  if (page.numbering) page.numbering->hash(h);
  h.write_u128(page.supplement.hash128());
  return h.finish128();
}

bool PagedIntrospector::built_from(const std::vector<Page>& pages,
                                   std::span<const PageTags> walked) const {
  if (pages.size() != walked.size() || walked.size() != sources_.size()) return false;
  for (std::size_t i = 0; i < walked.size(); ++i)
    if (walked[i].digest != sources_[i].first || marks_of(pages[i]) != sources_[i].second)
      return false;
  return true;
}

// The candidate nearest after the anchor's element (itself included), else the earliest
// before it: the smallest distance from the anchor, counted forward with wrap-around.
std::optional<library::Location> PagedIntrospector::locator(utils::Hash128 key,
                                                            library::Location anchor) const {
  const auto list = index_.key_locations(key);
  if (!list) return std::nullopt;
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
