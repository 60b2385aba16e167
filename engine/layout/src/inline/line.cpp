/*
 * Turns a byte range of a prepared paragraph into one laid-out line, and measures candidate ranges
 * without building them. `line` works out what the range's end means, collects the items in visual
 * order, adds hyphens, drops weak spacing at the edges, narrows edge glyphs and sums the width.
 * `LineReading` gets the same metrics from views into the prepared glyphs, and `read` answers
 * false where the line would need reordering, fresh shaping or a changed edge glyph, which leaves
 * the range to `line`. `WidthBounds` is coarser still: prefix sums give an upper bound that can
 * prove a fit but not an overflow. These paths share `line_end` and must agree on which items a
 * range collects, so a change to one has to be carried to the others.
 */
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <atomic>
#include <cmath>

#include "morvane/layout/lines.hpp"
#include "morvane/library/text/info.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::layout::par {

namespace {

using shaping::CjkPunctStyle;
using shaping::ShapedGlyph;
using shaping::ShapedText;

// A NaN or infinite product counts as zero, so that one bad glyph cannot spoil the sum of a whole
// line.
double finite(double v) { return std::isfinite(v) ? v : 0.0; }

// The characters that themselves force a break. At a mandatory break `line_end` drops only these,
// so spaces written before a newline keep their width.
bool is_mandatory_class(char32_t c) {
  const std::int32_t lb = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_LINE_BREAK);
  return lb == U_LB_MANDATORY_BREAK || lb == U_LB_CARRIAGE_RETURN || lb == U_LB_LINE_FEED ||
         lb == U_LB_NEXT_LINE;
}

