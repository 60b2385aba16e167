// Paint casts with their expected-lists, equality and written form.

#include <gtest/gtest.h>

#include "morvane/library/foundations/auto.hpp"
#include "color_call.hpp"
#include "morvane/library/visualize/paint.hpp"

namespace morvane::library {
namespace {

// Casts a value to T and gives "ok" or the bare message, so that casts to different types fit in
// one table.
template <class T>
std::string cast_text(const Value& v) {
  auto r = Cast<T>::from(v);
  return r ? "ok" : std::string(r.error().message().view());
}

TEST(Paint, CastsAndExpectedLists) {
  const Value red(make_color(ProcessColor::of(ColorVariant::Rgb, 1, 0, 0, 1)));
  const Value num(std::int64_t{1});
  struct Case {
    std::string got, want;
  };
  // The expected list grows with the target type: an optional adds none, Smart adds auto after it,
  // and "or" moves to the last entry. The none value is accepted by the optional paint and refused
  // by the plain one.
  const Case cases[] = {
      {cast_text<Paint>(red), "ok"},
      {cast_text<Paint>(Value(Gradient{})), "ok"},
      {cast_text<Paint>(Value(Tiling{})), "ok"},
      {cast_text<Paint>(num), "expected color, gradient, or tiling, found integer"},
      {cast_text<std::optional<Paint>>(Value()), "ok"},
      {cast_text<std::optional<Paint>>(num),
       "expected color, gradient, tiling, or none, found integer"},
      {cast_text<Smart<Paint>>(Value(AutoValue{})), "ok"},
      {cast_text<Smart<Paint>>(num), "expected color, gradient, tiling, or auto, found integer"},
      {cast_text<Smart<std::optional<Paint>>>(num),
       "expected color, gradient, tiling, none, or auto, found integer"},
      {cast_text<Paint>(Value()), "expected color, gradient, or tiling, found none"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  // Casting back yields the colour itself, not a wrapper around it.
  auto back = Cast<Paint>::into(*Cast<Paint>::from(red));
  EXPECT_TRUE(back.get_if<Color>() != nullptr);
  EXPECT_EQ(Cast<std::optional<Paint>>::into(std::nullopt).kind(), Value::Kind::None);
}

TEST(Paint, EqualityAndRepr) {
  // Both reds round to the same byte: 0.5 * 255 = 127.5 and 0.501 * 255 = 127.755 each give 128,
  // or 80 in hex. That makes the paints equal although their floats differ.
  const Paint a = Paint::solid(make_color(ProcessColor::of(ColorVariant::Rgb, 0.5f, 0, 0, 1)));
  const Paint b = Paint::solid(make_color(ProcessColor::of(ColorVariant::Rgb, 0.501f, 0, 0, 1)));
  EXPECT_TRUE(a == b);  // through the colours' bytes
  EXPECT_FALSE(a == Paint{Gradient{}});
  EXPECT_EQ(paint_repr(a), "rgb(\"#800000\")");
  EXPECT_EQ(paint_repr(Paint::solid(make_color(ProcessColor::luma(0.5f)))), "luma(50%)");
}

using namespace testing;

// No argument stands for auto; otherwise the setting is the given one.
Gradient gradient(std::optional<RelativeTo> r) {
  return gradient_with_relative(Gradient{},
                                r ? Smart<RelativeTo>::custom(*r) : Smart<RelativeTo>());
}

TEST(Paint, RelativeAndDecoration) {
  const Paint red = Paint::solid(make_color(ProcessColor::of(ColorVariant::Rgb, 1, 0, 0, 1)));
  // A solid colour has no such setting and reports auto.
  EXPECT_TRUE(paint_relative(red).is_auto());
  EXPECT_EQ(paint_as_decoration(red), red);
  // A decoration must not resolve its paint against its own box, so self becomes parent. The
  // change is made on a new value.
  const Paint own{gradient(RelativeTo::Self)};
  const Paint decoration = paint_as_decoration(own);
  EXPECT_EQ(paint_relative(decoration), Smart<RelativeTo>::custom(RelativeTo::Parent));
  EXPECT_EQ(paint_relative(own),
            Smart<RelativeTo>::custom(RelativeTo::Self));  // the input is unchanged
  const Paint tiling{tiling_with_relative(Tiling{}, Smart<RelativeTo>::custom(RelativeTo::Self))};
  EXPECT_EQ(paint_relative(paint_as_decoration(tiling)),
            Smart<RelativeTo>::custom(RelativeTo::Parent));
  // Separately made equal handles are equal paints with equal hashes.
  EXPECT_EQ(Paint{gradient(RelativeTo::Parent)}, decoration);
  // Auto and an explicit parent are different paints, even though the text fill check below
  // accepts both.
  EXPECT_NE(Paint{gradient(std::nullopt)}, decoration);
  // The paint writes through the type-erased wrapper into the stable hasher, so the digest is
  // taken from the inner object.
  auto hash = [](const Paint& p) {
    utils::StableHasher s;
    ErasedHasher<utils::StableHasher> h(s);
    p.hash(h);
    return s.finish128();
  };
  EXPECT_EQ(hash(Paint{gradient(RelativeTo::Parent)}), hash(decoration));
  // Without the relative setting in the hash, these two would collide while comparing unequal.
  EXPECT_NE(hash(Paint{gradient(RelativeTo::Parent)}), hash(own));

  struct Case {
    Paint fill;
    bool ok;
  };
  // Only an explicit self is refused, for gradients and tilings alike. Solid colours, parent and
  // auto pass.
  const Case fills[] = {{red, true},
                        {own, false},
                        {decoration, true},
                        {Paint{gradient(std::nullopt)}, true},
                        {tiling, false}};
  for (const Case& c : fills) {
    // The span passed in must come back in the error, so that the message points at the fill
    // argument.
    auto r = check_text_fill(c.fill, arg_span(3));
    EXPECT_EQ(r.has_value(), c.ok);
    if (!r) {
      EXPECT_EQ(r.error()[0].message.view(),
                "gradients and tilings on text must be relative to the parent");
      EXPECT_EQ(r.error()[0].hints[0].text.view(),
                "make sure to set `relative: auto` on your text fill");
      EXPECT_EQ(r.error()[0].span, DiagSpan::from(arg_span(3)));
    }
  }
}

// Builds the arguments of a call, positional ones first. One index runs through both groups, so
// after one positional value the first named one has span 1. An argument and its value share a
// span.
Args fill_args(std::vector<Value> positional, NamedArgs named) {
  std::vector<Arg> items;
  std::size_t i = 0;
  // The comma keeps the increment inside the one-statement loop body, after the span has been
  // read.
  for (auto& v : positional)
    items.push_back(Arg{arg_span(i), std::nullopt, std::move(v), arg_span(i)}), ++i;
  for (auto& [n, v] : named)
    items.push_back(Arg{arg_span(i), SharedString(n), std::move(v), arg_span(i)}), ++i;
  return Args(call_span(), std::move(items));
}

TEST(Paint, FillArguments) {
  const Value red = rgb_value(1, 0, 0), blue = rgb_value(0, 0, 1);
  // The last named fill wins; a failing one ends the reading at its value.
  Args twice = fill_args({}, {{"fill", red}, {"fill", blue}});
  // The first star opens the result of the reading, the second the optional that tells whether a
  // fill was given. What remains may itself be none.
  EXPECT_EQ(Cast<std::optional<Paint>>::into(**read_fill(twice)), blue);
  // The valid fill before it does not help: a bad value is an error wherever it stands.
  Args bad = fill_args({}, {{"fill", red}, {"fill", Pt(1)}});
  auto r = read_fill(bad);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error()[0].span, DiagSpan::from(arg_span(1)));
  EXPECT_EQ(r.error()[0].message.view(), "expected color, gradient, tiling, or none, found length");
  // An explicit none is a fill that was given and is empty, unlike the absent one below, where the
  // outer optional is empty.
  Args none = fill_args({}, {{"fill", Value()}});
  EXPECT_EQ(**read_fill(none), std::nullopt);
  Args absent = fill_args({}, {});
  EXPECT_FALSE(*read_fill(absent));
  Args autofill = fill_args({}, {{"fill", Value(AutoValue{})}});
  EXPECT_FALSE(read_fill(autofill));  // a box fill cannot be auto
  // The page fill takes the same argument but accepts auto as well, which is why its expected list
  // ends in auto.
  Args page = fill_args({}, {{"fill", Value(AutoValue{})}});
  EXPECT_TRUE((*read_smart_fill(page))->is_auto());
  Args page_int = fill_args({}, {{"fill", I(1)}});
  EXPECT_EQ(read_smart_fill(page_int).error()[0].message.view(),
            "expected color, gradient, tiling, none, or auto, found integer");
  EXPECT_EQ(default_optional_fill(), std::nullopt);
  EXPECT_TRUE(default_smart_fill().is_auto());
  EXPECT_EQ(smart_debug(default_smart_fill()), "Auto");
  EXPECT_EQ(smart_debug(Smart<std::optional<Paint>>::custom(std::nullopt)), "Custom(None)");
  // As a style property, auto, none and a paint hash apart.
  auto property = [](const Smart<std::optional<Paint>>& v) {
    // A fresh hasher for each value, so the digests depend on nothing but the property.
    utils::StableHasher h;
    feed_property(h, v);
    return h.finish128();
  };
  const Paint solid_red = Paint::solid(*red.get_if<Color>());
  EXPECT_NE(property(default_smart_fill()),
            property(Smart<std::optional<Paint>>::custom(std::nullopt)));
  EXPECT_NE(property(Smart<std::optional<Paint>>::custom(std::nullopt)),
            property(Smart<std::optional<Paint>>::custom(solid_red)));
  // Guards against a digest that differs from one call to the next, which would make the two
  // checks above pass for no reason.
  EXPECT_EQ(property(Smart<std::optional<Paint>>::custom(solid_red)),
            property(Smart<std::optional<Paint>>::custom(solid_red)));

  // The text fill: a positional colour is taken from among the others unless a named one is given.
  Args text = fill_args({S("body"), blue, I(1)}, {});
  auto fill = read_text_fill(text);
  ASSERT_TRUE(fill && *fill);
  EXPECT_EQ((*fill)->paint, Paint::solid(*blue.get_if<Color>()));
  EXPECT_EQ((*fill)->span, arg_span(1));
  // The colour is removed from the arguments and the other two remain, so the body can still be
  // read. Its span is the one from its original place.
  EXPECT_EQ(text.items().size(), 2u);
  // With a named fill present the positional colour is not consumed and is left for whatever reads
  // the arguments next.
  Args both = fill_args({blue}, {{"fill", red}});
  auto named = read_text_fill(both);
  EXPECT_EQ((*named)->paint, Paint::solid(*red.get_if<Color>()));
  EXPECT_EQ(both.items().size(), 1u);  // the positional blue stays
  // A string is no colour, so the result is an absent fill and not an error.
  Args nothing = fill_args({S("body")}, {});
  EXPECT_FALSE(*read_text_fill(nothing));
}

}  // namespace
}  // namespace morvane::library
