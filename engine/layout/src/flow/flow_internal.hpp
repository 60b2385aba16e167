#pragma once
// The flow's children, work and stops, shared by collection, distribution and
// composition.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "morvane/layout/layout.hpp"

namespace morvane::layout {

using library::Axes;
using library::RelAbs;
using library::ResolvedAlignment;

Abs text_size(const StyleChain& styles);
Abs resolve_length(library::Length l, const StyleChain& styles);
RelAbs resolve_rel(library::Rel r, const StyleChain& styles);
// ratio × whole + abs; a product that is not finite counts as zero, NaN as zero.
Abs relative_to(RelAbs r, Abs whole);
bool text_rtl(const StyleChain& styles);
ResolvedAlignment resolve_h(library::HAlignment h, bool rtl);
ResolvedAlignment resolve_v(library::VAlignment v);
Axes<ResolvedAlignment> resolve_alignment(library::Alignment a, bool rtl);
Axes<ResolvedAlignment> styles_alignment(const StyleChain& styles);
// A settable field's value: the element's own by reference when it sets one (no copy of
// content or paint), else the chain's or the default, kept in `storage`.
template <class T, class Get>
const T& own_or_styled(const std::optional<T>& own, std::optional<T>& storage, Get&& get) {
  if (own) return *own;
  return storage.emplace(get());
}
// How many relayouts the flows of this thread have made.
std::size_t relayouts_on_this_thread();

// One child's most recent layout, keyed by the hash of the space it was laid out in, so
// that asking again for the same space (relayouts, floats) costs no layout. Entering a
// cell from within its own computation is an internal error. The entry lives apart from
// the record: most blocks of a long flow never fill their cell, and their records stay
// small.
template <class T>
class CachedCell {
 public:
  template <class F>
  T get_or_init(utils::Hash128 key, F&& compute) const {
    const T* kept = get_or_init_kept(key, std::forward<F>(compute));
    if (kept == nullptr) return entered_from_within();
    return *kept;
  }
  // The same without the copy: the value kept, good until the cell is asked again. Null
  // when the cell is asked from within its own computation.
  template <class F>
  const T* get_or_init_kept(utils::Hash128 key, F&& compute) const {
    if (busy_) return nullptr;
    if (entry_ && entry_->first == key) return &entry_->second;
    busy_ = true;
    T value = compute();
    busy_ = false;
    if (entry_) {
      entry_->first = key;
      entry_->second = std::move(value);
    } else {
      entry_ = std::make_unique<std::pair<utils::Hash128, T>>(key, std::move(value));
    }
    return &entry_->second;
  }
  static T entered_from_within() {
    return std::unexpected(
        library::at_span(library::internal_error("a child's layout was entered from within itself"),
                         library::Span::detached()));
  }

 private:
  mutable std::unique_ptr<std::pair<utils::Hash128, T>> entry_;
  mutable bool busy_ = false;
};

// Records that stay where they are put while more are added, held in chunks of many: a
// flow of thousands of small blocks allocates once per chunk, not once every few records
// as a deque of records this large would.
template <class T, std::size_t N = 64>
class StableRecords {
 public:
  StableRecords() = default;
  StableRecords(const StableRecords&) = delete;
  StableRecords& operator=(const StableRecords&) = delete;
  ~StableRecords() {
    for (std::size_t i = 0; i < size_; ++i) at(i).~T();
    for (T* chunk : chunks_) std::allocator<T>().deallocate(chunk, N);
  }
  T& push_back(T&& value) {
    if (size_ == chunks_.size() * N) {
      // Room for the chunk's pointer first, so that a failed growth leaks no chunk; the
      // list grows by half, not by one, as a long flow adds hundreds of chunks.
      if (chunks_.size() == chunks_.capacity()) chunks_.reserve(chunks_.size() * 3 / 2 + 4);
      chunks_.push_back(std::allocator<T>().allocate(N));
    }
    T* slot = chunks_.back() + size_ % N;
    std::construct_at(slot, std::move(value));
    ++size_;
    return *slot;
  }
  std::size_t size() const { return size_; }

