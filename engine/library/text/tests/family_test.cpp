// Font families, fallback lists, coverage and text sizes: their casts both ways, the
// built-in coverage, and how two sizes combine.

#include "morvane/library/text/family.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/dict.hpp"
#include "morvane/library/foundations/repr.hpp"

namespace morvane::library {
namespace {

using namespace text;

Value str(std::string_view s) { return Value(Str{SharedString(s)}); }
// Takes only patterns that Regex::make accepts, since its result is dereferenced at once.
Value regex(std::string_view pattern) { return Cast<Regex>::into(*Regex::make(pattern)); }
// Inserts in the order given, so a case can put covers ahead of name and show that the order read
// back doesn't depend on it.
Value dict(std::vector<std::pair<std::string, Value>> entries) {
  Dict d;
  for (auto& [k, v] : entries) dict_insert(d, k, std::move(v));
  return Value(std::move(d));
}
Value array(std::vector<Value> items) {
  Array a;
  for (auto& v : items) a.items.push_back(std::move(v));
  return Value(std::move(a));
}
// So 12pt is 1524 raw units.
constexpr double kPt = 127.0;  // raw length units per point

// The message, then each hint after " | "; or the value's repr when the cast succeeded.
template <class T>
std::string shown(const HintedStrResult<T>& r) {
  // Casting back before printing lets one expected string check both directions.
  if (r) return repr(Cast<T>::into(*r));
  std::string out;
  for (const auto& p : r.error().parts()) out += (out.empty() ? "" : " | ") + std::string(p.view());
  return out;
}

TEST(FontFamilyCast, BothWays) {
  struct Case {
    Value in;
    std::string out;  // the value read back, or the error
  };
  // A family without coverage reads back as a bare string, even when it came in as a dictionary.
  // Names are lower-cased on the way in, so the value read back differs from the input by case.
  const Case cases[] = {
      {str("Inria Serif"), "\"inria serif\""},
      {str("ÉCOLE Σ"), "\"école σ\""},  // full Unicode lower-casing
      {dict({{"name", str("Noto Serif CJK SC")}, {"covers", str("latin-in-cjk")}}),
       "(name: \"noto serif cjk sc\", covers: \"latin-in-cjk\")"},
      // The family's value is always name first.
      {dict({{"covers", regex("[a-z]")}, {"name", str("X")}}),
       "(name: \"x\", covers: regex(\"[a-z]\"))"},
      {dict({{"name", str("Inter")}}), "\"inter\""},
      {dict({{"covers", str("latin-in-cjk")}}), "dictionary does not contain key \"name\""},
      {dict({{"name", Value(std::int64_t{1})}}), "expected string, found integer"},
      {dict({{"name", str("A")}, {"size", Value(std::int64_t{1})}}),
       "unexpected key \"size\", valid keys are \"name\" and \"covers\""},
      // The coverage's error ends the cast before the leftover keys are looked at.
      {dict({{"name", str("A")}, {"covers", str("latin")}, {"size", Value(std::int64_t{1})}}),
       "expected \"latin-in-cjk\" or regex"},
      {Value(std::int64_t{3}), "expected string or dictionary, found integer"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(Cast<FontFamily>::from(c.in)), c.out) << repr(c.in);
}

TEST(CoversCast, OnlyOneCharacterPatterns) {
  // The message and its hint, joined the way shown() joins them.
  const std::string refused =
      "coverage regex may only use dot, letters, and character classes | the regex is applied to each letter "
      "individually";
  struct Case {
    Value in;
    std::string out;
  };
  // A pattern has to stand for exactly one character, so sequences, repetition, groups,
  // alternatives and the empty pattern are refused. A string other than the known name gets an
  // error without "found", because its type was acceptable; a boolean has its type named.
  const Case cases[] = {
      {str("latin-in-cjk"), "\"latin-in-cjk\""},
      {regex("[\u03B1-\u03C9]"), "regex(\"[\u03B1-\u03C9]\")"},
      {regex("\\p{Han}"), "regex(\"\\\\p{Han}\")"},
      {regex("."), "regex(\".\")"},
      {regex("x"), "regex(\"x\")"},
      {regex("ab"), refused},
      {regex("a+"), refused},
      {regex("(a)"), refused},
      {regex("a|b"), refused},
      {regex(""), refused},
      {str("Latin-In-CJK"), "expected \"latin-in-cjk\" or regex"},
      {Value(true), "expected \"latin-in-cjk\" or regex, found boolean"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(Cast<Covers>::from(c.in)), c.out) << repr(c.in);
}

TEST(CoversCast, AnAcceptedPatternIsUsedAsGiven) {
  const Value v = regex("[0-9]");
  auto covers = Cast<Covers>::from(v);
  ASSERT_TRUE(covers);
  // Compares addresses, not patterns: the coverage must hold the very matcher of the value it was
  // cast from, not one compiled again.
  EXPECT_EQ(&covers->expression().matcher(), &dyn_cast<Regex>(v)->matcher());
}

TEST(LatinInCjk, LeavesOutTheSharedPunctuation) {
  const auto family = FontFamily::with_coverage("Latin", Covers::latin_in_cjk());
  const Regex* re = family.covers();
  ASSERT_NE(re, nullptr);
  // A match means that the family is used for the character, so these, which Latin and CJK text
  // share, must not match.
  for (const char* c : {"\u00B7", "\u2013", "\u2014", "\u2018", "\u2019", "\u201C", "\u201D",
                        "\u2025", "\u2026", "\u2027", "\u2E3A"}) {
    EXPECT_FALSE(re->matcher().find(c)) << c;
  }
  // Several of these sit right beside an excluded character, such as U+2024 before U+2025, U+2028
  // after U+2027, U+2E3B after U+2E3A and U+00B6 before U+00B7. A range that is one too wide would
  // fail here. The ASCII hyphen and quotes aren't excluded.
  for (const char* c :
       {"a", "\u4E2D", "\u2024", "\u2028", "\u2E3B", "\u00B6", "-", "\"", "'", "\U0001F600"}) {
    EXPECT_TRUE(re->matcher().find(c)) << c;
  }
  // A family without a coverage gives null, so callers have to test the pointer before using it.
  EXPECT_EQ(FontFamily::make("A").covers(), nullptr);
}

TEST(LatinInCjk, OneSharedExpressionAcrossThreads) {
  // Sized up front so that each thread writes a slot of its own: no lock is needed and no element
  // moves.
  std::vector<const Regex*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // The index is captured by value, as the loop goes on changing i while the threads run.
    threads.emplace_back([&, i] { seen[i] = &Covers::latin_in_cjk().expression(); });
  }
  // The slots may be read only after every thread has been joined.
  for (auto& t : threads) t.join();
  for (const Regex* r : seen) EXPECT_EQ(r, seen[0]);
}

TEST(FontListCast, OneFamilyStaysOneValue) {
  struct Case {
    Value in;
    std::string out;
  };
  // A list of one reads back as the bare family, whether it came as a string, a dictionary or an
  // array. Inside an array the first bad item ends the cast: the integer is reported and the
  // boolean after it isn't. At the top level the message also offers an array.
  const Case cases[] = {
      {str("Inria Serif"), "\"inria serif\""},
      {array({str("Inria Serif")}), "\"inria serif\""},
      {array({str("A"), dict({{"name", str("B")}, {"covers", str("latin-in-cjk")}})}),
       "(\"a\", (name: \"b\", covers: \"latin-in-cjk\"))"},
      {dict({{"name", str("B")}}), "\"b\""},
      {array({}), "font fallback list must not be empty"},
      {array({str("A"), Value(std::int64_t{1}), Value(true)}),
       "expected string or dictionary, found integer"},
      {Value(std::int64_t{1}), "expected string, dictionary, or array, found integer"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(Cast<FontList>::from(c.in)), c.out) << repr(c.in);
  EXPECT_EQ(repr(Cast<FontList>::into(FontList::standard())), "\"libertinus serif\"");
}

TEST(TextSizeCast, OnlyLengths) {
  // The absolute part and the em part are both kept; nothing is resolved at this point.
  EXPECT_EQ(Cast<TextSize>::from(Value(Length{12 * kPt, 0.5}))->length, (Length{12 * kPt, 0.5}));
  // The hint repeats the number that was given, so 2 suggests 2pt. A ratio gets no such hint.
  EXPECT_EQ(shown(Cast<TextSize>::from(Value(std::int64_t{2}))),
            "expected length, found integer | a length needs a unit - did you mean 2pt?");
  EXPECT_EQ(shown(Cast<TextSize>::from(Value(Ratio{0.5}))), "expected length, found ratio");
}

TEST(TextSizeFold, InnerOntoOuter) {
  const TextSize pt10{Length{10 * kPt, 0}}, em15{Length{0, 1.5}}, em2{Length{0, 2}};
  // The inner em part multiplies both parts of the outer size: 2em on 1.5em is 3em, and on 10pt it
  // is 20pt.
  EXPECT_EQ(fold(em2, em15).length, (Length{0, 3}));
  EXPECT_EQ(fold(em2, pt10).length, (Length{20 * kPt, 0}));
  // Folding goes outwards step by step: 2 x 1.5 = 3em, then 3 x 10pt = 30pt.
  EXPECT_EQ(fold(fold(em2, em15), pt10).length, (Length{30 * kPt, 0}));
  // The inner absolute part is added after scaling: 2pt + 1 x 10pt = 12pt, and 1 x 2em = 2em.
  EXPECT_EQ(fold(TextSize{Length{2 * kPt, 1}}, TextSize{Length{10 * kPt, 2}}).length,
            (Length{12 * kPt, 2}));
  // 0 x infinity is no number; the product counts as 0.
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(fold(TextSize{Length{kPt, inf}}, TextSize{Length{0, 0}}).length, (Length{kPt, 0}));
}

TEST(TextSizeArgs, NamedOrFirstPositionalLength) {
  const auto args = [](std::vector<std::pair<std::string, Value>> items) {
    std::vector<Arg> list;
    for (auto& [name, v] : items) {
      std::optional<SharedString> n;
      // An empty name in the test's list stands for a positional argument.
      if (!name.empty()) n = SharedString(name);
      list.push_back(Arg{Span(), n, std::move(v), Span()});
    }
    return Args(Span(), std::move(list));
  };
  Args by_name = args({{"", Value(Length{3 * kPt, 0})}, {"size", Value(Length{0, 2})}});
  // The named argument wins although the positional length comes before it.
  EXPECT_EQ((*named_or_find<TextSize>(by_name, "size"))->length, (Length{0, 2}));
  Args positional = args({{"", str("x")}, {"", Value(Length{3 * kPt, 0})}});
  // The string in front is passed over because it isn't a length. Only the length is taken out,
  // which leaves one item.
  EXPECT_EQ((*named_or_find<TextSize>(positional, "size"))->length, (Length{3 * kPt, 0}));
  EXPECT_EQ(positional.items().size(), 1u);
  Args smart = args({{"size", Value(AutoValue{})}});
  auto s = named<Smart<TextSize>>(smart, "size");
  // An explicit auto counts as a given value, so both layers must be filled before it can be asked
  // about.
  ASSERT_TRUE(s && *s);
  EXPECT_TRUE((*s)->is_auto());
}

}  // namespace
}  // namespace morvane::library