bool is_white_space(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

// ASCII is settled by range, and no code point from 0x80 to 0xBF is an upper case letter, so the
// property lookup is left to 0xC0 and above.
bool is_uppercase(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return c >= 0xC0 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

// U+30FC, the long vowel mark, has the script Common in Unicode and would fail the script test, so
// it is matched by hand. A failed lookup counts as no.
bool is_cj_char(char32_t c) {
  if (c == 0x30FC) return true;
  UErrorCode err = U_ZERO_ERROR;
  const UScriptCode s = uscript_getScript(static_cast<UChar32>(c), &err);
  return U_SUCCESS(err) && (s == USCRIPT_HAN || s == USCRIPT_HIRAGANA || s == USCRIPT_KATAKANA);
}

// The same test as `is_cj_char`, on the script the glyph already carries, which saves the lookup.
bool is_cj_glyph(const ShapedGlyph& g) {
  return g.c == 0x30FC || g.script == USCRIPT_HAN || g.script == USCRIPT_HIRAGANA ||
         g.script == USCRIPT_KATAKANA;
}

// The brackets whose left blank `line` removes at a line's start. Each is above 0x7F, which the
// ASCII shortcut in `may_adjust_start` relies on.
bool is_opening_bracket(char32_t c) {
  switch (c) {
    case 0x3008:
    case 0x300A:
    case 0x300C:
    case 0x300E:
    case 0x3010:
    case 0x3014:
    case 0x3016:
    case 0xFF08:
    case 0xFF3B:
    case 0xFF5B:
      return true;
    default:
      return false;
  }
}

// Only decides from the text whether a line's last glyph is worth looking at; `line` then asks
// `is_cjk_left_aligned_punctuation` about the glyph itself. The closing quotes U+2019 and U+201D
// are in this list, while the opening ones are tested apart, in `may_adjust_start`.
bool is_closing_punctuation(char32_t c) {
  switch (c) {
    case 0x2019:
    case 0x201D:
    case 0x3001:
    case 0x3002:
    case 0x3009:
    case 0x300B:
    case 0x300D:
    case 0x300F:
    case 0x3011:
    case 0x3015:
    case 0x3017:
    case 0xFF01:
    case 0xFF09:
    case 0xFF0C:
    case 0xFF0E:
    case 0xFF1A:
    case 0xFF1B:
    case 0xFF1F:
    case 0xFF3D:
    case 0xFF5D:
      return true;
    default:
      return false;
  }
}

// The hyphen of `t`'s style, shaped once per paragraph style.
const Preparation::Hyphen& hyphen_of(library::Engine& engine, const Preparation& p,
                                     const ShapedText& t) {
  // A linear search over style, direction and variant. A miss appends to the preparation even
  // though it is passed as const, and an append may move the entries: hold the returned reference
  // only until the next call, or keep an index as `LineReading` does.
  for (const Preparation::Hyphen& h : p.hyphens)
    if (h.styles.same(t.styles) && h.dir == t.dir && h.variant == t.variant) return h;
  // An entry is stored even when shaping gives no text, so that a failed hyphen is not shaped
  // again for the same style.
  p.hyphens.push_back(Preparation::Hyphen{
      t.styles, t.dir, t.variant, ShapedText::hyphen(engine, p.config->fallback, t, 0, false)});
  return p.hyphens.back();
}

// The hyphen after (or, repeated, before) `t` at `pos`.
std::optional<ShapedText> hyphen_at(library::Engine& engine, const Preparation& p,
                                    const ShapedText& t, std::size_t pos, bool soft) {
  // Works on a copy, as the cached hyphen is shared by every line of its style: `make_mut` gives
  // the copy glyphs of its own to change before they are moved to `pos`.
  const Preparation::Hyphen* found = &hyphen_of(engine, p, t);
  if (!found->text) return std::nullopt;
  ShapedText out = *found->text;
  ShapedGlyph& g = out.glyphs.make_mut().front();
  g.start = pos;
  // The byte length of the character the glyph stands for: U+00AD takes two bytes in UTF-8, "-"
  // takes one.
  g.end = pos + (soft ? 2 : 1);
  g.c = soft ? 0xAD : U'-';
  out.text = soft ? std::string_view("\u00AD") : std::string_view("-");
  out.base = pos;
  // Language and region are not part of the cache key, so the cached hyphen may come from a run
  // with others; the copy takes those of `t`.
  out.lang = t.lang;
  out.region = t.region;
  return out;
}

// Whether a hyphen that ended the previous line is written again at the start of this one, given
// the language of the run before the break. Spanish does so only if the new line does not start
// with a capital: "japonés" repeats it, "Japonés" does not. An empty range repeats nothing in
// Spanish, but does in the languages listed first.
bool repeats_hyphen(const ShapedText& t, std::string_view range) {
  const std::string_view code = t.lang.as_str();
  if (code == "cs" || code == "dsb" || code == "hr" || code == "pl" || code == "pt" || code == "sk")
    return true;
  if (code != "es" || range.empty()) return false;
  return !is_uppercase(utils::decode_utf8(range, 0).scalar);
}

// Tagged entries take no width and may lie at the very end, so the last entry that counts is
// looked for behind them. The pointer holds only until the vector grows or shrinks.
const LineEntry* last_non_tag(const std::vector<LineEntry>& items) {
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (!std::holds_alternative<Tagged>(it->item().v)) return &*it;
  return nullptr;
}

LineEntry* last_non_tag_mut(std::vector<LineEntry>& items) {
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (!std::holds_alternative<Tagged>(it->item().v)) return &*it;
  return nullptr;
}

LineEntry* first_non_tag_mut(std::vector<LineEntry>& items) {
  for (LineEntry& e : items)
    if (!std::holds_alternative<Tagged>(e.item().v)) return &e;
  return nullptr;
}

// The glyphs of the items, kept range only, over which `f` runs.
template <class F>
void each_kept(const std::vector<LineEntry>& items, F&& f) {
  for (const LineEntry& e : items)
    if (const ShapedText* t = e.text())
      for (const ShapedGlyph& g : t->glyphs.kept()) f(g);
}

// One visual run of the line: the items over [from, to) in logical order, reversed when
// the run goes right to left.
struct RunCollector {
  library::Engine& engine;
  const Preparation& p;
  // Text offset where the visible text ends; glyphs that start at or after it are dropped from the
  // kept range.
  std::size_t trim;
  std::vector<LineEntry>& out;
  // Receives an empty text when a text item has nothing inside the run; a later one replaces an
  // earlier one. `line` uses it only if the line got no text at all.
  std::optional<LineEntry>& fallback;

  void operator()(std::size_t from, std::size_t to, bool rtl) {
    const std::size_t n = p.items.size();
    if (n == 0) return;
    std::size_t i = 0;
    // Offset 0 starts at the very first item instead of asking `indices`, so that items without
    // text ahead of the first character are collected too.
    if (from != 0) {
      if (from < p.text.size() && from < p.indices.size()) {
        i = p.indices[from];
      } else {
        // An empty range at the end of the text: only what lies there.
        while (i < n && p.items[i].end < from) ++i;
      }
    }
    // `out` may already hold a repeated hyphen and earlier runs; only the entries from here on are
    // reversed at the end.
    const std::size_t first = out.size();
    // Room for the items up to the end of the range, and a few zero-width ones there, so
    // that a line of a great many pieces is not regrown by doubling.
    if (out.empty()) {
      const std::size_t last = to < p.text.size() && to < p.indices.size() ? p.indices[to] : n;
      if (last > i) out.reserve(std::min(n - i, last - i + 16));
    }
    for (; i < n; ++i) {
      const Preparation::Entry& e = p.items[i];
      // The second half of the test admits items without length that lie exactly at the end. With
      // `to` = 5 an item 5..5 is collected, as 5 <= 5, while an item 5..8 ends the loop.
      if (!(e.start < to || e.end <= to)) break;
      // The item's place in logical order, counted from 1. It stays with the entry when the run is
      // reversed.
      const auto logical = static_cast<std::uint32_t>(i + 1);
      const auto* t = std::get_if<ShapedText>(&e.item.v);
      if (t == nullptr) {
        out.push_back(LineEntry::borrowed(e.item, logical));
        continue;
      }
      // The part of the item inside the run: an item 10..20 in a run 15..30 gives 15..20.
      const std::size_t s = std::max(from, e.start), en = std::min(e.end, to);
      if (s >= en) {
        // Keeps style, language and direction without a glyph, so that a line with no text still
        // has a run to take them from.
        ShapedText empty;
        empty.text = t->text.substr(0, 0);
        empty.styles = t->styles;
        empty.base = s;
        empty.lang = t->lang;
        empty.variant = t->variant;
        empty.region = t->region;
        empty.dir = t->dir;
        fallback = LineEntry::owned(Item{std::move(empty)}, logical);
        continue;
      }
      // An item wholly inside the run is borrowed without a copy; a cut one is reshaped over its
      // part, and the entry owns the result.
      LineEntry entry = (s == e.start && en == e.end)
                            ? LineEntry::borrowed(e.item, logical)
                            : LineEntry::owned(Item{t->reshape(engine, s, en)}, logical);
      if (trim < en) keep_before(entry, trim);
      out.push_back(std::move(entry));
    }
    // Turns round the order of the pieces only; the glyphs inside each piece are left as they are.
    if (rtl) std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
  }

  // Trailing spaces stay shaped but leave the kept glyphs.
  static void keep_before(LineEntry& entry, std::size_t trim) {
    // Takes the span from the first to the last glyph that starts before `trim`, so it works
    // whether starts rise or fall. For starts 6, 4, 2, 0 and a trim of 5 the glyphs at 1 to 3
    // stay, giving `keep(1, 4)`.
    const ShapedText* t = entry.text();
    const auto gs = t->glyphs.kept();
    std::size_t lo = gs.size(), hi = 0;
    for (std::size_t k = 0; k < gs.size(); ++k)
      if (gs[k].start < trim) {
        lo = std::min(lo, k);
        hi = k + 1;
      }
    ShapedText* m = entry.text_mut();
    if (lo >= hi) {
      // No glyph starts before the trim: an empty range is kept, so the entry stays in the line
      // with zero width.
      m->glyphs.keep(gs.size(), gs.size());
    } else {
      m->glyphs.keep(lo, hi);
    }
  }
};

// The line's visual runs by the reordering rules L1 and L2 over the preparation's levels.
void visual_runs(const Preparation& p, std::size_t start, std::size_t end,
                 const std::function<void(std::size_t, std::size_t, bool)>& run) {
  // Needs `p.bidi` to be set. The runs are passed to `run` from left to right, each with its range
  // in the whole text.
  const BidiInfo& bidi = *p.bidi;
  std::uint8_t para = 0;
  // The paragraph holding `start` gives the base level, or 0 if none does. The `max` lets an empty
  // paragraph match at its own start: 7..7 is tested as 7..8.
  for (const auto& bp : bidi.paragraphs)
    if (bp.start <= start && start < std::max(bp.end, bp.start + 1)) {
      para = bp.level;
      break;
    }
  // Levels are stored per byte of text, so text offsets index them directly. They are copied
  // because L1 depends on where this line ends and must not change the paragraph's own levels.
  std::vector<std::uint8_t> levels(bidi.levels.begin() + static_cast<std::ptrdiff_t>(start),
                                   bidi.levels.begin() + static_cast<std::ptrdiff_t>(end));
  // L1: separators and the whitespace before them and at the line's end go to the
  // paragraph level.
  const std::string_view text = p.text.substr(start, end - start);
  // Starts as true because the end of the line acts like a separator. Walking backward, it stays
  // true over whitespace and formatting characters, turns false at the first other character and
  // true again at a separator.
  bool trailing = true;
  for (std::size_t at = text.size(); at > 0;) {
    const auto d = utils::decode_utf8_before(text, at);
    const std::size_t from = at - d.length;
    const auto dir = u_charDirection(static_cast<UChar32>(d.scalar));
    const bool separator = dir == U_BLOCK_SEPARATOR || dir == U_SEGMENT_SEPARATOR;
    const bool whitespace_like = dir == U_WHITE_SPACE_NEUTRAL || dir == U_LEFT_TO_RIGHT_ISOLATE ||
                                 dir == U_RIGHT_TO_LEFT_ISOLATE || dir == U_FIRST_STRONG_ISOLATE ||
                                 dir == U_POP_DIRECTIONAL_ISOLATE || dir == U_BOUNDARY_NEUTRAL ||
                                 dir == U_LEFT_TO_RIGHT_EMBEDDING ||
                                 dir == U_RIGHT_TO_LEFT_EMBEDDING ||
                                 dir == U_LEFT_TO_RIGHT_OVERRIDE ||
                                 dir == U_RIGHT_TO_LEFT_OVERRIDE || dir == U_POP_DIRECTIONAL_FORMAT;
    if (separator) {
      trailing = true;
      std::fill(levels.begin() + static_cast<std::ptrdiff_t>(from),
                levels.begin() + static_cast<std::ptrdiff_t>(at), para);
    } else if (trailing && whitespace_like) {
      std::fill(levels.begin() + static_cast<std::ptrdiff_t>(from),
                levels.begin() + static_cast<std::ptrdiff_t>(at), para);
    } else {
      trailing = false;
    }
    at = from;
  }
  struct Run {
    std::size_t from, to;
    std::uint8_t level;
  };
  std::vector<Run> runs;
  // Groups neighbouring bytes of equal level. The bytes of one character were given one level
  // above, so a reset cannot split a character.
  for (std::size_t k = 0; k < levels.size();) {
    std::size_t j = k + 1;
    while (j < levels.size() && levels[j] == levels[k]) ++j;
    runs.push_back(Run{start + k, start + j, levels[k]});
    k = j;
  }
  // L2: from the highest level down to the lowest odd one, reverse every sequence of runs
  // at that level or above.
  std::uint8_t highest = 0, lowest_odd = 255;
  // With no odd level in the line `lowest_odd` stays 255, the loop below does not run, and the
  // runs keep their logical order.
  for (const Run& r : runs) {
    highest = std::max(highest, r.level);
    if (r.level % 2 == 1) lowest_odd = std::min(lowest_odd, r.level);
  }
  // Runs A, B, C with levels 1, 2, 1: level 2 reverses B alone, then level 1 reverses all three,
  // giving C, B, A. The levels must go downward, since each pass works on the order the one before
  // it left.
  for (int level = highest; level >= lowest_odd && level > 0; --level) {
    for (std::size_t k = 0; k < runs.size();) {
      if (runs[k].level < level) {
        ++k;
        continue;
      }
      std::size_t j = k;
      while (j < runs.size() && runs[j].level >= level) ++j;
      std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(k),
                   runs.begin() + static_cast<std::ptrdiff_t>(j));
      k = j;
    }
  }
  for (const Run& r : runs) run(r.from, r.to, r.level % 2 == 1);
}

}  // namespace