 private:
  T& at(std::size_t i) { return chunks_[i / N][i % N]; }
  std::vector<T*> chunks_;
  std::size_t size_ = 0;
};

// How many block and placed children were laid out rather than taken from their cell or
// the memoised block layouts, in this process.
std::size_t child_layouts();

// Whether a block lays out only its own fields, no content: a shape without a body, an
// empty block. Its layout reads neither the world nor the introspector nor a location.
bool lays_out_no_content(const Content& elem, const StyleChain& styles);

// The memoised block layouts behind the children's cells.
SourceResult<Frame> layout_single_impl(library::Engine& engine, const Content& elem,
                                       const library::Locator& locator, const StyleChain& styles,
                                       library::Region region);
SourceResult<library::Fragment> layout_multi_impl(library::Engine& engine, const Content& elem,
                                                  const library::Locator& locator,
                                                  const StyleChain& styles,
                                                  const library::Regions& regions);
// The same without the memo: what the block's body lays out is memoised, the block not.
SourceResult<library::Fragment> layout_multi_directly(library::Engine& engine, const Content& elem,
                                                      const library::Locator& locator,
                                                      const StyleChain& styles,
                                                      const library::Regions& regions);

struct LineChild {
  Frame frame;
  Abs need;
  Axes<ResolvedAlignment> align;
  // The footnote start tags the frame holds, with their vertical positions, in a page
  // body's flow: found once here, as a relayout meets the line again for every note
  // placed above it in its column.
  std::vector<std::pair<Abs, Content>> notes{};
};

struct SingleChild {
  const Content* elem = nullptr;
  StyleChain styles;
  library::Locator locator;
  Axes<ResolvedAlignment> align{};
  bool sticky = false;
  bool alone = false;
  // The chain neither links nor hides: the frame needs no modifiers.
  bool plain = false;
  // The block lays out no content (see `lays_out_no_content`): it reads no location, so
  // `locator` is left unset, and it is laid out directly each time it is asked for.
  bool no_content = false;
  CachedCell<SourceResult<Frame>> cell{};

  SourceResult<Frame> layout(library::Engine& engine, library::Region region) const;
};

struct MultiRemainder;

// A breakable block: laid out into all its regions at once, the frames taken one by one.
struct MultiChild {
  const Content* elem = nullptr;
  StyleChain styles;
  library::Locator locator;
  Axes<ResolvedAlignment> align{};
  bool sticky = false;
  bool alone = false;
  // A body of a few inline pieces: laid out ahead in a page body.
  bool small = false;
  // A small body in a block of auto height without relative insets above or below: the
  // frame it makes wherever it fits whole is the frame it makes in the full height, so a
  // relayout that only shortens the space left above it finds that layout in its cell.
  bool any_height = false;
  CachedCell<SourceResult<library::Fragment>> cell{};

  // Laid out into all its regions, as kept in the cell: good until the cell is asked
  // again (null: see `CachedCell::get_or_init_kept`).
  const SourceResult<library::Fragment>* layout_kept(library::Engine& engine,
                                                     const library::Regions& regions) const;
  // The first frame and, when the block goes on, what is left of it.
  SourceResult<std::pair<Frame, std::optional<MultiRemainder>>> layout(
      library::Engine& engine, const library::Regions& regions) const;
};

// The unfinished rest of a breakable block, carried to the next region.
struct MultiRemainder {
  bool has_content = false;
  const MultiChild* child = nullptr;
  Abs first;
  Abs full;
  std::vector<Abs> committed;
  std::size_t min_backlog_len = 0;

