// The math constructs' capabilities, the constructors written by hand, the shared
// alignment point and roots with an index.

#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/symbol.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/math/elements.hpp"

namespace morvane::library {

// Defines a full specialization that returns a function-local static, so each element type has one
// marker object with a stable address. A full specialization is an ordinary function definition:
// listing an element twice does not compile.
#define MORVANE_MATH_MARKER(E)                       \
  template <>                                        \
  const MathMarker& capability_of<MathMarker, E>() { \
    static const MathMarker cap;                     \
    return cap;                                      \
  }
MORVANE_MATH_MARKER(LrElem)
MORVANE_MATH_MARKER(MidElem)
MORVANE_MATH_MARKER(AttachElem)
MORVANE_MATH_MARKER(StretchElem)
MORVANE_MATH_MARKER(ScriptsElem)
MORVANE_MATH_MARKER(LimitsElem)
MORVANE_MATH_MARKER(FracElem)
MORVANE_MATH_MARKER(BinomElem)
MORVANE_MATH_MARKER(RootElem)
MORVANE_MATH_MARKER(ClassElem)
MORVANE_MATH_MARKER(AlignPointElem)
MORVANE_MATH_MARKER(OpElem)
MORVANE_MATH_MARKER(PrimesElem)
MORVANE_MATH_MARKER(AccentElem)
MORVANE_MATH_MARKER(VecElem)
MORVANE_MATH_MARKER(MatElem)
MORVANE_MATH_MARKER(CasesElem)
MORVANE_MATH_MARKER(MathUnderlineElem)
MORVANE_MATH_MARKER(MathOverlineElem)
MORVANE_MATH_MARKER(UnderbraceElem)
MORVANE_MATH_MARKER(OverbraceElem)
MORVANE_MATH_MARKER(UnderbracketElem)
MORVANE_MATH_MARKER(OverbracketElem)
MORVANE_MATH_MARKER(UnderparenElem)
MORVANE_MATH_MARKER(OverparenElem)
MORVANE_MATH_MARKER(UndershellElem)
MORVANE_MATH_MARKER(OvershellElem)
MORVANE_MATH_MARKER(CancelElem)
#undef MORVANE_MATH_MARKER

namespace math {

// Joins the positional arguments into one body with comma symbols between them, so `lr(a, b)`
// holds a, a comma and b. An unset size stays unset on the element.
SourceResult<Content> lr_construct(Engine&, Args& args) {
  LrElem e;
  auto size = named<Rel>(args, "size");
  if (!size) return std::unexpected(std::move(size.error()));
  e.size = *size;
  auto parts = all<Content>(args);
  if (!parts) return std::unexpected(std::move(parts.error()));
  std::vector<Content> items;
  // Three parts need five slots: three parts and two commas. The empty case is handled apart
  // because `2 * 0 - 1` would wrap around to the largest `size_t`, and `reserve` would throw.
  items.reserve(parts->empty() ? 0 : 2 * parts->size() - 1);
  for (std::size_t i = 0; i < parts->size(); ++i) {
    if (i > 0) items.push_back(symbol_elem_packed(U','));
    items.push_back(std::move((*parts)[i]));
  }
  e.body = items.empty() ? Content::empty() : sequence(std::move(items));
  return Content::make(std::move(e));
}

SourceResult<Content> binom_construct(Engine&, Args& args) {
  auto upper = expect<Content>(args, "upper");
  if (!upper) return std::unexpected(std::move(upper.error()));
  auto lower = all<Value>(args);
  if (!lower) return std::unexpected(std::move(lower.error()));
  // `all` succeeds with an empty list when nothing is left, so the rule that at least one lower
  // part is required has to be enforced here.
  if (lower->empty()) {
    return std::unexpected(Diagnostics(
        {SourceDiagnostic::error(args.span(), SharedString("missing argument: lower"))}));
  }
  BinomElem e;
  e.upper = std::move(*upper);
  e.lower.reserve(lower->size());
  // The lower parts are taken as values of any kind and turned into content here, whereas the
  // upper part must already cast to content.
  for (const Value& v : *lower) e.lower.push_back(display(v));
  return Content::make(std::move(e));
}

// Created on first use, which C++ makes safe between threads. Callers get a reference to the same
// object, so identity and address stay constant.
const Content& shared_align_point() {
  static const Content c = Content::make(AlignPointElem{});
  return c;
}

Content root_with_index(Content radicand, std::optional<Content> index) {
  RootElem e;
  e.index = std::move(index);
  e.radicand = std::move(radicand);
  return Content::make(std::move(e));
}

// Sets the radicand alone and leaves the index field as the element's constructor made it.
Content sqrt_call(Engine&, Content radicand) {
  RootElem e;
  e.radicand = std::move(radicand);
  return Content::make(std::move(e));
}

}  // namespace math

}  // namespace morvane::library
