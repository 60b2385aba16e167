/*
 * Builds measured math glyphs from short texts and appends them to a fragment list. `push_glyph`
 * asks `planned` for a shared plan, which comes from the running collection's kept plans, from the
 * memo, or from `plan`, which shapes the text through `base` and decides the stretch. Plans are
 * shared and constant, so the glyph is copied into the list before its span is stamped and its
 * stretch carried out. Spans and warnings therefore stay out of both caches. The kept plans form a
 * per-thread stack, entered by the constructor of `KeptGlyphPlans` and left by its destructor.
 */
#include <hb-ot.h>
#include <hb.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "fragment.hpp"
#include "math_table.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/math/elements.hpp"
#include "morvane/layout/math.hpp"
#include "morvane/library/text/style.hpp"
#include "morvane/memo/memoize.hpp"
#include "morvane/utils/hash.hpp"
#include "morvane/utils/utf8.hpp"
#include "shaping.hpp"

namespace morvane::layout::math {

namespace {

using library::World;
using library::text::Feature;

// Bumped on each run of `shape_base`, so a cache hit leaves it alone. Relaxed order is enough
// because no other data is published through it.
std::atomic<std::size_t> g_shaped{0};

// Together these two absorb a font with zero units per em: 0 / 0 is NaN and becomes 0 in `ratio`,
// while 5 / 0 passes through it as infinity and becomes zero here.
Abs finite(double v) { return std::isfinite(v) ? Abs::raw(v) : Abs::zero(); }
double ratio(double a, double b) {
  const double v = a / b;
  return std::isnan(v) ? 0.0 : v;
}

// Packs four characters with the first in the highest byte, so "ssty" gives 0x73737479. The
// parameter type admits just four characters and the terminator, and the inner cast keeps a
// negative `char` from spreading its sign bits.
constexpr std::uint32_t tag(const char (&s)[5]) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// The count goes in first, so the end of the list cannot blur into whatever is hashed next.
void hash_features(utils::StableHasher& h, const std::vector<Feature>& features) {
  h.write_usize(features.size());
  for (const Feature& f : features) {
    h.write_u32(f.tag);
    h.write_u32(f.value);
    h.write_u32(f.start);
    h.write_u32(f.end);
  }
}

// Each optional is preceded by a presence byte, so an absent value and a present zero hash
// differently. A value that affects the plan but is left out here would let two different stretch
// requests share one cached plan.
void hash_info(utils::StableHasher& h, const std::optional<library::math::ir::StretchInfo>& s) {
  h.write_u8(s ? 1 : 0);
  if (!s) return;
  const auto opt = [&](const std::optional<double>& v) {
    h.write_u8(v ? 1 : 0);
    // Doubles are hashed by their bits; 0.0 and -0.0 thus give two keys, which costs a second
    // cache entry but no wrong result.
    if (v) h.write_u64(std::bit_cast<std::uint64_t>(*v));
  };
  opt(s->outer ? std::optional<double>(s->outer->rel.v) : std::nullopt);
  opt(s->outer ? std::optional<double>(s->outer->abs.to_raw()) : std::nullopt);
  opt(s->requested ? std::optional<double>(s->requested->rel.v) : std::nullopt);
  opt(s->requested ? std::optional<double>(s->requested->abs.abs) : std::nullopt);
  opt(s->requested ? std::optional<double>(s->requested->abs.em) : std::nullopt);
  opt(s->base ? std::optional<double>(s->base->to_raw()) : std::nullopt);
  opt(s->em_size ? std::optional<double>(s->em_size->to_raw()) : std::nullopt);
  opt(s->target.rel.v);
  opt(s->target.abs.to_raw());
  opt(s->shortfall.get());
  h.write_u8(s->explicit_ ? 1 : 0);
}

// The uncached work behind `base`. Whatever it reads apart from the world must be part of the key
// built there, or a cached glyph would be returned for the wrong input.
std::optional<GlyphFragment> shape_base(const memo::Tracked<World>& world, const StyleChain& styles,
                                        const std::vector<Feature>& features, std::string_view text,
                                        MathClass cls, MathSize size) {
  g_shaped.fetch_add(1, std::memory_order_relaxed);
  using library::TextElem;
  // Filled by position, so the order has to follow the members of `MathShapingContext`. The
  // features are added below, and `shape_text` supplies the font and glyphs read after it.
  MathShapingContext ctx{world,
                         {},
                         library::text::language_name(styles),
                         {},
                         TextElem::get_variations(styles),
                         library::text::variant(styles),
                         library::text::text_size(styles),
                         TextElem::get_fallback(styles),
                         std::nullopt,
                         {}};
  ctx.features.reserve(features.size());
  for (const Feature& f : features)
    ctx.features.push_back(par::shaping::PlanFeature{f.tag, f.value, f.start, f.end});
  shape_text(ctx, text, library::math::families(styles));
  if (!ctx.font || ctx.glyphs.empty()) return std::nullopt;
  GlyphFragment g(library::text::TextItem{*ctx.font, ctx.size, TextElem::get_fill(styles),
                                          std::string(text), std::move(ctx.glyphs)});
  g.shift = library::text::resolve_length(TextElem::get_baseline(styles), styles);
  g.math_size = size;
  g.cls = cls;
  g.modifiers = FrameModifiers::get_in(styles);
  // Measuring comes before hashing because `update_glyph` may widen the first glyph's advance, and
  // the kept hash has to describe the glyph with its final advance.
  g.update_glyph();
  g.keep_lone_hash();
  return g;
}

}  // namespace

std::size_t glyphs_shaped() { return g_shaped.load(std::memory_order_relaxed); }

// Adds the italics correction to the first glyph's advance, so a second call on the same glyph
// would widen it twice; call it once after a glyph and its plain advance are set. With 1000 units
// per em, size 10, advance 0.5 em and a correction of 50, the width goes from 5 to 5.5 and
// `italics` is 0.5.
void GlyphFragment::update_glyph() {
  if (item.glyphs.empty()) return;
  auto& first = item.glyphs.front();
  const auto& font = item.font;
  const double s = item.size.to_raw();
  const double upem = font.metrics().units_per_em;
  extended = hb_ot_math_is_glyph_extended_shape(font.hb_face(), first.id) != 0;
  const double i = ratio(hb_ot_math_get_glyph_italics_correction(font.hb_font(), first.id), upem);
  // Taken before the advance grows, since both accent positions below start from the uncorrected
  // width.
  const Abs w0 = item.width();
  // An extended shape keeps its advance, though its correction is still recorded in `italics`.
  if (!extended) first.x_advance = library::Em(first.x_advance.get() + i);
  double ascent = 0, descent = 0;
  if (const auto box = font.glyph_bbox(first.id)) {
    ascent = ratio(box->y_max, upem);
    // The box has y pointing up, so a bottom of -200 gives a positive descent. A glyph wholly
    // above the baseline gets a negative one, and the sum with the ascent is still the height of
    // its box. Without a box both stay zero.
    descent = ratio(-box->y_min, upem);
  }
  const Abs is = finite(i * s);
  // Without an attachment point in the font, the top accent goes to the middle of the corrected
  // width: a width of 5 with a correction of 0.5 gives 2.75. The bottom one moves the other way,
  // to 2.25.
  const Abs top = [&] {
    if (const auto v = top_accent_attachment(font, first.id)) return finite(ratio(*v, upem) * s);
    return finite((w0 + is).to_raw() / 2);
  }();
  accent = {top, finite((w0 - is).to_raw() / 2)};
  baseline = finite(ascent * s);
  size = Size{item.width(), finite((ascent + descent) * s)};
  italics = is;
}

// The new ascent is half the height plus the axis height. For height 10, axis 2.5 and an old
// ascent of 6 it becomes 7.5, and `align` drops by 1.5 to make up for it. Calling it again changes
// nothing, as the old and new ascents are then equal.
void GlyphFragment::center_on_axis() {
  const double axis = item.font.math().axis_height.get() * item.size.to_raw();
  const Abs a = finite(axis);
  const Abs h = height();
  const Abs old = ascent();
  const Abs fresh = finite(((h + a * 2) * 0.5).to_raw());
  baseline = fresh;
  align = finite((align + (old - fresh)).to_raw());
}

namespace {

// Shaping and measuring, memoised without the span: equal glyphs in equal styles anywhere
// in the document are shaped once.
std::optional<GlyphFragment> base(const memo::Tracked<World>& world, const StyleChain& styles,
                                  const std::vector<Feature>& features, std::string_view text,
                                  MathClass cls, MathSize size) {
  static auto& cache = memo::Cache<std::optional<GlyphFragment>, memo::Tracked<World>>::make();
  utils::StableHasher h;
  // The features are hashed besides the styles because `plan` also calls this with shortened lists
  // under the same styles. The world is not in the key; it goes to `memoize` as the tracked input.
  h.write_u128(styles.hash128());
  hash_features(h, features);
  h.write_str(text);
  h.write_u8(static_cast<std::uint8_t>(cls));
  h.write_u8(static_cast<std::uint8_t>(size));
  return memo::memoize(
      cache, h.finish128(),
      [&](memo::Tracked<World> w) { return shape_base(w, styles, features, text, cls, size); },
      world);
}

// One combination of features to retry a glyph with; an `ssty` of 0 means the feature is left out.
struct FormSetting {
  bool flac;
  std::uint32_t ssty;
};

// Shapes the text with all its features and, only if the result cannot stretch far enough, tries
// plainer forms. The first form that does not fall short wins. None is returned just when the
// first shaping finds no glyph.
std::optional<PlannedGlyph> plan(const memo::Tracked<World>& world, const StyleChain& styles,
                                 std::string_view text, MathClass cls, MathSize size,
                                 const Stretch& stretch) {
  std::vector<Feature> features = library::text::features(styles);
  auto glyph = base(world, styles, features, text, cls, size);
  if (!glyph) return std::nullopt;
  StretchDecision decision = decide(*glyph, stretch);
  if (decision.kind != StretchDecision::Kind::TooSmall)
    return PlannedGlyph{std::move(*glyph), decision};
  // Script forms and flattened accents may lack the constructions of the plain form.
  bool flac = false;
  std::uint32_t ssty = 0;
  std::vector<Feature> reduced;
  // Splits off the two features that are varied, remembering their requested values; with repeated
  // tags the last one counts. The others are kept in order for each retry.
  for (const Feature& f : features) {
    if (f.tag == tag("flac"))
      flac = f.value != 0;
    else if (f.tag == tag("ssty"))
      ssty = f.value;
    else
      reduced.push_back(f);
  }
  // Tried from the most to the least specialised: flattened accents are held on to while the
  // script level falls, and are given up only after that.
  constexpr FormSetting kOrder[] = {{true, 2},  {true, 1},  {true, 0},
                                    {false, 2}, {false, 1}, {false, 0}};
  for (const FormSetting& s : kOrder) {
    // Skips forms the styles did not ask for and the one already shaped above. With `flac` off and
    // `ssty` 2, this leaves level 1 and then level 0.
    if ((s.flac && !flac) || s.ssty > ssty || (s.flac == flac && s.ssty == ssty)) continue;
    std::vector<Feature> list = reduced;
    // The range from 0 to the largest end applies the feature to the whole text.
    if (s.flac) list.push_back(Feature{tag("flac"), 1, 0, 0xFFFFFFFF});
    if (s.ssty != 0) list.push_back(Feature{tag("ssty"), s.ssty, 0, 0xFFFFFFFF});
    auto other = base(world, styles, list, text, cls, size);
    if (!other) continue;
    const StretchDecision d = decide(*other, stretch);
    if (d.kind != StretchDecision::Kind::TooSmall) return PlannedGlyph{std::move(*other), d};
  }
  // No form was enough, so the form the styles asked for is kept, along with its `TooSmall`
  // decision.
  return PlannedGlyph{std::move(*glyph), decision};
}

// Shared, not copied out of the cache: the caller copies the glyph once, to stamp it.
using SharedPlan = std::shared_ptr<const PlannedGlyph>;

// Only glyphs without stretch requests are kept, by what else their cache key covers: a
// hash map lookup costs less than hashing the key.
struct PlainGlyphKey {
  utils::Hash128 styles;
  // An owned copy, since the map outlives the view the caller passes in.
  std::string text;
  MathClass cls;
  MathSize size;
  friend bool operator==(const PlainGlyphKey&, const PlainGlyphKey&) = default;
};

// Mixes only the low half of the styles hash, as equality compares the whole key anyway. The shift
// keeps the class clear of the size in the low bits.
struct PlainGlyphKeyHash {
  std::size_t operator()(const PlainGlyphKey& k) const noexcept {
    const std::size_t t = std::hash<std::string_view>{}(k.text);
    return static_cast<std::size_t>(k.styles.lo ^ (t * 0x9e3779b97f4a7c15ULL)) ^
           (static_cast<std::size_t>(k.cls) << 8) ^ static_cast<std::size_t>(k.size);
  }
};

}  // namespace

// Storage behind one `KeptGlyphPlans`, made when something is first kept. It has no size limit and
// goes away with its owner.
struct KeptGlyphPlans::Plans {
  std::unordered_map<PlainGlyphKey, SharedPlan, PlainGlyphKeyHash> by_key;
  // The last few plans taken, looked through before the map: a paragraph's equations
  // mostly repeat a handful of glyphs, which compare for less than the map's hashing.
  struct Recent {
    PlainGlyphKey key;
    SharedPlan plan;
  };
  // A ring: `recent_next` is the slot to overwrite next, and a slot with a null plan never
  // matches.
  std::array<Recent, 8> recent{};
  std::size_t recent_next = 0;
  // The math font chosen under a chain, by the chain's hash.
  std::unordered_map<utils::Hash128, std::optional<library::text::FontInstance>, memo::HashKey>
      fonts;
};

namespace {

// The innermost live collection on this thread, not owned here. Being per thread, it needs no
// lock.
thread_local KeptGlyphPlans* t_kept = nullptr;

}  // namespace

// Lookups leave a collection without storage as it is and return null; `keep` and `plans` create
// the storage on demand.
struct KeptAccess {
  // The innermost kept plans, when the call reads the same world through the same
  // recorder as the collection that keeps them.
  static KeptGlyphPlans* usable(const memo::Tracked<World>& world) {
    KeptGlyphPlans* k = t_kept;
    // A kept plan is handed out without passing through `memoize`, so it is used only where the
    // world and the recorder are those the collection started with.
    if (k == nullptr || k->world_ != &world.untracked() || k->recorder_ != world.recorder())
      return nullptr;
    return k;
  }
  // Takes the text as a view, so a hit allocates nothing. The pointer leads into a ring slot that
  // a later `remember` may overwrite, so copy the plan at once.
  static const SharedPlan* recent(KeptGlyphPlans& k, const utils::Hash128& styles,
                                  std::string_view text, MathClass cls, MathSize size) {
    if (!k.plans_) return nullptr;
    for (const auto& r : k.plans_->recent)
      if (r.plan && r.key.styles == styles && r.key.cls == cls && r.key.size == size &&
          r.key.text == text)
        return &r.plan;
    return nullptr;
  }
  static void remember(KeptGlyphPlans::Plans& p, const PlainGlyphKey& key, const SharedPlan& plan) {
    auto& slot = p.recent[p.recent_next];
    p.recent_next = (p.recent_next + 1) % p.recent.size();
    slot.key = key;
    slot.plan = plan;
  }
  // A null return means the key is unknown, while a pointer to a null plan means the glyph is
  // known to be missing. A hit also enters the ring, so that repeats skip the map.
  static const SharedPlan* find(KeptGlyphPlans& k, const PlainGlyphKey& key) {
    if (!k.plans_) return nullptr;
    const auto it = k.plans_->by_key.find(key);
    if (it == k.plans_->by_key.end()) return nullptr;
    remember(*k.plans_, key, it->second);
    return &it->second;
  }
  static void keep(KeptGlyphPlans& k, PlainGlyphKey key, const SharedPlan& plan) {
    if (!k.plans_) k.plans_ = std::make_unique<KeptGlyphPlans::Plans>();
    // Must come before the next line, which moves the key away.
    remember(*k.plans_, key, plan);
    k.plans_->by_key.emplace(std::move(key), plan);
  }
  static KeptGlyphPlans* exchange(KeptGlyphPlans* k) { return std::exchange(t_kept, k); }
  static KeptGlyphPlans::Plans& plans(KeptGlyphPlans& k) {
    if (!k.plans_) k.plans_ = std::make_unique<KeptGlyphPlans::Plans>();
    return *k.plans_;
  }
  static KeptGlyphPlans::Plans* plans_if_any(KeptGlyphPlans& k) { return k.plans_.get(); }
};

// Tells two cases apart: null when no choice is kept under the key, and a pointer to an empty
// optional when the kept choice is that there is no font.
const std::optional<library::text::FontInstance>* kept_font(const memo::Tracked<World>& world,
                                                            const utils::Hash128& key) {
  KeptGlyphPlans* k = KeptAccess::usable(world);
  KeptGlyphPlans::Plans* p = k != nullptr ? KeptAccess::plans_if_any(*k) : nullptr;
  if (p == nullptr) return nullptr;
  const auto it = p->fonts.find(key);
  return it == p->fonts.end() ? nullptr : &it->second;
}

void keep_font(const memo::Tracked<World>& world, const utils::Hash128& key,
               const std::optional<library::text::FontInstance>& font) {
  // `emplace` leaves an existing entry alone, so the first choice kept under a key stays.
  if (KeptGlyphPlans* k = KeptAccess::usable(world)) KeptAccess::plans(*k).fonts.emplace(key, font);
}

// Makes this collection the current one and remembers the one it displaces. Collections must
// therefore end in reverse order on the thread that began them, or the destructor would restore
// the wrong one.
KeptGlyphPlans::KeptGlyphPlans(const library::Engine& engine)
    : world_(&engine.world.untracked()),
      recorder_(engine.world.recorder()),
      outer_(KeptAccess::exchange(this)) {}

KeptGlyphPlans::~KeptGlyphPlans() { KeptAccess::exchange(outer_); }

namespace {

// Looks in the cheapest place first: the ring, the map, then the memo. `styles_hash` has to be the
// hash of `styles`, because the keys use the former and the planning the latter.
SharedPlan planned(const memo::Tracked<World>& world, const StyleChain& styles,
                   const utils::Hash128& styles_hash, std::string_view text, MathClass cls,
                   MathSize size, const Stretch& stretch) {
  static auto& cache = memo::Cache<SharedPlan, memo::Tracked<World>>::make();
  // Any stretch request bypasses the kept plans, whose key has no room for one.
  KeptGlyphPlans* kept = !stretch.x && !stretch.y ? KeptAccess::usable(world) : nullptr;
  std::optional<PlainGlyphKey> plain;
  if (kept != nullptr) {
    if (const SharedPlan* known = KeptAccess::recent(*kept, styles_hash, text, cls, size))
      return *known;
    plain.emplace(PlainGlyphKey{styles_hash, std::string(text), cls, size});
    if (const SharedPlan* known = KeptAccess::find(*kept, *plain)) return *known;
  }
  utils::StableHasher h;
  h.write_u128(styles_hash);
  h.write_str(text);
  h.write_u8(static_cast<std::uint8_t>(cls));
  h.write_u8(static_cast<std::uint8_t>(size));
  // Both axes are hashed in fixed order, each with its presence byte, so a horizontal request
  // never passes for an equal vertical one.
  hash_info(h, stretch.x);
  hash_info(h, stretch.y);
  const utils::Hash128 key = h.finish128();
  SharedPlan found = memo::memoize(
      cache, key,
      [&](memo::Tracked<World> w) -> SharedPlan {
        auto p = plan(w, styles, text, cls, size, stretch);
        // A missing glyph becomes a null plan, which is kept below like any other and spares the
        // collection a second search.
        if (!p) return nullptr;
        return std::make_shared<const PlannedGlyph>(std::move(*p));
      },
      world);
  // `plain` is always filled here, since it is set whenever `kept` is not null and the lookups
  // have failed.
  if (kept != nullptr) KeptAccess::keep(*kept, std::move(*plain), found);
  return found;
}

void stamp(GlyphFragment& g, Span span) {
  for (auto& gl : g.item.glyphs) gl.span = {span, 0};
}

}  // namespace

// Both the reference held here and the returned pointer lead into `out`, so they last only until
// the vector next reallocates.
GlyphFragment* push_glyph(Fragments& out, library::Engine& engine, std::string_view text,
                          const Stretch& stretch, const StyleChain& styles,
                          const utils::Hash128* styles_hash, Span span, MathSize size,
                          MathClass cls) {
  const SharedPlan p = planned(engine.world, styles, styles_hash ? *styles_hash : styles.hash128(),
                               text, cls, size, stretch);
  if (!p) return nullptr;
  // Copied once, straight into its place in the list.
  GlyphFragment& g = std::get<GlyphFragment>(out.emplace_back(p->glyph).v);
  stamp(g, span);
  // `TooSmall` is carried out too. The warnings are gathered afresh for each glyph pushed, so they
  // appear even when the plan came from a cache.
  if (p->decision.kind != StretchDecision::Kind::None) {
    std::vector<library::SourceDiagnostic> warnings;
    carry_out(g, p->decision, span, warnings);
    for (auto& w : warnings) engine.sink_warn(std::move(w));
  }
  return &g;
}

// Makes a glyph for a single character without any stretch, taking its class from the character,
// or `Normal` if it has none. It goes straight to `base` and so neither reads nor fills the kept
// plans.
std::optional<GlyphFragment> GlyphFragment::synthetic(library::Engine& engine,
                                                      const StyleChain& styles, char32_t c,
                                                      Span span) {
  const MathClass cls = utils::default_math_class(c).value_or(MathClass::Normal);
  const MathSize size = library::EquationElem::get_size(styles);
  std::string text;
  utils::append_utf8(text, c);
  auto g = base(engine.world, styles, library::text::features(styles), text, cls, size);
  if (!g) return std::nullopt;
  stamp(*g, span);
  return g;
}

}  // namespace morvane::layout::math
