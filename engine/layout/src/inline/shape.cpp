#include <hb-ot.h>
#include <hb.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "morvane/layout/par.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/text/book.hpp"
#include "morvane/library/text/style.hpp"
#include "morvane/library/world.hpp"
#include "morvane/parallel/stack.hpp"
#include "morvane/utils/hash.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::layout::par::shaping {

namespace {

using library::TextElem;
using library::text::FontInstance;

double finite(double v) { return std::isfinite(v) ? v : 0.0; }

// Buffers are taken from the thread's spares and given back reset, which leaves them as
// a new one but keeps their memory: a short text would otherwise pay for making one.
// A segment shapes its uncovered stretches while its own buffer is still read, so the
// spares are a stack.
constexpr std::size_t kSpares = 16;

struct Spares {
  Spares() { free.reserve(kSpares); }
  std::vector<hb_buffer_t*> free;
  ~Spares() {
    for (hb_buffer_t* b : free) hb_buffer_destroy(b);
  }
};

thread_local Spares spares;

struct Buffer {
  Buffer() {
    if (!spares.free.empty()) {
      b = spares.free.back();
      spares.free.pop_back();
    } else {
      b = hb_buffer_create();
    }
  }
  ~Buffer() {
    // A long text's buffer is not kept, nor the memory it grew to.
    constexpr unsigned int kLongest = 1024;
    if (spares.free.size() < kSpares && hb_buffer_get_length(b) <= kLongest) {
      hb_buffer_reset(b);
      spares.free.push_back(b);
    } else {
      hb_buffer_destroy(b);
    }
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  hb_buffer_t* b = nullptr;
};

// What shaping reads of a style chain and, for its book, which face each family
// selects: the same for every text under chains that agree on what is read, and a
// document of many tiny texts (line numbers, note markers, outline entries) would
// otherwise pay it for each of them. Each thread keeps its last few, known by the hash
// of what is read and the book by address and hash, as another book may come at the
// same address. Loaded instances are kept with the font they came from and used again
// only while the world gives that same font.
struct ChainSetup {
  const library::text::FontBook* book = nullptr;
  utils::Hash128 book_hash{};
  utils::Hash128 chain{};
  library::text::FaceVariant variant;
  Abs size;
  std::optional<library::text::ShiftSettings> shift;
  library::text::FontVariations variations;
  bool fallback = true;
  std::optional<hb_script_t> script;
  bool features_read = false;
  std::vector<PlanFeature> features;
  hb_language_t language = HB_LANGUAGE_INVALID;
  // Per family of the chain's list: the face the book selects, once asked.
  std::vector<std::optional<std::optional<std::size_t>>> selected;
  struct Loaded {
    std::size_t index;
    library::text::Font font;
    FontInstance instance;
  };
  std::vector<Loaded> loaded;
  // The plan keys asked for: the features are the chain's, with at most a script
  // feature appended.
  struct Plan {
    FontInstance font;
    bool rtl;
    std::uint32_t script;
    std::string language;
    std::uint32_t appended;  // the appended feature's tag, or 0
    utils::Hash128 key;
  };
  std::vector<Plan> plans;
  struct Coverage {
    FontInstance font;
    std::uint32_t tag;
    std::shared_ptr<hb_set_t> glyphs;  // null: the feature substitutes nothing
  };
  std::vector<Coverage> coverage;
};

// The key of a plan for the chain's features (and `appended`, when not 0), kept.
utils::Hash128 plan_key(ChainSetup& c, const FontInstance& font, bool rtl, std::uint32_t script,
                        std::string_view language, std::uint32_t appended,
                        std::span<const PlanFeature> features) {
  for (const ChainSetup::Plan& p : c.plans)
    if (p.rtl == rtl && p.script == script && p.appended == appended && p.language == language &&
        p.font == font)
      return p.key;
  const utils::Hash128 key = shape_plan_key(font, rtl, script, language, features);
  constexpr std::size_t kPlans = 16;
  if (c.plans.size() >= kPlans) c.plans.erase(c.plans.begin());
  c.plans.push_back(ChainSetup::Plan{font, rtl, script, std::string(language), appended, key});
  return key;
}

// What the set-up reads are the text's properties and the equation's size and script
// scale, each found by a walk that only looks at the properties of its element and field.
// Chains that hold the same of these in the same order read the same, however their other
// styles differ: the notes, numbers and entries of a document each have a chain of their
// own, but few distinct sets of these.
utils::Hash128 setup_key(const StyleChain& styles) {
  const library::Element text = TextElem::elem();
  const library::Element equation = library::EquationElem::elem();
  utils::StableHasher h;
  std::size_t read = 0;
  styles.walk([&](const library::Style& style) {
    const library::Property* p = style.property();
    if (p != nullptr && (p->elem == text || p->elem == equation)) {
      h.write_u128(style.hash128());
      ++read;
    }
    return false;
  });
  h.write_usize(read);
  return h.finish128();
}

ChainSetup& chain_setup(const library::text::FontBook& book, const StyleChain& styles) {
  constexpr std::size_t kChains = 32;
  thread_local std::array<ChainSetup, kChains> setups{};
  thread_local std::size_t next = 0;
  const utils::Hash128 chain = setup_key(styles);
  const utils::Hash128 book_hash = book.hash128();
  for (ChainSetup& c : setups)
    if (c.book == &book && c.chain == chain && c.book_hash == book_hash) return c;
  ChainSetup& c = setups[next];
  next = (next + 1) % kChains;
  c = ChainSetup{};
  c.book = &book;
  c.book_hash = book_hash;
  c.chain = chain;
  c.variant = library::text::variant(styles);
  c.size = library::text::text_size(styles);
  c.shift = TextElem::get_script_shift(styles);
  c.variations = TextElem::get_variations(styles);
  c.fallback = TextElem::get_fallback(styles);
  if (auto custom = TextElem::get_script(styles); custom.is_custom()) {
    const std::string_view tag = custom.custom_value().as_str();
    const hb_script_t sc = hb_script_from_string(tag.data(), static_cast<int>(tag.size()));
    if (sc != HB_SCRIPT_INVALID && sc != HB_SCRIPT_UNKNOWN) c.script = sc;
  }
  return c;
}

struct State {
  State(library::Engine& e, const StyleChain& s) : engine(e), styles(s) {}
  library::Engine& engine;
  const StyleChain& styles;
  const library::text::FontBook* book = nullptr;
  ChainSetup* setup = nullptr;
  std::optional<library::text::ShiftSettings> shift;
  std::vector<ShapedGlyph> glyphs;
  std::vector<FontInstance> used;
  // The features and the language only matter once a font is found; text that no font
  // covers (a world without fonts) never reads them.
  bool features_read = false;
  std::vector<PlanFeature> features;
  library::text::FamilyList families;
  Abs size;
  library::text::FontVariations variations;
  library::text::FaceVariant variant;
  bool fallback = true;
  Dir dir;
  hb_language_t language = HB_LANGUAGE_INVALID;
  std::optional<hb_script_t> script;  // a custom script the shaper knows
};

std::uint8_t script_of(char32_t c) {
  // ASCII, most of most text: letters are Latin, the rest Common.
  if (c < 0x80) {
    const bool letter = (c | 0x20) >= U'a' && (c | 0x20) <= U'z';
    return static_cast<std::uint8_t>(letter ? USCRIPT_LATIN : USCRIPT_COMMON);
  }
  UErrorCode err = U_ZERO_ERROR;
  const UScriptCode s = uscript_getScript(static_cast<UChar32>(c), &err);
  return U_FAILURE(err) ? static_cast<std::uint8_t>(USCRIPT_UNKNOWN) : static_cast<std::uint8_t>(s);
}

bool is_justifiable_glyph(char32_t c, std::uint8_t script, Em w) {
  if (c == U' ' || c == 0xA0 || c == 0x3000) return true;
  if (script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA ||
      c == 0x30FC)
    return true;
  return is_cjk_left_aligned_punctuation(c, CjkPunctStyle::Default, w, Em()) ||
         is_cjk_right_aligned_punctuation(c, w, Em()) || c == 0x30FB || c == 0xB7;
}

bool in_used(const State& s, const FontInstance& f) {
  return std::find(s.used.begin(), s.used.end(), f) != s.used.end();
}

std::optional<FontInstance> load(State& s, std::size_t index) {
  auto font = library::world_font(s.engine.world, index);
  if (!font) return std::nullopt;
  for (const ChainSetup::Loaded& l : s.setup->loaded)
    if (l.index == index && l.font == *font) return l.instance;
  // Kept per thread, so the glyphs shaped here count their font on this thread alone.
  FontInstance instance = font->instantiate(s.variant, s.variations, s.size).counted_apart();
  auto& loaded = s.setup->loaded;
  const auto same = std::find_if(loaded.begin(), loaded.end(),
                                 [&](const ChainSetup::Loaded& l) { return l.index == index; });
  if (same != loaded.end())
    *same = ChainSetup::Loaded{index, *font, instance};
  else
    loaded.push_back(ChainSetup::Loaded{index, *font, instance});
  return instance;
}

std::optional<std::size_t> select(State& s, std::size_t family) {
  auto& selected = s.setup->selected;
  if (selected.size() < s.families.size()) selected.resize(s.families.size());
  auto& answer = selected[family];
  if (!answer) answer = s.book->select(s.families[family].as_str(), s.variant);
  return *answer;
}

// A stretch no font shows: one notdef box per character, except for the invisible
// characters, which the shaper would have removed too.
void shape_tofus(State& s, std::size_t base, std::string_view text, const FontInstance& font) {
  const Em advance = font.x_advance(0).value_or(Em());
  const auto push = [&](std::size_t at, const utils::Decoded& d) {
    if (library::text::is_default_ignorable(d.scalar)) return;
    ShapedGlyph g(font);
    g.x_advance = advance;
    g.size = s.size;
    g.start = base + at;
    g.end = base + at + d.length;
    g.c = d.scalar;
    g.glyph_id = 0;
    g.safe_to_break = true;
    g.script = script_of(d.scalar);
    g.is_justifiable = is_justifiable_glyph(g.c, g.script, advance);
    s.glyphs.push_back(std::move(g));
  };
  const std::size_t first = s.glyphs.size();
  if (s.dir.is_positive()) {
    for (std::size_t at = 0; at < text.size();) {
      const auto d = utils::decode_utf8(text, at);
      push(at, d);
      at += d.length;
    }
  } else {
    for (std::size_t end = text.size(); end > 0;) {
      const auto d = utils::decode_utf8_before(text, end);
      end -= d.length;
      push(end, d);
    }
  }
  // The left-out characters join the box before them (the first box's, when leading), so
  // the boxes' ranges still cover the stretch without gaps.
  const std::span<ShapedGlyph> boxes(s.glyphs.data() + first, s.glyphs.size() - first);
  if (boxes.empty()) return;
  const auto logical = [&](std::size_t i) -> ShapedGlyph& {
    return s.dir.is_positive() ? boxes[i] : boxes[boxes.size() - 1 - i];
  };
  logical(0).start = base;
  for (std::size_t i = 0; i + 1 < boxes.size(); ++i) logical(i).end = logical(i + 1).start;
  logical(boxes.size() - 1).end = base + text.size();
}

bool only_ignorables(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto d = utils::decode_utf8(text, at);
    if (d.scalar != U'\t' && d.scalar != U'\n' && !library::text::is_default_ignorable(d.scalar))
      return false;
    at += d.length;
  }
  return true;
}

// The glyphs the font's feature `tag` substitutes; null when the feature has no lookups.
std::shared_ptr<hb_set_t> feature_glyphs(const FontInstance& font, hb_tag_t tag) {
  hb_face_t* face = font.hb_face();
  if (!hb_ot_layout_has_substitution(face)) return nullptr;
  hb_set_t* lookups = hb_set_create();
  const hb_tag_t features[] = {tag, HB_TAG_NONE};
  hb_ot_layout_collect_lookups(face, HB_OT_TAG_GSUB, nullptr, nullptr, features, lookups);
  std::shared_ptr<hb_set_t> covered(hb_set_create(), hb_set_destroy);
  for (hb_codepoint_t l = HB_SET_VALUE_INVALID; hb_set_next(lookups, &l);)
    hb_ot_layout_lookup_collect_glyphs(face, HB_OT_TAG_GSUB, l, nullptr, covered.get(), nullptr,
                                       nullptr);
  const bool any = !hb_set_is_empty(lookups);
  hb_set_destroy(lookups);
  return any ? covered : nullptr;
}

// Whether the font's feature `tag` substitutes every character of `text`; the glyphs
// the feature covers are kept with the chain.
bool feature_covers(ChainSetup& c, const FontInstance& font, hb_tag_t tag, std::string_view text) {
  auto known = std::find_if(c.coverage.begin(), c.coverage.end(),
                            [&](const auto& k) { return k.tag == tag && k.font == font; });
  if (known == c.coverage.end()) {
    constexpr std::size_t kKept = 4;
    if (c.coverage.size() >= kKept) c.coverage.erase(c.coverage.begin());
    c.coverage.push_back(ChainSetup::Coverage{font, tag, feature_glyphs(font, tag)});
    known = c.coverage.end() - 1;
  }
  const hb_set_t* covered = known->glyphs.get();
  bool all = covered != nullptr;
  for (std::size_t at = 0; all && at < text.size();) {
    const auto d = utils::decode_utf8(text, at);
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_nominal_glyph(font.hb_font(), d.scalar, &glyph) || !hb_set_has(covered, glyph))
      all = false;
    at += d.length;
  }
  return all;
}

