#pragma once
// Paragraph layout up to line breaking: the paragraph-wide settings read once, the
// children collected into one text with its items, and that text prepared: bidi levels,
// script runs, every run shaped over the font families with fallback, and CJK-Latin
// spacing. `shaping` holds the shaped runs and what line breaking asks of them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "morvane/library/arena.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/introspection/locator.hpp"
#include "morvane/library/layout/abs.hpp"
#include "morvane/library/layout/dir.hpp"
#include "morvane/library/layout/frame.hpp"
#include "morvane/library/model/par.hpp"
#include "morvane/library/realization.hpp"
#include "morvane/library/text/book.hpp"
#include "morvane/library/text/font.hpp"
#include "morvane/library/text/info.hpp"
#include "morvane/library/text/lang.hpp"
#include "morvane/library/text/props.hpp"

struct hb_shape_plan_t;

namespace morvane::layout::par {

using library::Abs;
using library::Content;
using library::Dir;
using library::Em;
using library::Frame;
using library::StyleChain;

// ---- Configuration ----

// Where a paragraph stands among its siblings, as the flow decides it.
enum class ParSituation : std::uint8_t { First, Consecutive, Other };

// The paragraph element's settings as the entry hands them in.
struct ParSettings {
  bool justify = false;
  library::Smart<library::Linebreaks> linebreaks;
  library::FirstLineIndent first_line_indent;
  Abs hanging_indent;
  // Read from the paragraph element's properties in the chain.
  static ParSettings of(const StyleChain& styles);
};

enum class FixedAlign : std::uint8_t { Left, Center, Right };

struct InlineConfig {
  bool justify = false;
  library::Linebreaks linebreaks = library::Linebreaks::Simple;
  Abs first_line_indent;
  Abs hanging_indent;
  std::optional<Content> numbering_marker;
  // The marker's hash, taken once by `configure` for every line that carries the marker;
  // none where the marker was put in otherwise.
  std::optional<utils::Hash128> numbering_marker_key;
  FixedAlign align = FixedAlign::Left;
  Abs font_size;
  Dir dir;
  // Present only when every child agrees with the paragraph.
  std::optional<bool> hyphenate;
  std::optional<library::text::Lang> lang;
  bool fallback = true;
  bool cjk_latin_spacing = true;
  library::text::Costs costs;
  library::JustificationLimits justification_limits;
};

InlineConfig configure(const ParSettings& settings, std::span<const library::RealizedPair> children,
                       const StyleChain& shared, std::optional<ParSituation> situation);

namespace shaping {

// The world's font book, asked for by the first piece that needs it: the pieces of one
// preparation, or of one line, then share the one recorded question.
class BookOnce {
 public:
  explicit BookOnce(library::Engine& engine) : engine_(engine) {}
  const library::text::FontBook& get();

 private:
  library::Engine& engine_;
  const library::text::FontBook* book_ = nullptr;
};

struct Adjustability {
  Em stretch_left, stretch_right, shrink_left, shrink_right;
};

struct ShapedGlyph {
  explicit ShapedGlyph(library::text::FontInstance f) : font(std::move(f)) {}
  library::text::FontInstance font;
  Em x_advance, x_offset, y_offset;  // y upward
  Abs size;
  Adjustability adjustability;
  std::size_t start = 0, end = 0;  // paragraph byte range of the glyph's cluster
  char32_t c = 0;
  std::uint16_t glyph_id = 0;
  bool safe_to_break = true;
  bool is_justifiable = false;
  std::uint8_t script = 0;  // UScriptCode

