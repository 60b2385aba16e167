#pragma once
// Line breaking of a prepared paragraph: where it may break (the Unicode line segmenter,
// breaks inside web addresses, hyphenation), the candidate lines built over the
// preparation's items, and the two breakers that choose among them: first fit, and the
// optimising search that minimises the paragraph's total cost.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "morvane/layout/layout.hpp"
#include "morvane/layout/par.hpp"
#include "morvane/library/text/item.hpp"
#include "morvane/library/text/records.hpp"

namespace morvane::layout::par {

// ---- Break opportunities ----

enum class BreakKind : std::uint8_t { Normal, Mandatory, Hyphen };

struct Breakpoint {
  std::size_t end = 0;
  BreakKind kind = BreakKind::Normal;
  // Hyphen: the characters of the word before and after the point, each at most 255.
  std::uint8_t before = 0, after = 0;
};

// Calls `f` once per opportunity of the prepared text, in increasing order of `end`; the
// last one is mandatory at the end of the text. An empty text has none.
void breakpoints(const Preparation& p, const std::function<void(const Breakpoint&)>& f);
std::vector<Breakpoint> breakpoints(const Preparation& p);

// Which segmenter a paragraph uses: the Chinese and Japanese one for a uniform zh or ja.
enum class Segmenter : std::uint8_t { Default, ChineseJapanese };
Segmenter segmenter_for(const InlineConfig& config);

// The hyphenation language at a text offset: the paragraph's when uniform, else the
// covering text item's; none for other items and for codes the patterns don't know.
std::optional<library::text::Lang> lang_at(const Preparation& p, std::size_t offset);

namespace hyphenation {
// Whether there are patterns for a language (two-letter codes only).
bool supported(library::text::Lang lang);
// The byte offsets inside `word` (UTF-8, letters only) after which it may be hyphenated,
// in order, keeping the patterns' own minimum part lengths. `out` is cleared first.
void syllable_breaks(library::text::Lang lang, std::string_view word,
                     std::vector<std::size_t>& out);
}  // namespace hyphenation

// ---- Lines ----

// What a line's text ends with, for hyphen penalties and repetition.
enum class TrailingDash : std::uint8_t { SoftHyphen, HardHyphen, OtherDash };

// One item of a line: borrowed from the preparation, or its own (a re-shaped piece, a
// changed copy, an inserted hyphen). Copies of shaped text share their glyphs until one
// of them changes a glyph.
class LineEntry {
 public:
  static LineEntry borrowed(const Item& item, std::uint32_t logical);
  static LineEntry owned(Item item, std::uint32_t logical);
  const Item& item() const { return owned_ ? *owned_ : *borrowed_; }
  std::uint32_t logical() const { return logical_; }
  bool is_owned() const { return owned_.has_value(); }
  // The entry's shaped text for changing, made its own first; none for other items.
  shaping::ShapedText* text_mut();
  const shaping::ShapedText* text() const { return std::get_if<shaping::ShapedText>(&item().v); }
  Abs width() const;

 private:
  const Item* borrowed_ = nullptr;
  std::optional<Item> owned_;
  std::uint32_t logical_ = 0;
};

// The logical indices of a repeated hyphen at a line's start and an inserted one at its
// end; an item at position i of the preparation is i + 1.
inline constexpr std::uint32_t kHyphenBefore = 0;
inline constexpr std::uint32_t kHyphenAfter = 0xFFFFFFFF;

struct Line {
  std::vector<LineEntry> items;  // visual order, left to right
  Abs width;                     // natural width
  bool justify = false;
  std::optional<TrailingDash> trailing_dash;
  std::size_t start = 0, end = 0;  // the range of the text the line covers

  // What the line's glyphs can give and take, and how many can take extra space: one
  // pass over the glyphs, since the breaker asks for all three of every candidate.
  struct Adjustability {
    Abs stretch, shrink;
    std::size_t justifiables = 0;
  };
  Adjustability adjustability() const;
  bool has_negative_width_items() const;
};

Line line(library::Engine& engine, const Preparation& p, std::size_t start, std::size_t end,
          const Breakpoint& breakpoint, const Line* previous);
// How many lines `line` has built in this process, for tests that bound the breakers' work.
std::size_t lines_built();

// What the breaker weighs of a candidate line.
struct LineMetrics {
  Abs width;
  Line::Adjustability adjustability;
  bool justify = false;
  std::optional<TrailingDash> trailing_dash;
  bool negative_width = false;
};

// The metrics of `line(engine, p, start, end, breakpoint, previous)` read off the prepared
// glyphs without building the line; none where its ends need shaping again or adjusting.
std::optional<LineMetrics> line_metrics(library::Engine& engine, const Preparation& p,
                                        std::size_t start, std::size_t end,
                                        const Breakpoint& breakpoint, const Line* previous);
LineMetrics metrics_of(const Line& l);

// What `line_metrics` reads of a candidate before summing it: the items the line keeps
// and, of text, the prepared glyphs it keeps. Holds views of the preparation and of its own
// hyphen glyph, so it is neither copied nor moved. One that remembers keeps what the
// candidates of one preparation share (safe breaks, line ends, hyphens), for a search
// that reads many of them.
class LineReading {
 public:
  explicit LineReading(bool remembers = false);
  ~LineReading();
  LineReading(const LineReading&) = delete;
  LineReading& operator=(const LineReading&) = delete;

  // False where `line` must build the line: its ends need shaping again or adjusting, or
  // the previous line ends in a hard hyphen.
  bool read(library::Engine& engine, const Preparation& p, std::size_t start, std::size_t end,
            const Breakpoint& breakpoint, std::optional<TrailingDash> previous_dash);
  // The metrics `line_metrics` gives for what was read.
  LineMetrics sum() const;

