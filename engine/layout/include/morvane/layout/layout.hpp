#pragma once
// Page and flow layout: realized content into pages. Collection cuts the realized pairs
// into runs of pages with uniform settings, the runs are laid out in parallel, and the
// joining thread gives every page its physical place, its tags and its number. The flow
// fills page bodies and containers region by region.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/output.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/introspection/counter.hpp"
#include "morvane/library/introspection/element_index.hpp"
#include "morvane/library/introspection/locator.hpp"
#include "morvane/library/layout/containers.hpp"
#include "morvane/library/layout/frame.hpp"
#include "morvane/library/layout/length.hpp"
#include "morvane/library/layout/page.hpp"
#include "morvane/library/layout/sides.hpp"
#include "morvane/library/model/numbering.hpp"
#include "morvane/library/realization.hpp"
#include "morvane/library/visualize/paint.hpp"

namespace morvane::parallel {
class Pool;
}

namespace morvane::layout {

using library::Abs;
using library::Content;
using library::Frame;
using library::Size;
using library::SourceResult;
using library::StyleChain;

// ---- Pages ----

struct Page {
  Frame frame;
  library::Smart<std::optional<library::Paint>> fill;
  std::optional<library::Numbering> numbering;
  Content supplement;
  library::Sides<Abs> bleed;
  std::uint64_t number = 1;

  // The paint when the fill is one; an auto fill gives a transparent page.
  std::optional<library::Paint> fill_or_transparent() const;
};

// A page as its run leaves it, before its physical place is known. With `two_sided`,
// `margin.left` is the inside margin and `margin.right` the outside one; the bleed alike.
struct LayoutedPage {
  Frame inner;
  std::optional<Frame> header, footer, background, foreground;
  library::Smart<std::optional<library::Paint>> fill;
  std::optional<library::Numbering> numbering;
  Content supplement;
  library::Sides<Abs> margin;
  library::Sides<Abs> bleed;
  library::PageBinding binding = library::PageBinding::Left;
  bool two_sided = false;
  bool bleed_two_sided = false;
  // The page counter's updates among the start tags in background, header, body, footer
  // and foreground, in item order: all the page counter acts on of what it visits.
  // Gathered with the run, which may go on another worker, so joining pages does not walk
  // every item again.
  std::vector<Content> starts;
};

// Appends the element of every start tag in `frame` that updates the page counter, in item
// order.
void page_counter_starts(const Frame& frame, std::vector<Content>& out);

class PagedIntrospector;
struct PageTags;

// The output of a compilation. Copies share the pages and the introspector.
struct PagedDocument {
  std::shared_ptr<const std::vector<Page>> pages;
  library::DocumentInfo info;
  std::shared_ptr<const PagedIntrospector> introspector;

