/*
 * Splits a paragraph's collected text into shaped runs and other items that together cover it byte
 * by byte. Bidi levels are worked out first, as a run has one level and, with automatic script, at
 * most one real script; each run is then shaped, or copied from a recent equal one. Spacing
 * between CJK and Latin glyphs follows once all items exist, because it looks across run borders.
 * Positions are byte offsets into the UTF-8 text throughout, though ICU works on UTF-16.
 */
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "morvane/layout/par.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/timing/timing.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::layout::par {

namespace {

using library::TextElem;
using shaping::ShapedGlyph;
using shaping::ShapedText;

// USCRIPT_INVALID_CODE passes this test, so prepare, which uses it to mean that no script has been
// seen yet, checks for it separately.
bool real_script(UScriptCode s) {
  return s != USCRIPT_COMMON && s != USCRIPT_INHERITED && s != USCRIPT_UNKNOWN;
}

UScriptCode script_of(char32_t c) {
  // ASCII, most of most text: letters are Latin, the rest Common.
  if (c < 0x80) {
    // Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 0x61. The neighbours stay
    // outside the range, as '@' becomes 0x60 and '[' becomes 0x7B.
    const bool letter = (c | 0x20) >= U'a' && (c | 0x20) <= U'z';
    return static_cast<UScriptCode>(letter ? USCRIPT_LATIN : USCRIPT_COMMON);
  }
  UErrorCode err = U_ZERO_ERROR;
  const UScriptCode s = uscript_getScript(static_cast<UChar32>(c), &err);
  return U_FAILURE(err) ? USCRIPT_UNKNOWN : s;
}

// Whether a left-to-right paragraph can hold a right-to-left level at all: only
// characters of these classes start or make one.
bool may_hold_rtl(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[at]);
    if (b < 0x80) {
      ++at;
      continue;
    }
    const auto d = utils::decode_utf8(text, at);
    // Left-to-right embeddings, overrides and isolates are not listed: in a left-to-right
    // paragraph they only lead to even levels, which have the same direction as level 0.
    switch (u_charDirection(static_cast<UChar32>(d.scalar))) {
      case U_RIGHT_TO_LEFT:
      case U_RIGHT_TO_LEFT_ARABIC:
      case U_ARABIC_NUMBER:
      case U_RIGHT_TO_LEFT_EMBEDDING:
      case U_RIGHT_TO_LEFT_OVERRIDE:
      case U_RIGHT_TO_LEFT_ISOLATE:
      case U_FIRST_STRONG_ISOLATE:
        return true;
      default:
        break;
    }
    at += d.length;
  }
  return false;
}

// Besides letters of the three scripts, this accepts the digits and the four characters # $ % &,
// which script_of reports as Common.
bool latin_like(char32_t c) {
  const UScriptCode s = script_of(c);
  return s == USCRIPT_LATIN || s == USCRIPT_GREEK || s == USCRIPT_CYRILLIC ||
         (c >= U'#' && c <= U'&') || (c >= U'0' && c <= U'9');
}

double finite(double v) { return std::isfinite(v) ? v : 0.0; }

// A glyph of the spacing stream with its text's script kind (0 none, 1 sub, 2 super),
// or a separator (no glyph).
struct StreamGlyph {
  ShapedGlyph* g = nullptr;
  std::uint8_t kind = 0;
};