  const Axes<ResolvedAlignment>& align() const { return child->align; }
  // The next frame, and the remainder again while frames are left.
  SourceResult<std::pair<Frame, std::optional<MultiRemainder>>> layout(
      library::Engine& engine, const library::Regions& regions) &&;
};

struct PlacedChild {
  // Start, center and end share the values of `ResolvedAlignment`.
  enum YAlign : std::uint8_t { YStart, YCenter, YEnd, YAuto, YNone };
  const Content* elem = nullptr;
  StyleChain styles;
  library::Locator locator;
  std::optional<library::Location> location;
  ResolvedAlignment align_x = ResolvedAlignment::Start;
  YAlign align_y = YAuto;
  library::PlacementScope scope = library::PlacementScope::Column;
  bool float_ = false;
  Abs clearance;
  Axes<RelAbs> delta{};
  CachedCell<SourceResult<Frame>> cell{};

  SourceResult<Frame> layout(library::Engine& engine, Size base) const;
};

struct Child {
  enum class Kind : std::uint8_t { Tag, Rel, Fr, Line, Single, Multi, Placed, Flush, Break };
  explicit Child(Kind k = Kind::Tag) : kind(k) {}

  Kind kind = Kind::Tag;
  std::uint8_t weakness = 0;
  bool weak_break = false;
  RelAbs rel{};
  library::Fr fr{};
  // The record of the kind, the only one read: a flow holds a child for every block and
  // spacing, so they stay small.
  union {
    const library::TagItem* tag = nullptr;
    const LineChild* line;
    const SingleChild* single;
    const MultiChild* multi;
    const PlacedChild* placed;
  };

  static Child make_rel(RelAbs r, std::uint8_t weakness) {
    Child c{Kind::Rel};
    c.rel = r;
    c.weakness = weakness;
    return c;
  }
  static Child make_fr(library::Fr f, std::uint8_t weakness) {
    Child c{Kind::Fr};
    c.fr = f;
    c.weakness = weakness;
    return c;
  }
};

// Turns realized pairs into children; the records live as long as the collector.
struct Collector {
  library::Engine& engine;
  library::SplitLocator locator;
  Size base;
  bool expand_x = false;
  FlowLevel level = FlowLevel::Block;

  // What came last among the flow's blocks, for a paragraph's first-line indent.
  enum class Previous : std::uint8_t { Nothing, Paragraph, Other };
  Previous previous = Previous::Nothing;

  std::vector<Child> children{};
  std::deque<library::TagItem> tags{};
  StableRecords<LineChild> line_records{};
  StableRecords<SingleChild> single_records{};
  StableRecords<MultiChild> multi_records{};
  std::deque<PlacedChild> placed_records{};
  // What the last block's chain resolved to: runs of blocks share one chain.
  struct BlockStyles {
    StyleChain chain;
    Axes<ResolvedAlignment> align{};
    Abs spacing;                    // 1.2em, the spacing of auto
    bool sets_block_fields = true;  // `chain` sets a field of blocks (see `field_chain`)
    bool plain = false;             // `chain` neither links nor hides
  };
  std::optional<BlockStyles> block_styles{};
  // What the last paragraph's chain resolved to, as for blocks: runs of paragraphs share
  // one chain.
  struct ParStyles {
    StyleChain chain;
    Axes<ResolvedAlignment> align{};
    Abs spacing;  // 1.2em, around the paragraph
    Abs leading;  // 0.65em, between its lines
  };
  std::optional<ParStyles> par_styles{};
  const ParStyles& par_styles_of(const StyleChain& styles);

  SourceResult<void> collect(std::span<const library::RealizedPair> pairs);