// Holds only the item's address, so the preparation it lies in must outlive the entry and stay in
// place.
LineEntry LineEntry::borrowed(const Item& item, std::uint32_t logical) {
  LineEntry e;
  e.borrowed_ = &item;
  e.logical_ = logical;
  return e;
}

LineEntry LineEntry::owned(Item item, std::uint32_t logical) {
  LineEntry e;
  e.owned_.emplace(std::move(item));
  e.logical_ = logical;
  return e;
}

// Copies on the first write: a borrowed text is cloned into the entry, so changing it leaves the
// prepared paragraph as it was. For an item that is not text it returns null and copies nothing.
shaping::ShapedText* LineEntry::text_mut() {
  if (!owned_) {
    if (!std::holds_alternative<ShapedText>(borrowed_->v)) return nullptr;
    owned_.emplace(*borrowed_);
    borrowed_ = nullptr;
  }
  return std::get_if<ShapedText>(&owned_->v);
}

// Glyph advances are in em and are scaled by each glyph's size. A run is summed in double and
// turned into an `Abs` once, at its end; `LineReading::sum` follows the same steps so that both
// give the same width.
Abs LineEntry::width() const {
  const Item& it = item();
  if (const auto* t = std::get_if<ShapedText>(&it.v)) {
    double w = 0;
    for (const ShapedGlyph& g : t->glyphs.kept()) w += finite(g.x_advance.get() * g.size.to_raw());
    return Abs::raw(w);
  }
  if (const auto* a = std::get_if<Absolute>(&it.v)) return a->amount;
  if (const auto* f = std::get_if<Frame>(&it.v)) return f->width();
  return Abs::zero();
}

// Stretch and shrink are added over the kept glyphs only, so trimmed trailing spaces give a line
// no room to adjust.
Line::Adjustability Line::adjustability() const {
  double stretch = 0, shrink = 0;
  std::size_t n = 0;
  each_kept(items, [&](const ShapedGlyph& g) {
    stretch += finite((g.adjustability.stretch_left.get() + g.adjustability.stretch_right.get()) *
                      g.size.to_raw());
    shrink += finite((g.adjustability.shrink_left.get() + g.adjustability.shrink_right.get()) *
                     g.size.to_raw());
    n += g.is_justifiable ? 1 : 0;
  });
  // No space is added after a line's last character.
  if (const LineEntry* last = last_non_tag(items))
    if (const ShapedText* t = last->text(); t != nullptr && !t->glyphs.empty()) {
      // A line of 10 justifiable glyphs that ends in a Han character has 9 places to widen. The
      // check on `n` keeps the unsigned count from wrapping.
      const ShapedGlyph& g = t->glyphs.kept().back();
      if ((g.is_cjk_script() || g.c == 0x30FC || g.is_cjk_punctuation()) && n > 0) --n;
    }
  return {Abs::raw(stretch), Abs::raw(shrink), n};
}

// Looks at spacing and frames only; a text run of negative width is not reported.
bool Line::has_negative_width_items() const {
  for (const LineEntry& e : items) {
    if (const auto* a = std::get_if<Absolute>(&e.item().v); a && a->amount < Abs::zero())
      return true;
    if (const auto* f = std::get_if<Frame>(&e.item().v); f && f->width() < Abs::zero()) return true;
  }
  return false;
}