// The gap is always added to the CJK glyph, on whichever side the Latin one stands. The stream
// holds pointers into the runs' glyph storage, so no run may gain or lose glyphs until the second
// loop is done.
void add_cjk_latin_spacing(std::vector<Preparation::Entry>& items) {
  bool any = false;
  for (const auto& e : items)
    if (const auto* t = std::get_if<ShapedText>(&e.item.v))
      for (const ShapedGlyph& g : t->glyphs.kept())
        if (g.is_cjk_script()) {
          any = true;
          break;
        }
  if (!any) return;
  std::vector<StreamGlyph> stream;
  for (auto& e : items) {
    // Tagged items are skipped, so glyphs on both sides of one still count as neighbours. Other
    // items that are not text put in an empty entry, which keeps the glyphs around them apart.
    if (std::holds_alternative<Tagged>(e.item.v)) continue;
    auto* t = std::get_if<ShapedText>(&e.item.v);
    if (t == nullptr) {
      stream.push_back({});
      continue;
    }
    const auto shift = TextElem::get_script_shift(t->styles);
    const std::uint8_t kind = !shift ? 0 : shift->kind == library::text::ScriptKind::Sub ? 1 : 2;
    for (ShapedGlyph& g : t->glyphs.make_mut()) stream.push_back({&g, kind});
  }
  for (std::size_t i = 0; i < stream.size(); ++i) {
    ShapedGlyph* g = stream[i].g;
    if (g == nullptr || !g->is_cjk_script()) continue;
    const double gap = 0.25, shrink = 0.125;
    // Glyphs of different script kinds get no gap, such as a CJK character followed by a
    // superscript digit. Otherwise an advance of 1 em becomes 1.25 em, of which justification may
    // take back 0.125.
    if (i + 1 < stream.size() && stream[i + 1].g && latin_like(stream[i + 1].g->c) &&
        stream[i + 1].kind == stream[i].kind) {
      g->x_advance = Em(finite(g->x_advance.get() + gap));
      g->adjustability.shrink_right = Em(finite(g->adjustability.shrink_right.get() + shrink));
    }
    if (i > 0 && stream[i - 1].g && latin_like(stream[i - 1].g->c) &&
        stream[i - 1].kind == stream[i].kind) {
      g->x_advance = Em(finite(g->x_advance.get() + gap));
      // A gap on the left also has to push the drawing right, hence the offset. With Latin on both
      // sides, an advance of 1 em ends at 1.5 em with the glyph moved by 0.25.
      g->x_offset = Em(finite(g->x_offset.get() + gap));
      g->adjustability.shrink_left = Em(finite(g->adjustability.shrink_left.get() + shrink));
      stream[i - 1].g->is_justifiable = true;
    }
  }
}

}  // namespace

// Gives each byte a class and a level, with all bytes of a character alike, so callers can index
// by byte offset. If ICU fails to open or set the text, the levels stay at base_level and the
// whole text counts as one paragraph.
BidiInfo bidi_levels(std::string_view text, std::uint8_t base_level) {
  BidiInfo info;
  info.classes.resize(text.size());
  info.levels.assign(text.size(), base_level);
  if (text.empty()) {
    info.paragraphs.push_back({0, 0, base_level});
    return info;
  }
  // UTF-16 for the algorithm, with the byte each unit starts at.
  std::vector<UChar> units;
  std::vector<std::uint32_t> unit_byte;
  units.reserve(text.size());
  unit_byte.reserve(text.size() + 1);
  for (std::size_t at = 0; at < text.size();) {
    const auto d = utils::decode_utf8(text, at);
    const auto cls = static_cast<std::uint8_t>(u_charDirection(static_cast<UChar32>(d.scalar)));
    for (std::size_t k = 0; k < d.length; ++k) info.classes[at + k] = cls;
    // Characters above U+FFFF take two units that share one start byte. U+1F600 at byte 5 gives
    // 0xD83D and 0xDE00, both with byte 5, and the next unit starts at 9.
    if (d.scalar >= 0x10000) {
      units.push_back(static_cast<UChar>(0xD800 + ((d.scalar - 0x10000) >> 10)));
      units.push_back(static_cast<UChar>(0xDC00 + ((d.scalar - 0x10000) & 0x3FF)));
      unit_byte.push_back(static_cast<std::uint32_t>(at));
      unit_byte.push_back(static_cast<std::uint32_t>(at));
    } else {
      units.push_back(static_cast<UChar>(d.scalar));
      unit_byte.push_back(static_cast<std::uint32_t>(at));
    }
    at += d.length;
  }
  unit_byte.push_back(static_cast<std::uint32_t>(text.size()));
  UErrorCode err = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_openSized(static_cast<int32_t>(units.size()), 0, &err);
  if (U_SUCCESS(err))
    ubidi_setPara(bidi, units.data(), static_cast<int32_t>(units.size()), base_level, nullptr,
                  &err);
  const UBiDiLevel* levels = U_SUCCESS(err) ? ubidi_getLevels(bidi, &err) : nullptr;
  if (U_SUCCESS(err) && levels != nullptr) {
    // The end entry added to unit_byte closes the last unit's range. The first half of a surrogate
    // pair has an empty range, so its character's bytes take the level of the second half.
    for (std::size_t u = 0; u < units.size(); ++u)
      for (std::size_t b = unit_byte[u]; b < unit_byte[u + 1]; ++b) info.levels[b] = levels[u];
    // Marks right after a paired bracket take the bracket's level, also when the bracket
    // pair rule changed it (ICU leaves them at the level they had before).
    std::size_t prev = text.size();  // the last character that is not boundary-neutral
    bool follows_bracket = false;
    for (std::size_t at = 0; at < text.size();) {
      const auto d = utils::decode_utf8(text, at);
      const auto cls = static_cast<UCharDirection>(info.classes[at]);
      if (cls == U_BOUNDARY_NEUTRAL) {
        at += d.length;
        continue;
      }
      // A mark leaves follows_bracket set and becomes prev itself, so a row of marks after one
      // bracket passes the bracket's level along.
      if (cls == U_DIR_NON_SPACING_MARK && follows_bracket && prev < text.size()) {
        for (std::size_t k = 0; k < d.length; ++k) info.levels[at + k] = info.levels[prev];
      } else {
        follows_bracket = u_getIntPropertyValue(static_cast<UChar32>(d.scalar),
                                                UCHAR_BIDI_PAIRED_BRACKET_TYPE) != U_BPT_NONE;
      }
      prev = at;
      at += d.length;
    }
    const int32_t count = ubidi_countParagraphs(bidi);
    for (int32_t p = 0; p < count; ++p) {
      int32_t start = 0, limit = 0;
      UBiDiLevel level = base_level;
      ubidi_getParagraphByIndex(bidi, p, &start, &limit, &level, &err);
      if (U_FAILURE(err)) break;
      info.paragraphs.push_back({unit_byte[static_cast<std::size_t>(start)],
                                 unit_byte[static_cast<std::size_t>(limit)], level});
    }
  }
  if (info.paragraphs.empty()) info.paragraphs.push_back({0, text.size(), base_level});
  if (bidi != nullptr) ubidi_close(bidi);
  return info;
}

