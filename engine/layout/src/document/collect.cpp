#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "morvane/layout/layout.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/introspection/tag.hpp"

namespace morvane::layout {

using library::PagebreakElem;
using library::RealizedPair;
using library::Tag;
using library::TagElem;

namespace {

bool is_break(const RealizedPair& p) { return p.content->is<PagebreakElem>(); }
bool is_tag(const RealizedPair& p) { return p.content->is<TagElem>(); }
const Tag& tag_of(const RealizedPair& p) { return p.content->elem_data<TagElem>().tag; }

bool is_boundary(const RealizedPair& p) {
  return is_break(p) && p.content->elem_data<PagebreakElem>().get_boundary(p.styles);
}

library::Locator from_span(library::SplitLocator& locator, const Content& c) {
  return locator.next_inner(utils::hash128(c.span().into_raw()));
}

}  // namespace

std::size_t migrate_unterminated_tags(std::span<RealizedPair> pairs, std::size_t mid) {
  std::size_t start = mid;
  while (start > 0 && is_tag(pairs[start - 1])) --start;
  std::size_t stop = mid;
  while (stop < pairs.size() && is_break(pairs[stop])) ++stop;
  std::unordered_set<library::Location, library::LocationKey> excluded;
  excluded.reserve(mid - start);
  for (std::size_t i = start; i < mid; ++i) {
    const Tag& t = tag_of(pairs[i]);
    if (t.kind == Tag::Kind::End) excluded.insert(t.location);
  }
  // Tags of elements ended before the breaks first, then the breaks, then the start tags
  // of elements going on after them, each in its old order. A run of tags can be as long
  // as the document, so each pair is looked up once and moved once, not sorted.
  const auto key = [&](const RealizedPair& p) -> std::uint8_t {
    if (!is_tag(p)) return 1;
    const Tag& t = tag_of(p);
    const library::Location loc = t.kind == Tag::Kind::Start
                                      ? t.element.location().value_or(library::Location{})
                                      : t.location;
    return excluded.contains(loc) ? 0 : 2;
  };
  const std::size_t n = stop - start;
  std::vector<std::uint8_t> keys(n);
  std::size_t counts[3] = {0, 0, 0};
  bool sorted = true;
  for (std::size_t i = 0; i < n; ++i) {
    keys[i] = key(pairs[start + i]);
    ++counts[keys[i]];
    if (i > 0 && keys[i] < keys[i - 1]) sorted = false;
  }
  if (!sorted) {
    std::vector<RealizedPair> moved;
    moved.reserve(n);
    for (std::uint8_t k = 0; k < 3; ++k)
      for (std::size_t i = 0; i < n; ++i)
        if (keys[i] == k) moved.push_back(std::move(pairs[start + i]));
    std::move(moved.begin(), moved.end(), pairs.begin() + static_cast<std::ptrdiff_t>(start));
  }
  return start + counts[0];
}

std::vector<Item> collect(std::span<RealizedPair> pairs, library::SplitLocator& locator,
                          const StyleChain& styles) {
  std::vector<Item> items;
  StyleChain initial = styles;
  bool staged = true;
  while (!pairs.empty()) {
    const RealizedPair& first = pairs.front();
    if (is_break(first)) {
      const auto& brk = first.content->elem_data<PagebreakElem>();
      const bool strong = !brk.get_weak(first.styles);
      if (strong && staged) {
        items.push_back(Item{Item::Kind::Run,
                             {},
                             initial,
                             from_span(locator, *first.content),
                             library::Parity::Even,
                             {}});
      }
      if (const auto to = brk.get_to(first.styles)) {
        items.push_back(Item{
            Item::Kind::Parity, {}, first.styles, from_span(locator, *first.content), *to, {}});
      }
      if (!brk.get_boundary(first.styles)) initial = first.styles;
      if (strong) staged = true;
      pairs = pairs.subspan(1);
      continue;
    }
    std::size_t mid = 0;
    while (mid < pairs.size() && !is_break(pairs[mid])) ++mid;
    const Content* e = first.content;
    std::size_t end = migrate_unterminated_tags(pairs, mid);
    if (end == 0) {
      // Only start tags of elements that go on after the following page breaks: they
      // moved behind those breaks, so the breaks now lead. When nothing follows them
      // there is nothing to move behind, and they are taken as a group of their own.
      if (!pairs.empty() && is_break(pairs.front())) continue;
      end = mid;
    }
    const auto group = pairs.first(end);
    const auto rest = pairs.subspan(end);
    const bool all_tags = std::ranges::all_of(group, is_tag);
    const bool rest_boundaries = std::ranges::all_of(rest, is_boundary);
    if (all_tags && !(staged && rest_boundaries)) {
      items.push_back(Item{Item::Kind::Tags, group, initial, {}, library::Parity::Even, {}});
    } else {
      items.push_back(
          Item{Item::Kind::Run, group, initial, from_span(locator, *e), library::Parity::Even, {}});
      staged = false;
    }
    pairs = rest;
  }
  if (staged) {
    items.push_back(Item{Item::Kind::Run,
                         {},
                         initial,
                         locator.next_inner(utils::StableHasher().finish128()),
                         library::Parity::Even,
                         {}});
  }
  return items;
}

}  // namespace morvane::layout