namespace {

// What a line's end makes of it: whether it is justified, the dash it ends in, whether a
// hyphen goes after it, and where its visible text ends.
struct LineEnd {
  bool justify = false;
  std::optional<TrailingDash> trailing_dash;
  bool insert_hyphen = false;
  std::size_t trim = 0;
};

// Whether a line starting (ending) with `c` may have its first (last) glyph narrowed.
// ASCII holds no bracket, quote or Chinese or Japanese character that would be narrowed.
bool may_adjust_start(const InlineConfig& config, char32_t c) {
  if (c < 0x80) return false;
  return is_opening_bracket(c) || c == 0x2018 || c == 0x201C ||
         (config.cjk_latin_spacing && is_cj_char(c));
}

// Both gates judge by the character alone. `LineReading` and `WidthBounds` give up when a gate
// says yes, so each must answer yes for every character whose glyph `line` would narrow; a
// needless yes costs only speed.
bool may_adjust_end(const InlineConfig& config, char32_t c) {
  if (c < 0x80) return false;
  return is_closing_punctuation(c) || (config.cjk_latin_spacing && is_cj_char(c));
}

// Limits whose minimum and maximum are both zero change nothing and count as no tracking.
bool tracks(const InlineConfig& config) {
  const auto& tracking = config.justification_limits.tracking;
  return tracking && !(tracking->min == library::Length{} && tracking->max == library::Length{});
}

LineEnd line_end(const Preparation& p, std::size_t start, std::size_t end,
                 const Breakpoint& breakpoint) {
  // Reads only the text and the kind of break, no glyphs, so it is cheap enough to call for each
  // candidate.
  const InlineConfig& config = *p.config;
  const std::string_view full = p.text.substr(start, end - start);
  LineEnd out;
  // U+2028 at the end justifies the line even if the paragraph is not justified and the break is
  // mandatory. Other lines that end in a mandatory break are left unjustified.
  out.justify =
      full.ends_with("\u2028") || (config.justify && breakpoint.kind != BreakKind::Mandatory);

  // A hyphen break falls inside a word whose text has no hyphen there, so one must be inserted.
  // The next branch does the same for a soft hyphen written in the text.
  if (breakpoint.kind == BreakKind::Hyphen) {
    out.trailing_dash = TrailingDash::SoftHyphen;
    out.insert_hyphen = true;
  } else if (full.size() >= 2 && full.ends_with("\u00AD")) {
    out.trailing_dash = TrailingDash::SoftHyphen;
    out.insert_hyphen = true;
  } else if (!full.empty()) {
    // Looks at the last character before trimming: "well-" ends in a hard hyphen, but "well- "
    // ends in a space and gets no dash.
    const char32_t last = utils::decode_utf8_before(full, full.size()).scalar;
    if (last == U'-')
      out.trailing_dash = TrailingDash::HardHyphen;
    else if (last == 0x2013 || last == 0x2014)
      out.trailing_dash = TrailingDash::OtherDash;
  }

  // A normal break after "foo  " at offset 0 trims to 3. A mandatory break after "foo \n" drops
  // only the newline and trims to 4. A hyphen break lies within a word, so nothing trails it.
  std::size_t trim = end;
  if (breakpoint.kind != BreakKind::Hyphen) {
    while (trim > start) {
      const auto d = utils::decode_utf8_before(p.text.substr(0, trim), trim);
      const bool drop =
          breakpoint.kind == BreakKind::Mandatory
              ? is_mandatory_class(d.scalar)
              : is_white_space(d.scalar) || library::text::is_default_ignorable(d.scalar);
      if (!drop) break;
      // The step is capped so that the trim stops at `start`.
      trim -= std::min(d.length, trim - start);
    }
  }
  out.trim = trim;
  return out;
}

}  // namespace

namespace {
// A plain tally shared by the threads. Relaxed order is enough, as no other data is published
// through it.
std::atomic<std::size_t> g_lines_built{0};
}  // namespace

std::size_t lines_built() { return g_lines_built.load(std::memory_order_relaxed); }