namespace {

// The short runs a preparation shaped last, by their place among its items. Shaping reads
// nothing but a run's text, styles, direction and language, and the run's place only
// offsets its glyphs; a paragraph of inline equations or boxes holds mostly the same
// short run over and over (the space between them), each then a copy moved to its place
// instead of a font lookup and a shaping of its own. Chains are told apart by identity:
// every segment's chain lives as long as the preparation.
class RecentRuns {
 public:
  // The result points into items and holds only until the vector next grows, so it has to be
  // copied from before another item is added.
  const ShapedText* find(const std::vector<Preparation::Entry>& items, std::string_view text,
                         const StyleChain& styles, Dir dir, library::text::Lang lang,
                         const std::optional<library::text::Region>& region) const {
    if (text.size() > kLongest) return nullptr;
    for (std::size_t k = 0; k < count_; ++k) {
      const ShapedText& run = std::get<ShapedText>(items[at_[k]].item.v);
      if (run.text == text && run.styles.same(styles) && run.dir == dir && run.lang == lang &&
          run.region == region)
        return &run;
    }
    return nullptr;
  }
  // Stores an index, not a pointer, as items may be reallocated while it grows. The index must
  // name a ShapedText, since find reads it with std::get. The fifth kept run overwrites the first.
  void keep(std::size_t index, std::size_t len) {
    if (len > kLongest) return;
    at_[next_] = index;
    next_ = (next_ + 1) % at_.size();
    count_ = std::min(count_ + 1, at_.size());
  }

 private:
  static constexpr std::size_t kLongest = 32;
  std::array<std::size_t, 4> at_{};
  std::size_t count_ = 0, next_ = 0;
};

// `run` as shaped at `base` over `text`, the same text at another place.
ShapedText moved_to(const ShapedText& run, std::size_t base, std::string_view text,
                    const StyleChain& styles) {
  const auto kept = run.glyphs.kept();
  std::vector<ShapedGlyph> glyphs(kept.begin(), kept.end());
  for (ShapedGlyph& g : glyphs) {
    // Glyph ranges are offsets into the paragraph: a glyph at 12 to 13 in a run based at 10, moved
    // to base 40, ends up at 42 to 43.
    g.start = g.start - run.base + base;
    g.end = g.end - run.base + base;
  }
  ShapedText out;
  out.glyphs = shaping::Glyphs(std::move(glyphs));
  out.text = text;
  out.styles = styles;
  out.base = base;
  out.lang = run.lang;
  out.variant = run.variant;
  out.region = run.region;
  out.dir = run.dir;
  return out;
}

}  // namespace