 private:
  void tag(const Content& c);
  SourceResult<std::vector<Frame>> paragraph(const Content& par, const StyleChain& styles);
  // Where a paragraph met now stands, for its first-line indent.
  ParagraphPlace paragraph_place() const;
  void lines(std::vector<Frame> frames, Abs leading, const StyleChain& styles);
  void block(const Content& c, const StyleChain& styles, bool alone);
  SourceResult<void> place(const Content& c, const StyleChain& styles);
};

// The progress of one flow; copies are the checkpoints relayouts return to.
struct Work {
  std::span<const Child> children;
  std::optional<MultiRemainder> remainder;
  // Frames taken from remainders, so that a region resuming a block counts as progress.
  std::size_t resumed = 0;
  std::vector<const PlacedChild*> floats;
  std::vector<const library::TagItem*> tags;
  // Sorted, so that the lookup for every note and float met stays cheap in a long flow;
  // the latest are kept apart in a short list until it fills, so that a column adding a
  // few does not copy all of them (the checkpoints share both lists).
  std::shared_ptr<const std::vector<library::Location>> skips;
  std::shared_ptr<const std::vector<library::Location>> recent_skips;
  // Footnotes that did not fit where their reference stands, and the frames of an entry
  // that ran over its column: they open the next column's footnote area.
  std::vector<Content> queued_notes;
  std::vector<Frame> note_rest;

  Work() = default;
  explicit Work(std::span<const Child> c) : children(c) {}
  const Child* head() const { return children.empty() ? nullptr : &children.front(); }
  void advance() { children = children.subspan(1); }
  bool done() const {
    return children.empty() && floats.empty() && !remainder && queued_notes.empty() &&
           note_rest.empty();
  }
  void skip(const std::vector<library::Location>& more);
  bool skips_location(library::Location loc) const;
  std::size_t skip_count() const {
    return (skips ? skips->size() : 0) + (recent_skips ? recent_skips->size() : 0);
  }
};

struct Stop {
  enum class Kind : std::uint8_t { Finish, Relayout, Error };
  Kind kind = Kind::Finish;
  bool forced = false;  // Finish: a column break ended the region
  bool parent = false;  // Relayout: the whole region rather than the column
  library::Diagnostics errors;
  static Stop finish(bool forced) { return Stop{Kind::Finish, forced, false, {}}; }
  static Stop relayout(bool parent) { return Stop{Kind::Relayout, false, parent, {}}; }
  static Stop error(library::Diagnostics e) {
    return Stop{Kind::Error, false, false, std::move(e)};
  }
};

template <class T>
using FlowResult = std::expected<T, Stop>;

// Small, as a region may hold millions of them; frames live beside the items.
struct DItem {
  enum class Kind : std::uint8_t { Tag, Abs, Fr, Frame, Placed };
  Kind kind = Kind::Tag;
  std::uint8_t weakness = 0;
  Axes<ResolvedAlignment> align{};
  std::uint32_t frame = 0;  // Frame, Placed: the index among the distributor's frames
  // Frame: a line's frame in its record, placed from there (`frame` is then unused).
  const Frame* line = nullptr;
  Abs amount{};
  library::Fr fr{};
  const library::TagItem* tag = nullptr;
  const SingleChild* block = nullptr;
  const PlacedChild* placed = nullptr;
};

// The frames above (top) and below the flow of a column or a region.
struct Insertions {
  std::vector<std::pair<Frame, bool>> frames;
  // The footnote separator and entries, each already offset by its clearance or gap;
  // they come below the bottom floats.
  std::vector<Frame> notes;
  // The frames of an entry that did not fit here, for the next column.
  std::vector<Frame> note_rest;
  Abs height;
  std::vector<library::Location> skips;
  // The notes inside floats placed here at a column's head or over the whole region:
  // no flow meets their references, so they open the footnote area of the column.
  std::vector<Content> float_notes;
};

// A note's entry laid out in the full height of its regions, and whether that layout is
// its layout in any shorter space that holds its frame (else the entry is left unlaid).
// The memo key of a layout in these regions.
utils::Hash128 key_of(const library::Regions& r);

struct EntryLayout {
  library::Fragment fragment;
  bool free = false;
};
// Memoised by the note, its place, the styles and the regions: the entries laid out ahead
// are found here where they are placed, whatever height is left there, and again in a
// later attempt or relayout where what the entry reads has not changed.
SourceResult<EntryLayout> entry_in_full_height(library::Engine& engine, const Content& note,
                                               library::Location loc, const StyleChain& styles,
                                               utils::Hash128 styles_hash,
                                               const library::Regions& tall);

// Lays the entries of `entries` out side by side on the pool for the memo, as in `regions`
// with the height left open and in its full height, under `route`; what they push is
// dropped. Stops taking entries once `stop` is set.
void lay_entries(const library::Engine& engine,
                 std::span<const std::pair<Content, library::Location>> entries,
                 const library::Regions& regions, const StyleChain& styles,
                 utils::Hash128 styles_hash, const library::Route& route,
                 const std::atomic<bool>* stop);

// An engine for what a pool task lays out or shows ahead of its use, for the memo only:
// it reads the caller's introspector untracked (the memo's entries keep what they read)
// and pushes into a sink of its own, which is dropped with it.
struct AheadEngine {
  AheadEngine(const library::Engine& outer, const library::Route& route)
      : tracked(sink),
        engine(outer.world, outer.library,
               memo::Tracked<library::Introspector>(outer.introspector.untracked()), outer.traced,
               tracked, route) {}
  AheadEngine(const AheadEngine&) = delete;
  AheadEngine& operator=(const AheadEngine&) = delete;

