/*
 * Turns call arguments into layout elements and set rule styles, and defines the native `measure`
 * and `layout` functions. Arguments are removed from `args` as they are read, so the order of
 * reads matters: options that may be positional are taken before a required body, and a failed
 * read returns at once. Where a constructor and its set rule share fallbacks, as for page, scale
 * and pad, one function reads the arguments for both. `measure` runs layout immediately and
 * returns a size, while `layout` only stores its function in an element.
 */
#include "morvane/library/layout/elements.hpp"

#include <cmath>

#include "last_cast.hpp"
#include "layout.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/context.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/show_caps.hpp"
#include "morvane/library/foundations/target.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/target.hpp"
#include "morvane/library/introspection/locator.hpp"
#include "morvane/library/text/local_names.hpp"
#include "morvane/library/text/style.hpp"

namespace morvane::library {

namespace {

// Appends one property for the field when the argument was given.
template <class T>
void put(Styles& styles, Element elem, std::uint8_t field, const std::optional<T>& v, Span at) {
  // An absent argument adds nothing, so it does not override styles set elsewhere. An explicit
  // auto or none is a present value and does add a property.
  if (v) styles.list.push_back(Style{elem, field, Cast<T>::into(*v), at, {}});
}

// Expands to several statements that declare both `var` and `var_r` in the current scope, so it
// cannot be the body of an `if` without braces. It expects a variable called `args` and a function
// that can return the error.
#define TRY_NAMED(var, T, name)                                     \
  auto var##_r = named<T>(args, name);                              \
  if (!var##_r) return std::unexpected(std::move(var##_r.error())); \
  std::optional<T> var = std::move(*var##_r)

// Takes the named argument straight into an element's field.
#define TAKE_NAMED(field, name)                               \
  if (auto taken_r = named_into(args, name, field); !taken_r) \
  return std::unexpected(std::move(taken_r.error()))

// Does for positional arguments what TRY_NAMED does for named ones, picking by type; when none
// fits, `var` is empty and no error arises.
#define TRY_FIND(var, T)                                            \
  auto var##_r = find<T>(args);                                     \
  if (!var##_r) return std::unexpected(std::move(var##_r.error())); \
  std::optional<T> var = std::move(*var##_r)

}  // namespace

// ---- capabilities: markers that realization asks for

template <>
const Tagged& capability_of<Tagged, PlaceElem>() {
  // The markers carry no data, so one static object per specialization is enough, and the returned
  // reference stays valid for the rest of the program.
  static const Tagged cap{};
  return cap;
}
template <>
const Locatable& capability_of<Locatable, PlaceElem>() {
  static const Locatable cap{};
  return cap;
}
template <>
const QueryExempt& capability_of<QueryExempt, PlaceElem>() {
  static const QueryExempt cap{};
  return cap;
}
template <>
const Tagged& capability_of<Tagged, RepeatElem>() {
  static const Tagged cap{};
  return cap;
}
template <>
const Tagged& capability_of<Tagged, HideElem>() {
  static const Tagged cap{};
  return cap;
}
template <>
const Locatable& capability_of<Locatable, LayoutElem>() {
  static const Locatable cap{};
  return cap;
}

// ---- page

SpecificAlignment<HAlignment, OuterVAlignment> page_number_align_default() {
  SpecificAlignment<HAlignment, OuterVAlignment> a;
  // The kind has to say Both, matching the two parts filled in below.
  a.kind = Alignment::Kind::Both;
  a.h = HAlignment::Center;
  a.v = OuterVAlignment::Bottom;
  return a;
}

SourceResult<Styles> page_set(Engine&, Args& args) {
  const Element e = PageElem::elem();
  const Span at = args.span();
  Styles styles;
  // A paper may stand among the positional arguments; only a string naming one is taken.
  TRY_NAMED(paper, Paper, "paper");
  // The positional search runs only when no paper was named. With `paper:` given, a further paper
  // string stays in `args`.
  if (!paper) {
    auto found = find<Paper>(args);
    if (!found) return std::unexpected(std::move(found.error()));
    paper = *found;
  }
  TRY_NAMED(width, Smart<Length>, "width");
  // A given width wins over the paper's, and an explicit auto counts as given. With a paper and
  // only a width passed, the width is the caller's and the height still comes from the paper. The
  // zero is the em part, since paper sizes are absolute.
  if (!width && paper) width = Smart<Length>::custom(Length{paper->width().to_raw(), 0});
  put(styles, e, PageElem::k_width, width, at);
  TRY_NAMED(height, Smart<Length>, "height");
  if (!height && paper) height = Smart<Length>::custom(Length{paper->height().to_raw(), 0});
  put(styles, e, PageElem::k_height, height, at);
  TRY_NAMED(flipped, bool, "flipped");
  put(styles, e, PageElem::k_flipped, flipped, at);
  TRY_NAMED(margin, PageMargin, "margin");
  put(styles, e, PageElem::k_margin, margin, at);
  TRY_NAMED(bleed, Margin<Rel>, "bleed");
  put(styles, e, PageElem::k_bleed, bleed, at);
  TRY_NAMED(binding, Smart<PageBinding>, "binding");
  put(styles, e, PageElem::k_binding, binding, at);
  TRY_NAMED(columns, NonZero<std::uint64_t>, "columns");
  put(styles, e, PageElem::k_columns, columns, at);
  TRY_NAMED(fill, Smart<std::optional<Paint>>, "fill");
  put(styles, e, PageElem::k_fill, fill, at);
  TRY_NAMED(numbering, std::optional<Numbering>, "numbering");
  put(styles, e, PageElem::k_numbering, numbering, at);
  TRY_NAMED(supplement, Smart<std::optional<Content>>, "supplement");
  put(styles, e, PageElem::k_supplement, supplement, at);
  using NumberAlign = SpecificAlignment<HAlignment, OuterVAlignment>;
  // The alias above keeps the comma in the type's parameter list out of the macro call, where the
  // preprocessor would split it into two arguments.
  TRY_NAMED(number_align, NumberAlign, "number-align");
  put(styles, e, PageElem::k_number_align, number_align, at);
  TRY_NAMED(header, Smart<std::optional<Content>>, "header");
  put(styles, e, PageElem::k_header, header, at);
  TRY_NAMED(header_ascent, Rel, "header-ascent");
  put(styles, e, PageElem::k_header_ascent, header_ascent, at);
  TRY_NAMED(footer, Smart<std::optional<Content>>, "footer");
  put(styles, e, PageElem::k_footer, footer, at);
  TRY_NAMED(footer_descent, Rel, "footer-descent");
  put(styles, e, PageElem::k_footer_descent, footer_descent, at);
  TRY_NAMED(background, std::optional<Content>, "background");
  put(styles, e, PageElem::k_background, background, at);
  TRY_NAMED(foreground, std::optional<Content>, "foreground");
  put(styles, e, PageElem::k_foreground, foreground, at);
  return styles;
}

// The body on pages of its own: a weak break before it, floats flushed, and the boundary
// break after it, all under the page's styles.
SourceResult<Content> page_construct(Engine& engine, Args& args) {
  // Must run before the body is taken: it removes a positional paper name, which would otherwise
  // be the next argument in line for `eat`.
  auto styles = page_set(engine, args);
  if (!styles) return std::unexpected(std::move(styles.error()));
  auto body = eat<Content>(args);
  if (!body) return std::unexpected(std::move(body.error()));
  // `eat` succeeds with an empty result when there is no argument, so the missing body has to be
  // reported separately.
  if (!*body) return std::unexpected(Diagnostics({args.missing_argument("body")}));
  Content seq = sequence({shared_weak_pagebreak(), Content::make(FlushElem{}), std::move(**body),
                          shared_boundary_pagebreak()});
  return styled_with_map(std::move(seq), std::move(*styles));
}

std::string page_local_name_in(const StyleChain& styles) {
  return std::string(text::local_name_in<PageElem>(styles));
}

// ---- page breaks and spacing

const Content& shared_weak_pagebreak() {
  // Built on first use and shared after that, so a page does not allocate its own break.
  // Initialization of a local static is thread-safe. The boundary break below differs only in its
  // last field.
  static const Content c = Content::make(PagebreakElem{true, std::nullopt, std::nullopt});
  return c;
}

const Content& shared_boundary_pagebreak() {
  static const Content c = Content::make(PagebreakElem{true, std::nullopt, true});
  return c;
}

const Content& shared_hole() {
  static const Content c = Content::make(HElem{Spacing::rel(Rel{}), true});
  return c;
}

// ---- block

SourceResult<Content> block_construct(Engine&, Args& args) {
  // Built where the content keeps it: the fields are large (a stroke per side) and every
  // move of the whole element, or of a field through a local, copies them again.
  auto* inner = new InnerOf<BlockElem>(BlockElem{});
  // From here `out` holds the allocation, so the early returns below need no cleanup. `b` refers
  // into it and is usable only while `out` keeps it alive.
  Content out = Content::adopt(inner, BlockElem::table(), Span::detached());
  BlockElem& b = inner->elem;
  // The body is taken out first, though its error (if any) is given only after every
  // named field's, as if it were taken last: the named ones then leave no argument after
  // them to move up as each is removed.
  auto body = find<std::optional<BlockBody>>(args);
  TAKE_NAMED(b.width, "width");
  TAKE_NAMED(b.height, "height");
  TAKE_NAMED(b.breakable, "breakable");
  TAKE_NAMED(b.fill, "fill");
  // The two fields documents most often give by the thousand with one value.
  thread_local last_cast::Last<decltype(b.stroke)::value_type> last_stroke;
  // Both caches are kept per thread, so they need no lock, and they persist from one call to the
  // next.
  thread_local last_cast::Last<decltype(b.inset)::value_type> last_inset;
  if (auto r = last_cast::named_into(args, "stroke", b.stroke, last_stroke); !r)
    return std::unexpected(std::move(r.error()));
  TAKE_NAMED(b.radius, "radius");
  if (auto r = last_cast::named_into(args, "inset", b.inset, last_inset); !r)
    return std::unexpected(std::move(r.error()));
  TAKE_NAMED(b.outset, "outset");
  // A shorthand with no field of its own, so it is read into a local and spread over `above` and
  // `below` afterwards.
  std::optional<Smart<Spacing>> spacing;
  TAKE_NAMED(spacing, "spacing");
  TAKE_NAMED(b.above, "above");
  TAKE_NAMED(b.below, "below");
  // The fallback waits until both sides were read. With spacing 10pt and above 4pt, `above` stays
  // 4pt and `below` becomes 10pt. The value is copied here and moved only at its second and last
  // use.
  if (!b.above) b.above = spacing;
  if (!b.below) b.below = std::move(spacing);
  TAKE_NAMED(b.clip, "clip");
  TAKE_NAMED(b.sticky, "sticky");
  if (!body) return std::unexpected(std::move(body.error()));
  b.body = std::move(*body);
  return out;
}

SourceResult<Styles> block_set(Engine&, Args& args) {
  const Element e = BlockElem::elem();
  const Span at = args.span();
  Styles styles;
  TRY_NAMED(width, Smart<Rel>, "width");
  put(styles, e, BlockElem::k_width, width, at);
  TRY_NAMED(height, Sizing, "height");
  put(styles, e, BlockElem::k_height, height, at);
  TRY_NAMED(breakable, bool, "breakable");
  put(styles, e, BlockElem::k_breakable, breakable, at);
  TRY_NAMED(fill, std::optional<Paint>, "fill");
  put(styles, e, BlockElem::k_fill, fill, at);
  TRY_NAMED(stroke, decltype(BlockElem::stroke)::value_type, "stroke");
  put(styles, e, BlockElem::k_stroke, stroke, at);
  TRY_NAMED(radius, decltype(BlockElem::radius)::value_type, "radius");
  put(styles, e, BlockElem::k_radius, radius, at);
  TRY_NAMED(inset, decltype(BlockElem::inset)::value_type, "inset");
  put(styles, e, BlockElem::k_inset, inset, at);
  TRY_NAMED(outset, decltype(BlockElem::outset)::value_type, "outset");
  put(styles, e, BlockElem::k_outset, outset, at);
  TRY_NAMED(spacing, Smart<Spacing>, "spacing");
  TRY_NAMED(above, Smart<Spacing>, "above");
  TRY_NAMED(below, Smart<Spacing>, "below");
  // No property is pushed for `spacing` itself; it reaches the styles only through these two, with
  // the same precedence as in `block_construct`. If neither a side nor `spacing` is given, that
  // side adds nothing.
  put(styles, e, BlockElem::k_above, above ? above : spacing, at);
  put(styles, e, BlockElem::k_below, below ? below : spacing, at);
  TRY_NAMED(clip, bool, "clip");
  put(styles, e, BlockElem::k_clip, clip, at);
  TRY_NAMED(sticky, bool, "sticky");
  put(styles, e, BlockElem::k_sticky, sticky, at);
  TRY_FIND(body, std::optional<BlockBody>);
  put(styles, e, BlockElem::k_body, body, at);
  return styles;
}

// Sets the body alone, leaving the other fields unset so that styles can still supply them. The
// field is an optional within an optional: the outer one says whether it was given, the inner one
// whether there is a body.
Content packed_block(Content body) {
  BlockElem b;
  b.body = std::optional<BlockBody>(BlockBody{std::move(body)});
  return Content::make(std::move(b));
}

// ---- place, hide

Scope place_scope() {
  Scope s = Scope::deduplicating();
  Func f;
  // The function is backed by the element's table, not by a native function record like those at
  // the end of the file.
  f.set_element(&FlushElem::table());
  s.define("flush", Value(std::move(f)));
  return s;
}

// ---- v: markup's spacing always has `attach` false, and so does every set rule

SourceResult<Content> v_construct(Engine&, Args& args) {
  auto amount = expect<Spacing>(args, "amount");
  if (!amount) return std::unexpected(std::move(amount.error()));
  TRY_NAMED(weak, bool, "weak");
  // `weak` is passed on as an optional, so leaving it out keeps the field unset instead of fixing
  // it to false.
  return Content::make(VElem{*amount, weak, false});
}

SourceResult<Styles> v_set(Engine&, Args& args) {
  Styles styles;
  TRY_NAMED(weak, bool, "weak");
  put(styles, VElem::elem(), VElem::k_weak, weak, args.span());
  // Pushed unconditionally, so even a set rule without arguments yields one style.
  styles.list.push_back(VElem::style_attach(false));
  return styles;
}

// ---- inline: built by layout rules only

SourceResult<Content> inline_construct(Engine&, Args& args) {
  // Fails before reading any argument; `args` only supplies the span that the error points to.
  return std::unexpected(
      at_span(HintedString(SharedString("cannot be constructed manually")), args.span()));
}

// ---- scale: a positional factor fills the axes not given by name

SourceResult<Content> scale_construct(Engine& engine, Args& args) {
  // Reads the options through the set rule and then copies the resulting properties into fields,
  // so the fallback from factor to axis is written once. A property added to `scale_set` also
  // needs a case in the switch below, or the constructor drops it silently.
  auto styles = scale_set(engine, args);
  if (!styles) return std::unexpected(std::move(styles.error()));
  ScaleElem s;
  for (const Style& st : styles->list) {
    const Property* p = st.property();
    const Value v = p->value.into_value();
    switch (p->field) {
      case ScaleElem::k_x:
        // The results are dereferenced unchecked because `put` made these values with `into` of
        // the same types, so the casts back are expected to succeed.
        s.x = *Cast<Smart<ScaleAmount>>::from(v);
        break;
      case ScaleElem::k_y:
        s.y = *Cast<Smart<ScaleAmount>>::from(v);
        break;
      case ScaleElem::k_origin:
        s.origin = *Cast<Alignment>::from(v);
        break;
      case ScaleElem::k_reflow:
        s.reflow = *Cast<bool>::from(v);
        break;
      default:
        break;
    }
  }
  // A positional factor has already been removed by `scale_set`, so the next positional argument
  // is the body.
  auto body = expect<Content>(args, "body");
  if (!body) return std::unexpected(std::move(body.error()));
  s.body = std::move(*body);
  return Content::make(std::move(s));
}

SourceResult<Styles> scale_set(Engine&, Args& args) {
  const Element e = ScaleElem::elem();
  const Span at = args.span();
  Styles styles;
  TRY_FIND(factor, Smart<ScaleAmount>);
  TRY_NAMED(x, Smart<ScaleAmount>, "x");
  TRY_NAMED(y, Smart<ScaleAmount>, "y");
  // With a positional 50% and `x: 200%`, x becomes 200% and y becomes 50%. Without a factor, an
  // axis that is not named adds no style.
  put(styles, e, ScaleElem::k_x, x ? x : factor, at);
  put(styles, e, ScaleElem::k_y, y ? y : factor, at);
  TRY_NAMED(origin, Alignment, "origin");
  put(styles, e, ScaleElem::k_origin, origin, at);
  TRY_NAMED(reflow, bool, "reflow");
  put(styles, e, ScaleElem::k_reflow, reflow, at);
  return styles;
}

// ---- pad: a side by name, else its axis, else rest, else a positional length

namespace {

struct PadSides {
  // An empty side means that no argument covered it, which is different from a padding of zero.
  std::optional<Rel> left, top, right, bottom;
};

SourceResult<PadSides> pad_sides(Args& args) {
  TRY_NAMED(rest, Rel, "rest");
  // Searched even when `rest` is given, so that a positional length is taken out of `args` either
  // way and is not left in front of the body.
  TRY_FIND(positional, Rel);
  const std::optional<Rel> all = rest ? rest : positional;
  TRY_NAMED(x_arg, Rel, "x");
  TRY_NAMED(y_arg, Rel, "y");
  const std::optional<Rel> x = x_arg ? x_arg : all, y = y_arg ? y_arg : all;
  TRY_NAMED(left, Rel, "left");
  TRY_NAMED(top, Rel, "top");
  TRY_NAMED(right, Rel, "right");
  TRY_NAMED(bottom, Rel, "bottom");
  // With a positional 10pt, `x: 5pt` and `left: 2pt`, the result is left 2pt, right 5pt, and top
  // and bottom 10pt.
  return PadSides{left ? left : x, top ? top : y, right ? right : x, bottom ? bottom : y};
}

}  // namespace

SourceResult<Content> pad_construct(Engine&, Args& args) {
  auto sides = pad_sides(args);
  if (!sides) return std::unexpected(std::move(sides.error()));
  // Has to follow `pad_sides`, which takes out the positional length that may precede the body.
  auto body = expect<Content>(args, "body");
  if (!body) return std::unexpected(std::move(body.error()));
  PadElem p;
  p.left = sides->left;
  p.top = sides->top;
  p.right = sides->right;
  p.bottom = sides->bottom;
  p.body = std::move(*body);
  return Content::make(std::move(p));
}

// Only the four sides become styles. The axes and `rest` are already resolved, so a later set rule
// for one side overrides just that side.
SourceResult<Styles> pad_set(Engine&, Args& args) {
  const Element e = PadElem::elem();
  const Span at = args.span();
  auto sides = pad_sides(args);
  if (!sides) return std::unexpected(std::move(sides.error()));
  Styles styles;
  put(styles, e, PadElem::k_left, sides->left, at);
  put(styles, e, PadElem::k_top, sides->top, at);
  put(styles, e, PadElem::k_right, sides->right, at);
  put(styles, e, PadElem::k_bottom, sides->bottom, at);
  return styles;
}

// ---- measure and layout

namespace {

Abs available(const Smart<Length>& v, const StyleChain& styles) {
  // Auto means no limit. Otherwise the em part is resolved with the given styles and added to the
  // absolute part: 5pt plus 2em at a text size of 10pt gives 25pt.
  if (v.is_auto()) return Abs::inf();
  const Length& l = v.custom_value();
  const Abs em = text::resolve_em(Em(l.em), styles);
  const double sum = l.abs + em.to_raw();
  // Adding infinities of opposite sign gives NaN, which would spoil later comparisons, so it
  // becomes zero.
  return Abs::raw(std::isnan(sum) ? 0 : sum);
}

SourceResult<Value> measure_call(Engine& engine, const memo::Tracked<Context>& context,
                                 Args& args) {
  auto width = named<Smart<Length>>(args, "width");
  if (!width) return std::unexpected(std::move(width.error()));
  auto height = named<Smart<Length>>(args, "height");
  if (!height) return std::unexpected(std::move(height.error()));
  auto content = eat<Content>(args);
  if (!content) return std::unexpected(std::move(content.error()));
  if (!*content) return std::unexpected(Diagnostics({args.missing_argument("content")}));
  // Comes after the last read, since what is still in `args` here is unexpected. It also means
  // argument errors are reported before those about a missing context.
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  const Span span = args.span();
  auto styles = context_styles(context);
  if (!styles) return std::unexpected(at_span(styles.error(), span));
  // A size that was not given is treated as auto and so becomes infinite. The context's styles are
  // needed first, because em lengths depend on them.
  const Size size{available(width->value_or(Smart<Length>()), **styles),
                  available(height->value_or(Smart<Length>()), **styles)};
  auto location = context_location(context);
  if (!location) return std::unexpected(at_span(location.error(), span));
  const LocatorLink link = LocatorLink::measure(*location, span);
  // The locator keeps the address of `link`, so `link` must be a local that lives until layout has
  // returned.
  const Locator locator(utils::Hash128{}, &link);
  // Content is always measured as paged output, whatever the document's target.
  const Styles paged(
      Style{TargetElem::elem(), TargetElem::k_target, Cast<Target>::into(Target::Paged), span, {}});
  // The target is chained onto the context's styles, so the measurement sees the text settings in
  // force at the call.
  const StyleChain chain = (*styles)->chain(paged);
  // The routine is a function pointer that may be null; that case is turned into a diagnostic
  // instead of being called.
  const auto layout = routines().layout_frame;
  if (layout == nullptr)
    return std::unexpected(at_span(
        HintedString(SharedString("measure needs page layout, which is not built yet")), span));
  auto frame = layout(engine, **content, locator, chain, Region{size, Axes<bool>{false, false}});
  if (!frame) return std::unexpected(std::move(frame.error()));
  Dict d;
  // The frame's size is already absolute, so the em part of the returned length is zero.
  dict_insert(d, "width", Value(Length{frame->width().to_raw(), 0}));
  dict_insert(d, "height", Value(Length{frame->height().to_raw(), 0}));
  return Value(std::move(d));
}

SourceResult<Value> measure_record_call(Engine& engine, Args& args) {
  // A named local rather than a temporary, so that the tracked reference to it remains valid
  // throughout the call.
  const Context empty;
  return measure_call(engine, memo::Tracked<Context>(empty), args);
}

// Serves as the default for `width` and `height`; the required parameters have a null pointer in
// that place.
std::optional<Value> auto_default() { return Value(AutoValue{}); }

// The unary plus turns a lambda without captures into a plain function pointer, which is what the
// table's entries store.
const ParamInfo measure_params[] = {
    {"width", "The width available to the content; auto is unlimited.",
     +[]() { return Cast<Smart<Length>>::info(); }, auto_default, false, true, false, false},
    {"height", "The height available to the content; auto is unlimited.",
     +[]() { return Cast<Smart<Length>>::info(); }, auto_default, false, true, false, false},
    {"content", "The content to measure.", +[]() { return Cast<Content>::info(); }, nullptr, true,
     false, false, true},
};

// Carries two entry points: `measure_record_call`, which supplies an empty context, and
// `measure_call`, which receives the caller's.
const NativeFuncData measure_rec{
    "measure",
    "Measure",
    "Lays content out and gives its size as a dictionary of width and height. It is "
    "contextual: call it inside a `context` expression.",
    {},
    measure_params,
    +[]() { return CastInfo::of(Value::Kind::Dict); },
    measure_record_call,
    nullptr,
    measure_call};

// Does not call the function, since the container's size is not known yet. It checks the arguments
// and wraps the function in an element that takes part in layout later.
SourceResult<Value> layout_call(Engine&, Args& args) {
  auto func = expect<Func>(args, "func");
  if (!func) return std::unexpected(std::move(func.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  Content c = Content::make(LayoutElem{std::move(*func)});
  // The element needs the call's span set explicitly, so that it can be traced to its place in the
  // source. This is done before the content moves into the value.
  c.set_span(args.span());
  return Value(std::move(c));
}

const ParamInfo layout_params[] = {
    {"func", "The function, called with a dictionary of width and height; it returns content.",
     +[]() { return Cast<Func>::info(); }, nullptr, true, false, false, true},
};

// The last entry is null because `layout_call` takes no context, unlike `measure_call`.
const NativeFuncData layout_rec{
    "layout",
    "Layout",
    "Calls a function with the size of the container or page it is laid out in.",
    {},
    layout_params,
    +[]() { return Cast<Content>::info(); },
    layout_call,
    nullptr,
    nullptr};

}  // namespace

// The records have static storage, so callers may keep the returned reference.
const NativeFuncData& measure_function() { return measure_rec; }
const NativeFuncData& layout_function() { return layout_rec; }

}  // namespace morvane::library