bool covered(const library::Regex* covers, std::string_view text, std::size_t cluster) {
  if (covers == nullptr) return true;
  if (cluster >= text.size()) return false;
  const auto d = utils::decode_utf8(text, cluster);
  return covers->matcher().find(text.substr(cluster, d.length));
}

// The shaper removes default-ignorables one at a time, in time that grows with the square
// of a run of them. Within a run of three or more only the two ends can touch other
// characters, and the rest give no glyphs and join their neighbours' clusters anyway, so
// they are left out; each character keeps its byte offset as its cluster.
void add_text(hb_buffer_t* b, std::string_view text) {
  std::size_t run = 0, longest = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      run = 0;
      ++at;
      continue;
    }
    const auto d = utils::decode_utf8(text, at);
    run = d.scalar >= 0x80 && library::text::is_default_ignorable(d.scalar) ? run + 1 : 0;
    longest = std::max(longest, run);
    at += d.length;
  }
  if (longest < 3) {
    hb_buffer_add_utf8(b, text.data(), static_cast<int>(text.size()), 0,
                       static_cast<int>(text.size()));
    return;
  }
  hb_buffer_set_content_type(b, HB_BUFFER_CONTENT_TYPE_UNICODE);
  for (std::size_t at = 0; at < text.size();) {
    const auto d = utils::decode_utf8(text, at);
    bool keep = true;
    if (library::text::is_default_ignorable(d.scalar) && at > 0) {
      const auto prev = utils::decode_utf8_before(text, at);
      const std::size_t next_at = at + d.length;
      const bool prev_ign = library::text::is_default_ignorable(prev.scalar);
      const bool next_ign = next_at < text.size() && library::text::is_default_ignorable(
                                                         utils::decode_utf8(text, next_at).scalar);
      keep = !(prev_ign && next_ign);
    }
    if (keep) hb_buffer_add(b, d.scalar, static_cast<unsigned int>(at));
    at += d.length;
  }
}