// Builds the line for text offsets `start` to `end`, which must lie on character boundaries. The
// order of the steps matters: the hyphens go in before weak spacing is dropped and end glyphs are
// narrowed, and the width is summed last, over what is left. Whole items stay borrowed, so `p`
// must outlive the result.
Line line(library::Engine& engine, const Preparation& p, std::size_t start, std::size_t end,
          const Breakpoint& breakpoint, const Line* previous) {
  g_lines_built.fetch_add(1, std::memory_order_relaxed);
  const InlineConfig& config = *p.config;
  const std::string_view full = p.text.substr(start, end - start);
  Line l;
  l.start = start;
  l.end = end;
  const LineEnd ends = line_end(p, start, end, breakpoint);
  l.justify = ends.justify;
  l.trailing_dash = ends.trailing_dash;
  const bool insert_hyphen = ends.insert_hyphen;
  const std::size_t trim = ends.trim;

  // Applies only after a hyphen that was written in the text; a break at a soft or inserted hyphen
  // repeats nothing. The language is that of the previous line's last run, and the hyphen goes in
  // ahead of the collected items.
  if (previous != nullptr && previous->trailing_dash == TrailingDash::HardHyphen)
    if (const LineEntry* last = last_non_tag(previous->items))
      if (const ShapedText* t = last->text(); t != nullptr && repeats_hyphen(*t, full))
        if (auto h = hyphen_at(engine, p, *t, trim, false))
          l.items.push_back(LineEntry::owned(Item{std::move(*h)}, kHyphenBefore));

  std::optional<LineEntry> fallback;
  RunCollector collect{engine, p, trim, l.items, fallback};
  // Without bidi data the whole range is one run in the paragraph's direction. An empty range
  // comes here as well, since `visual_runs` would find no levels in it and collect nothing, losing
  // the items that lie at that offset.
  if (!p.bidi || start == end) {
    collect(start, end, config.dir.kind == library::Dir::Kind::Rtl);
  } else {
    visual_runs(p, start, end,
                [&](std::size_t from, std::size_t to, bool rtl) { collect(from, to, rtl); });
  }
  // A repeated hyphen counts as text too, so a line that has one does not take the fallback.
  if (fallback && std::none_of(l.items.begin(), l.items.end(),
                               [](const LineEntry& e) { return e.text() != nullptr; }))
    l.items.push_back(std::move(*fallback));

  // The hyphen takes the style of the line's last run. If the last entry that is not a tag is
  // spacing or a frame, none is added.
  if (insert_hyphen)
    if (const LineEntry* last = last_non_tag(l.items))
      if (const ShapedText* t = last->text())
        if (auto h = hyphen_at(engine, p, *t, trim, true))
          l.items.push_back(LineEntry::owned(Item{std::move(*h)}, kHyphenAfter));

  // Weak spacing counts only between other content and is dropped at both ends. The test is false
  // for a tag, so weak spacing on the inner side of a tag stays.
  const auto weak = [](const LineEntry& e) {
    const auto* a = std::get_if<Absolute>(&e.item().v);
    return a != nullptr && a->weak;
  };
  {
    auto first = std::find_if_not(l.items.begin(), l.items.end(), weak);
    l.items.erase(l.items.begin(), first);
    while (!l.items.empty() && weak(l.items.back())) l.items.pop_back();
  }

  // If the whole range was trimmed away, no visible glyph is left to narrow.
  if (trim > start) {
    if (may_adjust_start(config, utils::decode_utf8(full, 0).scalar))
      if (LineEntry* e = first_non_tag_mut(l.items); e && e->text() && !e->text()->glyphs.empty()) {
        ShapedText* t = e->text_mut();
        ShapedGlyph& g = t->glyphs.make_mut().front();
        auto& a = g.adjustability;
        // Tells a quote drawn a full em wide from a narrow Latin one, as both share a code point:
        // the advance and the left stretch must come to exactly 1 em, such as 0.5 + 0.5.
        const bool quote_em =
            (g.c == 0x2018 || g.c == 0x201C) && g.x_advance.get() + a.stretch_left.get() == 1.0;
        if (is_opening_bracket(g.c) || quote_em) {
          // The blank lies left of the ink, so the glyph moves left by as much as its advance
          // loses. An advance of 1.0 with a left shrink of 0.5 becomes 0.5, and an offset of 0
          // becomes -0.5. Clearing the shrink keeps justification from taking the same blank
          // twice.
          g.x_advance = Em(g.x_advance.get() - a.shrink_left.get());
          g.x_offset = Em(g.x_offset.get() - a.shrink_left.get());
          a.shrink_left = Em(0);
        } else if (config.cjk_latin_spacing && is_cj_glyph(g) && g.x_offset.get() > 0) {
          // A positive offset is space put before the character, which has no neighbour at the
          // line's start. An advance of 1.25 with an offset of 0.25 becomes 1.0 with offset 0.
          g.x_advance = Em(g.x_advance.get() - g.x_offset.get());
          g.x_offset = Em(0);
          a.shrink_left = Em(0);
        }
      }
    if (may_adjust_end(config, utils::decode_utf8_before(p.text.substr(0, trim), trim).scalar))
      if (LineEntry* e = last_non_tag_mut(l.items); e && e->text() && !e->text()->glyphs.empty()) {
        ShapedText* t = e->text_mut();
        const CjkPunctStyle style = shaping::cjk_punctuation_style(t->lang, t->region);
        ShapedGlyph& g = t->glyphs.make_mut().back();
        auto& a = g.adjustability;
        if (shaping::is_cjk_left_aligned_punctuation(g.c, style, g.x_advance, a.stretch_right)) {
          // Here the blank lies right of the ink, so a shorter advance is enough and the offset
          // stays.
          g.x_advance = Em(g.x_advance.get() - a.shrink_right.get());
          a.shrink_right = Em(0);
        } else if (config.cjk_latin_spacing && is_cj_glyph(g) &&
                   g.x_advance.get() - g.x_offset.get() > 1.0) {
          // Leaves one em after the offset and drops the space beyond it: an advance of 1.25 with
          // offset 0 becomes 1.0. For a line of one glyph this sees the values the start step has
          // already changed.
          g.x_advance = Em(g.x_offset.get() + 1.0);
          a.shrink_right = Em(0);
        }
      }
  }

  // The last glyph gives up its stretch and shrink, so that justification adds or takes no letter
  // space at the line's end.
  if (tracks(config))
    if (LineEntry* e = last_non_tag_mut(l.items); e && e->text() && !e->text()->glyphs.empty()) {
      ShapedGlyph& g = e->text_mut()->glyphs.make_mut().back();
      g.adjustability = shaping::Adjustability{};
    }

  // Each entry is rounded to an `Abs` by itself before it is added; `LineReading::sum` has to
  // round at the same points.
  double w = 0;
  for (const LineEntry& e : l.items) w += e.width().to_raw();
  l.width = Abs::raw(finite(w));
  return l;
}

namespace {

// A null item marks a text piece in `LineReading`, and text is not weak.
bool is_weak(const Item* item) {
  if (item == nullptr) return false;
  const auto* a = std::get_if<Absolute>(&item->v);
  return a != nullptr && a->weak;
}

}  // namespace

// What the candidates of one preparation share: the safe breaks of its runs, the end of
// the lines ending at one offset, the hyphen of the run a line ends in.
struct LineReading::Memo {
  // The memo is matched by the preparation's address alone, so the preparation must stay unchanged
  // while one reader remembers it.
  const Preparation* prep = nullptr;
  // One remembered call of `find_safe_to_break`. An empty `glyph` is an answer as well: the text
  // cannot be cut at that offset.
  struct SafeBreak {
    const ShapedText* text = nullptr;
    std::size_t index = 0;
    std::optional<std::size_t> glyph;
  };
  // Each pair of run and offset has exactly one place here, and a new pair overwrites the old one.
  // A clash costs a second search, not a wrong answer, since both keys are compared.
  std::array<SafeBreak, 64> safe_breaks{};
  // The end of the lines at `end` as the text from offset 0 gives it: the same for every
  // start up to its trim that leaves at least 4 bytes, as all it looks at is the last
  // character and the trailing ones it drops.
  bool has_end = false;
  std::size_t end = 0;
  BreakKind kind = BreakKind::Normal;
  bool justify = false, insert_hyphen = false, adjusts_end = false;
  std::optional<TrailingDash> trailing_dash;
  std::size_t trim = 0;
  const ShapedText* hyphen_text = nullptr;
  // An index and not a pointer, as the list of hyphens may move when it grows.
  std::size_t hyphen_index = 0;
};

LineReading::LineReading(bool remembers) {
  if (remembers) memo_ = std::make_unique<Memo>();
}

// Defined here because `Memo` is complete only in this file, and `unique_ptr` needs the complete
// type to delete it.
LineReading::~LineReading() = default;