  library::Sink sink;
  memo::TrackedMut<library::Sink> tracked;
  library::Engine engine;
};

// How the root flow lists footnotes: read once from the styles of the page run.
struct NoteStyle {
  Content separator;
  Abs clearance;
  Abs gap;
  const StyleChain* styles = nullptr;
  utils::Hash128 styles_hash{};
  // The separator as last laid out for a region of this base, when that layout left
  // nothing in the sink: each column with notes starts with it, and its layout is the
  // same in every one.
  struct LaidSeparator {
    Size base;
    Frame frame;
  };
  std::optional<LaidSeparator> laid_separator{};
};

// The numbers of a finished column's lines, where they go in its frame, and with page
// scope the counter's reset that goes ahead of the first column's content.
struct ColumnNumbers {
  std::optional<Frame> reset;
  std::vector<std::pair<library::Point, Frame>> numbers;
};

// Numbers the finished columns of a one-column root flow on a worker while the flow goes
// on composing the regions after them, which is work for this thread alone. The columns
// come in the order they are finished and are numbered as they come, those that came
// while others were numbered side by side; the worker leaves when none comes for a
// while, and what is left is numbered at the flow's end. What numbering a column reports
// and its numbers are kept with it until the flow has ended.
class ColumnNumberer {
 public:
  ColumnNumberer(library::Engine& engine, const FlowConfig& config, const StyleChain& styles)
      : engine_(engine), config_(config), styles_(styles) {}
  // A finished column, the region's frame: nothing changes it before the flow ends, and
  // the copy only shares its items.
  void hand(std::size_t region, const library::Locator& locator, std::size_t column,
            const Frame& frame);
  // No column follows (also when the flow failed).
  void close();
  // The worker's part: returns once closed and every column is numbered, or once no
  // column came for a while.
  void run();
  // After the flow and the worker: the columns left numbered, the numbers put into the
  // frames and the reports into the engine in column order; the first column's error is
  // the result.
  SourceResult<void> finish(std::vector<Frame>& frames);

 private:
  struct Job {
    std::size_t region = 0;
    library::Locator locator;
    std::size_t column = 0;
    Frame frame;
    SourceResult<ColumnNumbers> result;
    library::Sink sink;
  };
  void number(Job& job);
  // Numbers the columns that wait, after waiting a little for one when asked to; false
  // when there was none.
  bool number_waiting(bool wait);

