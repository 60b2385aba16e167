// Blocks and the flow's children where the frame listing cannot look: how often a child
// is laid out, what a breakable block's remainder carries from region to region, the
// pods of blocks, frame modifiers, and the rule helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../src/flow/flow_internal.hpp"
#include "citations_unknown.hpp"
#include "scratch_folder.hpp"
#include "morvane/compile/compile.hpp"
#include "morvane/devworld/dev_world.hpp"
#include "morvane/layout/containers.hpp"
#include "morvane/layout/modifiers.hpp"
#include "morvane/layout/rules.hpp"
#include "morvane/layout/text_rules.hpp"
#include "morvane/library/generated/strong.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/target.hpp"
#include "morvane/library/generated/footnote.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/shapes.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/introspection/location.hpp"

namespace morvane::layout::blocks_testing {

using library::Abs;
using library::Axes;
using library::Frame;
using library::FrameItem;
using library::Regions;
using library::Size;

using Body = std::function<SourceResult<void>(library::Engine&, const Content&, const StyleChain&)>;
// The callback that BlockProbe's create runs, which is static and has no other way to receive it.
// It points at probe's own parameter, so it is set for the length of one compile and is null
// before and after.
Body* g_body = nullptr;

// "L10 L30": lines 20pt wide and 10 and 30pt high, each holding a zero-size link.
SourceResult<std::vector<Frame>> lines(library::Engine&, const Content& par,
                                       const library::Locator&, const StyleChain&, Size, bool,
                                       ParagraphPlace) {
  // Stands in for real paragraph layout, so that tests choose line heights in the source text.
  // Words without a leading L, or with nothing behind it, are passed over. What follows the L must
  // start with a number, because std::stod throws otherwise.
  std::vector<Frame> out;
  std::istringstream words(library::plain_text(par));
  std::string w;
  while (words >> w) {
    if (w.size() < 2 || w[0] != 'L') continue;
    Frame line = Frame::soft(Size{Abs::pt(20), Abs::pt(std::stod(w.substr(1)))});
    line.push({}, FrameItem{library::LinkItem{library::Destination{library::Location{}}, Size{}}});
    out.push_back(std::move(line));
  }
  // A paragraph without any L word still gives one frame, of zero size, so the result is never an
  // empty list.
  if (out.empty()) out.push_back(Frame::soft(Size{}));
  return out;
}

// The output type the tests compile to. It carries nothing of the document, since the checks run
// inside the callback; the introspector is there because Output has to return one by reference.
struct BlockProbe {
  std::shared_ptr<library::EmptyIntrospector> introspector =
      std::make_shared<library::EmptyIntrospector>();
};

}  // namespace morvane::layout::blocks_testing

namespace morvane::library {
// Makes compile::compile accept BlockProbe. It has to stand before probe, which instantiates it.
template <>
struct Output<layout::blocks_testing::BlockProbe> {
  static constexpr Target target = Target::Paged;
  static SourceResult<layout::blocks_testing::BlockProbe> create(Engine& engine,
                                                                 const Content& content,
                                                                 const StyleChain& styles) {
    // Errors the callback returns become the errors of the compile, and probe hands them on to the
    // test.
    auto r = (*layout::blocks_testing::g_body)(engine, content, styles);
    if (!r) return std::unexpected(std::move(r.error()));
    return layout::blocks_testing::BlockProbe{};
  }
  static const Introspector& introspector(const layout::blocks_testing::BlockProbe& p) {
    return *p.introspector;
  }
};
}  // namespace morvane::library

