// Tilings: the constructor with its checks, the body laid out once with the library's
// styles alone, and equality and hashing through the frame's cached hash.

#include <cmath>
#include <cstring>

#include "color_args.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/introspection/locator.hpp"
#include "morvane/library/layout/containers.hpp"
#include "morvane/library/layout/length.hpp"
#include "morvane/library/library.hpp"
#include "morvane/library/visualize/gradient.hpp"
#include "morvane/library/visualize/tiling.hpp"

namespace morvane::library {

namespace {

// Counts the times frame_hash had to hash a frame because its cache was empty, summed over the
// whole process. Relaxed order is enough, since no other data is published through this counter.
std::atomic<std::uint64_t> g_frame_hashes{0};

// Lets equality, hashing, copying and the written form skip the null case: a tiling without a
// record reads as one shared default record. The reference takes no ownership, so it must not
// outlive the tiling it came from.
const TilingRepr& record_of(const Tiling& t) {
  static const TilingRepr kEmpty;
  return t.p ? *t.p : kEmpty;
}

void hash_f64(DynHasher& h, double v) {
  // Not a no-op: -0.0 == 0 holds, so this replaces negative zero with positive zero. Without it,
  // two values that compare equal as doubles would feed different bits to the hasher.
  if (v == 0) v = 0;
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  h.write_u64(bits);
}

}  // namespace

// Written out by hand because atomics cannot be copied, so a new field must be added to this list
// as well. A hash that is already cached travels with the copied frame and is not computed again.
TilingRepr::TilingRepr(const TilingRepr& other)
    : frame(other.frame),
      size(other.size),
      spacing(other.spacing),
      offset(other.offset),
      relative(other.relative) {
  // The acquire load pairs with the release store that sets the flag: once the flag is seen, both
  // halves are visible and relaxed loads suffice. If it is not seen, the copy starts uncached and
  // hashes its frame on demand.
  if (other.hashed_.load(std::memory_order_acquire)) {
    hash_lo_.store(other.hash_lo_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    hash_hi_.store(other.hash_hi_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    hashed_.store(true, std::memory_order_release);
  }
}

// Fills the cache on first use, even though the method is const. Two threads that both find the
// flag unset may each hash the frame, but they store the same halves, so no lock is needed; the
// counter then rises twice. The frame must not change after the first call, or the cached value
// goes stale.
utils::Hash128 TilingRepr::frame_hash() const {
  if (hashed_.load(std::memory_order_acquire))
    return utils::Hash128{hash_lo_.load(std::memory_order_relaxed),
                          hash_hi_.load(std::memory_order_relaxed)};
  g_frame_hashes.fetch_add(1, std::memory_order_relaxed);
  const utils::Hash128 h = frame.hash128();
  hash_lo_.store(h.lo, std::memory_order_relaxed);
  hash_hi_.store(h.hi, std::memory_order_relaxed);
  // Must stay after both halves are stored: a reader that sees the flag takes the halves without
  // further checks.
  hashed_.store(true, std::memory_order_release);
  return h;
}

std::uint64_t tiling_frame_hashes() { return g_frame_hashes.load(std::memory_order_relaxed); }

Smart<RelativeTo> tiling_relative(const Tiling& t) { return record_of(t).relative; }

// Works on a fresh record, since the old one may be shared with other tilings. The copied hash
// stays valid because it covers the frame alone and not the relative setting.
Tiling tiling_with_relative(const Tiling& t, Smart<RelativeTo> relative) {
  auto copy = std::make_shared<TilingRepr>(record_of(t));
  copy->relative = relative;
  return Tiling{std::move(copy)};
}

// A shared record is equal at once. Otherwise the cheap fields are compared first, so a frame is
// hashed only when all of them agree. Frames are compared by their 128-bit hashes, not by content.
bool tiling_eq(const Tiling& a, const Tiling& b) {
  if (a.p == b.p) return true;
  const TilingRepr& x = record_of(a);
  const TilingRepr& y = record_of(b);
  return x.size == y.size && x.spacing == y.spacing && x.offset == y.offset &&
         x.relative == y.relative && x.frame_hash() == y.frame_hash();
}

// Feeds the same fields that tiling_eq compares, so that equal tilings hash alike. A field added
// to one of the two belongs in the other.
void hash_tiling(DynHasher& h, const Tiling& t) {
  const TilingRepr& r = record_of(t);
  h.write_u128(r.frame_hash());
  for (Abs a : {r.size.x, r.size.y, r.spacing.x, r.spacing.y, r.offset.x, r.offset.y})
    hash_f64(h, a.to_raw());
  // The leading byte keeps auto apart from a custom value: auto writes a lone 0, a custom setting
  // writes 1 and then its own byte.
  h.write_u8(r.relative.is_auto() ? 0 : 1);
  if (r.relative.is_custom()) h.write_u8(static_cast<std::uint8_t>(r.relative.custom_value()));
}

// The body is shortened to two dots and the relative setting is left out, so different tilings can
// share one text. The offset shown is the resolved length, not the ratio that was passed: 50% on a
// tile 10 wide without spacing appears as 5.
std::string tiling_repr(const Tiling& t) {
  const TilingRepr& r = record_of(t);
  const auto len = [](Abs a) { return length_repr(Length{a.to_raw(), 0}); };
  std::string out = "tiling((" + len(r.size.x) + ", " + len(r.size.y) + ")";
  if (r.spacing.x.to_raw() != 0 || r.spacing.y.to_raw() != 0)
    out += ", spacing: (" + len(r.spacing.x) + ", " + len(r.spacing.y) + ")";
  if (r.offset.x.to_raw() != 0 || r.offset.y.to_raw() != 0)
    out += ", offset: (" + len(r.offset.x) + ", " + len(r.offset.y) + ")";
  return out + ", ..)";
}

namespace {

using namespace methods;
using namespace color_args;
using K = Value::Kind;
using syntax::Spanned;

// Uses up all arguments of this name, so the last duplicate wins, yet an earlier one that fails
// its cast still ends the call. The span of the value is kept so that construct can point its
// errors at it.
template <class T>
SourceResult<Spanned<T>> named_spanned(Args& args, std::string_view name, T fallback) {
  // The fallbacks that tiling_call passes, auto and zero, get through the checks in construct, so
  // the detached span does not end up in an error.
  Spanned<T> out{std::move(fallback), Span::detached()};
  while (auto arg = args_detail::take_named(args, name)) {
    auto v = Cast<T>::from(arg->value);
    if (!v) return std::unexpected(args_detail::cast_failure(*arg, std::move(v.error())));
    out = Spanned<T>{std::move(*v), arg->value_span};
  }
  return out;
}

bool finite(double v) { return std::isfinite(v); }

Diagnostics fail(Span span, const char* message) {
  return Diagnostics({SourceDiagnostic::error(span, SharedString(message))});
}

// Checks the arguments before the costly layout, then lays out the body, and resolves the offset
// last because its ratio needs the finished tile size.
SourceResult<Tiling> construct(Engine& engine, Span span, const Spanned<Smart<Axes<Length>>>& size,
                               const Spanned<Axes<Length>>& spacing,
                               const Spanned<Axes<Rel>>& offset, Smart<RelativeTo> relative,
                               const Content& body) {
  if (size.v.is_custom()) {
    const Axes<Length> s = size.v.custom_value();
    if (s.x.em != 0 || s.y.em != 0)
      return std::unexpected(fail(size.span, "tile size must be absolute"));
    if (is_zero(s.x) || is_zero(s.y) || !finite(s.x.abs) || !finite(s.y.abs) || !finite(s.x.em) ||
        !finite(s.y.em))
      return std::unexpected(fail(size.span, "tile size must be non-zero and non-infinite"));
  }
  const Axes<Length> sp = spacing.v;
  if (sp.x.em != 0 || sp.y.em != 0)
    return std::unexpected(fail(spacing.span, "tile spacing must be absolute"));
  if (!finite(sp.x.abs) || !finite(sp.y.abs))
    return std::unexpected(fail(spacing.span, "tile spacing must be finite"));
  const Axes<Rel> off = offset.v;
  // Just the font-relative part is refused here; the ratio is legal and waits until the tile has
  // been measured.
  if (off.x.abs.em != 0 || off.y.abs.em != 0)
    return std::unexpected(fail(offset.span, "tile offset must not be font-relative"));
  if (!finite(off.x.rel.v) || !finite(off.y.rel.v) || !finite(off.x.abs.abs) ||
      !finite(off.y.abs.abs))
    return std::unexpected(fail(offset.span, "tile offset must be finite"));

  // The layout routine is reached through a function pointer that may be null, which becomes an
  // error at the call instead of a crash.
  const auto layout = routines().layout_frame;
  if (layout == nullptr)
    return std::unexpected(at_span(
        HintedString(SharedString("tilings need page layout, which is not built yet")), span));
  // The library's styles alone: set rules where the tiling is made do not reach its body.
  const Library& library = engine.library ? *engine.library : world_library(engine.world);
  const StyleChain styles(library.styles);
  // An auto size leaves both axes unbounded, so the tile takes the size that the laid out body
  // turns out to have.
  const Size region = size.v.is_custom() ? Size{length_abs(size.v.custom_value().x),
                                                length_abs(size.v.custom_value().y)}
                                         : Size{Abs::inf(), Abs::inf()};
  auto frame =
      layout(engine, body, Locator::root(), styles, Region{region, Axes<bool>{false, false}});
  if (!frame) return std::unexpected(std::move(frame.error()));
  // An explicit size is forced on the frame, whatever size layout returned. With auto the region
  // is infinite, so the frame must keep its own size.
  if (size.v.is_custom())
    frame->resize(region,
                  Axes<ResolvedAlignment>{ResolvedAlignment::Start, ResolvedAlignment::Start});
  const Size tile = frame->size();
  // Catches what the check on the argument cannot: under auto, a body that measures zero on either
  // axis would give a grid without a step there.
  if (tile.x.to_raw() == 0 || tile.y.to_raw() == 0) {
    SourceDiagnostic d = SourceDiagnostic::error(span, SharedString("tile size must be non-zero"));
    d.hint(SharedString("try setting the size manually"));
    return std::unexpected(Diagnostics({std::move(d)}));
  }
  const Size gap{length_abs(sp.x), length_abs(sp.y)};
  // A ratio counts against the tile plus its spacing: 50% with a tile of 10 and a gap of 2 gives
  // 6, to which the absolute part is added. A product that overflows is dropped, leaving the
  // absolute part alone.
  const auto resolve_axis = [](const Rel& r, Abs extent) {
    double product = r.rel.v * extent.to_raw();
    if (!std::isfinite(product)) product = 0;
    double sum = r.abs.abs + product;
    if (std::isnan(sum)) sum = 0;
    return Abs::raw(sum);
  };
  const Point resolved{resolve_axis(off.x, tile.x + gap.x), resolve_axis(off.y, tile.y + gap.y)};
  // The tile size was read earlier because the frame is moved away here. From now on the record is
  // const and can be shared between tilings.
  return Tiling{
      std::make_shared<const TilingRepr>(std::move(*frame), tile, gap, resolved, relative)};
}

// Runs finish once the known arguments have been taken and before construct, so a leftover
// argument is reported without laying out the body.
SourceResult<Value> tiling_call(Engine& engine, Args& args) {
  MORVANE_TRY(size, named_spanned<Smart<Axes<Length>>>(args, "size", Smart<Axes<Length>>()));
  MORVANE_TRY(spacing, named_spanned<Axes<Length>>(args, "spacing", Axes<Length>{}));
  MORVANE_TRY(offset, named_spanned<Axes<Rel>>(args, "offset", Axes<Rel>{}));
  MORVANE_TRY(relative, named<Smart<RelativeTo>>(args, "relative"));
  MORVANE_TRY(body, expect<Content>(args, "body"));
  MORVANE_CHECK(finish(args));
  MORVANE_TRY(t, construct(engine, args.span(), size, spacing, offset,
                           relative.value_or(Smart<RelativeTo>()), body));
  return Value(std::move(t));
}

CastInfo size_info() { return CastInfo::of(K::Array) + CastInfo::of(K::Auto); }
CastInfo relative_info() { return Cast<Smart<RelativeTo>>::info(); }
std::optional<Value> default_auto() { return Value(AutoValue{}); }
std::optional<Value> default_zero_pair() { return Cast<Axes<Length>>::into(Axes<Length>{}); }
std::optional<Value> default_zero_rel_pair() { return Cast<Axes<Rel>>::into(Axes<Rel>{}); }

// The table describes the parameters but tiling_call does not read it, so names, defaults and
// accepted kinds must be kept in step with the parsing there by hand.
const ParamInfo tiling_params[] = {
    ParamInfo{"size", "The bounding box of each cell of the tiling; auto measures the body.",
              &size_info, &default_auto, false, true, false, false},
    ParamInfo{"spacing",
              "The spacing between cells of the tiling; negative spacing makes cells overlap.",
              &kind_info<K::Array>, &default_zero_pair, false, true, false, false},
    ParamInfo{"offset",
              "The offset of the tiling's grid, a ratio of the cell plus its spacing and a length.",
              &kind_info<K::Array>, &default_zero_rel_pair, false, true, false, false},
    ParamInfo{"relative",
              "The relative placement of the tiling: its own box (self) or its parent's (parent).",
              &relative_info, &default_auto, false, true, false, false},
    ParamInfo{"body", "The content of each cell of the tiling.", &kind_info<K::Content>, nullptr,
              true, false, false, true}};

const NativeFuncData tiling_rec{"tiling",
                                "Construct",
                                "Construct a new tiling: its body is laid out once and repeated "
                                "in a grid of cells.",
                                {},
                                std::span<const ParamInfo>(tiling_params),
                                &kind_info<K::Tiling>,
                                tiling_call};

}  // namespace

// Points to a record with static storage, so the caller can keep the pointer and must not free it.
const NativeFuncData* tiling_constructor() { return &tiling_rec; }

}  // namespace morvane::library