// Collects the line's pieces as views into the prepared runs. False means that only `line` can
// tell the metrics; the pieces may then be half collected, so `sum` may be called only after true.
// The views point into `p`, which must stay alive until then.
bool LineReading::read(library::Engine& engine, const Preparation& p, std::size_t start,
                       std::size_t end, const Breakpoint& breakpoint,
                       std::optional<TrailingDash> previous_dash) {
  const InlineConfig& config = *p.config;
  // Lines that reorder, repeat a hyphen, track or may narrow an end glyph are left to
  // `line`, as are cuts that shape the text again.
  if (p.bidi || start == end || config.dir.kind == library::Dir::Kind::Rtl || tracks(config))
    return false;
  if (previous_dash == TrailingDash::HardHyphen) return false;
  if (memo_ && memo_->prep != &p) {
    *memo_ = Memo{};
    memo_->prep = &p;
  }
  LineEnd ends;
  bool adjusts_end = false;
  // Breakers try many starts for one end, so the end is worked out once, from offset 0, and kept
  // until the end or the kind of break changes.
  if (memo_ && (!memo_->has_end || memo_->end != end || memo_->kind != breakpoint.kind)) {
    const LineEnd whole = line_end(p, 0, end, breakpoint);
    Memo& m = *memo_;
    m.has_end = true;
    m.end = end;
    m.kind = breakpoint.kind;
    m.justify = whole.justify;
    m.insert_hyphen = whole.insert_hyphen;
    m.trailing_dash = whole.trailing_dash;
    m.trim = whole.trim;
    m.adjusts_end =
        whole.trim > 0 &&
        may_adjust_end(config,
                       utils::decode_utf8_before(p.text.substr(0, whole.trim), whole.trim).scalar);
  }
  if (memo_ && start <= memo_->trim && end - start >= 4) {
    ends.justify = memo_->justify;
    ends.trailing_dash = memo_->trailing_dash;
    ends.insert_hyphen = memo_->insert_hyphen;
    ends.trim = memo_->trim;
    adjusts_end = memo_->adjusts_end;
  } else {
    // Too short a line, or one that starts behind the shared trim, needs its own answer. For "ab
    // " the shared trim is 2, but a line starting at 3 holds only spaces and its trim must stop at
    // 3.
    ends = line_end(p, start, end, breakpoint);
    adjusts_end =
        ends.trim > start &&
        may_adjust_end(config,
                       utils::decode_utf8_before(p.text.substr(0, ends.trim), ends.trim).scalar);
  }
  const std::size_t trim = ends.trim;
  if (trim > start) {
    if (may_adjust_start(config, utils::decode_utf8(p.text.substr(start, end - start), 0).scalar))
      return false;
    if (adjusts_end) return false;
  }
  const auto safe_break = [&](const ShapedText* t, std::size_t at) {
    if (!memo_) return t->find_safe_to_break(at);
    // The low bits of an object's address hardly vary because of alignment, so they are shifted
    // out before the offset is mixed in.
    auto& slot = memo_->safe_breaks[(at ^ (reinterpret_cast<std::uintptr_t>(t) >> 4)) %
                                    memo_->safe_breaks.size()];
    if (slot.text != t || slot.index != at) slot = {t, at, t->find_safe_to_break(at)};
    return slot.glyph;
  };

  // Emptied together, as the last piece may point at the glyph in `hyphen_`.
  pieces_.clear();
  hyphen_.reset();
  const std::size_t n = p.items.size();
  const ShapedText* fallback = nullptr;
  bool any_text = false;
  // From here on the items are chosen by the rules of `RunCollector`, including those without
  // length at the end; the two loops must stay alike.
  if (n != 0) {
    std::size_t i = 0;
    if (start != 0) {
      if (start < p.text.size() && start < p.indices.size())
        i = p.indices[start];
      else
        while (i < n && p.items[i].end < start) ++i;
    }
    for (; i < n; ++i) {
      const Preparation::Entry& e = p.items[i];
      if (!(e.start < end || e.end <= end)) break;
      const auto* t = std::get_if<ShapedText>(&e.item.v);
      if (t == nullptr) {
        pieces_.push_back(Piece{&e.item, nullptr, {}});
        continue;
      }
      const std::size_t s = std::max(start, e.start), en = std::min(e.end, end);
      if (s >= en) {
        fallback = t;
        continue;
      }
      std::span<const ShapedGlyph> gs = t->glyphs.kept();
      // A cut run is read only if the glyphs on both sides of the cut can stay as they were
      // shaped. Right-to-left runs and cuts outside the run's text are left to `line`.
      if (s != e.start || en != e.end) {
        if (t->dir.kind == library::Dir::Kind::Rtl || s < t->base || en > t->base + t->text.size())
          return false;
        const auto inside = [&](std::size_t at) {
          const std::size_t local = at - t->base;
          // A byte of the form 10xxxxxx continues a UTF-8 character. In "é", bytes C3 A9, offset 1
          // is inside. The end of the text counts as a boundary.
          return local < t->text.size() &&
                 (static_cast<unsigned char>(t->text[local]) & 0xC0) == 0x80;
        };
        if (inside(s) || inside(en)) return false;
        const auto left = safe_break(t, s);
        const auto right = safe_break(t, en);
        if (!left || !right || *left > *right) return false;
        // The safe breaks are glyph indices: a left of 3 and a right of 9 give the 6 glyphs from 3
        // to 8.
        gs = gs.subspan(*left, *right - *left);
      }
      if (trim < en) {
        // The first and the last glyph starting before the trim, found from each side:
        // only the trailing spaces lie between the last and the run's end.
        std::size_t lo = 0, hi = gs.size();
        while (lo < gs.size() && gs[lo].start >= trim) ++lo;
        while (hi > lo && gs[hi - 1].start >= trim) --hi;
        gs = lo >= hi ? gs.subspan(gs.size()) : gs.subspan(lo, hi - lo);
      }
      pieces_.push_back(Piece{nullptr, t, gs});
      any_text = true;
    }
  }
  // Stands for the empty text `line` would add: the run with no glyphs, so its width is zero.
  if (fallback != nullptr && !any_text) pieces_.push_back(Piece{nullptr, fallback, {}});

  if (ends.insert_hyphen) {
    // Finds the entry `last_non_tag` would find in `line`. Only a text piece, one whose `item` is
    // null, gets a hyphen.
    const Piece* last = nullptr;
    for (auto it = pieces_.rbegin(); it != pieces_.rend(); ++it)
      if (it->item == nullptr || !std::holds_alternative<Tagged>(it->item->v)) {
        last = &*it;
        break;
      }
    if (last != nullptr && last->item == nullptr) {
      // A run's hyphen is the first shaped for its style, so it stays the same.
      const Preparation::Hyphen* h = nullptr;
      if (memo_ && memo_->hyphen_text == last->text) {
        h = &p.hyphens[memo_->hyphen_index];
      } else {
        h = &hyphen_of(engine, p, *last->text);
        if (memo_) {
          memo_->hyphen_text = last->text;
          memo_->hyphen_index = static_cast<std::size_t>(h - p.hyphens.data());
        }
      }
      if (h->text) {
        if (h->text->glyphs.empty()) return false;
        // The reader keeps its own glyph, since only its character changes from the cached one.
        // Its text offsets are not moved as in `hyphen_at`, because `sum` does not read them.
        hyphen_.emplace(h->text->glyphs.kept().front());
        hyphen_->c = 0xAD;
        pieces_.push_back(Piece{nullptr, &*h->text, std::span<const ShapedGlyph>(&*hyphen_, 1)});
      }
    }
  }

  // Weak spacing is dropped by narrowing the range; the pieces themselves stay in the vector.
  from_ = 0;
  to_ = pieces_.size();
  while (from_ < to_ && is_weak(pieces_[from_].item)) ++from_;
  while (to_ > from_ && is_weak(pieces_[to_ - 1].item)) --to_;
  justify_ = ends.justify;
  trailing_dash_ = ends.trailing_dash;
  return true;
}

LineMetrics LineReading::sum() const {
  Partial scratch;
  return sum(scratch);
}

