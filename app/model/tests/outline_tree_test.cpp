/*
 * Checks how a flat list of headings becomes a tree, which headings a chosen level closes, and how
 * OutlineCollapse takes such requests and keeps its set of closed ids. Trees are compared as
 * strings written by shape.
 */
#include <gtest/gtest.h>

#include <string>

#include "quarnel/app/outline_tree.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;

namespace {

// Headings h1, h2, ... with the given levels.
std::vector<core_api::OutlineEntry> headings(std::initializer_list<int> levels) {
  std::vector<core_api::OutlineEntry> out;
  for (int level : levels) {
    // The id is made before the heading is added, so numbering starts at h1.
    const std::string id = "h" + std::to_string(out.size() + 1);
    out.push_back({static_cast<std::uint8_t>(level), id, id, 0});
  }
  return out;
}

// Writes children in braces after their parent. A leaf holding an empty list would show as "{}",
// so the expected strings also prove that leaves have no list at all.
std::string shape(const std::vector<OutlineNode>& nodes) {
  std::string out;
  for (const auto& n : nodes) {
    if (!out.empty()) out += ", ";
    out += n.id;
    if (n.children) out += "{" + shape(*n.children) + "}";
  }
  return out;
}

TEST(OutlineTree, NestsUnderTheNearestSmallerLevel) {
  // In 1, 3, 2 the third heading closes the second and becomes its sibling under h1, though a
  // level was skipped. In 2, 1, 2 the first heading has no smaller one before it and stays a root.
  const std::pair<std::vector<core_api::OutlineEntry>, const char*> cases[] = {
      {{}, ""},
      {headings({1, 3, 2}), "h1{h2, h3}"},
      {headings({2, 1, 2}), "h1, h2{h3}"},
      {headings({1, 2, 3, 2, 3}), "h1{h2{h3}, h4{h5}}"},
      {headings({3, 3, 1}), "h1, h2, h3"},
      {headings({0, 1}), "h1{h2}"},
  };
  for (const auto& [entries, expected] : cases)
    EXPECT_EQ(shape(OutlineNode::tree(entries)), expected);
  const auto one = OutlineNode::tree(headings({1}));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_FALSE(one[0].children.has_value());
}

TEST(OutlineTree, LevelsCloseOnlyHeadingsWithChildren) {
  using Set = std::set<std::string>;
  struct Case {
    std::vector<core_api::OutlineEntry> entries;
    int level;
    Set expected;
  };
  // A heading is listed if it has children and its own level is at least the given one. For 1, 2,
  // 3, 2 and level 2 that is h2 alone: h1 lies above the level, and h3 and h4 have nothing to
  // close.
  const Case cases[] = {
      {headings({2, 3}), 1, {"h1"}},
      {headings({2, 3}), 2, {"h1"}},
      {headings({2, 3}), 3, {}},
      {headings({1, 1, 1}), 1, {}},
      {headings({1, 2, 3, 2}), 2, {"h2"}},
      {headings({1, 3}), 2, {}},
      {{}, 1, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OutlineNode::anchors(OutlineNode::tree(c.entries), c.level), c.expected);
}

TEST(OutlineTree, RequestsAreTakenOnceAndZeroOpensAll) {
  const auto outline = headings({1, 2, 3, 2});
  OutlineCollapse state;
  std::optional<int> request = 2;
  state.take_request(request, outline);
  EXPECT_EQ(request, std::nullopt);
  OutlineCollapse by_menu;
  by_menu.show_levels(outline, 2);
  EXPECT_EQ(state.collapsed(), by_menu.collapsed());

  request = 0;
  state.take_request(request, outline);
  EXPECT_TRUE(state.collapsed().empty());

  OutlineCollapse empty;
  request = 1;
  empty.take_request(request, {});
  // Even without headings the request is used up, so it does not wait for a later outline.
  EXPECT_EQ(request, std::nullopt);
  EXPECT_TRUE(empty.collapsed().empty());

  state.set_expanded("h1", false);
  EXPECT_FALSE(state.is_expanded("h1"));
  state.set_expanded("h1", true);
  EXPECT_TRUE(state.is_expanded("h1"));
}

TEST(OutlineTree, DeepNestingBuildsWithoutRecursion) {
  std::vector<core_api::OutlineEntry> entries;
  // Levels run from 1 to 250, which fits the 8-bit field, and then start again. The 20000 headings
  // thus form 80 chains, each 250 deep.
  for (int i = 0; i < 20000; ++i)
    entries.push_back({static_cast<std::uint8_t>(1 + i % 250), "t", std::to_string(i), 0});
  const auto roots = OutlineNode::tree(entries);
  EXPECT_FALSE(roots.empty());
  EXPECT_FALSE(OutlineNode::anchors(roots, 1).empty());
}

}  // namespace