namespace morvane::layout::blocks_testing {

namespace {

// Writes the source to a file, compiles it with the line layouter above and runs body on the
// resulting content. Expectations inside body report to gtest directly; the returned diagnostics
// are empty unless the compile itself failed or body returned an error. The callback, the layouter
// and the file are shared by the whole process, so two probes must not overlap.
library::Diagnostics probe(const std::string& source, Body body) {
  const testing_support::CitationsUnknown unknown;
  set_paragraph_layouter(lines);
  g_body = &body;
  // One folder serves every probe of the process, and main.mrv is overwritten each time.
  static const testing_support::ScratchFolder folder("morvane_blocks_test_");
  const auto& dir = folder.path();
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // world is created.
  std::ofstream(dir / "main.mrv") << source;
  devworld::DevWorldOptions options;
  options.root = dir;
  options.main = "/main.mrv";
  auto world = devworld::DevWorld::create(std::move(options));
  EXPECT_TRUE(world.has_value());
  auto r = compile::compile<BlockProbe>(**world);
  // The callback is about to go out of scope and later tests expect no paragraph layouter of this
  // file's, so both globals are cleared before returning.
  g_body = nullptr;
  set_paragraph_layouter(nullptr);
  return r.output ? library::Diagnostics() : r.output.error();
}

// Empty when there are no diagnostics, so that it can be streamed after an expectation without a
// check.
std::string first_message(const library::Diagnostics& d) {
  return d.empty() ? std::string() : std::string(d[0].message.view());
}

// The first element of type E in the document. The walk may hand out content that lives
// only for the visit, so a copy is kept until the next search.
template <class E>
const Content* find(const Content& doc) {
  // A match at the root is returned as it stands, with no copy, and lives as long as doc.
  if (doc.is<E>()) return &doc;
  // There is one slot for each element type, as each instantiation has its own static. A search
  // for another type leaves the pointer valid; another search for the same type that gets past the
  // root check does not.
  static std::optional<Content> found;
  found.reset();
  (void)library::traverse(doc, [&](const Content& c) {
    // The walk goes on after a match because the visitor returns false, so the test of found is
    // what keeps the first one and not the last.
    if (!found && c.is<E>()) found = c;
    return false;
  });
  return found ? &*found : nullptr;
}

// Builds regions of one width: the current height, then the heights in later, then last repeated
// if it is given. The heights come in as a view, so the tests keep them in named vectors.
// Expansion stays at its default.
Regions regions_of(Abs width, Abs height, std::span<const Abs> later = {},
                   std::optional<Abs> last = std::nullopt) {
  Regions r;
  r.size = Size{width, height};
  r.full_height = height;
  r.later_heights = later;
  r.final_height = last;
  return r;
}

Abs pt(double v) { return Abs::pt(v); }

}  // namespace

// ---- Child cells ----

TEST(ChildCells, SameSpaceLaysOutOnceAndWarnsOnce) {
  // The citation is in the block to raise a warning during layout. That makes two things
  // countable: how often the body is laid out, and whether a repeated call adds the warning again.
  auto errors =
      probe("#block(breakable: false)[#cite(<x>)]",
            [](library::Engine& e, const Content& doc, const StyleChain& s) -> SourceResult<void> {
              const Content* block = find<library::BlockElem>(doc);
              EXPECT_NE(block, nullptr);
              SingleChild child{block, s, {}, {}, false, false, {}};
              const library::Region region{Size{pt(100), pt(100)}, {false, false}};
              // Both counters run on across calls and tests, so only differences from here mean
              // anything.
              const std::size_t before = child_layouts();
              const std::size_t warned = e.sink.untracked().warning_list().size();
              EXPECT_TRUE(child.layout(e, region));
              EXPECT_TRUE(child.layout(e, region));
              EXPECT_EQ(child_layouts() - before, 1u);
              EXPECT_EQ(e.sink.untracked().warning_list().size() - warned, 1u);
              // Only the horizontal expansion changes: laid out again.
              EXPECT_TRUE(child.layout(e, {region.size, {true, false}}));
              EXPECT_EQ(child_layouts() - before, 2u);
              // Vertical expansion is dropped for a block that is not alone.
              EXPECT_TRUE(child.layout(e, {region.size, {true, true}}));
              // The count stays at two because the vertical flag is dropped before the stored
              // layout is looked up, which makes this request equal to the one before.
              EXPECT_EQ(child_layouts() - before, 2u);
              return {};
            });
  EXPECT_TRUE(errors.empty()) << first_message(errors);
}

TEST(ChildCells, ABreakableBlockOverThreeRegions) {
  auto errors =
      probe("#block[L150 L150 L150]",
            [](library::Engine& e, const Content& doc, const StyleChain& s) -> SourceResult<void> {
              // A region of 200pt holds one line of 150pt, as two would need 300pt, so three lines
              // fill three regions with one frame each.
              const Content* block = find<library::BlockElem>(doc);
              MultiChild child{block, s, {}, {}, false, false, {}};
              const std::vector<Abs> later{pt(200), pt(200)};
              const Regions regions = regions_of(pt(100), pt(200), later);
              const std::size_t before = child_layouts();
              auto first = child.layout(e, regions);
              if (!first) return std::unexpected(first.error());
              EXPECT_EQ(first->first.height(), pt(150));
              EXPECT_TRUE(first->second.has_value());
              // The ASSERT macros return void and cannot be used in a lambda that returns a
              // result. An expectation that later code relies on is therefore followed by a return
              // of its own.
              if (!first->second) return {};
              EXPECT_TRUE(first->second->has_content);
              // Records how many later heights the first call was given, two here, for use when
              // the block resumes.
              EXPECT_EQ(first->second->min_backlog_len, 2u);

              Regions second_regions = regions;
              second_regions.next();
              // Resuming consumes the remainder and yields the frame for the next region together
              // with a new remainder, if anything is left. The regions have to be advanced by hand
              // first.
              auto second = std::move(*first->second).layout(e, second_regions);
              if (!second) return std::unexpected(second.error());
              EXPECT_TRUE(second->second.has_value());
              if (!second->second) return {};
              EXPECT_EQ(second->second->committed, std::vector<Abs>{pt(200)});

              Regions third_regions = second_regions;
              third_regions.next();
              auto third = std::move(*second->second).layout(e, third_regions);
              if (!third) return std::unexpected(third.error());
              // The absence of a remainder is what tells the flow that the block is finished.
              EXPECT_FALSE(third->second.has_value());
              EXPECT_EQ(third->first.height(), pt(150));
              // One full layout served all three frames.
              EXPECT_EQ(child_layouts() - before, 1u);

              // Changing only the backlog lays the block out again.
              const std::vector<Abs> other{pt(200), pt(300)};
              // The frames would come out the same, since the last line fits 200pt as well as
              // 300pt, but the stored layout is matched on the region heights and not on what they
              // lead to.
              EXPECT_TRUE(child.layout(e, regions_of(pt(100), pt(200), other)));
              EXPECT_EQ(child_layouts() - before, 2u);
              return {};
            });
  EXPECT_TRUE(errors.empty()) << first_message(errors);
}

// A resumed block finds its stored layout only if it asks for the same list of regions again. With
// a height of 200pt that repeats, a list ending in one more 200pt describes the same space, so
// such endings have to be trimmed for the lookup to match.
TEST(ChildCells, TrailingRepeatsAreTrimmedButNotBelowTheFirstBacklog) {
  auto errors =
      probe("#block[L150 L150 L150]",
            [](library::Engine& e, const Content& doc, const StyleChain& s) -> SourceResult<void> {
              const Content* block = find<library::BlockElem>(doc);
              // Pages that repeat: resuming asks for the very regions of the first layout.
              {
                MultiChild child{block, s, {}, {}, false, false, {}};
                const Regions pages = regions_of(pt(100), pt(200), {}, pt(200));
                auto first = child.layout(e, pages);
                if (!first) return std::unexpected(first.error());
                // Taken after the first layout, so both resumed calls below must leave the count
                // where it is.
                const std::size_t after_first = child_layouts();
                auto next = std::move(*first->second).layout(e, pages);
                if (!next) return std::unexpected(next.error());
                auto last = std::move(*next->second).layout(e, pages);
                if (!last) return std::unexpected(last.error());
                EXPECT_FALSE(last->second.has_value());
                EXPECT_EQ(child_layouts(), after_first);
              }
              // A backlog of one at the start keeps one height however often it resumes.
              {
                // The first request had one later height, so trimming has to stop at a length of
                // one. Cutting it down to none would describe the same pages with a different
                // list, and the block would be laid out again.
                MultiChild child{block, s, {}, {}, false, false, {}};
                const std::vector<Abs> one{pt(200)};
                auto first = child.layout(e, regions_of(pt(100), pt(200), one, pt(200)));
                if (!first) return std::unexpected(first.error());
                EXPECT_EQ(first->second->min_backlog_len, 1u);
                const std::size_t after_first = child_layouts();
                // The single later height is used up by now, so the regions passed here have none,
                // while the remainder still remembers that it began with one.
                auto next =
                    std::move(*first->second).layout(e, regions_of(pt(100), pt(200), {}, pt(200)));
                if (!next) return std::unexpected(next.error());
                EXPECT_EQ(next->second->min_backlog_len, 1u);
                EXPECT_EQ(child_layouts(), after_first);
              }
              return {};
            });
  EXPECT_TRUE(errors.empty()) << first_message(errors);
}

// A remainder is trusted to match the layout it came from. If the layout yields fewer frames than
// the remainder has already counted, the mismatch must come back as an error and not as a read
// past the last frame.
TEST(ChildCells, AResumedBlockWithoutAFrameIsAnInternalError) {
  auto errors =
      probe("#block[L150]",
            [](library::Engine& e, const Content& doc, const StyleChain& s) -> SourceResult<void> {
              const Content* block = find<library::BlockElem>(doc);
              MultiChild child{block, s, {}, {}, false, false, {}};
              // Built by hand to disagree with its child: one line of 150pt fills a single region,
              // yet the remainder claims that further heights of 200pt have already been used.
              MultiRemainder stale{true, &child, pt(200), pt(200), {pt(200), pt(200)}, 0};
              auto r = std::move(stale).layout(e, regions_of(pt(100), pt(200)));
              EXPECT_FALSE(r.has_value());
              if (!r) {
                EXPECT_NE(first_message(r.error()).find("internal error"), std::string::npos);
              }
              return {};
            });
  EXPECT_TRUE(errors.empty()) << first_message(errors);
}

// The same element is laid out as a float and as an ordinary placement. Either way the frame holds
// one group, and only the float's group names the location it belongs to.
TEST(ChildCells, AFloatRecordsItsParent) {
  auto errors =
      probe("#place(float: true, top)[L10]",
            [](library::Engine& e, const Content& doc, const StyleChain& s) -> SourceResult<void> {
              const Content* place = find<library::PlaceElem>(doc);
              // The numbers are arbitrary; the location only has to come back unchanged.
              const library::Location loc{utils::Hash128{7, 9}};
              for (const bool floating : {true, false}) {
                PlacedChild child;
                child.elem = place;
                child.styles = s;
                child.float_ = floating;
                child.location = loc;
                auto frame = child.layout(e, Size{pt(100), pt(100)});
                if (!frame) return std::unexpected(frame.error());
                EXPECT_EQ(frame->item_count(), 1u);
                if (frame->item_count() != 1) return {};
                const auto* g = std::get_if<library::FrameGroup>(&frame->items()[0].second.v);
                // Checks both directions at once: a parent must be there when floating and must be
                // missing when not.
                EXPECT_EQ(g != nullptr && g->parent.has_value(), floating);
                if (g != nullptr && g->parent) {
                  EXPECT_EQ(g->parent->location, loc);
                }
              }
              return {};
            });
  EXPECT_TRUE(errors.empty()) << first_message(errors);
}

// ---- Footnote entries ----

// An entry laid out in the full height is laid out once and found again in the memo, and
// taken for a shorter space only where it is the same as the entry laid
// out there: a body of a few words is, one that fills the height or is long is not, nor a
// sticky entry.
TEST(Entries, TheFullHeightLayoutIsKeptAndTakenOnlyWhereTheSame) {
  // Used for the table row whose body is null.
  const std::string words(300, 'x');
  // The last column says whether a layout made in the full height may serve a shorter space.
  // Fractional spacing stretches to the height on offer, so its frame from 400pt would be wrong
  // for less.
  const struct {
    bool sticky;
    const char* body;
    bool free;
  } cases[] = {
      {false, "A few words #strong[here]", true},
      {false, "#v(1fr) At the foot", false},
      {false, nullptr, false},  // a body longer than a few inline pieces
      {true, "A few words", false},
  };
  for (const auto& c : cases) {
    const std::string body = c.body != nullptr ? c.body : words;
    auto errors = probe(
        "#footnote[" + body + "]",
        [&](library::Engine& e, const Content& doc, const StyleChain& outer) -> SourceResult<void> {
          library::Styles sticky;
          // Stickiness is set through the styles and not in the source, so the note's content is
          // built the same way in every row.
          if (c.sticky) sticky.set(library::BlockElem::elem(), library::BlockElem::k_sticky, true);
          const StyleChain s = outer.chain(sticky);
          const Content* found = find<library::FootnoteElem>(doc);
          EXPECT_NE(found, nullptr);
          if (found == nullptr) return {};
          const library::Location loc{utils::Hash128{11, 13}};
          const Content note = Content(*found).located(loc);
          const Regions tall = regions_of(pt(200), pt(400));
          // The first call lays the entry out and fills the memo; the second, with equal
          // arguments, has to be answered from it.
          auto first = entry_in_full_height(e, note, loc, s, s.hash128(), tall);
          if (!first) return std::unexpected(first.error());
          EXPECT_EQ(first->free, c.free) << body;
          const std::size_t laid = child_layouts();
          auto again = entry_in_full_height(e, note, loc, s, s.hash128(), tall);
          if (!again) return std::unexpected(again.error());
          EXPECT_EQ(child_layouts(), laid);
          // For an entry that is not free the memo returns the verdict without frames, so the
          // frames of a repeated call may be used only after checking free.
          if (!c.free) {
            EXPECT_TRUE(again->fragment.frames.empty());
            return {};
          }
          EXPECT_EQ(again->fragment.frames.size(), 1u);
          if (again->fragment.frames.size() != 1) return {};
          const Frame& whole = again->fragment.frames.front();
          // Laid out where only its own height is left, the entry makes the same frame.
          library::FootnoteEntry entry;
          // Rebuilds the entry by hand, with a location and a locator derived from the note's, to
          // compare a direct layout with the one from the memo.
          entry.note = note;
          Regions pod = tall;
          // Only the room left shrinks to the entry's own height; the full height stays at 400pt,
          // as on a page that is nearly full.
          pod.size.y = whole.height();
          auto exact = layout_fragment(
              e, Content::make(std::move(entry)).located(library::location_variant(loc, 1)),
              library::Locator(loc.v, nullptr), s, pod);
          if (!exact) return std::unexpected(exact.error());
          EXPECT_EQ(exact->frames.size(), 1u);
          if (exact->frames.size() != 1) return {};
          // Compares the overall size and the number of items, not the items themselves.
          EXPECT_EQ(exact->frames.front().size(), whole.size());
          EXPECT_EQ(exact->frames.front().item_count(), whole.item_count());
          return {};
        });
    EXPECT_TRUE(errors.empty()) << body << ": " << first_message(errors);
  }
}

// ---- Pods ----

TEST(Pods, UnbreakableSizes) {
  const StyleChain none;
  // Makes a size from a ratio and points, with no font-relative part, so that the empty style
  // chain is enough to resolve it.
  const auto rel = [](double ratio, double abs) {
    return library::Sizing::rel(library::Rel{{ratio}, {Abs::pt(abs).to_raw(), 0}});
  };
  // Half of an infinite width counts as zero, so 10pt remains. A given width expands the pod on
  // that axis and an automatic height does not.
  const auto a = unbreakable_pod(rel(0.5, 10), library::Sizing::automatic(), {}, none,
                                 Size{Abs::inf(), pt(100)});
  EXPECT_EQ(a.size.x, pt(10));
  EXPECT_TRUE(a.expand.x);
  EXPECT_FALSE(a.expand.y);
  // A fractional height takes all of the 80pt on offer and expands, like a given one.
  const auto fr = unbreakable_pod(library::Sizing::automatic(), library::Sizing{library::Fr{1}}, {},
                                  none, Size{pt(100), pt(80)});
  EXPECT_EQ(fr.size.y, pt(80));
  EXPECT_TRUE(fr.expand.y);
  // The inset is a share of the block's 100pt and not of the 500pt around it: 100 less 10 on
  // either side leaves 80pt. Taken from 500pt it would leave nothing.
  const auto inset = unbreakable_pod(rel(0, 100), library::Sizing::automatic(),
                                     library::Sides<RelAbs>::splat(RelAbs{{0.1}, {}}), none,
                                     Size{pt(500), pt(500)});
  EXPECT_EQ(inset.size.x, pt(80));
}

// Covers how a fixed height is split: each region takes what it holds, the rest moves on, and the
// returned list has the heights after the first.
TEST(Pods, DistributeAFixedHeight) {
  const std::vector<Abs> two{pt(200)};
  // Of 300pt the first region takes 200pt, which leaves 100pt for the next, less than the 200pt it
  // offers.
  auto [first, backlog] = distribute_height(pt(300), regions_of(pt(100), pt(200), two));
  EXPECT_EQ(first, pt(200));
  EXPECT_EQ(backlog, std::vector<Abs>{pt(100)});
  // With no region to move on to, the first takes the whole height even though it offers only
  // 200pt, so nothing is lost.
  auto [alone, none] = distribute_height(pt(300), regions_of(pt(100), pt(200)));
  EXPECT_EQ(alone, pt(300));
  EXPECT_TRUE(none.empty());
  // A zero or negative height comes back as it is, with no later heights, although another region
  // is there.
  for (const double h : {0.0, -5.0}) {
    auto [f, b] = distribute_height(pt(h), regions_of(pt(100), pt(200), two));
    EXPECT_EQ(f, pt(h));
    EXPECT_TRUE(b.empty());
  }
  // The last height repeats as often as needed: 500pt becomes 200pt, 200pt and 100pt.
  auto [p1, pages] = distribute_height(pt(500), regions_of(pt(100), pt(200), {}, pt(200)));
  EXPECT_EQ(p1, pt(200));
  EXPECT_EQ(pages, (std::vector<Abs>{pt(200), pt(100)}));
}

// ---- Frame modifiers ----

TEST(Modifiers, LinkAreasAndHiding) {
  Frame plain = Frame::soft(Size{pt(20), pt(10)});
  // With neither a link nor hiding asked for, the frame must not gain an item.
  modify_frame(plain, FrameModifiers{}, std::nullopt);
  EXPECT_TRUE(plain.is_empty());

  const library::Destination dest{library::Location{utils::Hash128{1, 2}}};
  Frame linked = Frame::soft(Size{pt(20), pt(10)});
  // Without an outset the link covers exactly the frame.
  modify_frame(linked, FrameModifiers{dest, false}, std::nullopt);
  ASSERT_EQ(linked.item_count(), 1u);
  const auto& own = std::get<library::LinkItem>(linked.items()[0].second.v);
  EXPECT_EQ(own.size, linked.size());

  // Half of 0.65em at 10pt above and below.
  library::Styles ten;
  // Fixes the text size so that the font-relative outset comes to a known number of points.
  ten.set(library::TextElem::elem(), library::TextElem::k_size,
          library::text::TextSize{library::Length{Abs::pt(10).to_raw(), 0}});
  const StyleChain styles(ten);
  const auto out = text_outset(styles);
  EXPECT_NEAR(out.top.to_pt(), 3.25, 1e-9);
  EXPECT_NEAR(out.bottom.to_pt(), 3.25, 1e-9);
  Frame run = Frame::soft(Size{pt(20), pt(10)});
  // The outset widens the clickable area without touching the frame: it begins 3.25pt above the
  // top and is 10 + 2 · 3.25 = 16.5pt high.
  modify_frame(run, FrameModifiers{dest, false}, out);
  const auto& [pos, item] = run.items()[0];
  EXPECT_NEAR(pos.y.to_pt(), -3.25, 1e-9);
  EXPECT_NEAR(std::get<library::LinkItem>(item.v).size.y.to_pt(), 16.5, 1e-9);

  Frame hidden = Frame::soft(Size{pt(20), pt(10)});
  library::TagItem tag;
  hidden.push({}, FrameItem{tag});
  hidden.push({}, FrameItem{library::ShapeItem{}});
  // Hiding removes the shape and keeps the tag. The link asked for at the same time is not added
  // either, as one item is left.
  modify_frame(hidden, FrameModifiers{dest, true}, std::nullopt);
  ASSERT_EQ(hidden.item_count(), 1u);
  EXPECT_TRUE(std::holds_alternative<library::TagItem>(hidden.items()[0].second.v));
}

// ---- Rule helpers ----

TEST(Rules, ScriptShiftAsEm) {
  library::Styles ten;
  // At 10pt a length of 5pt is half an em, which the second case relies on.
  ten.set(library::TextElem::elem(), library::TextElem::k_size,
          library::text::TextSize{library::Length{Abs::pt(10).to_raw(), 0}});
  const StyleChain styles(ten);
  struct Case {
    library::Smart<library::Length> baseline;
    double shift;
  };
  // The sign turns over, since a baseline offset and a script shift count in opposite directions:
  // −0.5em becomes 0.5. An absolute length is divided by the text size first, so 5pt at 10pt
  // becomes −0.5.
  const Case cases[] = {
      {library::Smart<library::Length>::custom(library::Length{0, -0.5}), 0.5},
      {library::Smart<library::Length>::custom(library::Length{Abs::pt(5).to_raw(), 0}), -0.5}};
  for (const Case& c : cases) {
    const Content out = rules::show_script(styles, Content::empty(), true, c.baseline, {},
                                           library::text::ScriptKind::Super);
    const auto& styled = out.elem_data<library::StyledElem>();
    // This chain holds the rule's own styles and nothing else, so the shift read from it cannot
    // have come from outside.
    const StyleChain chain(styled.styles);
    const auto shift = library::TextElem::get_script_shift(chain);
    ASSERT_TRUE(shift.has_value());
    ASSERT_TRUE(shift->shift.is_custom());
    EXPECT_NEAR(shift->shift.custom_value().get(), c.shift, 1e-12);
    // No size was passed in, and it has to stay automatic and not be filled with a number.
    EXPECT_TRUE(shift->size.is_auto());
  }
}

// A cell's body must come back unwrapped unless padding or alignment changes something.
TEST(Rules, CellsArePaddedAndAlignedOnlyWhenAsked) {
  const Content body = library::sequence({});
  using Inset = library::Smart<library::Sides<std::optional<library::Rel>>>;
  EXPECT_EQ(rules::show_cell(body, Inset{}, std::nullopt), body);
  // An inset that is given but zero on all sides counts the same as none, so no padding element is
  // made.
  const Inset zero =
      Inset::custom(library::Sides<std::optional<library::Rel>>::splat(library::Rel{}));
  EXPECT_EQ(rules::show_cell(body, zero, std::nullopt), body);
  const Inset five = Inset::custom(library::Sides<std::optional<library::Rel>>::splat(
      library::Rel{{}, {Abs::pt(5).to_raw(), 0}}));
  EXPECT_TRUE(rules::show_cell(body, five, std::nullopt).is<library::PadElem>());
  // Alignment alone is enough to wrap the body; the check is only that the content has changed.
  const Content aligned =
      rules::show_cell(body, Inset{}, library::Alignment::of(library::HAlignment::Center));
  EXPECT_FALSE(aligned == body);
}

// The fold works on each axis alone: the inner alignment wins where it sets the axis, and the
// outer one fills the axis it leaves open.
TEST(Rules, AlignmentsFold) {
  using library::Alignment;
  using library::HAlignment;
  using library::VAlignment;
  struct Case {
    Alignment inner, outer, want;
  };
  // The first two rows give the same result from swapped arguments, since the axes do not clash.
  // In the last two the outer value loses on every axis that both set.
  const Case cases[] = {
      {Alignment::of(HAlignment::Left), Alignment::of(VAlignment::Bottom),
       Alignment::both(HAlignment::Left, VAlignment::Bottom)},
      {Alignment::of(VAlignment::Bottom), Alignment::of(HAlignment::Left),
       Alignment::both(HAlignment::Left, VAlignment::Bottom)},
      {Alignment::both(HAlignment::Center, VAlignment::Horizon),
       Alignment::both(HAlignment::Right, VAlignment::Top),
       Alignment::both(HAlignment::Center, VAlignment::Horizon)},
      {Alignment::of(HAlignment::Left), Alignment::of(HAlignment::Right),
       Alignment::of(HAlignment::Left)},
  };
  for (const Case& c : cases) EXPECT_EQ(rules::fold_alignment(c.inner, c.outer), c.want);
}

// Pins the full list of paged rules together with its order, so adding, removing or moving a
// registration means changing the table here too.
TEST(Rules, TheTableInOrderAndNoKeyTwice) {
  library::NativeRuleMap map;
  rules::register_rules(map);
  std::vector<std::string> names;
  // The keys must come out in the order they were registered for the comparison below to hold.
  // Names alone do not identify an element: entry, cell and line occur twice, for different
  // elements.
  for (const auto& [elem, target] : map.keys()) {
    EXPECT_EQ(target, library::Target::Paged);
    names.emplace_back(elem.name());
  }
  const std::vector<std::string> table{
      "strong",      "emph",        "list",       "enum",         "terms",     "link-marker",
      "link",        "direct-link", "divider",    "title",        "heading",   "figure",
      "caption",     "quote",       "footnote",   "entry",        "outline",   "entry",
      "prefix-info", "ref",         "cite-group", "bibliography", "csl-light", "csl-indent",
      "table",       "cell",        "sub",        "super",        "underline", "overline",
      "strike",      "highlight",   "smallcaps",  "raw",          "line",      "align",
      "pad",         "columns",     "stack",      "grid",         "cell",      "move",
      "scale",       "rotate",      "skew",       "repeat",       "hide",      "layout",
      "image",       "line",        "rect",       "square",       "ellipse",   "circle",
      "polygon",     "curve",       "equation",   "attach",       "artifact",  "pdf-marker-tag"};
  EXPECT_EQ(names, table);
  // Registering into the same map again has to throw at the first rule, which is why the message
  // names strong, the head of the table. The failure line is reached only if nothing is thrown.
  try {
    rules::register_rules(map);
    ADD_FAILURE() << "a second registration went through";
  } catch (const library::InternalError& e) {
    const std::string message(e.error.message().view());
    EXPECT_NE(message.find("duplicate native show rule for `strong` on Paged target"),
              std::string::npos)
        << message;
  }
}

TEST(Rules, MarkersShowTheirBodyAndAttachmentsNothing) {
  auto errors =
      probe("#hide[#rect()]",
            [](library::Engine& e, const Content& doc, const StyleChain& s) -> SourceResult<void> {
              const Content* hide = find<library::HideElem>(doc);
              // Both rules are called directly on the hide element found in the source. The first
              // must hand back that element's body and the second empty content.
              auto body = rules::ARTIFACT_RULE(*hide, e, s);
              if (!body) return std::unexpected(body.error());
              EXPECT_EQ(*body, hide->elem_data<library::HideElem>().body);
              auto nothing = rules::ATTACH_RULE(*hide, e, s);
              if (!nothing) return std::unexpected(nothing.error());
              EXPECT_EQ(*nothing, Content::empty());
              return {};
            });
  EXPECT_TRUE(errors.empty()) << first_message(errors);
}

// The set rule in the source makes blocks breakable by default. The block built for a shape must
// therefore say false itself, because an unset field would take its value from that rule.
TEST(Rules, ShapesAreUnbreakableBlocksSizedLikeTheShape) {
  auto errors =
      probe("#set block(breakable: true)\n#rect(width: 30pt)",
            [](library::Engine& e, const Content& doc, const StyleChain& s) -> SourceResult<void> {
              const Content* rect = find<library::RectElem>(doc);
              auto shown = rules::RECT_RULE(*rect, e, s);
              if (!shown) return std::unexpected(shown.error());
              const auto& block = shown->elem_data<library::BlockElem>();
              // Compares the stored optional and not the value resolved through the styles, which
              // would hide an unset field.
              EXPECT_EQ(block.breakable, std::optional<bool>(false));
              EXPECT_TRUE(block.width.has_value() && block.width->is_custom());
              EXPECT_FALSE(block.fill.has_value());
              return {};
            });
  EXPECT_TRUE(errors.empty()) << first_message(errors);
}

// The styles a text rule's result sets, chained onto `outer`.
StyleChain inner_chain(const Content& shown, const StyleChain& outer) {
  // A result that is not a styled element has set nothing, so the outer chain already describes
  // it.
  if (!shown.is<library::StyledElem>()) return outer;
  return outer.chain(shown.elem_data<library::StyledElem>().styles);
}

// The source has two underlines, the second with a stroke given as auto. The search by type
// returns the first, so the second is looked up separately further down.
TEST(Rules, TextElementsSetTheirField) {
  auto errors =
      probe("#strong[a] #underline[b] #underline(stroke: auto)[c] #highlight[d] #sub[e] #super[f]",
            [](library::Engine& e, const Content& doc, const StyleChain& s) -> SourceResult<void> {
              namespace text = library::text;
              // Nested strong text adds the deltas up.
              auto once = rules::STRONG_RULE(*find<library::StrongElem>(doc), e, s);
              if (!once) return std::unexpected(once.error());
              const StyleChain outer = inner_chain(*once, s);
              auto twice = rules::STRONG_RULE(*find<library::StrongElem>(doc), e, outer);
              if (!twice) return std::unexpected(twice.error());
              // The second pass runs on a chain that already has the first delta, so 300 and 300
              // give 600. A rule that replaced the value would stop at 300.
              EXPECT_EQ(library::TextElem::get_weight_delta(inner_chain(*twice, outer)).v, 600);

              // Reads the decorations in force inside a rule's result, seen from the chain the
              // rule was run with.
              const auto deco = [&](const Content& shown, const StyleChain& chain) {
                return library::TextElem::get_decorations(inner_chain(shown, chain)).list;
              };
              auto plain = rules::UNDERLINE_RULE(*find<library::UnderlineElem>(doc), e, s);
              if (!plain) return std::unexpected(plain.error());
              const auto plain_list = deco(*plain, s);
              EXPECT_EQ(plain_list.size(), 1u);
              if (!plain_list.empty()) {
                const auto& line = std::get<text::UnderlineLine>(plain_list[0].line);
                // With nothing set, the underline resolves to an empty stroke, an automatic offset
                // and no extra extent, and it is drawn over no background.
                EXPECT_EQ(line.stroke, library::ResolvedStroke{});
                EXPECT_TRUE(line.offset.is_auto());
                EXPECT_TRUE(line.evade);
                EXPECT_FALSE(line.background);
                EXPECT_EQ(plain_list[0].extent, Abs::zero());
              }

              // An own auto stroke is not folded onto a stroke set outside.
              library::Stroke red;
              red.thickness = library::Smart<library::Length>::custom(library::Length{254, 0});
              // Sets a thickness for underlines from outside. Its amount does not matter; it only
              // has to make a folded stroke differ from the empty one expected below.
              const library::Styles set_stroke(library::Style(library::Property{
                  library::UnderlineElem::elem(), library::UnderlineElem::k_stroke,
                  library::Block::of<library::Smart<library::Stroke>>(
                      library::Smart<library::Stroke>::custom(red))}));
              const StyleChain with_set = s.chain(set_stroke);
              std::optional<Content> own_auto;
              (void)library::traverse(doc, [&](const Content& c) {
                // The field is tested for being given at all, and a stroke written as auto counts
                // as given. That tells the second underline from the first, which has none.
                if (c.is<library::UnderlineElem>() && c.elem_data<library::UnderlineElem>().stroke)
                  own_auto = c;
                // Returning true ends the walk at the match. The element is copied because the
                // visited content may not outlive the visit.
                return own_auto.has_value();
              });
              EXPECT_TRUE(own_auto);
              if (own_auto) {
                auto shown = rules::UNDERLINE_RULE(*own_auto, e, with_set);
                if (!shown) return std::unexpected(shown.error());
                // The list is read with the same chain the rule was run with, so an outer stroke
                // had its chance to show.
                const auto list = deco(*shown, with_set);
                EXPECT_EQ(list.size(), 1u);
                if (!list.empty()) {
                  EXPECT_EQ(std::get<text::UnderlineLine>(list[0].line).stroke,
                            library::ResolvedStroke{});
                }
              }

              auto high = rules::HIGHLIGHT_RULE(*find<library::HighlightElem>(doc), e, s);
              if (!high) return std::unexpected(high.error());
              const auto high_list = deco(*high, s);
              EXPECT_EQ(high_list.size(), 1u);
              if (!high_list.empty()) {
                const auto& line = std::get<text::HighlightLine>(high_list[0].line);
                // By default a highlight reaches from the ascender to the descender, so its height
                // follows the font and not the letters it covers, and its corners are square.
                EXPECT_EQ(line.top_edge, text::TopEdge{text::TopEdgeMetric::Ascender});
                EXPECT_EQ(line.bottom_edge, text::BottomEdge{text::BottomEdgeMetric::Descender});
                EXPECT_TRUE(line.radius.top_left.is_zero());
              }

              auto sub = rules::SUB_RULE(*find<library::SubElem>(doc), e, s);
              auto sup = rules::SUPER_RULE(*find<library::SuperElem>(doc), e, s);
              // Returns the error of whichever rule failed, and that of sub if both did.
              if (!sub || !sup) return std::unexpected(sub ? sup.error() : sub.error());
              auto sub_shift = library::TextElem::get_script_shift(inner_chain(*sub, s));
              auto sup_shift = library::TextElem::get_script_shift(inner_chain(*sup, s));
              EXPECT_TRUE(sub_shift && sup_shift);
              if (sub_shift && sup_shift) {
                EXPECT_EQ(sub_shift->kind, text::ScriptKind::Sub);
                EXPECT_EQ(sup_shift->kind, text::ScriptKind::Super);
                // The kinds were checked above, so making them equal lets one comparison show that
                // every other field agrees.
                sup_shift->kind = text::ScriptKind::Sub;
                EXPECT_EQ(*sub_shift, *sup_shift);
              }
              return {};
            });
  EXPECT_TRUE(errors.empty()) << first_message(errors);
}

}  // namespace morvane::layout::blocks_testing