  library::Engine& engine_;
  const FlowConfig& config_;
  const StyleChain& styles_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;  // references stay valid as it grows
  std::size_t taken_ = 0;
  bool closed_ = false;
  bool asked_ = false;
};

struct Composer {
  library::Engine& engine;
  Work work;
  FlowConfig config;
  // The lists of the last distribution, empty, for the next to fill (see `Distributor`).
  std::vector<DItem> spare_items{};
  std::vector<Frame> spare_frames{};
  Insertions page_insertions{};
  Insertions column_insertions{};
  std::size_t column_index = 0;
  // The notes placed in the column's area for references that its flow met, and which of
  // the area's `notes` are theirs: a reference that the column's last layout moved on
  // takes its entry along.
  struct FlowNote {
    Content note;
    library::Location location;
    std::size_t begin = 0, end = 0;
    bool rest = false;  // the area's `note_rest` holds the rest of its entry
  };
  std::vector<FlowNote> flow_notes{};
  // Notes inside entries placed in the column's area that did not fit after them: unlike
  // the notes of the flow, they are not met again when the column is laid out again.
  std::vector<Content> held_notes{};
  // Left empty under the column's flow where such entries were taken out, so that the area
  // keeps its height and the entries that stay keep their place at the foot of the column.
  Abs vacated{};
  std::size_t relayouts = 0;
  // Notes met by the flow that were not placed before: a relayout whose flow met one
  // ahead of the line it stops at is done from the column's start.
  std::size_t notes_met = 0;
  // Whether a line of the flow may place notes: only then does a distribution keep what
  // it needs to go on from such a line. Found once, from the first column's children.
  std::optional<bool> line_notes{};
  bool may_place_line_notes();
  library::Regions start{};  // the regions the current distribution started from

