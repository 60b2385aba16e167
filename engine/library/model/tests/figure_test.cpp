// What references, outlines and counters learn from a synthesized figure, read without
// styles: the answers no markup reaches until outlines and references are built.

#include <gtest/gtest.h>

#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/figure.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/model/figure.hpp"
#include "morvane/library/model/figure_caps.hpp"

namespace morvane::library {
namespace {

// Builds figures with chosen fields held or left unset, then asks them the questions references,
// outlines and counters ask. The answers come through capability tables looked up from the
// content, and each call is handed the figure again. No style chain is passed, so an unset field
// has to be answered without one.
Content text(std::string_view s) { return Content::make(TextElem{Str{SharedString(s)}}); }

Content caption(std::string_view body) {
  FigureCaption c;
  c.body = text(body);
  return Content::make(std::move(c));
}

// The outer optional says whether the figure holds the field at all; the inner one says whether
// the held value is an explicit none.
struct Held {
  std::optional<std::optional<Numbering>> numbering;
  std::optional<std::optional<Caption>> caption;
  std::optional<bool> outlined;
  std::optional<SupplementSetting> supplement;
};

Content figure(const Held& h) {
  FigureElem f;
  f.body = text("b");
  f.numbering = h.numbering;
  f.caption = h.caption;
  f.outlined = h.outlined;
  f.supplement = h.supplement;
  return Content::make(std::move(f));
}

// Typed on purpose: it converts to a held field whose value is none. A plain std::nullopt in the
// same place would leave the field unset.
const std::optional<Numbering> kNone = std::nullopt;

TEST(Figure, OutlinedNeedsACaptionOrANumber) {
  struct Row {
    Held held;
    bool outlined;
  };
  // With nothing held the figure is outlined. Taking away both number and caption drops it, a
  // caption alone brings it back, and an explicit false is respected although the numbering was
  // not switched off.
  const Row rows[] = {
      {{}, true},
      {{kNone, std::optional<Caption>(), std::nullopt, std::nullopt}, false},
      {{kNone, Caption{caption("c")}, std::nullopt, std::nullopt}, true},
      {{std::nullopt, std::optional<Caption>(), false, std::nullopt}, false},
  };
  for (const Row& r : rows) {
    const Content c = figure(r.held);
    const Outlinable* o = outlinable_of(c);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->outlined(c), r.outlined);
    EXPECT_EQ(o->level_of(c), 1u);
  }
}

TEST(Figure, PrefixAndSupplement) {
  const Content numbers = text("3");
  const Content none =
      figure({std::nullopt, std::nullopt, std::nullopt, SupplementSetting::custom(std::nullopt)});
  const Outlinable& o = *outlinable_of(none);
  EXPECT_EQ(plain_text(o.refable.supplement(none)), "");
  // An empty supplement adds no separator either, so the prefix is the bare number.
  EXPECT_EQ(plain_text(o.prefix(none, numbers)), "3");
  const Content word = figure({std::nullopt, std::nullopt, std::nullopt,
                               SupplementSetting::custom(Supplement{text("Figure")})});
  // Supplement and number are joined by a no-break space, which keeps them on one line.
  EXPECT_EQ(plain_text(o.prefix(word, numbers)), "Figure\u00a03");
  EXPECT_EQ(refable_of(word), &o.refable);
}

TEST(Figure, CounterNumberingAndBody) {
  const Content plain = figure({});
  const Refable& r = *refable_of(plain);
  // No kind synthesized yet: the counter of every figure.
  CounterKey all;
  all.kind = CounterKey::Kind::Selector;
  all.selector = Selector::elem(FigureElem::elem());
  EXPECT_TRUE(r.counter(plain) == Counter{all});
  ASSERT_TRUE(r.numbering(plain).has_value());
  // The capability comes back untyped, so the cast must name the same type as the type_id asked
  // for.
  const Count* count = static_cast<const Count*>(FigureElem::table().capability(type_id<Count>()));
  ASSERT_NE(count, nullptr);
  EXPECT_TRUE(count->update(plain).has_value());
  // An explicit none for the numbering also stops the counter: there is no update for such a
  // figure.
  const Content unnumbered = figure({kNone, std::nullopt, std::nullopt, std::nullopt});
  EXPECT_FALSE(r.numbering(unnumbered).has_value());
  EXPECT_FALSE(count->update(unnumbered).has_value());
  const Outlinable& o = *outlinable_of(plain);
  EXPECT_EQ(plain_text(o.body(plain)), "");
  const Content captioned =
      figure({std::nullopt, Caption{caption("c")}, std::nullopt, std::nullopt});
  EXPECT_EQ(plain_text(o.body(captioned)), "c");
  // Every figure of one kind counts on one track, whatever else it holds.
  EXPECT_TRUE(figure_kind_counter(FigureKind{Str{SharedString("atom")}}) ==
              figure_kind_counter(FigureKind{Str{SharedString("atom")}}));
  // The kind is part of the counter's key, so a string kind and an element kind count separately.
  EXPECT_FALSE(figure_kind_counter(FigureKind{Str{SharedString("atom")}}) ==
               figure_kind_counter(FigureKind{FigureElem::elem()}));
}

}  // namespace
}  // namespace morvane::library