void shape_segment(State& s, std::size_t base, std::string_view text, std::size_t family) {
  if (only_ignorables(text)) return;
  const library::text::FontBook& book = *s.book;
  std::optional<FontInstance> font;
  const library::Regex* covers = nullptr;
  std::size_t next = s.families.size();
  for (std::size_t i = family; i < s.families.size() && !font; ++i) {
    const auto index = select(s, i);
    if (!index) continue;
    auto inst = load(s, *index);
    if (!inst || in_used(s, *inst)) continue;
    font = std::move(inst);
    covers = s.families[i].covers();
    next = i + 1;
  }
  if (!font && s.fallback) {
    const library::text::FontInfo* like = s.used.empty() ? nullptr : &s.used.front().font().info();
    if (const auto index = book.select_fallback(like, s.variant, text)) {
      auto inst = load(s, *index);
      if (inst && !in_used(s, *inst)) font = std::move(inst);
    }
    next = s.families.size();
    covers = nullptr;
  }
  if (!font) {
    if (!s.used.empty()) shape_tofus(s, base, text, s.used.front());
    return;
  }
  const bool pushed = covers == nullptr;
  if (pushed) s.used.push_back(*font);
  if (!s.features_read) {
    ChainSetup& c = *s.setup;
    if (!c.features_read) {
      for (const auto& f : library::text::features(s.styles))
        c.features.push_back(PlanFeature{f.tag, f.value, f.start, f.end});
      c.language = const_cast<hb_language_t>(library::text::language(s.styles));
      c.features_read = true;
    }
    s.features = c.features;
    s.language = c.language;
    s.features_read = true;
  }

  Buffer buffer;
  add_text(buffer.b, text);
  hb_buffer_set_language(buffer.b, s.language);
  if (s.script) hb_buffer_set_script(buffer.b, *s.script);
  if (s.dir.axis() != library::Axis::X)
    library::throw_internal("not implemented: vertical text layout");
  const bool rtl = s.dir.kind == Dir::Kind::Rtl;
  hb_buffer_set_direction(buffer.b, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_buffer_guess_segment_properties(buffer.b);
  hb_buffer_set_flags(buffer.b, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);

  // Sub- and superscripts: the font's own feature when it covers everything, else
  // smaller glyphs moved by the font's (or the built-in) script metrics.
  double dx = 0, dy = 0, factor = 1;
  bool appended = false;
  if (s.shift) {
    const bool super = s.shift->kind == library::text::ScriptKind::Super;
    const hb_tag_t tag = super ? HB_TAG('s', 'u', 'p', 's') : HB_TAG('s', 'u', 'b', 's');
    if (s.shift->typographic && feature_covers(*s.setup, *font, tag, text)) {
      s.features.push_back(PlanFeature{tag, 1, 0, 0xFFFFFFFF});
      appended = true;
    } else {
      const auto& m = font->metrics();
      const auto placement = super ? m.superscript : m.subscript;
      const double height = placement ? placement->height.get() : 0.6;
      const double hoff = placement ? placement->horizontal_offset.get() : 0.0;
      const double voff = placement ? placement->vertical_offset.get() : (super ? 0.5 : -0.2);
      dx = hoff;
      dy = s.shift->shift.is_custom() ? s.shift->shift.custom_value().get() : voff;
      factor = s.shift->size.is_custom() ? s.shift->size.custom_value().get() : height;
    }
  }

  hb_segment_properties_t props;
  hb_buffer_get_segment_properties(buffer.b, &props);
  if (props.script == HB_SCRIPT_INVALID) {
    props.script = HB_SCRIPT_UNKNOWN;
    hb_buffer_set_script(buffer.b, HB_SCRIPT_UNKNOWN);
  }
  const char* lang_text = props.language ? hb_language_to_string(props.language) : nullptr;
  const std::uint32_t script_tag = hb_script_to_iso15924_tag(props.script);
  const std::string_view language = lang_text ? std::string_view(lang_text) : std::string_view();
  const utils::Hash128 key = plan_key(*s.setup, *font, rtl, script_tag, language,
                                      appended ? s.features.back().tag : 0, s.features);
  auto plan = create_shape_plan(key, *font, rtl, script_tag, language, s.features);
  std::vector<hb_feature_t> features;
  features.reserve(s.features.size());
  for (const PlanFeature& f : s.features) features.push_back({f.tag, f.value, f.start, f.end});
  if (appended) s.features.pop_back();
  hb_shape_plan_execute(plan.get(), font->hb_font(), buffer.b, features.data(),
                        static_cast<unsigned int>(features.size()));

  unsigned int n = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.b, &n);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer.b, &n);
  const double upem = font->metrics().units_per_em;
  const double size_factor = finite(s.size.to_raw() * factor);
  s.glyphs.reserve(s.glyphs.size() + n);
  const auto good = [&](unsigned int i) {
    return infos[i].codepoint != 0 && covered(covers, text, infos[i].cluster);
  };
  for (unsigned int i = 0; i < n; ++i) {
    if (good(i)) {
      const std::size_t c0 = infos[i].cluster;
      std::size_t end = text.size();
      if (!rtl) {
        for (unsigned int j = i + 1; j < n; ++j)
          if (infos[j].cluster != c0) {
            end = infos[j].cluster;
            break;
          }
      } else {
        for (unsigned int j = i; j-- > 0;)
          if (infos[j].cluster != c0) {
            end = infos[j].cluster;
            break;
          }
      }
      const auto d = utils::decode_utf8(text, std::min(c0, text.size() - 1));
      ShapedGlyph g(*font);
      g.x_advance = Em(finite(pos[i].x_advance / upem));
      g.x_offset = Em(finite(pos[i].x_offset / upem + dx));
      g.y_offset = Em(finite(pos[i].y_offset / upem + dy));
      g.size = Abs::raw(size_factor);
      g.start = base + c0;
      g.end = base + end;
      g.c = d.scalar;
      g.script = script_of(d.scalar);
      g.glyph_id = static_cast<std::uint16_t>(infos[i].codepoint);
      g.safe_to_break =
          (hb_glyph_info_get_glyph_flags(&infos[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) == 0;
      g.is_justifiable = is_justifiable_glyph(g.c, g.script, g.x_advance);
      s.glyphs.push_back(std::move(g));
      continue;
    }
    const unsigned int k = i;
    while (i + 1 < n && !good(i + 1)) ++i;
    std::size_t start = 0, end = 0;
    if (!rtl) {
      start = infos[k].cluster;
      end = i + 1 < n ? infos[i + 1].cluster : text.size();
    } else {
      start = infos[i].cluster;
      end = k > 0 ? infos[k - 1].cluster : text.size();
    }
    if (end <= start) continue;
    while (!s.glyphs.empty() && s.glyphs.back().start >= base + start &&
           s.glyphs.back().start < base + end)
      s.glyphs.pop_back();
    // Each level moves on by a family at least; the stack grows with the family list.
    parallel::grow([&] { shape_segment(s, base + start, text.substr(start, end - start), next); });
  }
  if (pushed) s.used.pop_back();
}

Em nbsp_width_delta(const FontInstance& font) {
  hb_codepoint_t nbsp = 0, space = 0;
  if (!hb_font_get_nominal_glyph(font.hb_font(), 0xA0, &nbsp) ||
      !hb_font_get_nominal_glyph(font.hb_font(), 0x20, &space))
    return Em();
  const auto a = font.x_advance(static_cast<std::uint16_t>(nbsp));
  const auto b = font.x_advance(static_cast<std::uint16_t>(space));
  if (!a || !b) return Em();
  return Em(finite(a->get() - b->get()));
}

}  // namespace