// Adds up the pieces as `line` would, starting from the sums in `partial` if they cover a prefix
// of this line. That suits lines with one start and a growing end. The prefix is checked piece by
// piece, so an unrelated `partial` only means summing from the beginning.
LineMetrics LineReading::sum(Partial& partial) const {
  // A text piece is known by the address of its first glyph and its length, another item by its
  // address.
  const auto key_of = [](const Piece& piece) {
    if (piece.item != nullptr) return Partial::Key{piece.item, 0, false};
    return Partial::Key{piece.glyphs.data(), piece.glyphs.size(), true};
  };
  // The inserted hyphen is added last and never kept in the partial sums.
  const bool hyphenated = hyphen_ && to_ > from_ && pieces_[to_ - 1].glyphs.data() == &*hyphen_;
  const std::size_t core = hyphenated ? to_ - 1 : to_;
  std::size_t k = from_, resume = 0;
  bool resumed = false;
  if (partial.valid && partial.count > 0 && core - from_ >= partial.count) {
    // If the kept sums end in a text run, that run may have grown since. It is left out of the
    // exact comparison and tested below for the same first glyph and at least the old length.
    const std::size_t exact = partial.open ? partial.count - 1 : partial.count;
    bool same = true;
    for (std::size_t j = 0; j < exact && same; ++j)
      same = key_of(pieces_[from_ + j]) == partial.keys[j];
    if (same && partial.open) {
      const Piece& piece = pieces_[from_ + exact];
      const Partial::Key& was = partial.keys[exact];
      same = piece.item == nullptr && was.text && piece.glyphs.data() == was.at &&
             piece.glyphs.size() >= was.size;
      // The glyphs of the open run that are already counted. If it had 5 glyphs and now has 8,
      // only the last 3 are added.
      resume = was.size;
    }
    if (same) {
      k = from_ + exact;
      resumed = true;
    }
  }
  if (!resumed) {
    partial = Partial{};
    resume = 0;
  }
  // `closed` holds pieces already rounded to `Abs`, `open` the unrounded sum of the run that may
  // still grow. Rounding the open run early would make a resumed sum differ from a fresh one.
  double closed = partial.closed_width, stretch = partial.stretch, shrink = partial.shrink;
  std::size_t justifiables = partial.justifiables;
  bool negative_width = partial.negative_width;
  double open = 0;
  bool is_open = false;
  const auto fold = [&](std::span<const ShapedGlyph> glyphs, double& pw) {
    for (const ShapedGlyph& g : glyphs) {
      const double size = g.size.to_raw();
      pw += finite(g.x_advance.get() * size);
      stretch +=
          finite((g.adjustability.stretch_left.get() + g.adjustability.stretch_right.get()) * size);
      shrink +=
          finite((g.adjustability.shrink_left.get() + g.adjustability.shrink_right.get()) * size);
      justifiables += g.is_justifiable ? 1 : 0;
    }
  };
  for (; k < core; ++k) {
    const Piece& piece = pieces_[k];
    // Another piece follows, so the run before it is complete and is rounded now.
    if (is_open) {
      closed += Abs::raw(open).to_raw();
      is_open = false;
    }
    if (piece.item == nullptr) {
      // Only the first piece after a resume continues the kept run; `resumed` and `resume` are
      // cleared so that later runs start from zero.
      double pw = resumed && partial.open ? partial.open_width : 0;
      fold(piece.glyphs.subspan(std::min(resume, piece.glyphs.size())), pw);
      resume = 0;
      resumed = false;
      open = pw;
      is_open = true;
    } else if (const auto* a = std::get_if<Absolute>(&piece.item->v)) {
      closed += a->amount.to_raw();
      if (a->amount < Abs::zero()) negative_width = true;
    } else if (const auto* f = std::get_if<Frame>(&piece.item->v)) {
      closed += f->width().to_raw();
      if (f->width() < Abs::zero()) negative_width = true;
    } else {
      closed += Abs::zero().to_raw();
    }
    resumed = false;
  }
  // What is kept for a longer line: the sums over the pieces but the hyphen.
  if (core - from_ <= Partial::kPieces) {
    // Saved before the hyphen and the correction for the last character, since both belong to this
    // end only and would be wrong for a longer line.
    partial.valid = true;
    partial.count = core - from_;
    for (std::size_t j = 0; j < partial.count; ++j) partial.keys[j] = key_of(pieces_[from_ + j]);
    partial.open = is_open;
    partial.closed_width = closed;
    partial.open_width = open;
    partial.stretch = stretch;
    partial.shrink = shrink;
    partial.justifiables = justifiables;
    partial.negative_width = negative_width;
  } else {
    partial.valid = false;
  }
  double w = closed;
  if (is_open) w += Abs::raw(open).to_raw();
  // The hyphen is a piece of its own and is rounded apart, as its entry is in `line`.
  if (hyphenated) {
    double pw = 0;
    fold(pieces_[to_ - 1].glyphs, pw);
    w += Abs::raw(pw).to_raw();
  }

  LineMetrics m;
  m.justify = justify_;
  m.trailing_dash = trailing_dash_;
  m.negative_width = negative_width;
  // No space is added after a line's last character.
  const Piece* last = nullptr;
  // The same rule as in `Line::adjustability`. An inserted hyphen is then the last piece, so a Han
  // character before it keeps its place.
  for (std::size_t j = to_; j > from_; --j) {
    const Piece& piece = pieces_[j - 1];
    if (piece.item == nullptr || !std::holds_alternative<Tagged>(piece.item->v)) {
      last = &piece;
      break;
    }
  }
  if (last != nullptr && last->item == nullptr && !last->glyphs.empty()) {
    const ShapedGlyph& g = last->glyphs.back();
    if ((g.is_cjk_script() || g.c == 0x30FC || g.is_cjk_punctuation()) && justifiables > 0)
      --justifiables;
  }
  m.width = Abs::raw(finite(w));
  m.adjustability = {Abs::raw(stretch), Abs::raw(shrink), justifiables};
  return m;
}

// An empty result means the range has to be built with `line`. Each thread keeps one reader, which
// reuses its buffer from call to call.
std::optional<LineMetrics> line_metrics(library::Engine& engine, const Preparation& p,
                                        std::size_t start, std::size_t end,
                                        const Breakpoint& breakpoint, const Line* previous) {
  thread_local LineReading reading;
  if (!reading.read(engine, p, start, end, breakpoint,
                    previous != nullptr ? previous->trailing_dash : std::nullopt))
    return std::nullopt;
  return reading.sum();
}