Preparation prepare(library::Engine& engine, const InlineConfig& config, std::string_view text,
                    std::vector<Segment> segments, SpanMap spans) {
  const timing::TimingScope scope("prepare");
  const bool rtl = config.dir.kind == Dir::Kind::Rtl;
  const std::uint8_t base_level = rtl ? 1 : 0;
  std::optional<BidiInfo> bidi;
  // A right-to-left paragraph always needs the levels, as Latin text or digits in it get an even
  // one. Without them level_at answers base_level for every byte.
  if (rtl || may_hold_rtl(text)) bidi = bidi_levels(text, base_level);
  const auto level_at = [&](std::size_t b) -> std::uint8_t {
    return bidi ? bidi->levels[b] : base_level;
  };

  shaping::BookOnce book(engine);
  Preparation p;
  p.text = text;
  p.config = &config;
  p.items.reserve(segments.size());
  RecentRuns recent;
  std::size_t cursor = 0;
  for (Segment& seg : segments) {
    if (auto* item = std::get_if<Item>(&seg.v)) {
      const std::size_t n = item->textual_len();
      p.items.push_back({cursor, cursor + n, std::move(*item)});
      cursor += n;
      continue;
    }
    const auto& t = std::get<Segment::Text>(seg.v);
    const StyleChain& s = t.styles;
    const bool by_script = TextElem::get_script(s).is_auto();
    const library::text::Lang lang = TextElem::get_lang(s);
    const auto region = TextElem::get_region(s);
    const std::size_t end = cursor + t.len;
    const auto shape_run = [&](std::size_t a, std::size_t b, std::uint8_t level) {
      const Dir dir = level % 2 == 1 ? library::kRtl : library::kLtr;
      const std::string_view piece = text.substr(a, b - a);
      if (const ShapedText* known = recent.find(p.items, piece, s, dir, lang, region)) {
        p.items.push_back({a, b, Item{moved_to(*known, a, piece, s)}});
        return;
      }
      p.items.push_back({a, b, Item{shaping::shape(engine, book, a, piece, s, dir, lang, region)}});
      recent.keep(p.items.size() - 1, piece.size());
    };
    // An empty segment still yields an item with its styles. It has to leave before
    // level_at(cursor), which at the end of the text would read past the levels.
    if (t.len == 0) {
      shape_run(cursor, cursor, 0);
      continue;
    }
    std::size_t run_start = cursor;
    std::uint8_t run_level = level_at(cursor);
    UScriptCode run_script = USCRIPT_INVALID_CODE;
    for (std::size_t at = cursor; at < end;) {
      const auto d = utils::decode_utf8(text, at);
      const std::uint8_t level = level_at(at);
      const UScriptCode sc = by_script ? script_of(d.scalar) : USCRIPT_COMMON;
      bool split = level != run_level;
      // Common and inherited characters never split, so they stay with the script before them, or
      // join the first real one after them. In "abc где" the space goes with the Latin run; in "1
      // где" all is one Cyrillic run.
      if (!split && by_script && run_script != USCRIPT_INVALID_CODE && real_script(run_script) &&
          real_script(sc) && sc != run_script)
        split = true;
      if (split) {
        if (at > run_start) shape_run(run_start, at, run_level);
        run_start = at;
        run_level = level;
        run_script = real_script(sc) ? sc : USCRIPT_INVALID_CODE;
      } else if (run_script == USCRIPT_INVALID_CODE && real_script(sc)) {
        run_script = sc;
      }
      at += d.length;
    }
    shape_run(run_start, end, run_level);
    cursor = end;
  }

  // Maps each byte to the index of its item, which works because the items follow each other
  // without gaps. Empty items get no entry.
  p.indices.reserve(text.size());
  for (std::size_t i = 0; i < p.items.size(); ++i)
    p.indices.insert(p.indices.end(), p.items[i].end - p.items[i].start,
                     static_cast<std::uint32_t>(i));

  // Must wait until all runs are shaped: a run copied from RecentRuns after this step would carry
  // the gaps of its old neighbours.
  if (config.cjk_latin_spacing) add_cjk_latin_spacing(p.items);

  if (bidi) {
    bool mixed = false;
    // Only a level of the other parity changes direction. Pure Hebrew in a right-to-left paragraph
    // is all level 1, so p.bidi stays empty; a Latin word there has level 2 and makes it kept.
    for (const std::uint8_t l : bidi->levels)
      if (l % 2 != base_level % 2) {
        mixed = true;
        break;
      }
    if (mixed) p.bidi = std::move(bidi);
  }
  p.spans = std::move(spans);
  return p;
}

}  // namespace morvane::layout::par