const library::text::FontBook& BookOnce::get() {
  if (book_ == nullptr) book_ = &library::world_book(engine_.world);
  return *book_;
}

ShapedText shape(library::Engine& engine, std::size_t base, std::string_view text,
                 const StyleChain& styles, Dir dir, library::text::Lang lang,
                 std::optional<library::text::Region> region) {
  BookOnce book(engine);
  return shape(engine, book, base, text, styles, dir, lang, region);
}

ShapedText shape(library::Engine& engine, BookOnce& books, std::size_t base, std::string_view text,
                 const StyleChain& styles, Dir dir, library::text::Lang lang,
                 std::optional<library::text::Region> region) {
  if (dir.axis() != library::Axis::X)
    library::throw_internal("not implemented: vertical text layout");
  State s(engine, styles);
  s.dir = dir;
  // A book without faces selects no font for any family or fallback: the text gets no
  // glyphs, and the settings that only steer a found font are left unread.
  const library::text::FontBook& book = books.get();
  if (!book.infos().empty()) {
    s.setup = &chain_setup(book, styles);
    s.variant = s.setup->variant;
  }
  if (!text.empty() && !only_ignorables(text)) {
    if (!book.infos().empty()) {
      const ChainSetup& c = *s.setup;
      s.book = &book;
      s.size = c.size;
      s.shift = c.shift;
      s.variations = c.variations;
      s.fallback = c.fallback;
      s.script = c.script;
      s.families = library::text::FamilyList(styles);
      shape_segment(s, base, text, 0);
    }
  }

  // Nothing to adjust where no font covered the text; the settings are not read then.
  if (!s.glyphs.empty()) {
    // Tracking and spacing.
    const double tracking =
        finite(library::text::resolve_length(TextElem::get_tracking(styles), styles).to_raw() /
               s.size.to_raw());
    const library::Rel spacing = TextElem::get_spacing(styles);
    const double spacing_len =
        finite(library::text::resolve_length(spacing.abs, styles).to_raw() / s.size.to_raw());
    auto& gs = s.glyphs;
    for (std::size_t i = 0; i < gs.size(); ++i) {
      ShapedGlyph& g = gs[i];
      if (g.c == 0xA0) g.x_advance = Em(finite(g.x_advance.get() - nbsp_width_delta(g.font).get()));
      if (g.is_space())
        g.x_advance = Em(finite(finite(spacing.rel.v * g.x_advance.get()) + spacing_len));
      if (i + 1 < gs.size() && gs[i + 1].start != g.start)
        g.x_advance = Em(finite(g.x_advance.get() + tracking));
    }

    const CjkPunctStyle style = cjk_punctuation_style(lang, region);
    const library::JustificationLimits limits = library::ParElem{}.get_justification_limits(styles);
    for (std::size_t i = 0; i < gs.size(); ++i) {
      const bool last = i + 1 == gs.size() || gs[i + 1].start != gs[i].start;
      gs[i].adjustability = base_adjustability(gs[i], style, limits, last, s.size);
    }
    // Two adjacent CJK punctuation marks give up half the first one's advance.
    for (std::size_t i = 0; i + 1 < gs.size(); ++i) {
      ShapedGlyph& g = gs[i];
      ShapedGlyph& n = gs[i + 1];
      if (style == CjkPunctStyle::TaiwanHongKong && g.is_cjk_punctuation()) continue;
      const double delta = g.x_advance.get() * 0.5;
      if (g.is_cjk_punctuation() && n.is_cjk_punctuation() &&
          g.adjustability.shrink_right.get() + n.adjustability.shrink_left.get() >= delta) {
        const double left = std::min(delta, g.adjustability.shrink_right.get());
        g.x_advance = Em(g.x_advance.get() - left);
        g.adjustability.shrink_right = Em(g.adjustability.shrink_right.get() - left);
        const double right = delta - left;
        n.x_advance = Em(n.x_advance.get() - right);
        n.x_offset = Em(n.x_offset.get() - right);
        n.adjustability.shrink_left = Em(n.adjustability.shrink_left.get() - right);
      }
    }
  }

  ShapedText out;
  out.glyphs = Glyphs(std::move(s.glyphs));
  out.text = text;
  out.styles = styles;
  out.base = base;
  out.lang = lang;
  out.variant = s.variant;
  out.region = region;
  out.dir = dir;
  return out;
}

}  // namespace morvane::layout::par::shaping
