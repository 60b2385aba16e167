// Page and flow layout where the language cannot reach: flows into given regions, lines
// of given heights standing in for paragraph layout, insertions from a test source, the
// worker count, and the paged introspector over hand-made pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "../src/flow/flow_internal.hpp"
#include "citations_unknown.hpp"
#include "scratch_folder.hpp"
#include "morvane/compile/compile.hpp"
#include "morvane/devworld/dev_world.hpp"
#include "morvane/layout/introspector.hpp"
#include "morvane/layout/layout.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/introspection.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/table.hpp"
#include "morvane/library/model/bibliography/works.hpp"
#include "morvane/memo/evict.hpp"
#include "morvane/parallel/pool.hpp"

namespace morvane::layout::testing {

using library::Abs;
using library::Axes;
using library::Diagnostics;
using library::Frame;
using library::FrameItem;
using library::Regions;
using library::Size;
using library::TagItem;

// "L10 L30" lays out as two lines 20 pt wide, 10 and 30 pt high, each holding a zero-size
// link; the paragraph's tags
// go into its first line. Other words are ignored.
SourceResult<std::vector<Frame>> stand_in_lines(library::Engine&, const Content& par,
                                                const library::Locator&, const StyleChain&, Size,
                                                bool, ParagraphPlace) {
  std::vector<Frame> lines;
  std::istringstream words(library::plain_text(par));
  std::string w;
  while (words >> w) {
    if (w.size() < 2 || w[0] != 'L') continue;
    Frame line = Frame::soft(Size{Abs::pt(20), Abs::pt(std::stod(w.substr(1)))});
    // Something to show, so the line does not count as empty.
    line.push({}, FrameItem{library::LinkItem{library::Destination{library::Location{}}, Size{}}});
    lines.push_back(std::move(line));
  }
  if (lines.empty()) lines.push_back(Frame::soft(Size{}));
  for (TagItem& t : tags_within(par)) lines.front().push({}, FrameItem{std::move(t)});
  return lines;
}

// What a probe run sees: the engine, the document's content and styles.
using Body = std::function<SourceResult<void>(library::Engine&, const Content&, const StyleChain&)>;
Body* g_body = nullptr;
Diagnostics g_warnings;

struct Probe {
  std::shared_ptr<library::EmptyIntrospector> introspector =
      std::make_shared<library::EmptyIntrospector>();
};

}  // namespace morvane::layout::testing

namespace morvane::library {
template <>
struct Output<layout::testing::Probe> {
  static constexpr Target target = Target::Paged;
  static SourceResult<layout::testing::Probe> create(Engine& engine, const Content& content,
                                                     const StyleChain& styles) {
    auto r = (*layout::testing::g_body)(engine, content, styles);
    layout::testing::g_warnings = engine.sink.untracked().warning_list();
    if (!r) return std::unexpected(std::move(r.error()));
    return layout::testing::Probe{};
  }
  static const Introspector& introspector(const layout::testing::Probe& p) {
    return *p.introspector;
  }
};
}  // namespace morvane::library