  bool skipped(library::Location loc) const;
  Abs insertion_width() const;
  // True when the float went into an insertion area (or was placed there before); a
  // relayout stop after a new insertion.
  FlowResult<bool> insert_float(const PlacedChild& placed, const library::Regions& regions);
  NoteStyle notes{};
  // The root flow's styles and the locator its line numbers are placed under.
  const StyleChain* line_styles = nullptr;
  library::SplitLocator line_numbers{};
  // A finished column whose numbers are laid out once the flow is done, beside those of
  // the other columns: its frame is the region's (one column and nothing inserted around
  // it at the region), which nothing changes before then.
  struct UnnumberedColumn {
    std::size_t region = 0;  // among the flow's frames
    library::Locator locator;
    std::size_t column = 0;
  };
  std::vector<UnnumberedColumn> unnumbered{};
  // Where those columns go instead when they are numbered while the flow goes on.
  ColumnNumberer* numberer = nullptr;
  // The frames the flow has finished so far: the region an unnumbered column goes to.
  std::size_t regions_done = 0;
  // Numbers the unnumbered columns, side by side on the pool, in `frames`; their reports
  // go to the engine in column order, and the first column's error is the result.
  SourceResult<void> number_columns(std::vector<Frame>& frames);
  Abs parent_width() const;
  // Lays the float out and puts it at the top or the bottom of its area, unless it does
  // not fit and the regions may progress (false then).
  FlowResult<bool> place_float(const PlacedChild& placed, library::Regions& regions, bool forced,
                               bool queued);
  // The floats queued from earlier columns, at the head of a new one.
  FlowResult<void> place_queued_floats(library::Regions regions);
  // Places the footnotes whose references a frame about to be placed holds (the root
  // flow only): a relayout stop when one was placed, a finish stop when the frame must
  // move on with its first note. `waiting`: the tags waiting for the flow's next frame go
  // with this frame, so the notes they start are its own.
  FlowResult<void> footnotes(const library::Regions& regions, const Frame& frame, Abs need,
                             bool breakable, bool migratable, bool waiting = true);
  // The same for a line, whose notes were found where it was collected.
  FlowResult<void> footnotes(const library::Regions& regions, const LineChild& line);
  // Places the notes found for a frame (see `footnotes`).
  FlowResult<void> place_notes(const library::Regions& regions,
                               std::span<const std::pair<Abs, Content>> found, Abs need,
                               bool breakable, bool migratable, bool waiting);
  // The notes inside the floats placed at the head of the column or over the region,
  // behind the notes queued from earlier columns.
  void queue_float_notes();
  // One note and the notes nested in its entry; the nested ones are appended to `more`.
  // `in_flow`: the note's reference is in the frame being placed, not in an earlier column.
  SourceResult<Frame> separator_frame(Size base);
  FlowResult<bool> footnote(const Content& note, library::Regions& regions, Abs flow_need,
                            bool migratable, std::vector<Content>& more, bool in_flow);
  // Once a column's flow is final: the notes placed for references that its last layout
  // moved on to the next column leave this column's area and wait for the next one.
  void follow_moved_references(const Frame& flow);
  // Lays out the entries of the notes that the flow's lines hold side by side on the pool,
  // once, when the first note is met: an entry is laid out again where its note is placed,
  // in the space left there, but its paragraphs are then taken from the memo.
  void lay_entries_ahead(const library::Regions& regions);
  // The notes of the flow's lines whose entries are worth laying out ahead, in order.
  std::vector<std::pair<Content, library::Location>> entries_to_lay_ahead() const;
  bool entries_ahead = false;
  // A note's entry in `pod`: taken from the entry's layout in the full height where that
  // is the same (see `entry_in_full_height`), else laid out in `pod` itself.
  SourceResult<library::Fragment> lay_entry(const Content& note, library::Location loc,
                                            const library::Regions& pod);
  // The queued notes and the rest of a long entry, at the head of a new column.
  FlowResult<void> place_queued_notes(library::Regions regions);
  FlowResult<Frame> column(library::Regions regions);
  FlowResult<Frame> columns(library::Regions pod);
};

FlowResult<Frame> compose_region(Composer& composer, const library::Regions& regions);

// The locators a flow takes of the split it is given, in its order: its children's, and
// at the page body the line numbers'. A caller that reuses a flow takes them again.
struct FlowLocators {
  library::Locator collector;
  std::optional<library::Locator> line_numbers;
};
FlowLocators flow_locators(library::SplitLocator& locator, FlowLevel level);

// Whether the frame or a group inside it holds a tag that `wanted` takes.
template <class Wanted>
bool holds_tag(const Frame& frame, const Wanted& wanted) {
  std::vector<const Frame*> open{&frame};
  while (!open.empty()) {
    const Frame* f = open.back();
    open.pop_back();
    for (const auto& [pos, item] : f->items()) {
      if (const auto* tag = std::get_if<library::TagItem>(&item.v)) {
        if (wanted(*tag)) return true;
      } else if (const auto* g = std::get_if<library::FrameGroup>(&item.v)) {
        open.push_back(&g->frame);
      }
    }
  }
  return false;
}

// Whether a numbered line is in the frame or its groups.
bool holds_line_markers(const Frame& frame);

// Asks for the line counter's run through the document, which every number reads: the
// run and the hash of its updates are kept by the introspector and the memo, so that
// the numbers laid out side by side find them there rather than each worker computing
// them at once. What is asked is recorded as the numbers would record it.
void ask_line_counter_ahead(library::Engine& engine);

// Lays the numbers of a finished column of the root flow out, reading the frame only.
SourceResult<ColumnNumbers> number_column(library::Engine& engine, const FlowConfig& config,
                                          const StyleChain& styles, const library::Locator& locator,
                                          std::size_t column, const Frame& frame);

// Puts a column's numbers into its frame.
void put_line_numbers(Frame& frame, ColumnNumbers numbers);

// Numbers the lines of a finished column of the root flow in its margin: frames added
// to `frame`, and with page scope the counter's reset ahead of the first column's content.
SourceResult<void> layout_line_numbers(library::Engine& engine, const FlowConfig& config,
                                       const StyleChain& styles, const library::Locator& locator,
                                       std::size_t column, Frame& frame);

}  // namespace morvane::layout