  // Where summing a line stopped, so that a longer line from the same start goes on from
  // there: the same additions in the same order, so the same sums to the bit.
  struct Partial {
    struct Key {
      const void* at = nullptr;  // the first glyph, or the item
      std::size_t size = 0;      // glyphs
      bool text = false;
      bool operator==(const Key&) const = default;
    };
    static constexpr std::size_t kPieces = 4;
    std::array<Key, kPieces> keys{};
    std::size_t count = 0;
    bool valid = false, open = false;  // open: the last piece's width not yet added
    double closed_width = 0, open_width = 0, stretch = 0, shrink = 0;
    std::size_t justifiables = 0;
    bool negative_width = false;
  };
  // The same as `sum()`, going on from `partial` where it holds a shorter line from the same
  // start, and leaving this line's in it.
  LineMetrics sum(Partial& partial) const;

 private:
  struct Piece {
    const Item* item = nullptr;                 // null for text
    const shaping::ShapedText* text = nullptr;  // the run the glyphs come from
    std::span<const shaping::ShapedGlyph> glyphs;
  };
  struct Memo;

  std::vector<Piece> pieces_;
  std::size_t from_ = 0, to_ = 0;  // the pieces left once weak spacing is dropped at the ends
  std::optional<shaping::ShapedGlyph> hyphen_;
  bool justify_ = false;
  std::optional<TrailingDash> trailing_dash_;
  std::unique_ptr<Memo> memo_;
};

// Running totals of a paragraph's widths with every glyph and item counted as at least
// zero wide: an upper bound of a line's width in constant time, so that first-fit
// breaking need not build every candidate of a line that never fills (a paragraph of
// glyphs without advances would otherwise cost the square of its length).
class WidthBounds {
 public:
  // `fontless`: the world has no fonts, so no piece of a text shapes to any glyph.
  WidthBounds(const Preparation& p, bool fontless);
  // Whether `line(engine, p, start, end, breakpoint, previous)` is surely no wider than
  // `width`. False wherever the line's ends could add width (hyphens, shaping a cut again,
  // narrowed end glyphs, reordering) or its items are not finite.
  bool surely_fits(const Preparation& p, std::size_t start, std::size_t end,
                   const Breakpoint& breakpoint, const Line* previous, Abs width) const;

 private:
  // Per item, n + 1 running totals; per text item, its kept glyphs' running totals from
  // `glyph_from_[i]`.
  std::vector<double> item_upper_, item_magnitude_;
  std::vector<std::uint32_t> non_finite_;
  std::vector<std::size_t> glyph_from_;
  std::vector<double> glyph_upper_;
  bool fontless_ = false;
};

// ---- Breaking ----

std::vector<Line> linebreak_simple(library::Engine& engine, const Preparation& p, Abs width);
std::vector<Line> linebreak_optimized(library::Engine& engine, const Preparation& p, Abs width);
// By the paragraph's `linebreaks` setting.
std::vector<Line> linebreak(library::Engine& engine, const Preparation& p, Abs width);

// The adjustment ratio of a line of `line_width` in `available`: clamped to [-2, 10], and
// bounded below only.
std::pair<double, double> raw_ratio(const InlineConfig& config, std::size_t justifiables,
                                    Abs available, Abs line_width, Abs stretch, Abs shrink);

// How many line candidates the optimising search built, in this process (both passes).
std::size_t optimized_candidates();

// ---- Into frames ----

// A run's frame, its glyphs spread by the line's justification.
Frame build_text(library::Engine& engine, const shaping::ShapedText& run, const SpanMap& spans,
                 double ratio, Abs extra);
Frame build_text(library::Engine& engine, shaping::BookOnce& book, const shaping::ShapedText& run,
                 const SpanMap& spans, double ratio, Abs extra);
namespace deco {
// Adds a decoration's lines or highlight for one text item placed at `pos` (its y holding
// the baseline shift `shift`) to the frame.
void decorate(Frame& frame, const library::text::Decoration& deco,
              const library::text::TextItem& run, Abs width, Abs shift, library::Point pos);
}  // namespace deco

// One line's frame, as wide as the paragraph.
library::SourceResult<Frame> commit(library::Engine& engine, const Preparation& p, const Line& line,
                                    Abs width, Abs region_height, library::SplitLocator& split);

// The paragraph's lines committed and placed, in a region of `region` that they fill in
// width when `expand`.
library::SourceResult<std::vector<Frame>> finalize(library::Engine& engine, const Preparation& p,
                                                   const std::vector<Line>& lines,
                                                   library::Size region, bool expand,
                                                   const library::Locator& locator);

// A paragraph element, or inline content, up to its prepared form; and the width its
// lines break in.
library::SourceResult<std::unique_ptr<PreparedPar>> prepare_any(
    library::Engine& engine, const Content& par, const library::Locator& locator,
    const StyleChain& styles, library::Size region, ParagraphPlace place);
Abs break_width(const PreparedPar& prepared, library::Size region);

// Sees every paragraph's lines as paragraph layout chooses them (null: nobody); for the
// developer command's listing.
// How many paragraphs were laid out rather than taken from the cache, in this process.
std::size_t paragraphs_laid_out();

using LineObserver = void (*)(const PreparedPar& prepared, const std::vector<Line>& lines,
                              Abs width);
void set_line_observer(LineObserver observer);
// Whether an observer is set. Layout then goes on one worker, in the order it makes its
// lines, and nothing is laid out ahead of its place: the place would find that in the
// memo and show the observer nothing, and the observer keep a layout never placed.
bool observing_lines();
// Hands lines chosen outside paragraph layout, as it would have chosen them, to the
// observer.
void observe_lines(const PreparedPar& prepared, const std::vector<Line>& lines, Abs width);

}  // namespace morvane::layout::par