namespace morvane::layout::testing {

namespace {

std::filesystem::path scratch() {
  static const testing_support::ScratchFolder folder("morvane_layout_test_");
  return folder.path();
}

std::unique_ptr<devworld::DevWorld> world_of(const std::string& source) {
  const auto dir = scratch();
  std::ofstream(dir / "main.mrv") << source;
  devworld::DevWorldOptions options;
  options.root = dir;
  options.main = "/main.mrv";
  auto w = devworld::DevWorld::create(std::move(options));
  EXPECT_TRUE(w.has_value());
  return std::move(*w);
}

struct StandIn {
  StandIn() { set_paragraph_layouter(stand_in_lines); }
  ~StandIn() { set_paragraph_layouter(nullptr); }
  testing_support::CitationsUnknown unknown;
};

compile::CompileResult<PagedDocument> paged(const std::string& source) {
  const StandIn lines;
  auto world = world_of(source);
  return compile::compile<PagedDocument>(*world);
}

// Runs `body` inside a compile of `source` and gives its errors (empty: success).
Diagnostics probe(const std::string& source, Body body) {
  const StandIn lines;
  g_body = &body;
  auto world = world_of(source);
  auto r = compile::compile<Probe>(*world);
  g_body = nullptr;
  return r.output ? Diagnostics() : r.output.error();
}

std::string first_message(const Diagnostics& d) {
  return d.empty() ? std::string() : std::string(d[0].message.view());
}

// The start tags of a frame with their absolute positions, in item order.
std::vector<std::pair<library::Location, library::Point>> starts(const Frame& f) {
  std::vector<std::pair<library::Location, library::Point>> out;
  std::function<void(const Frame&, library::Point)> walk = [&](const Frame& fr, library::Point at) {
    for (const auto& [pos, item] : fr.items()) {
      const library::Point p{at.x + pos.x, at.y + pos.y};
      if (const auto* g = std::get_if<library::FrameGroup>(&item.v)) walk(g->frame, p);
      if (const auto* t = std::get_if<TagItem>(&item.v); t && t->kind == TagItem::Kind::Start)
        out.emplace_back(t->location, p);
    }
  };
  walk(f, {});
  return out;
}

Regions regions_of(Size size, Axes<bool> expand, std::span<const Abs> later = {},
                   std::optional<Abs> last = std::nullopt) {
  Regions r;
  r.size = size;
  r.full_height = size.y;
  r.axis_flags = expand;
  r.later_heights = later;
  r.final_height = last;
  return r;
}

}  // namespace

// ---- Flow entry points ----

TEST(Flow, OneFrameOverflowsATenPointRegion) {
  auto errors = probe(
      "L30", [](library::Engine& e, const Content& c, const StyleChain& s) -> SourceResult<void> {
        const Size size{Abs::pt(100), Abs::pt(10)};
        auto frag = layout_fragment(e, c, {}, s, regions_of(size, {false, false}));
        if (!frag) return std::unexpected(frag.error());
        EXPECT_EQ(frag->frames.size(), 1u);
        auto frame = layout_frame(e, c, {}, s, library::Region{size, {false, false}});
        if (!frame) return std::unexpected(frame.error());
        // The frame keeps the region's height; the 30 pt line hangs out of it.
        EXPECT_DOUBLE_EQ(frame->height().to_pt(), 10);
        return {};
      });
  EXPECT_TRUE(errors.empty()) << first_message(errors);
}

TEST(Flow, InfiniteWidthExpandsOnlyWhenAsked) {
  auto errors = probe(
      "L10", [](library::Engine& e, const Content& c, const StyleChain& s) -> SourceResult<void> {
        const Size inf{Abs::inf(), Abs::pt(10)};
        auto bad = layout_frame(e, c, {}, s, library::Region{inf, {true, false}});
        EXPECT_FALSE(bad.has_value());
        if (!bad) {
          EXPECT_EQ(first_message(bad.error()), "cannot expand into infinite width");
        }
        const Size tall{Abs::pt(10), Abs::inf()};
        auto bad_y = layout_frame(e, c, {}, s, library::Region{tall, {false, true}});
        EXPECT_FALSE(bad_y.has_value());
        if (!bad_y) {
          EXPECT_EQ(first_message(bad_y.error()), "cannot expand into infinite height");
        }
        auto good = layout_frame(e, c, {}, s, library::Region{inf, {false, false}});
        EXPECT_TRUE(good.has_value());
        return {};
      });
  EXPECT_TRUE(errors.empty()) << first_message(errors);
}

TEST(Flow, ABacklogOfThreeGivesFourFrames) {
  auto errors = probe(
      "L10", [](library::Engine& e, const Content& c, const StyleChain& s) -> SourceResult<void> {
        const std::vector<Abs> later{Abs::pt(50), Abs::pt(50), Abs::pt(50)};
        auto frag = layout_fragment(e, c, {}, s,
                                    regions_of({Abs::pt(100), Abs::pt(50)}, {true, true}, later));
        if (!frag) return std::unexpected(frag.error());
        EXPECT_EQ(frag->frames.size(), 4u);
        return {};
      });
  EXPECT_TRUE(errors.empty()) << first_message(errors);
}

TEST(Flow, LineNumberClearanceFromThePageWidth) {
  using library::PageElem;
  const library::StyleChain none;
  EXPECT_NEAR(default_line_number_clearance(none).to_pt(), 15.478, 0.001);  // 210 mm at 11 pt
  const library::Styles auto_width(library::Style(library::Property{
      PageElem::elem(), PageElem::k_width,
      library::Block::of<library::Smart<library::Length>>(library::Smart<library::Length>())}));
  EXPECT_NEAR(default_line_number_clearance(StyleChain(auto_width)).to_pt(), 8.25, 1e-9);
}

TEST(Flow, AnOrphanNeedMovesAThreeLineParagraphToTheNextRegion) {
  auto errors =
      probe("L10 L10 L10 #metadata(1) <m>",
            [](library::Engine& e, const Content& c, const StyleChain& s) -> SourceResult<void> {
              const std::vector<Abs> later{Abs::pt(100)};
              auto frag = layout_fragment(
                  e, c, {}, s, regions_of({Abs::pt(100), Abs::pt(25)}, {false, false}, later));
              if (!frag) return std::unexpected(frag.error());
              EXPECT_EQ(frag->frames.size(), 2u);
              if (frag->frames.size() == 2) {
                EXPECT_TRUE(frag->frames[0].is_empty());
                EXPECT_NEAR(frag->frames[1].height().to_pt(), 10 + 7.15 + 10 + 7.15 + 10, 1e-6);
              }
              return {};
            });
  EXPECT_TRUE(errors.empty()) << first_message(errors);
}

TEST(Flow, AStickyBlockThatNeverFitsDoesNotLoop) {
  auto r = paged("#set page(height: 100pt, margin: 0pt)\n#block(sticky: true)[L200]\nL10\nL10\n");
  ASSERT_TRUE(r.output.has_value()) << first_message(r.output.error());
  EXPECT_LE(r.output->pages->size(), 3u);
}

TEST(Flow, ARegionOfOnlyTagsMovesOn) {
  auto r = paged("#set page(height: 20pt, margin: 0pt)\nL15\n\n#metadata(1) <m>\n\nL10 L10\n");
  ASSERT_TRUE(r.output.has_value()) << first_message(r.output.error());
  const auto& intro = *r.output->introspector;
  auto m = intro.query_unique(library::Selector::elem(library::MetadataElem::elem()));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(intro.page(*m->location()), 2u);
}

// ---- Grids ----

// The cells a table's pages hold, from their start tags: page, row, and whether the cell
// is a repeated copy.
std::vector<std::tuple<std::size_t, std::uint64_t, bool>> table_cells(const PagedDocument& doc) {
  std::vector<std::tuple<std::size_t, std::uint64_t, bool>> out;
  for (std::size_t p = 0; p < doc.pages->size(); ++p) {
    const std::function<void(const Frame&)> walk = [&](const Frame& f) {
      for (const auto& [pos, item] : f.items()) {
        if (const auto* g = std::get_if<library::FrameGroup>(&item.v)) walk(g->frame);
        const auto* t = std::get_if<TagItem>(&item.v);
        if (t == nullptr || t->kind != TagItem::Kind::Start || !t->element.is<library::TableCell>())
          continue;
        const auto& cell = t->element.elem_data<library::TableCell>();
        const auto y = cell.y.value_or(library::Smart<std::uint64_t>());
        out.emplace_back(p + 1, y.is_custom() ? y.custom_value() : ~std::uint64_t{0},
                         cell.is_repeated.value_or(false));
      }
    };
    walk((*doc.pages)[p].frame);
  }
  return out;
}

// The header's first copy is the original; its copies on later pages are marked
// repeated, and no other cell is, however often it was laid out to be measured.
TEST(Grid, OnlyTheCopiesOfARepeatedHeaderAreMarkedRepeated) {
  auto r = paged(
      "#set page(height: 100pt, margin: 0pt)\n"
      "#table(columns: (auto, 1fr), table.header[#rect(height: 10pt)][#rect(height: 10pt)], "
      "..range(16).map(i => rect(height: 10pt)))\n");
  ASSERT_TRUE(r.output.has_value()) << first_message(r.output.error());
  const auto cells = table_cells(*r.output);
  ASSERT_GE(r.output->pages->size(), 2u);
  std::size_t repeated = 0;
  for (const auto& [page, y, is_repeated] : cells) {
    SCOPED_TRACE("page " + std::to_string(page) + " row " + std::to_string(y));
    EXPECT_EQ(is_repeated, y == 0 && page > 1);
    if (is_repeated) ++repeated;
  }
  EXPECT_EQ(repeated, 2 * (r.output->pages->size() - 1));
  // Every data cell once, the header on every page.
  EXPECT_EQ(cells.size(), 16 + 2 * r.output->pages->size());
}

// ---- Relayout through a test insertion source ----

std::optional<Insertion> to_column_top(const Frame& f, library::Location) {
  return Insertion{f, false, true};
}
std::optional<Insertion> to_region_top(const Frame& f, library::Location) {
  return Insertion{f, true, true};
}

TEST(Relayout, EachInsertionCausesOneRelayout) {
  set_insertion_source(to_column_top);
  const std::size_t before = relayouts_on_this_thread();
  auto r = paged(
      "#set page(height: 200pt, margin: 0pt)\nL10 <a>\n#place(float: true, top)[L20]\n"
      "#place(float: true, top)[L30]\nL10\n");
  set_insertion_source(nullptr);
  ASSERT_TRUE(r.output.has_value()) << first_message(r.output.error());
  // Page runs may run on another thread; a document of one run lays out on this one.
  EXPECT_EQ(relayouts_on_this_thread() - before, 2u);
  const auto found = starts(r.output->pages->front().frame);
  ASSERT_FALSE(found.empty());
  // The first line sits below both insertions.
  EXPECT_NEAR(found.front().second.y.to_pt(), 50, 1e-6);
}

TEST(Relayout, AParentScopedInsertionRelaysOutTheRegion) {
  set_insertion_source(to_region_top);
  const std::size_t before = relayouts_on_this_thread();
  auto r = paged(
      "#set page(height: 200pt, margin: 0pt, columns: 2)\nL10\n#colbreak()\nL10 <b>\n"
      "#place(float: true, top, scope: \"parent\")[L20]\n");
  set_insertion_source(nullptr);
  ASSERT_TRUE(r.output.has_value()) << first_message(r.output.error());
  EXPECT_EQ(relayouts_on_this_thread() - before, 1u);
  const auto found = starts(r.output->pages->front().frame);
  ASSERT_FALSE(found.empty());
  EXPECT_NEAR(found.front().second.y.to_pt(), 20, 1e-6);
}

// ---- Documents ----

SourceResult<void> lay_out_document(library::Engine& e, const Content& c, const StyleChain& s) {
  auto doc = layout_document(e, c, s);
  if (!doc) return std::unexpected(doc.error());
  return {};
}

// A document laid out afresh on a pool of `workers` threads: its pages' hash and count,
// and each warning's message and span in the order they came.
struct WorkerRun {
  utils::Hash128 pages;
  std::size_t page_count = 0;
  std::vector<std::string> messages;
  std::vector<std::uint64_t> spans;
};

WorkerRun lay_out_on(std::size_t workers, const std::string& source) {
  // Nothing of another worker count is reused.
  memo::evict(0);
  parallel::Pool pool(workers);
  set_page_run_pool(&pool);
  auto r = paged(source);
  set_page_run_pool(nullptr);
  WorkerRun out;
  utils::StableHasher h;
  if (r.output)
    for (const Page& p : *r.output->pages) {
      h.write_u128(p.frame.hash128());
      ++out.page_count;
    }
  out.pages = h.finish128();
  for (const auto& w : r.warnings) {
    out.messages.emplace_back(w.message.view());
    out.spans.push_back(w.span.span().into_raw());
  }
  return out;
}

TEST(Document, AFailingRunKeepsTheLaterRunsWarnings) {
  auto errors = probe("#block[#pagebreak()]\n#pagebreak()\n#cite(<x>)\n", lay_out_document);
  EXPECT_EQ(first_message(errors), "pagebreaks are not allowed inside of containers");
  ASSERT_EQ(g_warnings.size(), 1u);
  EXPECT_EQ(std::string(g_warnings[0].message.view()),
            "cite-group was ignored during paged export");
}

TEST(Document, OneAndEightWorkersGiveTheSameDocument) {
  std::string source;
  for (int i = 0; i < 40; ++i)
    source +=
        "L" + std::to_string(10 + i) + " <p" + std::to_string(i) + ">\n#cite(<x>)\n#pagebreak()\n";
  const std::size_t before = page_runs_laid_out();
  const auto one = lay_out_on(1, source);
  const auto eight = lay_out_on(8, source);
  EXPECT_EQ(page_runs_laid_out() - before, 2 * 41u);
  EXPECT_EQ(one.pages, eight.pages);
  EXPECT_EQ(one.messages, eight.messages);
  EXPECT_EQ(one.spans, eight.spans);
  EXPECT_EQ(one.spans.size(), 40u);
}

// A long outline shows its entries on the workers ahead of their realization, which
// then takes them from the cache; on one worker it shows each where it is met. Both give
// the same document, with the built-in entries and with what decides how they look set
// (the fill, unnumbered and unlisted headings, the indent) or another rule showing them.
TEST(Document, AnOutlineShownAheadGivesTheSameDocument) {
  std::string headings;
  for (int i = 0; i < 40; ++i) {
    headings += std::string(i % 3 == 0 ? "= " : "== ") + "H" + std::to_string(i) + "\nL10\n";
    if (i % 7 == 0) headings += "#heading(outlined: false)[U]\n";
    if (i % 10 == 0) headings += "#pagebreak()\n";
  }
  const std::string numbered = "#set heading(numbering: \"1.1\")\n";
  for (const std::string& head : std::vector<std::string>{
           numbered + "#outline()\n", "#outline(indent: 1em)\n",
           numbered + "#set outline.entry(fill: none)\n#outline(title: none)\n",
           numbered + "#show outline.entry: it => [#it.prefix() #it.body()]\n#outline()\n"}) {
    SCOPED_TRACE(head);
    const auto one = lay_out_on(1, head + headings);
    const auto eight = lay_out_on(8, head + headings);
    EXPECT_GT(one.page_count, 4u);
    EXPECT_EQ(one.page_count, eight.page_count);
    EXPECT_EQ(one.pages, eight.pages);
    EXPECT_EQ(one.messages, eight.messages);
  }
}

// A document of one run and at most one paragraph has nothing to share out: every map
// it makes has one task, which runs on the caller, so no worker is woken for it. Two
// runs are shared out.
TEST(Document, ADocumentOfOneRunWakesNoWorker) {
  struct Row {
    std::string source;
    std::size_t pages;
    bool wakes;
  };
  for (const Row& row : {Row{"A\n", 1, false}, Row{"#metadata(1) <m>\n= Title\nA\n", 1, false},
                         Row{"#set page(height: 60pt)\n#block(height: 100pt)\n", 3, false},
                         Row{"A\n#pagebreak()\nB\n", 2, true}}) {
    SCOPED_TRACE(row.source);
    memo::evict(0);
    parallel::Pool pool(8);
    // Bounded: the workers park as soon as they start.
    for (int k = 0; k < 20000 && pool.counts().asleep < 7; ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(pool.counts().asleep, 7u);
    set_page_run_pool(&pool);
    auto r = paged(row.source);
    set_page_run_pool(nullptr);
    ASSERT_TRUE(r.output);
    EXPECT_EQ(r.output->pages->size(), row.pages);
    EXPECT_EQ(pool.counts().wake_ups > 0, row.wakes);
  }
}

// Most pages are built and walked in their runs; two-sided pages, blank parity pages and
// pages that take held tags are built at the join, and the last page takes the trailing
// tags. On one worker and on eight, the index made from those walks places every element
// as one made by walking the finished pages does.
TEST(Document, WalksTakenAsPagesAreBuiltMatchTheFinishedPages) {
  const std::string start =
      "#set page(background: [#for i in range(8) [#box[b#i] ]])\n"
      "A <m0>\n#pagebreak()\n#metadata(1) <m1>\n#pagebreak()\n#metadata(2) <m2>\n"
      "B <m3>\n#pagebreak(to: \"odd\")\n";
  const std::string two_sided = "#set page(margin: (inside: 30mm, outside: 10mm))\n";
  const std::string end =
      "C <m4>\n#pagebreak()\nD <m5>\n#pagebreak(weak: true)\n#metadata(3) <m6>\n";
  for (const std::string& source : {start + end, start + two_sided + end}) {
    SCOPED_TRACE(source);
    std::vector<utils::Hash128> hashes;
    for (std::size_t workers : {1u, 8u}) {
      memo::evict(0);
      parallel::Pool pool(workers);
      set_page_run_pool(&pool);
      auto r = paged(source);
      set_page_run_pool(nullptr);
      ASSERT_TRUE(r.output);
      const PagedDocument& doc = *r.output;
      EXPECT_EQ(doc.pages->size(), 6u);
      utils::StableHasher h;
      for (const Page& p : *doc.pages) h.write_u128(p.frame.hash128());
      hashes.push_back(h.finish128());
      const PagedIntrospector walked_again(*doc.pages);
      const library::ContentList made = doc.introspector->query_labelled();
      const library::ContentList again = walked_again.query_labelled();
      ASSERT_EQ(made.size(), 7u);
      ASSERT_EQ(again.size(), made.size());
      for (std::size_t i = 0; i < made.size(); ++i) {
        ASSERT_EQ(made[i].location(), again[i].location());
        const auto at = doc.introspector->position(*made[i].location());
        ASSERT_TRUE(at.has_value()) << i;
        EXPECT_EQ(at, walked_again.position(*made[i].location())) << i;
      }
      // The held tags go first on their page; the trailing ones at the last page's foot.
      EXPECT_EQ(doc.introspector->position(*made[1].location()),
                (library::PagedPosition{2, library::Point{}}));
      EXPECT_EQ(doc.introspector->position(*made[6].location()),
                (library::PagedPosition{
                    6, library::Point{Abs::zero(), doc.pages->back().frame.height()}}));
    }
    EXPECT_EQ(hashes[0], hashes[1]);
  }
}

TEST(Flow, ParagraphsOnOneAndEightWorkersGiveTheSameFlow) {
  // One page run of paragraphs with ignored elements between: laid out side by side,
  // they come back in order, and so do the warnings between them.
  std::string source;
  for (int i = 0; i < 30; ++i) {
    source += "L" + std::to_string(10 + i) + "\n\n";
    if (i % 3 == 0) source += "#cite(<c" + std::to_string(i) + ">)\n\n";
  }
  const auto one = lay_out_on(1, source);
  const auto eight = lay_out_on(8, source);
  EXPECT_EQ(one.pages, eight.pages);
  EXPECT_EQ(one.spans, eight.spans);
  EXPECT_EQ(one.spans.size(), 10u);
  EXPECT_TRUE(std::is_sorted(one.spans.begin(), one.spans.end()));
  EXPECT_GT(one.page_count, 1u);
}

TEST(Flow, AnErrorAfterParagraphsKeepsOnlyTheWarningsBeforeIt) {
  auto errors =
      probe("#block[L10\n\n#cite(<a>)\n\nL20\n\nL30\n\n#pagebreak()\n\nL40\n\n#cite(<b>)]\n",
            lay_out_document);
  EXPECT_EQ(first_message(errors), "pagebreaks are not allowed inside of containers");
  ASSERT_EQ(g_warnings.size(), 1u);
  EXPECT_EQ(std::string(g_warnings[0].message.view()),
            "cite-group was ignored during paged export");
}

TEST(Document, CitationsAreRenderedOncePerAttemptAndNotAgainWhenNothingChanged) {
  (void)compile::routines();
  set_paragraph_layouter(stand_in_lines);
  std::string source = "#bibliography(bytes(\"- id: a\\n  title: A\\n- id: b\\n  title: B\\n\"))\n";
  for (int i = 0; i < 20; ++i) source += "L10 @a @b\n\n";
  source += "#bibliography(bytes(\"- id: c\\n  title: C\\n\"))\nL10 @c\n";
  const std::size_t before = library::Works::generations();
  auto world = world_of(source);
  auto first = compile::compile<PagedDocument>(*world);
  ASSERT_TRUE(first.output) << first_message(first.output.error());
  const std::size_t made = library::Works::generations() - before;
  // Twenty-one groups and two bibliographies share each attempt's generation.
  EXPECT_GE(made, 1u);
  EXPECT_LE(made, first.attempts);
  auto again = compile::compile<PagedDocument>(*world_of(source));
  set_paragraph_layouter(nullptr);
  ASSERT_TRUE(again.output);
  EXPECT_EQ(library::Works::generations() - before, made);
}

TEST(Document, AnUnchangedRunComesFromTheCache) {
  std::string source, edited;
  for (int i = 0; i < 20; ++i) {
    const std::string run = "L10 <r" + std::to_string(i) + ">\n#pagebreak()\n";
    source += run;
    edited += i == 7 ? "L20 <r7>\n#pagebreak()\n" : run;
  }
  ASSERT_TRUE(paged(source).output.has_value());
  const std::size_t first = page_runs_laid_out();
  ASSERT_TRUE(paged(source).output.has_value());
  EXPECT_EQ(page_runs_laid_out(), first);
  ASSERT_TRUE(paged(edited).output.has_value());
  EXPECT_EQ(page_runs_laid_out(), first + 1);
}

// A run long enough to be hashed in slices: a change in its first, a middle or its last
// paragraph is a new key.
TEST(Document, AnEditAnywhereInALongRunLaysItOutAgain) {
  const auto source_with = [](int edited) {
    std::string s;
    for (int i = 0; i < 1200; ++i) s += (i == edited ? "Q" : "P") + std::to_string(i) + "\n\n";
    return s;
  };
  ASSERT_TRUE(paged(source_with(-1)).output.has_value());
  std::size_t laid = page_runs_laid_out();
  ASSERT_TRUE(paged(source_with(-1)).output.has_value());
  EXPECT_EQ(page_runs_laid_out(), laid);
  for (int edited : {0, 600, 1199}) {
    ASSERT_TRUE(paged(source_with(edited)).output.has_value());
    EXPECT_EQ(page_runs_laid_out(), ++laid) << "edited " << edited;
  }
}

TEST(Document, FillOrTransparent) {
  const auto fill_of = [](const std::string& source) {
    auto r = paged(source);
    EXPECT_TRUE(r.output.has_value());
    return r.output ? r.output->pages->front().fill_or_transparent() : std::nullopt;
  };
  EXPECT_FALSE(fill_of("A\n").has_value());
  EXPECT_FALSE(fill_of("#set page(fill: none)\nA\n").has_value());
  EXPECT_TRUE(fill_of("#set page(fill: red)\nA\n").has_value());
}

// ---- The paged introspector over hand-made pages ----

struct Tags {
  TagItem a_start, a_end, b_start, b_end;
};

// The tags of two metadata elements, <a> then <b>, from a laid-out document.
Tags two_elements() {
  auto r = paged("#metadata(1) <a>\n#metadata(2) <b>\n");
  EXPECT_TRUE(r.output.has_value());
  std::vector<TagItem> all;
  std::function<void(const Frame&)> walk = [&](const Frame& f) {
    for (const auto& [pos, item] : f.items()) {
      if (const auto* g = std::get_if<library::FrameGroup>(&item.v)) walk(g->frame);
      if (const auto* t = std::get_if<TagItem>(&item.v)) all.push_back(*t);
    }
  };
  walk(r.output->pages->front().frame);
  EXPECT_EQ(all.size(), 4u);
  all.resize(4);
  return Tags{all[0], all[1], all[2], all[3]};
}

Page page_with(std::vector<std::pair<library::Point, TagItem>> tags) {
  Page p;
  p.frame = Frame::hard(Size{Abs::pt(100), Abs::pt(100)});
  for (auto& [at, t] : tags) p.frame.push(at, FrameItem{std::move(t)});
  return p;
}

TEST(Introspector, NoPages) {
  const PagedIntrospector intro({});
  EXPECT_EQ(intro.pages(library::Location{}), 1u);
  EXPECT_TRUE(intro.query(library::Selector::elem(library::MetadataElem::elem())).empty());
  EXPECT_FALSE(intro.page(library::Location{}).has_value());
  EXPECT_FALSE(intro.position(library::Location{}).has_value());
}

TEST(Introspector, AStartTagOnTwoPagesIsFoundOnTheEarlierOne) {
  const Tags t = two_elements();
  std::vector<Page> pages;
  pages.push_back(page_with({{{Abs::pt(5), Abs::pt(6)}, t.a_start}, {{}, t.a_end}}));
  pages.push_back(page_with({{{Abs::pt(1), Abs::pt(1)}, t.a_start}, {{}, t.a_end}}));
  const PagedIntrospector intro(pages);
  EXPECT_EQ(intro.query(library::Selector::elem(library::MetadataElem::elem())).size(), 1u);
  const auto pos = intro.position(t.a_start.location);
  ASSERT_TRUE(pos.has_value());
  EXPECT_EQ(pos->page, 1u);
  EXPECT_DOUBLE_EQ(pos->point.x.to_pt(), 5);
  EXPECT_EQ(intro.pages(library::Location{}), 2u);
}

TEST(Introspector, ATagWithoutTheFlagContributesNothing) {
  Tags t = two_elements();
  t.a_start.indexed = t.a_end.indexed = false;
  const PagedIntrospector intro({page_with({{{}, t.a_start}, {{}, t.a_end}})});
  EXPECT_TRUE(intro.query(library::Selector::elem(library::MetadataElem::elem())).empty());
  EXPECT_FALSE(intro.locator(t.a_end.key, library::Location{}).has_value());
}

// An introspector stands for another one built from pages with the same tags of the same
// elements at the same places and the same numberings; any other change builds anew.
TEST(Introspector, BuiltFromTheSameTagsOnly) {
  const Tags t = two_elements();
  struct Pages {
    Abs x = Abs::pt(1);
    bool b_too = true, numbered = false, swapped = false;
  };
  const auto make = [&](const Pages& c) {
    std::vector<Page> pages;
    const TagItem& first = c.swapped ? t.b_start : t.a_start;
    const TagItem& first_end = c.swapped ? t.b_end : t.a_end;
    pages.push_back(page_with({{{c.x, Abs::pt(2)}, first}, {{}, first_end}}));
    if (c.b_too) pages.push_back(page_with({{{}, t.b_start}, {{}, t.b_end}}));
    if (c.numbered)
      pages.front().numbering = library::Numbering{*library::NumberingPattern::parse("1")};
    return pages;
  };
  const std::vector<Page> base = make({});
  const PagedIntrospector intro(base, PagedIntrospector::walk(base));
  struct Case {
    const char* what;
    Pages pages;
    bool same;
  };
  const Case cases[] = {
      {"the same pages laid out again", {}, true},
      {"a tag moved", {.x = Abs::pt(3)}, false},
      {"a page fewer", {.b_too = false}, false},
      {"a page numbered", {.numbered = true}, false},
      {"another element in its place", {.swapped = true}, false},
  };
  for (const Case& c : cases) {
    const std::vector<Page> pages = make(c.pages);
    EXPECT_EQ(intro.built_from(pages, PagedIntrospector::walk(pages)), c.same) << c.what;
  }
}

TEST(Introspector, ParentedGroupsFollowTheirParent) {
  const Tags t = two_elements();
  // <b> lies in a group on page 2 whose parent is <a>: it comes right after <a>.
  Frame group = Frame::soft(Size{Abs::pt(10), Abs::pt(10)});
  group.push({}, FrameItem{t.b_start});
  group.push({}, FrameItem{t.b_end});
  group.set_parent(library::GroupParent{t.a_start.location, false});
  std::vector<Page> pages;
  pages.push_back(page_with({{{}, t.a_start}, {{}, t.a_end}}));
  Page second = page_with({});
  second.frame.push_frame({}, std::move(group));
  pages.push_back(std::move(second));
  const PagedIntrospector intro(pages);
  const auto all = intro.query(library::Selector::elem(library::MetadataElem::elem()));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(intro.page(t.b_start.location), 2u);
  // With a parent that is not indexed, the group's elements are not indexed at all.
  Frame orphan = Frame::soft(Size{Abs::pt(10), Abs::pt(10)});
  orphan.push({}, FrameItem{t.b_start});
  orphan.push({}, FrameItem{t.b_end});
  orphan.set_parent(library::GroupParent{library::Location{{7, 7}}, false});
  Page only = page_with({});
  only.frame.push_frame({}, std::move(orphan));
  const PagedIntrospector none({std::move(only)});
  EXPECT_TRUE(none.query(library::Selector::elem(library::MetadataElem::elem())).empty());
}

TEST(Introspector, UniqueAnswersAndCounts) {
  const Tags t = two_elements();
  const PagedIntrospector intro(
      {page_with({{{}, t.a_start}, {{}, t.a_end}, {{}, t.b_start}, {{}, t.b_end}})});
  auto missing = intro.query_unique(library::Selector::location(library::Location{{1, 2}}));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(std::string(missing.error().view()), "element does not exist in the document");
  auto many = intro.query_unique(library::Selector::elem(library::MetadataElem::elem()));
  ASSERT_FALSE(many.has_value());
  EXPECT_EQ(std::string(many.error().view()), "selector matches multiple elements");
  const auto sel = library::Selector::elem(library::MetadataElem::elem());
  EXPECT_EQ(intro.query_count_before(sel, t.a_start.location), 1u);
  EXPECT_EQ(intro.query_count_before(sel, t.b_start.location), 2u);
  EXPECT_EQ(intro.query_count_before(sel, library::Location{{9, 9}}), 2u);
}

TEST(Introspector, LocatorTakesTheNearestAfterThenTheEarliestBefore) {
  // Three elements; the end tags of the first and the last carry the key.
  auto r = paged("#metadata(1) <a>\n#metadata(2) <b>\n#metadata(3) <c>\n");
  ASSERT_TRUE(r.output.has_value());
  std::vector<TagItem> all;
  std::function<void(const Frame&)> walk = [&](const Frame& f) {
    for (const auto& [pos, item] : f.items()) {
      if (const auto* g = std::get_if<library::FrameGroup>(&item.v)) walk(g->frame);
      if (const auto* t = std::get_if<TagItem>(&item.v)) all.push_back(*t);
    }
  };
  walk(r.output->pages->front().frame);
  ASSERT_EQ(all.size(), 6u);
  const utils::Hash128 key{42, 42};
  std::vector<TagItem> keyed = all;
  keyed[1].key = keyed[5].key = key;
  std::vector<std::pair<library::Point, TagItem>> items;
  for (auto& t : keyed) items.emplace_back(library::Point{}, t);
  const PagedIntrospector intro({page_with(items)});
  EXPECT_EQ(intro.locator(key, all[2].location), all[4].location);  // before and after
  std::vector<TagItem> early = all;
  early[1].key = early[3].key = key;
  items.clear();
  for (auto& t : early) items.emplace_back(library::Point{}, t);
  const PagedIntrospector both_before({page_with(items)});
  EXPECT_EQ(both_before.locator(key, all[4].location), all[0].location);
}

TEST(Introspector, PageNumberingIsThePagesOwn) {
  const Tags t = two_elements();
  std::vector<Page> pages;
  pages.push_back(page_with({{{}, t.a_start}, {{}, t.a_end}}));
  pages.push_back(page_with({{{}, t.b_start}, {{}, t.b_end}}));
  auto pattern = library::Cast<library::Numbering>::from(library::Value(library::Str{"1"}));
  ASSERT_TRUE(pattern.has_value());
  pages[1].numbering = *pattern;
  const PagedIntrospector intro(pages);
  EXPECT_EQ(intro.page_numbering(t.a_start.location), nullptr);
  EXPECT_NE(intro.page_numbering(t.b_start.location), nullptr);
  EXPECT_FALSE(intro.link_anchor(t.a_start.location).has_value());
  EXPECT_FALSE(intro.document(t.a_start.location).has_value());
  EXPECT_FALSE(intro.path(t.a_start.location).has_value());
}

}  // namespace morvane::layout::testing