  bool is_space() const { return c == U' ' || c == 0xA0 || c == 0x3000; }
  bool is_cjk_punctuation() const;
  bool is_cjk_script() const;
};

enum class CjkPunctStyle : std::uint8_t { Default, TaiwanHongKong, Japanese };

// The glyphs of a run in visual order. Pieces cut at safe breaks share their parent's
// vector; a piece copies it only when it must change a glyph.
class Glyphs {
 public:
  Glyphs() = default;
  explicit Glyphs(std::vector<ShapedGlyph> owned);
  std::span<const ShapedGlyph> kept() const;
  std::size_t size() const { return end_ - begin_; }
  bool empty() const { return begin_ == end_; }
  // Whether the storage holds glyphs at all, kept or not.
  bool stored() const { return store_ && !store_->empty(); }
  // A view of kept glyphs [from, to), sharing the storage.
  Glyphs view(std::size_t from, std::size_t to) const;
  // Narrows the kept range; `from` and `to` index the kept glyphs.
  void keep(std::size_t from, std::size_t to);
  // The kept glyphs for writing; copies them first when the storage is shared.
  std::span<ShapedGlyph> make_mut();
  bool shares_with(const Glyphs& other) const { return store_ && store_ == other.store_; }
  // The glyphs `keep` left out of this view, in front of and behind the kept ones: the
  // spaces at a line's end, which the text keeps but the line's width does not.
  std::span<const ShapedGlyph> trimmed_before() const;
  std::span<const ShapedGlyph> trimmed_after() const;

 private:
  std::shared_ptr<std::vector<ShapedGlyph>> store_;
  std::size_t begin_ = 0, end_ = 0;
  std::size_t view_begin_ = 0, view_end_ = 0;  // the view before `keep` narrowed it
  bool borrowed_ = false;
};

struct ShapedText {
  Glyphs glyphs;
  std::string_view text;
  StyleChain styles;
  std::size_t base = 0;
  library::text::Lang lang = library::text::Lang::kEnglish;
  // The face variant the styles ask for; left at its default where the world has no
  // faces, since nothing selects by it there.
  library::text::FaceVariant variant;
  std::optional<library::text::Region> region;
  Dir dir;

