// An outline entry's methods as markup calls them (`it.prefix()`, `it.indented(..)`, ...)
// and the indented layout that the built-in entry rule uses too: the prefix hangs before
// the inner part, and with the auto indent each level lines up with its widest prefix.

#include <cmath>

#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/context.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/outline.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/introspection/locator.hpp"
#include "morvane/library/layout/containers.hpp"
#include "morvane/library/layout/spacing.hpp"
#include "morvane/library/model/outline.hpp"
#include "morvane/library/model/supplement.hpp"
#include "morvane/library/pdf/pdf.hpp"
#include "morvane/library/text/style.hpp"

namespace morvane::library {

namespace {

// Wraps one message in a single-entry Diagnostics that callers hand back through std::unexpected,
// so the failure carries the span they name.
Diagnostics error_at(Span span, std::string message) {
  return Diagnostics({SourceDiagnostic::error(span, SharedString(message))});
}

// Infinity and NaN become 0, which keeps one overflowing length from spreading into later sums: an
// infinite prefix width plus a gap gives an inset of 0.
double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

// The amount is already absolute, so the em part is 0 and the text size cannot scale it again. A
// negative amount moves what follows backwards, which is how outline_entry_indented hangs a
// prefix.
Content h_of(Abs amount) {
  HElem h;
  h.amount = Spacing::rel(Rel{{}, Length{amount.to_raw(), 0}});
  return Content::make(std::move(h));
}

}  // namespace

// Sets the numbering of ParLine to none, for content that is laid out just to be measured. The
// function-local static is built once even when several threads arrive together, and callers share
// it by reference.
const Style& outline_prefix_unnumbered() {
  // Never released: a worker may still ask while the process exits.
  static const Style* const style =
      new Style{ParLine::elem(), ParLine::k_numbering, Value(), Span::detached(), {}};
  return *style;
}

// Finds the width of the prefix, derives `base` (the indent of the level) and `hang` (the room for
// prefix and gap), then builds a block inset by base + hang whose content first steps back by
// hang. Without a prefix there is no hang and inner starts at base. Example with the auto indent
// at level 3, slots of 10, 15 and 20, a prefix of 12 and a gap of 5: base is 25, hang is max(17,
// 20) = 20, so the prefix starts at 25 and inner at 45.
SourceResult<Content> outline_entry_indented(const Content& entry, Engine& engine,
                                             const StyleChain& styles, Span span,
                                             std::optional<Content> prefix, Content inner,
                                             Length gap, std::optional<Abs> prefix_width) {
  // The enclosing outline supplies both the indent setting and the location, so a call outside an
  // outline is refused before anything is measured.
  const auto outline = OutlineEntry::get_enclosing(styles);
  if (!outline || !outline->is<OutlineElem>())
    return std::unexpected(error_at(span, "must be called within the context of an outline"));
  // The outline's location is the key under which prefix widths are recorded and looked up, and it
  // also seeds the locator used for measuring.
  const auto key = outline->location();
  if (!key) return std::unexpected(at_span(internal_error("an outline without a location"), span));
  const std::uint64_t level = entry.elem_data<OutlineEntry>().level.v;

  std::optional<Abs> prefix_inset;
  // A width passed in without a prefix means nothing and is dropped. Once the next branch has run,
  // prefix_width is set exactly when prefix is, and the dereferences further down rely on that.
  if (!prefix) prefix_width.reset();
  if (prefix && !prefix_width) {
    const auto layout = routines().layout_frame;
    if (layout == nullptr)
      return std::unexpected(at_span(internal_error("layout is not installed"), span));
    // Measured on the outline's behalf: what it locates is the outline's measurement.
    const LocatorLink link = LocatorLink::measure(*key, span);
    // The locator is given the address of `link`, so `link` is a named local that stays alive
    // until the layout call has returned.
    const Locator locator(utils::hash128(key->v), &link);
    // Only the width counts: the measured line needs no line-number marker, and making
    // one would search every marker of the document for its counterpart.
    const Content measured = styled(*prefix, outline_prefix_unnumbered());
    // The region is infinite in both directions, so the prefix takes its natural width and is not
    // wrapped to fit a column.
    auto frame = layout(engine, measured, locator, styles,
                        Region{Size{Abs::inf(), Abs::inf()}, Axes<bool>{false, false}});
    if (!frame) return std::unexpected(std::move(frame.error()));
    prefix_width = frame->width();
  }
  // The gap and the auto indent's fallback both resolve against the text size: read once.
  std::optional<Abs> size;
  const auto text_size = [&] {
    if (!size) size = text::text_size(styles);
    return *size;
  };
  // The inset is what the prefix needs for itself, its width plus the gap, with an em gap resolved
  // at the current text size. At 10pt, a gap of 0.5em after a prefix of 12pt gives 17pt.
  if (prefix) {
    const Abs gap_abs = library::resolve(gap, text_size);
    prefix_inset = Abs::raw(finite_or_zero(prefix_width->to_raw() + gap_abs.to_raw()));
  }

  const auto indent = outline->elem_data<OutlineElem>().get_indent(styles);
  Rel base{};
  std::optional<Abs> hang;
  if (indent.is_auto()) {
    const auto slots = outline_prefix_widths(engine, *key, span);
    const Abs fallback =
        Abs::raw(finite_or_zero(library::resolve(Length{0, 1.2}, text_size).to_raw()));
    // `slots` is indexed by level minus one and may be too short or have empty places. In both
    // cases the level counts as 1.2em wide, which is 12pt at a text size of 10pt.
    const auto width = [&](std::size_t i) {
      return i < slots.size() && slots[i] ? *slots[i] : fallback;
    };
    // Adds up the levels above this one: level 1 gets 0, level 3 gets slots 0 and 1. The bound of
    // 4096 steps keeps a huge level from making the loop run on; levels beyond it share the sum
    // reached there.
    double sum = 0;
    for (std::uint64_t i = 0; i + 1 < level && i < (1u << 12); ++i) sum += width(i).to_raw();
    base = Rel{{}, Length{finite_or_zero(sum), 0}};
    // A prefix narrower than its slot leaves inner lined up with the rest of the level, while one
    // wider than the slot still keeps its full gap.
    if (prefix_inset) hang = std::max(*prefix_inset, width(static_cast<std::size_t>(level - 1)));
  } else if (const Rel* per = std::get_if<Rel>(&indent.custom_value().v)) {
    // Level 1 multiplies by 0 and is not indented; an indent of 2em gives 4em at level 3. Ratio,
    // absolute and em parts are scaled separately, so the relative parts stay relative in the
    // block's inset.
    const double n = static_cast<double>(level - 1);
    base = Rel{Ratio{finite_or_zero(per->rel.v * n)},
               Length{finite_or_zero(per->abs.abs * n), finite_or_zero(per->abs.em * n)}};
    // With a custom indent the hang is the entry's own inset, so inner parts at one level start at
    // different places when their prefixes differ in width.
    hang = prefix_inset;
  } else {
    const auto& f = std::get<Func>(indent.custom_value().v);
    // The function receives the level counted from zero, 0 for level 1 and 2 for level 3, and its
    // result is the whole indent, not a step to be multiplied. A result that does not cast to Rel
    // is reported at the call's span.
    auto v = call_func(engine, f, {Value(static_cast<std::int64_t>(level - 1))}, span);
    if (!v) return std::unexpected(std::move(v.error()));
    auto r = Cast<Rel>::from(*v);
    if (!r) return std::unexpected(at_span(r.error(), span));
    base = *r;
    hang = prefix_inset;
  }

  Content body;
  if (prefix) {
    std::vector<Content> seq;
    seq.reserve(5);
    // Slot widths are read under the auto indent alone, so the record is added just then. It holds
    // the entry's own inset with the gap, not `hang`, which may already have been widened to the
    // slot.
    if (indent.is_auto()) {
      PrefixInfo info;
      info.key = *key;
      info.level = NonZero<std::uint64_t>{level};
      info.inset = Length{prefix_inset->to_raw(), 0};
      seq.push_back(Content::make(std::move(info)));
    }
    // Steps back over the hang that the block's inset includes, so that the prefix starts at
    // `base`.
    seq.push_back(h_of(Abs::raw(-hang->to_raw())));
    seq.push_back(pdf::label(std::move(*prefix)));
    // Fills what the prefix leaves of the hang: a hang of 20 and a prefix of 12 give 8. With a
    // custom indent the hang is width plus gap, so this space equals the gap.
    seq.push_back(h_of(Abs::raw(finite_or_zero(hang->to_raw() - prefix_width->to_raw()))));
    seq.push_back(std::move(inner));
    body = sequence(std::move(seq));
  } else {
    body = std::move(inner);
  }

  // The hang is part of the inset of the whole block, so later lines of a wrapped inner part align
  // with its start and not with the prefix.
  Rel start = base;
  start.abs.abs = finite_or_zero(start.abs.abs + (hang ? hang->to_raw() : 0.0));
  Sides<std::optional<Rel>> inset;
  // The indent goes on the side where text begins, so a right-to-left outline is indented from the
  // right.
  switch (text::text_dir(styles).kind) {
    case Dir::Kind::Ltr:
      inset.left = start;
      break;
    case Dir::Kind::Rtl:
      inset.right = start;
      break;
    case Dir::Kind::Ttb:
      inset.top = start;
      break;
    case Dir::Kind::Btt:
      inset.bottom = start;
      break;
  }
  BlockElem block;
  block.inset = inset;
  block.body = std::optional<BlockBody>(BlockBody{std::move(body)});
  return Content::make(std::move(block)).spanned(span);
}

namespace {

// The receiver: content that is an outline entry.
SourceResult<Content> take_entry(Args& args) {
  // Tells three failures apart: no argument at all, a value that is not content, and content of
  // another element. The methods call elem_data<OutlineEntry>() on the result without a further
  // test, so the element check must stay here.
  auto arg = args_detail::take_positional(args);
  if (!arg) return std::unexpected(Diagnostics({args.missing_argument("self")}));
  auto c = Cast<Content>::from(arg->value);
  if (!c) return std::unexpected(args_detail::cast_failure(*arg, std::move(c.error())));
  if (!c->is<OutlineEntry>())
    return std::unexpected(
        args_detail::cast_failure(*arg, HintedString(SharedString("expected outline entry"))));
  return std::move(*c);
}

SourceResult<const StyleChain*> styles_of(const memo::Tracked<Context>& context, Span span) {
  auto s = context_styles(context);
  if (!s) return std::unexpected(at_span(s.error(), span));
  return *s;
}

// The styles of the calling context; an entry whose element was never placed is told so
// first, as the element's location is what the entry reads before its styles.
SourceResult<const StyleChain*> located_styles(const Content& entry,
                                               const memo::Tracked<Context>& context, Span span) {
  // The hint is added just for elements that can be outlined, since a show rule on the entry would
  // not help with the others.
  if (auto loc = outline_entry_location(entry); !loc) {
    auto d = SourceDiagnostic::error(span, loc.error());
    if (outlinable_of(entry.elem_data<OutlineEntry>().element) != nullptr)
      d = std::move(d).with_hint(
          SharedString("try using a show rule to customize the outline.entry instead"));
    return std::unexpected(Diagnostics({std::move(d)}));
  }
  return styles_of(context, span);
}

// For the methods that take nothing but the receiver: whatever is left after it is rejected by
// finish before any other work is done.
SourceResult<Content> self_only(Args& args) {
  auto self = take_entry(args);
  if (!self) return self;
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  return self;
}

SourceResult<Value> indented_call(Engine& engine, const memo::Tracked<Context>& context,
                                  Args& args) {
  auto self = take_entry(args);
  if (!self) return std::unexpected(std::move(self.error()));
  // The prefix must be passed even when there is none, because a none value is what casts to an
  // empty optional. Arguments are read and finished before the styles, so a wrong argument is
  // reported ahead of a context error.
  auto prefix = expect<std::optional<Content>>(args, "prefix");
  if (!prefix) return std::unexpected(std::move(prefix.error()));
  auto inner = expect<Content>(args, "inner");
  if (!inner) return std::unexpected(std::move(inner.error()));
  auto gap = named<Length>(args, "gap");
  if (!gap) return std::unexpected(std::move(gap.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  const Span span = args.span();
  auto styles = styles_of(context, span);
  if (!styles) return std::unexpected(std::move(styles.error()));
  // The fallback gap of 0.5em must match half_em, which states the default in the parameter table.
  auto r = outline_entry_indented(*self, engine, **styles, span, std::move(*prefix),
                                  std::move(*inner), gap->value_or(Length{0, 0.5}));
  if (!r) return std::unexpected(std::move(r.error()));
  return Value(std::move(*r));
}

SourceResult<Value> prefix_call(Engine& engine, const memo::Tracked<Context>& context, Args& args) {
  auto self = self_only(args);
  if (!self) return std::unexpected(std::move(self.error()));
  const Span span = args.span();
  const Content& elem = self->elem_data<OutlineEntry>().element;
  const Outlinable* cap = outlinable_of(elem);
  if (cap == nullptr)
    return std::unexpected(error_at(span, "cannot outline " + std::string(elem.elem().name())));
  // An unnumbered element has no prefix, wherever it is (or is not) placed.
  if (!cap->refable.numbering(elem)) return Value();
  auto styles = located_styles(*self, context, span);
  if (!styles) return std::unexpected(std::move(styles.error()));
  auto r = outline_entry_prefix(*self, engine, **styles, span);
  if (!r) return std::unexpected(std::move(r.error()));
  // The outer result holds an error or success, the inner optional says whether there is a prefix;
  // an empty one becomes none in markup.
  if (!*r) return Value();
  return Value(std::move(**r));
}

SourceResult<Value> inner_call(Engine& engine, const memo::Tracked<Context>& context, Args& args) {
  auto self = self_only(args);
  if (!self) return std::unexpected(std::move(self.error()));
  const Span span = args.span();
  const Content& elem = self->elem_data<OutlineEntry>().element;
  if (outlinable_of(elem) == nullptr)
    return std::unexpected(error_at(span, "cannot outline " + std::string(elem.elem().name())));
  // Unlike prefix_call there is no early return for an unnumbered element, so an element without a
  // location fails here.
  auto styles = located_styles(*self, context, span);
  if (!styles) return std::unexpected(std::move(styles.error()));
  auto r = outline_entry_inner(*self, engine, **styles, span);
  if (!r) return std::unexpected(std::move(r.error()));
  return Value(std::move(*r));
}

// Needs neither styles nor a location, as the body comes straight from the element. It therefore
// works on an entry whose element was never placed.
SourceResult<Value> body_call(Engine&, Args& args) {
  auto self = self_only(args);
  if (!self) return std::unexpected(std::move(self.error()));
  const Content& elem = self->elem_data<OutlineEntry>().element;
  const Outlinable* cap = outlinable_of(elem);
  if (cap == nullptr)
    return std::unexpected(
        error_at(args.span(), "cannot outline " + std::string(elem.elem().name())));
  return Value(cap->body(elem));
}

SourceResult<Value> page_call(Engine& engine, const memo::Tracked<Context>& context, Args& args) {
  auto self = self_only(args);
  if (!self) return std::unexpected(std::move(self.error()));
  const Span span = args.span();
  auto styles = located_styles(*self, context, span);
  if (!styles) return std::unexpected(std::move(styles.error()));
  auto r = outline_entry_page(*self, engine, **styles, span);
  if (!r) return std::unexpected(std::move(r.error()));
  return Value(std::move(*r));
}

// The method is a template argument, so each instantiation is a plain function without a context
// parameter and fits the record's first function slot. The same method also goes into the last
// slot, in the form that takes a context.
template <SourceResult<Value> (*F)(Engine&, const memo::Tracked<Context>&, Args&)>
SourceResult<Value> without_context(Engine& engine, Args& args) {
  const Context empty;
  return F(engine, memo::Tracked<Context>(empty), args);
}

// States content in general, since a CastInfo names value kinds; take_entry makes the narrower
// check for an outline entry.
CastInfo entry_info() { return CastInfo::of(Value::Kind::Content); }
CastInfo content_info() { return CastInfo::of(Value::Kind::Content); }
CastInfo content_or_none_info() {
  return CastInfo::of(Value::Kind::Content) + CastInfo::of(Value::Kind::None);
}
CastInfo length_info() { return Cast<Length>::info(); }
std::optional<Value> half_em() { return Value(Length{0, 0.5}); }

const ParamInfo self_params[] = {
    ParamInfo{"self", "", &entry_info, nullptr, true, false, false, true}};
// The records hold a std::span over this array, which does not own its elements, so the array
// needs static storage. Its order is the order in which indented_call takes the positional
// arguments.
const ParamInfo indented_params[] = {
    ParamInfo{"self", "", &entry_info, nullptr, true, false, false, true},
    ParamInfo{"prefix", "The numbering prefix, or none.", &content_or_none_info, nullptr, true,
              false, false, true},
    ParamInfo{"inner", "The body, fill and page number.", &content_info, nullptr, true, false,
              false, true},
    ParamInfo{"gap", "The space between the prefix and the inner part.", &length_info, &half_em,
              false, true, false, false}};

const NativeFuncData indented_rec{"indented",
                                  "Indented",
                                  "Lays the entry out with its prefix hanging before the inner "
                                  "part, indented by its level.",
                                  {},
                                  std::span<const ParamInfo>(indented_params),
                                  &content_info,
                                  without_context<indented_call>,
                                  nullptr,
                                  indented_call};
const NativeFuncData prefix_rec{"prefix",
                                "Prefix",
                                "The numbering prefix of the entry's element, or none.",
                                {},
                                std::span<const ParamInfo>(self_params),
                                &content_or_none_info,
                                without_context<prefix_call>,
                                nullptr,
                                prefix_call};
const NativeFuncData inner_rec{"inner",
                               "Inner",
                               "The body, the fill and the page number.",
                               {},
                               std::span<const ParamInfo>(self_params),
                               &content_info,
                               without_context<inner_call>,
                               nullptr,
                               inner_call};
// body_call takes no context, so it fills the function slot directly and the record ends there.
const NativeFuncData body_rec{"body",
                              "Body",
                              "What the entry shows of its element.",
                              {},
                              std::span<const ParamInfo>(self_params),
                              &content_info,
                              body_call};
const NativeFuncData page_rec{"page",
                              "Page",
                              "The page number of the entry's element.",
                              {},
                              std::span<const ParamInfo>(self_params),
                              &content_info,
                              without_context<page_call>,
                              nullptr,
                              page_call};

}  // namespace

Scope outline_entry_scope() {
  Scope s = Scope::deduplicating();
  // The list holds pointers to the namespace-level records, so the loop copies none of them.
  for (const NativeFuncData* f : {&indented_rec, &prefix_rec, &inner_rec, &body_rec, &page_rec})
    s.define_func_with_data(*f);
  return s;
}

}  // namespace morvane::library