// Builds prefix sums with a leading zero, so a range of items is one subtraction. Each text run
// also gets its own sums, starting at `glyph_from_`: glyph widths 5, -2, 3 give 0, 5, 5, 8. The
// magnitudes add absolute widths, here 10, and set the rounding margin.
WidthBounds::WidthBounds(const Preparation& p, bool fontless) : fontless_(fontless) {
  const std::size_t n = p.items.size();
  item_upper_.reserve(n + 1);
  item_magnitude_.reserve(n + 1);
  non_finite_.reserve(n + 1);
  glyph_from_.reserve(n);
  std::size_t glyphs = 0;
  for (const Preparation::Entry& e : p.items)
    if (const auto* t = std::get_if<ShapedText>(&e.item.v)) glyphs += t->glyphs.kept().size() + 1;
  glyph_upper_.reserve(glyphs);
  double upper = 0, magnitude = 0;
  std::uint32_t non_finite = 0;
  item_upper_.push_back(0);
  item_magnitude_.push_back(0);
  non_finite_.push_back(0);
  for (const Preparation::Entry& e : p.items) {
    // Stored for items without text as well, to keep the index equal to the item's index.
    glyph_from_.push_back(glyph_upper_.size());
    if (const auto* t = std::get_if<ShapedText>(&e.item.v)) {
      double gu = 0, gm = 0;
      glyph_upper_.push_back(0);
      for (const ShapedGlyph& g : t->glyphs.kept()) {
        const double w = finite(g.x_advance.get() * g.size.to_raw());
        // A negative width counts as zero, so the sum over a part of the run cannot fall below
        // that part's true width.
        gu += std::max(w, 0.0);
        gm += std::fabs(w);
        glyph_upper_.push_back(gu);
      }
      upper += gu;
      magnitude += gm;
    } else {
      double w = 0;
      if (const auto* a = std::get_if<Absolute>(&e.item.v))
        w = a->amount.to_raw();
      else if (const auto* f = std::get_if<Frame>(&e.item.v))
        w = f->width().to_raw();
      // An infinite or NaN width would spoil every sum after it. It is counted instead, and a
      // range that holds one is refused.
      if (std::isfinite(w)) {
        upper += std::max(w, 0.0);
        magnitude += std::fabs(w);
      } else {
        ++non_finite;
      }
    }
    item_upper_.push_back(upper);
    item_magnitude_.push_back(magnitude);
    non_finite_.push_back(non_finite);
  }
}

// True proves that the line fits in `width`; false says only that these sums cannot tell, not that
// the line is too wide.
bool WidthBounds::surely_fits(const Preparation& p, std::size_t start, std::size_t end,
                              const Breakpoint& breakpoint, const Line* previous, Abs width) const {
  const InlineConfig& config = *p.config;
  // What `line` may add beyond the prepared glyphs is left to it: hyphens (inserted or
  // repeated), reordered or retracked lines, and narrowed end glyphs.
  if (p.bidi || start == end || config.dir.kind == library::Dir::Kind::Rtl || tracks(config))
    return false;
  if (breakpoint.kind == BreakKind::Hyphen) return false;
  if (previous != nullptr && previous->trailing_dash == TrailingDash::HardHyphen) return false;
  const LineEnd ends = line_end(p, start, end, breakpoint);
  if (ends.insert_hyphen) return false;
  if (ends.trim > start) {
    if (may_adjust_start(config, utils::decode_utf8(p.text.substr(start, end - start), 0).scalar))
      return false;
    if (may_adjust_end(config,
                       utils::decode_utf8_before(p.text.substr(0, ends.trim), ends.trim).scalar))
      return false;
  }
  const std::size_t n = p.items.size();
  if (n == 0) return false;
  // The items `line` collects: from the one holding `start` while they begin before `end`
  // or end by it.
  std::size_t first = 0;
  if (start != 0) {
    // A line that starts at the end of the text has no item in `indices`; `line` searches for it,
    // here it is refused.
    if (start >= p.text.size() || start >= p.indices.size()) return false;
    first = p.indices[start];
  }
  if (first >= n) return false;
  const auto collected = [&](const Preparation::Entry& e) { return e.start < end || e.end <= end; };
  // A binary search in place of the loop in `RunCollector`. It relies on the items lying in text
  // order, so that those collected come before those that are not.
  const std::size_t last = static_cast<std::size_t>(
      std::partition_point(p.items.begin() + static_cast<std::ptrdiff_t>(first), p.items.end(),
                           collected) -
      p.items.begin());
  if (last <= first) return false;
  // The counts differ if an item between the two has a width that is not finite.
  if (non_finite_[last] != non_finite_[first]) return false;
  double upper = item_upper_[last] - item_upper_[first];
  // A text item cut by the line keeps the glyphs between its safe breaks, as `reshape`
  // does; a cut it would shape again is left to `line`.
  const auto cut = [&](std::size_t i) {
    // Replaces the item's full width in `upper` by that of the part inside the line. False means
    // the part is not known without shaping.
    const Preparation::Entry& e = p.items[i];
    const auto* t = std::get_if<ShapedText>(&e.item.v);
    if (t == nullptr) return true;
    const std::size_t s = std::max(start, e.start), en = std::min(e.end, end);
    if (s == e.start && en == e.end) return true;
    // The last of the run's prefix sums, which is the total of its glyphs.
    const double whole = glyph_upper_[glyph_from_[i] + t->glyphs.kept().size()];
    // Without any font every piece shapes to no glyphs, as the whole run did.
    if (s >= en || (fontless_ && t->glyphs.kept().empty())) {
      upper -= whole;
      return true;
    }
    if (t->dir.kind == library::Dir::Kind::Rtl || s < t->base || en > t->base + t->text.size())
      return false;
    const auto inside = [&](std::size_t at) {
      const std::size_t local = at - t->base;
      return local < t->text.size() && (static_cast<unsigned char>(t->text[local]) & 0xC0) == 0x80;
    };
    if (inside(s) || inside(en)) return false;
    const auto left = t->find_safe_to_break(s);
    const auto right = t->find_safe_to_break(en);
    if (!left || !right || *left > *right) return false;
    // With sums 0, 5, 5, 8, a left of 1 and a right of 3, the part is 8 - 5 = 3 and the whole 8,
    // so `upper` falls by 5.
    upper += glyph_upper_[glyph_from_[i] + *right] - glyph_upper_[glyph_from_[i] + *left] - whole;
    return true;
  };
  // The range can cut only its first and its last item. If they are the same item, it is handled
  // once, as a second call would take its width off twice.
  if (!cut(first)) return false;
  if (last - 1 != first && !cut(last - 1)) return false;
  // The totals and the line's own sum round differently: a margin far above both
  // rounding errors, relative to everything summed up to here.
  const double margin = 1e-8 * item_magnitude_[last] + 1e-9;
  // Subtracting large sums can leave a tiny negative rest, so the bound is raised to zero before
  // the margin is added.
  return width.fits(Abs::raw(std::max(upper, 0.0) + margin));
}

// Reads from a built line what `LineReading::sum` works out without one; the two must give equal
// values for the same range.
LineMetrics metrics_of(const Line& l) {
  return LineMetrics{l.width, l.adjustability(), l.justify, l.trailing_dash,
                     l.has_negative_width_items()};
}

}  // namespace morvane::layout::par