  Abs width() const;
  // Top and bottom extent above and below the baseline.
  std::pair<Abs, Abs> measure(library::Engine& engine) const;
  std::pair<Abs, Abs> measure(library::Engine& engine, BookOnce& book) const;
  // The kept glyph in front of which the run may be cut at paragraph offset `index`.
  std::optional<std::size_t> find_safe_to_break(std::size_t index) const;
  // `reshape` of a piece whose ends are not both safe, keeping the glyphs between them.
  std::optional<ShapedText> reshape_ends(library::Engine& engine, std::size_t start,
                                         std::size_t end, std::optional<std::size_t> left,
                                         std::optional<std::size_t> right) const;
  // The piece between paragraph offsets; shares glyphs when both ends are safe.
  ShapedText reshape(library::Engine& engine, std::size_t start, std::size_t end) const;
  // A one-glyph run holding a hyphen for `base_run` at `pos`, if a font has one.
  static std::optional<ShapedText> hyphen(library::Engine& engine, bool fallback,
                                          const ShapedText& base_run, std::size_t pos, bool soft);
};

ShapedText shape(library::Engine& engine, std::size_t base, std::string_view text,
                 const StyleChain& styles, Dir dir, library::text::Lang lang,
                 std::optional<library::text::Region> region);
ShapedText shape(library::Engine& engine, BookOnce& book, std::size_t base, std::string_view text,
                 const StyleChain& styles, Dir dir, library::text::Lang lang,
                 std::optional<library::text::Region> region);

CjkPunctStyle cjk_punctuation_style(library::text::Lang lang,
                                    std::optional<library::text::Region> region);
Adjustability base_adjustability(const ShapedGlyph& g, CjkPunctStyle style,
                                 const library::JustificationLimits& limits, bool last_in_cluster,
                                 Abs size);
bool is_cjk_left_aligned_punctuation(char32_t c, CjkPunctStyle style, Em w, Em stretch_right);
bool is_cjk_right_aligned_punctuation(char32_t c, Em w, Em stretch_left);
bool is_cjk_center_aligned_punctuation(char32_t c, CjkPunctStyle style);

// The shaper's plan for a font, direction, script, language and feature list; built once
// per distinct five and shared by every thread.
struct PlanFeature {
  std::uint32_t tag = 0, value = 0, start = 0, end = 0xFFFFFFFF;
};
std::shared_ptr<hb_shape_plan_t> create_shape_plan(const library::text::FontInstance& font,
                                                   bool rtl, std::uint32_t script_tag,
                                                   std::string_view language,
                                                   std::span<const PlanFeature> features);
// The same for a caller that kept the key of these five from an earlier request.
utils::Hash128 shape_plan_key(const library::text::FontInstance& font, bool rtl,
                              std::uint32_t script_tag, std::string_view language,
                              std::span<const PlanFeature> features);
std::shared_ptr<hb_shape_plan_t> create_shape_plan(const utils::Hash128& key,
                                                   const library::text::FontInstance& font,
                                                   bool rtl, std::uint32_t script_tag,
                                                   std::string_view language,
                                                   std::span<const PlanFeature> features);
// How many plans were built and how many requests the cache answered, in this process.
std::size_t plans_built();
std::size_t plan_requests();
// How many glyph vectors pieces copied from a shared storage, in this process.
std::size_t glyph_copies();

}  // namespace shaping

// ---- Collection ----

struct Tagged {
  const library::Content* tag;  // a TagElem
};

struct Absolute {
  Abs amount;
  bool weak = false;
};

struct Fractional {
  library::Fr fraction;
  // The box laid out at finalisation, when the space comes from one.
  const library::Content* box = nullptr;
  library::Locator locator;
  StyleChain styles;
};

struct Skip {
  std::string_view text;  // a static text
};

struct Item {
  std::variant<shaping::ShapedText, Absolute, Fractional, Frame, Tagged, Skip> v;
  // The length of the item's text in the paragraph.
  std::size_t textual_len() const;
  // The text that stands for the item in the paragraph.
  std::string_view textual() const;
};

struct Segment {
  struct Text {
    std::size_t len = 0;
    StyleChain styles;
  };
  std::variant<Text, Item> v;
};

struct SpanEntry {
  std::size_t len = 0;
  library::Span span;
};
using SpanMap = std::vector<SpanEntry>;

struct Collected {
  std::string text;
  std::vector<Segment> segments;
  SpanMap spans;
};

library::SourceResult<Collected> collect(library::Engine& engine,
                                         std::span<const library::RealizedPair> children,
                                         const library::Locator& locator, library::Size region,
                                         const InlineConfig& config);

// ---- Preparation ----

struct BidiInfo {
  std::vector<std::uint8_t> classes;  // UCharDirection per byte
  std::vector<std::uint8_t> levels;   // per byte
  struct Paragraph {
    std::size_t start = 0, end = 0;
    std::uint8_t level = 0;
  };
  std::vector<Paragraph> paragraphs;
};

struct Preparation {
  std::string_view text;
  const InlineConfig* config = nullptr;
  std::optional<BidiInfo> bidi;
  struct Entry {
    std::size_t start = 0, end = 0;
    Item item;
  };
  std::vector<Entry> items;
  std::vector<std::uint32_t> indices;
  SpanMap spans;
  // The hyphen shaped for each style of the paragraph, as line breaking tries lines that
  // end in one: a run's styles, direction and variant choose the same hyphen each time.
  struct Hyphen {
    StyleChain styles;
    library::Dir dir;
    library::text::FaceVariant variant;
    std::optional<shaping::ShapedText> text;
  };
  mutable std::vector<Hyphen> hyphens;
};

Preparation prepare(library::Engine& engine, const InlineConfig& config, std::string_view text,
                    std::vector<Segment> segments, SpanMap spans);

// The levels of `text` under a given paragraph level, one per byte, and the bidi paragraphs.
BidiInfo bidi_levels(std::string_view text, std::uint8_t base_level);

// ---- Inline boxes ----

library::SourceResult<Frame> layout_box(const library::Content& box, library::Engine& engine,
                                        const library::Locator& locator, const StyleChain& styles,
                                        library::Size region);

// ---- One paragraph, up to its prepared form ----

// A paragraph's children realized, configured, collected and prepared, for callers that
// want its prepared form (the developer command; line breaking goes on from here).
struct PreparedPar {
  library::Arenas arenas;
  std::vector<library::RealizedPair> children;
  InlineConfig config;
  Collected collected;
  Preparation prep;
};
library::SourceResult<std::unique_ptr<PreparedPar>> prepare_par(
    library::Engine& engine, const Content& par, const library::Locator& locator,
    const StyleChain& styles, library::Size region, std::optional<ParSituation> situation);

}  // namespace morvane::layout::par
