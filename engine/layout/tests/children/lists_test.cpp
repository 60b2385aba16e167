// Lists laid out into given regions, with stand-in lines as markers and bodies: the
// label column, baselines, boxed labels, bodies that start in the next region and
// measured widths. Right to left needs the document's styles: the case table has it.
#include <gtest/gtest.h>

#include "morvane/layout/lists.hpp"
#include "morvane/library/generated/enum.hpp"
#include "morvane/library/generated/list.hpp"
#include "probe.hpp"

namespace morvane::layout::children {
namespace {

using library::Abs;
using library::Fragment;
using library::Point;

// Runs layout_list on the first list in the source. The callback writes to out by reference, so
// out must outlive with_first; a failed layout is returned through it just as a fragment is.
SourceResult<Fragment> list_of(const std::string& source, const library::Regions& regions) {
  SourceResult<Fragment> out = Fragment{};
  const auto errors = with_first(
      source, library::ListElem::elem(),
      [&](library::Engine& e, const Content& elem, const StyleChain& s) -> SourceResult<void> {
        out = lists::layout_list(elem, e, {}, s, regions);
        return {};
      });
  if (!errors.empty()) return std::unexpected(errors);
  return out;
}

Point p(double x, double y) { return Point{Abs::pt(x), Abs::pt(y)}; }

// The length of frames is also the expected number of frames, and each entry of at pairs a frame
// index with the position of one line in that frame.
struct Case {
  const char* name;
  const char* source;
  library::Axes<bool> expand;
  std::vector<Size> frames;
  // Of the stand-in lines of every frame, frame after frame, labels before bodies.
  std::vector<std::pair<std::size_t, Point>> at;
};

TEST(Lists, ItemsInRegions) {
  const Size w200{Abs::pt(200), Abs::zero()};
  const auto sz = [](double w, double h) { return Size{Abs::pt(w), Abs::pt(h)}; };
  // Horizontally, a body starts at indent + label column + body indent, 3 + 5 + 2 = 10 in the
  // indented case. The second item starts at 10 + 7.15 = 17.15, below the first item and the gap.
  // The 300pt marker gets a 200pt column, so end alignment puts it at 200 - 300 = -100 and the
  // body at 200. Without expansion the width is the column plus the widest body, 5 + 60 = 65.
  const Case cases[] = {
      {"an empty list is one empty frame", "#list()", {false, false}, {Size{}}, {}},
      {"an empty list fills the width it expands", "#list()", {true, false}, {w200}, {}},
      {"a body baseline lower than the marker's moves the marker down",
       "#list(marker: [5x8], body-indent: 0pt)[40x10]",
       {true, false},
       {sz(200, 10)},
       {{0, p(0, 2)}, {0, p(5, 0)}}},
      {"a marker baseline lower than the body's moves the body down and grows the item",
       "#list(marker: [5x14], body-indent: 0pt)[40x10]",
       {true, false},
       {sz(200, 14)},
       {{0, p(0, 0)}, {0, p(5, 4)}}},
      {"a vertical alignment boxes the marker to the first frame",
       "#list(marker: [5x8], marker-align: end + bottom, body-indent: 0pt)[40x30]",
       {true, false},
       {sz(200, 30)},
       {{0, p(0, 22)}, {0, p(5, 0)}}},
      {"the widest label sets the column; indent and body indent around it",
       "#list(marker: [5x10], indent: 3pt, body-indent: 2pt)[40x10][50x10]",
       {true, false},
       {sz(200, 10 + 7.15 + 10)},
       {{0, p(3, 0)}, {0, p(10, 0)}, {0, p(3, 17.15)}, {0, p(10, 17.15)}}},
      // The end-aligned marker overhangs the column to the left.
      {"a marker wider than the width makes the column exactly the width",
       "#list(marker: [300x10], body-indent: 0pt)[40x10]",
       {true, false},
       {sz(200, 10)},
       {{0, p(-100, 0)}, {0, p(200, 0)}}},
      {"without a fixed width every item is as wide as the widest body",
       "#list(marker: [5x10], body-indent: 0pt)[40x10][60x10]",
       {false, false},
       {sz(65, 27.15)},
       {{0, p(0, 0)}, {0, p(5, 0)}, {0, p(0, 17.15)}, {0, p(5, 17.15)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto frag = list_of(c.source, regions_of(Size{Abs::pt(200), Abs::pt(100)}, c.expand));
    ASSERT_TRUE(frag) << first_message(frag.error());
    // This has to stop the test on a mismatch, because the loop below indexes c.frames by the
    // fragment's own frame count.
    ASSERT_EQ(frag->frames.size(), c.frames.size());
    // Lines of all frames are gathered into one list with their frame index, so a line that lands
    // in the wrong frame shows up as a wrong index and not just as a shifted position.
    std::vector<std::pair<std::size_t, Placed>> got;
    for (std::size_t i = 0; i < frag->frames.size(); ++i) {
      EXPECT_NEAR(frag->frames[i].width().to_pt(), c.frames[i].x.to_pt(), 1e-3) << i;
      EXPECT_NEAR(frag->frames[i].height().to_pt(), c.frames[i].y.to_pt(), 1e-3) << i;
      for (const Placed& l : lines_in(frag->frames[i])) got.emplace_back(i, l);
    }
    ASSERT_EQ(got.size(), c.at.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, c.at[i].first) << i;
      EXPECT_NEAR(got[i].second.at.x.to_pt(), c.at[i].second.x.to_pt(), 1e-3) << i;
      EXPECT_NEAR(got[i].second.at.y.to_pt(), c.at[i].second.y.to_pt(), 1e-3) << i;
    }
  }
}

// After the 2pt space the first region has 8pt left, and the unbreakable 30pt block cannot start
// there. It moves to the 100pt region, and the label has to go with it.
TEST(Lists, ABodyStartingInTheNextRegionTakesItsLabelThere) {
  const std::vector<Abs> later{Abs::pt(100)};
  auto frag =
      list_of("#list(marker: [5x10], body-indent: 0pt)[#v(2pt)#block(breakable: false)[40x30]]",
              regions_of(Size{Abs::pt(200), Abs::pt(10)}, {true, false}, later));
  ASSERT_TRUE(frag) << first_message(frag.error());
  ASSERT_EQ(frag->frames.size(), 2u);
  // The first region still gets a frame, but with no line in it: the label is not left behind
  // alone.
  EXPECT_TRUE(lines_in(frag->frames[0]).empty());
  const auto second = lines_in(frag->frames[1]);
  // Label first, then body, which starts where the 5pt label column ends.
  ASSERT_EQ(second.size(), 2u);
  EXPECT_NEAR(second[0].at.x.to_pt(), 0, 1e-6);
  EXPECT_NEAR(second[1].at.x.to_pt(), 5, 1e-6);
}

// The start and end tags of a fragment's frames, groups included, in order.
std::vector<library::TagItem> tags_in(const Fragment& frag) {
  std::vector<library::TagItem> out;
  // A lambda cannot name itself, so it receives itself as an argument. The return type is spelled
  // out because the recursive call needs it before it could be deduced. A group is walked at its
  // own place among the items, which keeps the tags in frame order.
  const auto walk = [&](const auto& self, const Frame& f) -> void {
    for (const auto& [pos, item] : f.items()) {
      if (const auto* t = std::get_if<library::TagItem>(&item.v)) out.push_back(*t);
      if (const auto* g = std::get_if<library::FrameGroup>(&item.v)) self(self, g->frame);
    }
  };
  for (const Frame& f : frag.frames) walk(walk, f);
  return out;
}

// Every item's label is marked on its own, whether the shared marker's frame serves the
// next label or each label is laid out again: no location twice, each start tag's element
// at its own location, and each start closed by an end at the same location.
TEST(Lists, EveryLabelOfASharedMarkerHasItsOwnTags) {
  // With the plain marker each item contributes two start tags, so four items give 8 and five give
  // 10. The element inside the second marker adds a third per item, 3 × 3 = 9.
  const struct {
    const char* name;
    const char* source;
    std::size_t starts;
  } cases[] = {
      {"a plain marker", "#list(marker: [5x8])[40x10][40x10][40x10][40x10]", 8},
      {"a marker holding an element of its own",
       "#list(marker: [#metadata(1)5x8])[40x10][40x10][40x10]", 9},
      {"items over two regions", "#list(marker: [5x8])[40x10][40x10][40x10][40x10][40x10]", 10},
  };
  // Two 10pt items and the 7.15pt gap take 27.15pt of the 30pt first region. A third would end at
  // 44.45pt, so the remaining items go to the 200pt region and labels are produced on both sides
  // of the break.
  const std::vector<Abs> later{Abs::pt(200)};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto frag =
        list_of(c.source, regions_of(Size{Abs::pt(200), Abs::pt(30)}, {true, false}, later));
    ASSERT_TRUE(frag) << first_message(frag.error());
    const auto tags = tags_in(*frag);
    std::vector<library::Location> started;
    std::vector<library::Location> ended;
    for (const auto& t : tags) {
      if (t.kind == library::TagItem::Kind::Start) {
        started.push_back(t.location);
        // The location is optional on the element, so one that was never given a location fails
        // here too.
        EXPECT_EQ(t.element.location(), std::optional(t.location));
      } else {
        ended.push_back(t.location);
      }
    }
    EXPECT_EQ(started.size(), c.starts);
    // Equal counts, together with distinct starts that each have an end, mean that the ends are
    // exactly the starts' locations, with none left over and none repeated.
    EXPECT_EQ(ended.size(), started.size());
    for (std::size_t i = 0; i < started.size(); ++i) {
      // Comparing every pair needs only inequality between locations, no ordering or hash, and
      // there are at most ten starts in these cases.
      for (std::size_t j = i + 1; j < started.size(); ++j) EXPECT_NE(started[i], started[j]);
      EXPECT_NE(std::find(ended.begin(), ended.end(), started[i]), ended.end());
    }
  }
}

// The panic sits in a function that layout calls with the available size, so the error arises
// while the body is being laid out, not when the source is evaluated. It must come out of
// layout_list instead of leaving an empty item.
TEST(Lists, AFailingBodyFailsTheList) {
  auto frag = list_of("#list[#layout(size => panic(\"body\"))]",
                      regions_of(Size{Abs::pt(200), Abs::pt(100)}, {true, false}));
  // Stops the test if a fragment came back, since error() may only be read when there is one.
  ASSERT_FALSE(frag);
  EXPECT_NE(first_message(frag.error()).find("body"), std::string::npos);
}

}  // namespace
}  // namespace morvane::layout::children