  static PagedDocument make(std::vector<Page> pages, library::DocumentInfo info);
  // With every page's frame already walked for the introspector, in page order.
  static PagedDocument make(std::vector<Page> pages, std::span<PageTags> walked,
                            library::DocumentInfo info);
  // The same, keeping `previous` as the introspector when it is a paged document's that
  // these pages would build again (see PagedIntrospector::built_from).
  static PagedDocument make(std::vector<Page> pages, std::span<PageTags> walked,
                            library::DocumentInfo info, const library::Introspector& previous);
};

// ---- Collection ----

struct Item {
  enum class Kind : std::uint8_t { Run, Tags, Parity };
  Kind kind = Kind::Run;
  std::span<library::RealizedPair> pairs;  // Run, Tags
  StyleChain initial;                      // Run: initial styles; Parity: the break's styles
  library::Locator locator;                // Run, Parity
  library::Parity parity = library::Parity::Even;
  // Run: the hash of its pairs and initial styles, taken by its first layout and kept for
  // the next attempt, which lays out the same items again.
  mutable utils::HashLock pairs_hash;
};

// Cuts the realized pairs into page runs, loose tags and parity instructions. Reorders
// the start tags of elements that go on after a page break to behind it.
std::vector<Item> collect(std::span<library::RealizedPair> pairs, library::SplitLocator& locator,
                          const StyleChain& styles);
// The end of the group collection takes from `pairs`, whose first `mid` pairs are no page
// breaks; may reorder the trailing tags and the page breaks after them.
std::size_t migrate_unterminated_tags(std::span<library::RealizedPair> pairs, std::size_t mid);

// ---- Page runs and finalization ----

SourceResult<std::vector<LayoutedPage>> layout_page_run(
    library::Engine& engine, std::span<const library::RealizedPair> pairs,
    const library::Locator& locator, const StyleChain& initial);
// The same for a run item, with the hash of its pairs taken once.
SourceResult<std::vector<LayoutedPage>> layout_page_run(library::Engine& engine, const Item& run);

// How many page runs were laid out rather than taken from the cache, in this process.
std::size_t page_runs_laid_out();

// A laid-out page with its place in the document: the tags held back for it and its
// numbers, which depend on every page before it.
struct NumberedPage {
  LayoutedPage* page = nullptr;
  std::vector<library::TagItem> held;
  // The last page only: the tags after every page, placed at its bottom-left corner.
  std::vector<library::TagItem> trailing;
  std::uint64_t physical = 1;
  std::uint64_t number = 1;
};

// Takes the held tags for the page and applies its page-counter updates, the held tags'
// and then those of the page's `starts`; pages are numbered in document order. The result
// points at no laid-out page yet.
SourceResult<NumberedPage> number_page(library::Engine& engine, library::ManualPageCounter& counter,
                                       std::vector<library::TagItem>& held,
                                       std::span<const Content> starts);
// Places the page's parts and held tags in its frame; moves out of the laid-out page. The
// physical number matters only to a two-sided page.
Page build_page(NumberedPage page);

// The pool page runs and paragraphs go on; the process-wide one unless a test sets its
// own (null restores it).
void set_page_run_pool(parallel::Pool* pool);
// The pool page runs, the paragraphs of a flow, and the walk of their pages for the
// introspector go on; one of a single worker while lines are observed.
parallel::Pool& page_run_pool();

SourceResult<PagedDocument> layout_document(library::Engine& engine, const Content& content,
                                            const StyleChain& styles);

// ---- Flow ----

// The root flow of a page run, a block-level container's body, or a container's body
// that holds inline content only.
enum class FlowLevel : std::uint8_t { PageBody, Block, Inline };

struct FlowConfig {
  std::size_t columns = 1;  // at least 1
  Abs column_width;
  Abs gutter;
  bool rtl = false;
  FlowLevel level = FlowLevel::Block;
  // The root flow's default clearance of line numbers from the text.
  std::optional<Abs> line_number_clearance;
};

// 2.6 % of the page width (the height when flipped; auto counts as zero), clamped to
// 0.75 em … 2.5 em.
Abs default_line_number_clearance(const StyleChain& styles);

// Where insertions (floats) come from while footnote and float placement are not built:
// given a float's laid-out frame and location, the frame to put into the column's or the
// region's insertion area, or none to place the float in the flow at its alignment.
// Tests set one to drive the relayout loop.
struct Insertion {
  Frame frame;
  bool parent = false;  // the whole region's area rather than the column's
  bool top = true;
};
using InsertionSource = std::optional<Insertion> (*)(const Frame& laid_out, library::Location loc);
void set_insertion_source(InsertionSource source);

SourceResult<library::Fragment> layout_flow(library::Engine& engine,
                                            std::span<const library::RealizedPair> children,
                                            library::SplitLocator& locator,
                                            const StyleChain& styles,
                                            const library::Regions& regions, std::size_t columns,
                                            library::RelAbs gutter, FlowLevel level);

// Realizes content as a fragment and flows it into the regions.
SourceResult<library::Fragment> layout_fragment(library::Engine& engine, const Content& content,
                                                const library::Locator& locator,
                                                const StyleChain& styles,
                                                const library::Regions& regions);

// The same into one region, as one frame; also the library's frame routine.
SourceResult<Frame> layout_frame(library::Engine& engine, const Content& content,
                                 const library::Locator& locator, const StyleChain& styles,
                                 library::Region region);

// Column sets: the body in `count` columns with the gutter between them.
SourceResult<library::Fragment> layout_columns(library::Engine& engine, const Content& elem,
                                               const library::Locator& locator,
                                               const StyleChain& styles,
                                               const library::Regions& regions);

// Where a paragraph stands in its flow: first (or first after a column break), right
// after another paragraph, or after some other block. Inline content laid out as lines
// outside a paragraph has no place.
enum class ParagraphPlace : std::uint8_t { First, Consecutive, Other, None };

// The lines of one paragraph (a paragraph element, or inline content), top to bottom,
// for the region's width; with `expand` every line is as wide as the region. Paragraph
// layout is the default; tests may plug in their own (null restores the default).
using ParagraphLayouter = SourceResult<std::vector<Frame>> (*)(library::Engine&, const Content& par,
                                                               const library::Locator&,
                                                               const StyleChain&, Size region,
                                                               bool expand, ParagraphPlace place);
void set_paragraph_layouter(ParagraphLayouter f);
SourceResult<std::vector<Frame>> layout_paragraph(library::Engine& engine, const Content& par,
                                                  const library::Locator& locator,
                                                  const StyleChain& styles, Size region,
                                                  bool expand, ParagraphPlace place);
// Every tag inside `content`, in order, as tag items.
std::vector<library::TagItem> tags_within(const Content& content);
// The tag item of content that is one tag, without a list; none for other content.
std::optional<library::TagItem> lone_tag(const Content& content);

}  // namespace morvane::layout

namespace morvane::library {

template <>
struct Output<layout::PagedDocument> {
  static constexpr Target target = Target::Paged;
  static SourceResult<layout::PagedDocument> create(Engine& engine, const Content& content,
                                                    const StyleChain& styles) {
    return layout::layout_document(engine, content, styles);
  }
  static const Introspector& introspector(const layout::PagedDocument& d);
  // The introspector stands on its own: it holds no page.
  static void keep_introspector_only(layout::PagedDocument& d) { d.pages.reset(); }
};

}  // namespace morvane::library
