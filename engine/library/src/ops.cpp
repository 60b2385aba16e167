/*
 * Implements the operators on values: signs, arithmetic, logic, comparison, membership and
 * joining. A binary operator tests the kinds of its operands case by case, and the order of the
 * cases matters, since an early one can settle a pair that a later one would treat differently. A
 * pair that no case takes ends in an error naming both types. Addition and joining share their
 * collection sums. Equality and ordering walk nested collections with lists of their own instead
 * of recursion, so deep nesting does not use up the call stack.
 */
#include "morvane/library/foundations/ops.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "decimal_ops.hpp"
#include "foundations.hpp"
#include "text.hpp"
#include "morvane/library/foundations/array.hpp"
#include "morvane/library/foundations/bounds.hpp"
#include "morvane/library/foundations/bytes.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/datetime.hpp"
#include "morvane/library/foundations/duration.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/str.hpp"
#include "morvane/library/foundations/symbol.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "morvane/library/foundations/version.hpp"
#include "morvane/library/layout/align.hpp"
#include "morvane/library/visualize/color.hpp"
#include "morvane/library/visualize/stroke.hpp"

namespace morvane::library {

// Gives code that compares values with `==` the equality of the language rather than a strict one:
// the integer 1 and the float 1.0 are equal here too.
bool operator==(const Value& a, const Value& b) { return ops::equal(a, b); }

namespace ops {
namespace {

using K = Value::Kind;

// Repetitions past these sizes would exhaust memory long before they finish.
constexpr std::uint64_t kMaxRepeatBytes = std::uint64_t{1} << 30;
// The limits are 1,073,741,824 bytes for strings and 16,777,216 items for arrays. The second one
// also bounds how often content can be repeated.
constexpr std::uint64_t kMaxRepeatItems = std::uint64_t{1} << 24;

HintedString fail(std::string text) { return HintedString(SharedString(text)); }
std::string tn(const Value& v) { return std::string(type_name_of(v)); }
Result too_large() { return std::unexpected(HintedString("value is too large")); }

// Layout numbers are never NaN: a computation that would give one gives zero.
double nn(double v) { return std::isnan(v) ? 0.0 : v; }
// Each part is guarded on its own, so a NaN in one leaves the other as it was. Infinities pass
// through; subtracting infinity from infinity gives NaN and therefore 0.
Length len(double abs, double em) { return Length{nn(abs), nn(em)}; }
Rel rel(double ratio, Length l) { return Rel{Ratio{nn(ratio)}, len(l.abs, l.em)}; }

bool is_zero_length(Length l) { return l.abs == 0 && l.em == 0; }

// Takes integers and floats only. Decimals give nothing, which is why a decimal and a float find
// no common case in the arithmetic below and end in an error.
std::optional<double> as_factor(const Value& v) {
  if (const auto* i = v.get_if<std::int64_t>()) return static_cast<double>(*i);
  if (const auto* f = v.get_if<double>()) return *f;
  return std::nullopt;
}

Str str_of(std::string s) { return Str{SharedString(s)}; }

Content text_content(const Str& s) { return Content::make(TextElem{s}); }
Content symbol_content(const Symbol& s) { return symbol_elem_packed(symbol_get(s)); }

// Any mix of strings and symbols gives a string, and that includes two symbols.
std::optional<Str> text_join(const Value& a, const Value& b) {
  auto text = [](const Value& v) -> std::optional<std::string_view> {
    if (const Str* s = v.get_if<Str>()) return s->text.view();
    if (const Symbol* s = v.get_if<Symbol>()) return symbol_get(*s);
    return std::nullopt;
  };
  auto x = text(a), y = text(b);
  if (!x || !y) return std::nullopt;
  return str_of(std::string(*x) + std::string(*y));
}

bool is_content_like(const Value& v) {
  return v.kind() == K::Content || v.kind() == K::Str || v.kind() == K::Symbol;
}

// Strings, symbols and content joined into content; nothing for any other pair.
std::optional<Content> content_join(const Value& a, const Value& b) {
  auto as_content = [](const Value& v) -> std::optional<Content> {
    if (const Content* c = v.get_if<Content>()) return *c;
    if (const Str* s = v.get_if<Str>()) return text_content(*s);
    if (const Symbol* s = v.get_if<Symbol>()) return symbol_content(*s);
    return std::nullopt;
  };
  // At least one side has to be content already. Two pieces of plain text are left to text_join,
  // which keeps them a string.
  if (a.kind() != K::Content && b.kind() != K::Content) return std::nullopt;
  auto x = as_content(a), y = as_content(b);
  if (!x || !y) return std::nullopt;
  return library::content_add(std::move(*x), std::move(*y));
}

// `content_join` taking the content out of its operands, so a sequence held only there
// is extended in place. Nothing, and the operands untouched, for any other pair.
std::optional<Content> content_join_owned(Value& a, Value& b) {
  if (a.kind() != K::Content && b.kind() != K::Content) return std::nullopt;
  // Both operands are checked before either is moved from, which is what leaves them intact when
  // this function declines.
  if (!is_content_like(a) || !is_content_like(b)) return std::nullopt;
  auto owned = [](Value& v) -> Content {
    if (Content* c = std::get_if<Content>(&v.repr_mut())) return std::move(*c);
    if (const Str* s = v.get_if<Str>()) return text_content(*s);
    // The check above leaves only a symbol at this point, so the pointer is not null.
    return symbol_content(*v.get_if<Symbol>());
  };
  Content x = owned(a);
  Content y = owned(b);
  return library::content_add(std::move(x), std::move(y));
}

Array array_concat(const Array& a, const Array& b) {
  // When one side is empty the other is the answer as it stands, and no new vector is built.
  if (a.items.empty()) return b;
  if (b.items.empty()) return a;
  std::vector<Value> items;
  items.reserve(a.items.size() + b.items.size());
  for (const auto& v : a.items) items.push_back(v);
  for (const auto& v : b.items) items.push_back(v);
  return Array{utils::CowVec<Value>(std::move(items))};
}

Dict dict_merge(const Dict& a, const Dict& b) {
  // Besides saving the copy, this check comes before the loop reads through the right side's
  // storage pointer.
  if (b.size() == 0) return a;
  Dict out = a;
  // Asks for a record that may be written, so that the insertions go into the result and leave the
  // left operand as it was.
  DictRepr& m = out.make_mut();
  for (const auto& [k, v] : b.p->entries) m.entries.insert(k, v);
  return out;
}

// The right side's named arguments replace the left's of the same names; positional
// ones are never dropped.
Args args_concat(const Args& a, const Args& b) {
  // The views point into the names held by the right operand, which outlives this set.
  std::unordered_set<std::string_view> right_names;
  for (const auto& x : b.items()) {
    if (x.name) right_names.insert(x.name->view());
  }
  std::vector<Arg> items;
  items.reserve(a.items().size() + b.items().size());
  for (const auto& x : a.items()) {
    // With (1, x: 2) on the left and (x: 3, 4) on the right, the left keeps only its 1 and the
    // result is (1, x: 3, 4).
    if (!x.name || !right_names.contains(x.name->view())) items.push_back(x);
  }
  for (const auto& x : b.items()) items.push_back(x);
  // The sum was not written at any one place, so it gets a detached span.
  return Args(Span::detached(), std::move(items));
}

Bytes bytes_concat(const Bytes& a, const Bytes& b) {
  if (a.size() == 0) return b;
  if (b.size() == 0) return a;
  return Bytes::from(std::string(a.view()) + std::string(b.view()));
}

// Strings, arrays and bytes that can grow without bound (a loop doubling one) go through
// their capped concatenations, which fail with a message past the cap.
std::optional<Result> capped_sum(const Value& a, const Value& b) {
  // The two layers of the return type mean different things. An empty optional says that the pair
  // is not two arrays, two strings or two byte values; an error inside the result says that the
  // pair was handled and the sum failed.
  auto lift = [](auto r) -> Result {
    if (!r) return std::unexpected(HintedString(std::move(r.error())));
    return Value(std::move(*r));
  };
  if (const Array* x = a.get_if<Array>()) {
    if (const Array* y = b.get_if<Array>()) return lift(array_add(*x, *y));
  }
  if (const Str* x = a.get_if<Str>()) {
    if (const Str* y = b.get_if<Str>()) return lift(str_add(*x, *y));
  }
  if (const Bytes* x = a.get_if<Bytes>()) {
    if (const Bytes* y = b.get_if<Bytes>()) return lift(bytes_add(*x, *y));
  }
  return std::nullopt;
}

// The collection sums shared by `+` and joining.
std::optional<Value> collection_sum(const Value& a, const Value& b) {
  if (const Array* x = a.get_if<Array>()) {
    if (const Array* y = b.get_if<Array>()) return Value(array_concat(*x, *y));
  }
  // Text is tried before content, so a string and a symbol make a string, and content comes out
  // only when one side is content.
  if (auto s = text_join(a, b)) return Value(std::move(*s));
  if (auto c = content_join(a, b)) return Value(std::move(*c));
  if (const Bytes* x = a.get_if<Bytes>()) {
    if (const Bytes* y = b.get_if<Bytes>()) return Value(bytes_concat(*x, *y));
  }
  if (const Dict* x = a.get_if<Dict>()) {
    if (const Dict* y = b.get_if<Dict>()) return Value(dict_merge(*x, *y));
  }
  if (const Args* x = a.get_if<Args>()) {
    if (const Args* y = b.get_if<Args>()) return Value(args_concat(*x, *y));
  }
  return std::nullopt;
}

std::optional<Duration> duration_normal(utils::Int128 total_nanos) {
  // Division and remainder both round towards zero, so the two parts never have opposite signs:
  // minus 1,500,000,000 nanoseconds becomes -1 second and -500,000,000 nanoseconds. The ordering
  // of durations below depends on this.
  const utils::Int128 secs = total_nanos / kNanosPerSecond;
  // Tested on the wide number, before the cast below could cut it down to 64 bits.
  if (secs > std::numeric_limits<std::int64_t>::max() ||
      secs < std::numeric_limits<std::int64_t>::min()) {
    return std::nullopt;
  }
  return Duration{static_cast<std::int64_t>(secs),
                  static_cast<std::int32_t>(total_nanos % kNanosPerSecond)};
}
template <class T>
Result wrap(HintedStrResult<T> r) {
  if (!r) return std::unexpected(std::move(r.error()));
  return Value(std::move(*r));
}
// The seconds are widened before they are multiplied. A 64-bit count reaches about 9.2e18, and a
// billion times that does not fit in 64 bits.
utils::Int128 nanos_of(const Duration& d) {
  return static_cast<utils::Int128>(d.seconds) * kNanosPerSecond + d.nanos;
}
double seconds_of(const Duration& d) { return static_cast<double>(d.seconds) + d.nanos / 1e9; }
Result duration_from_seconds(double s) {
  // Rounds to whole nanoseconds, the finest step a duration can hold.
  const double nanos = std::round(s * 1e9);
  // Beyond ±2^63 seconds (or not a number at all) there is no duration to give.
  if (!std::isfinite(nanos) || std::fabs(nanos) >= 9.2e27)
    return std::unexpected(HintedString("duration is out of range"));
  // The bound just checked keeps the number far inside the range of 128 bits, so the conversion is
  // well defined; for a NaN or an infinity it would not be.
  auto d = duration_normal(static_cast<utils::Int128>(nanos));
  if (!d) return std::unexpected(HintedString("duration is out of range"));
  return Value(*d);
}

Result repeat(const Value& item, const Value& count_value) {
  // An error from this conversion is passed on as it is, so the user reads about the count and not
  // about the multiplication.
  auto count = Cast<std::uint64_t>::from(count_value);
  if (!count) return std::unexpected(std::move(count.error()));
  const std::uint64_t n = *count;
  if (const Str* s = item.get_if<Str>()) {
    std::uint64_t total;
    // The size is checked before any memory is reserved, and a product that overflows counts as
    // too large. A string of 1,024 bytes repeated 1,048,576 times comes to exactly the limit and
    // is allowed; one more repetition is refused.
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(s->text.size()), n, &total) ||
        total > kMaxRepeatBytes) {
      return std::unexpected(fail("cannot repeat this string " + std::to_string(n) + " times"));
    }
    std::string out;
    out.reserve(total);
    // An empty string passes the size check with any count, because its total is zero. The second
    // condition then ends the loop at once instead of running it that many times for nothing.
    for (std::uint64_t i = 0; i < n && !s->text.empty(); ++i) out += s->text.view();
    return Value(str_of(std::move(out)));
  }
  if (const Array* a = item.get_if<Array>()) {
    std::uint64_t total;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(a->items.size()), n, &total) ||
        total > kMaxRepeatItems) {
      return std::unexpected(fail("cannot repeat this array " + std::to_string(n) + " times"));
    }
    std::vector<Value> out;
    out.reserve(total);
    for (std::uint64_t i = 0; i < n; ++i) {
      for (const auto& v : a->items) out.push_back(v);
    }
    return Value(Array{utils::CowVec<Value>(std::move(out))});
  }
  // The caller must have checked the item with is_repeatable, as mul does. Strings and arrays have
  // returned by now, so what is left is content.
  const Content& c = *item.get_if<Content>();
  // Content has no length to multiply, so the count itself is held to the limit.
  if (n > kMaxRepeatItems)
    return std::unexpected(fail("cannot repeat this content " + std::to_string(n) + " times"));
  return Value(library::repeat(c, static_cast<std::size_t>(n)));
}

// Has to list the same kinds that repeat handles, since repeat reads anything else as content.
bool is_repeatable(const Value& v) {
  return v.kind() == K::Str || v.kind() == K::Array || v.kind() == K::Content;
}

}  // namespace

Result pos(const Value& v) {
  switch (v.kind()) {
    case K::Int:
    case K::Float:
    case K::Length:
    case K::Angle:
    case K::Ratio:
    case K::Relative:
    case K::Fraction:
    case K::Decimal:
      return v;
    case K::Symbol:
    case K::Str:
    case K::Bytes:
    case K::Datetime:
    case K::Content:
    case K::Array:
    case K::Dict:
      return std::unexpected(fail("cannot apply unary '+' to " + tn(v)));
    default:
      // Alignments are stored as dynamic values and have no kind of their own, so they are
      // recognized by the name of their type to get the same wording as the kinds above.
      if (type_short_name(type_of(v)) == "alignment")
        return std::unexpected(fail("cannot apply unary '+' to " + tn(v)));
      return std::unexpected(fail("cannot apply '+' to " + tn(v)));
  }
}

Result neg(const Value& v) {
  switch (v.kind()) {
    case K::Int: {
      const std::int64_t i = *v.get_if<std::int64_t>();
      // The smallest integer has no positive counterpart in 64 bits, so negating it would
      // overflow.
      if (i == std::numeric_limits<std::int64_t>::min()) return too_large();
      return Value(-i);
    }
    case K::Float:
      return Value(-*v.get_if<double>());
    case K::Length:
      return Value(len(-v.get_if<Length>()->abs, -v.get_if<Length>()->em));
    case K::Angle:
      return Value(Angle{nn(-v.get_if<Angle>()->rad)});
    case K::Ratio:
      return Value(Ratio{nn(-v.get_if<Ratio>()->v)});
    case K::Relative: {
      const Rel& r = *v.get_if<Rel>();
      return Value(rel(-r.rel.v, Length{-r.abs.abs, -r.abs.em}));
    }
    case K::Fraction:
      return Value(Fr{nn(-v.get_if<Fr>()->v)});
    case K::Decimal:
      return Value(decimal::negate(*v.get_if<Decimal>()));
    case K::Duration: {
      const Duration& d = *v.get_if<Duration>();
      // Only the seconds can overflow here. The nanoseconds stay below one billion in size, and
      // flipping both keeps their signs in agreement.
      if (d.seconds == std::numeric_limits<std::int64_t>::min())
        return std::unexpected(HintedString("duration is out of range"));
      return Value(Duration{-d.seconds, -d.nanos});
    }
    case K::Datetime:
      return std::unexpected(HintedString("cannot apply unary '-' to datetime"));
    default:
      return std::unexpected(fail("cannot apply '-' to " + tn(v)));
  }
}

Result add(const Value& a, const Value& b) {
  // None is neutral on either side, so it is dealt with before any kinds are compared, and none
  // plus none is none.
  if (b.kind() == K::None) return a;
  if (a.kind() == K::None) return b;
  const K ka = a.kind(), kb = b.kind();
  // Two integers are added exactly and checked for overflow. The float case below would take them
  // as well and would round large ones.
  if (ka == K::Int && kb == K::Int) {
    std::int64_t r;
    if (__builtin_add_overflow(*a.get_if<std::int64_t>(), *b.get_if<std::int64_t>(), &r))
      return too_large();
    return Value(r);
  }
  // Two integers have already returned, so at least one side is a float and the result is a float.
  if ((ka == K::Int || ka == K::Float) && (kb == K::Int || kb == K::Float))
    return Value(*as_factor(a) + *as_factor(b));
  // At least one side is a decimal from here on. The integer is converted without a detour through
  // a float, so it loses no digits on the way.
  if ((ka == K::Int || ka == K::Decimal) && (kb == K::Int || kb == K::Decimal)) {
    auto x = ka == K::Int ? decimal::from_int(*a.get_if<std::int64_t>()) : *a.get_if<Decimal>();
    auto y = kb == K::Int ? decimal::from_int(*b.get_if<std::int64_t>()) : *b.get_if<Decimal>();
    auto r = decimal::add(x, y);
    if (!r) return too_large();
    return Value(*r);
  }
  // Lengths, ratios and relative lengths sum into the most general of the three.
  auto as_rel = [](const Value& v) -> std::optional<Rel> {
    if (const Length* l = v.get_if<Length>()) return Rel{Ratio{0}, *l};
    if (const Ratio* r = v.get_if<Ratio>()) return Rel{*r, Length{}};
    if (const Rel* r = v.get_if<Rel>()) return *r;
    return std::nullopt;
  };
  // Equal kinds are added before the general case, so 1pt + 2pt stays a length and 10% + 20% stays
  // a ratio. Only mixed pairs become relative: 50% + 1pt has the ratio part 0.5 and the length
  // part 1pt.
  if (ka == K::Length && kb == K::Length) {
    return Value(len(a.get_if<Length>()->abs + b.get_if<Length>()->abs,
                     a.get_if<Length>()->em + b.get_if<Length>()->em));
  }
  if (ka == K::Ratio && kb == K::Ratio)
    return Value(Ratio{nn(a.get_if<Ratio>()->v + b.get_if<Ratio>()->v)});
  if (auto x = as_rel(a)) {
    if (auto y = as_rel(b)) {
      return Value(
          rel(x->rel.v + y->rel.v, Length{x->abs.abs + y->abs.abs, x->abs.em + y->abs.em}));
    }
  }
  if (ka == K::Angle && kb == K::Angle)
    return Value(Angle{nn(a.get_if<Angle>()->rad + b.get_if<Angle>()->rad)});
  if (ka == K::Fraction && kb == K::Fraction)
    return Value(Fr{nn(a.get_if<Fr>()->v + b.get_if<Fr>()->v)});
  if (ka == K::Duration && kb == K::Duration) {
    auto d = duration_add(*a.get_if<Duration>(), *b.get_if<Duration>());
    if (!d) return std::unexpected(HintedString("overflow when adding durations"));
    return Value(*d);
  }
  // A duration can stand on either side of a datetime, and the datetime is passed first both
  // times.
  if (ka == K::Datetime && kb == K::Duration)
    return wrap(datetime_add(*a.get_if<Datetime>(), *b.get_if<Duration>()));
  if (ka == K::Duration && kb == K::Datetime)
    return wrap(datetime_add(*b.get_if<Datetime>(), *a.get_if<Duration>()));
  // Concatenations; a dictionary sum lets the right side's values win.
  if (ka != K::Dyn && kb != K::Dyn) {
    // A failed sum also counts as an answer and is returned here, so a collection past its cap is
    // not put together after all by the uncapped code on the next line.
    if (auto v = capped_sum(a, b)) return std::move(*v);
    if (auto v = collection_sum(a, b)) return std::move(*v);
  }
  if (const Alignment* x = dyn_cast<Alignment>(a)) {
    if (const Alignment* y = dyn_cast<Alignment>(b)) {
      auto sum = library::add(*x, *y);
      // Two alignments that cannot be combined report the reason given by their own addition, not
      // the general message at the end.
      if (!sum) return std::unexpected(HintedString(std::move(sum.error())));
      return into_dyn(*sum);
    }
  }
  // A length and a paint, in either order, make a stroke of that thickness and paint.
  if (ka == K::Length && Cast<Paint>::castable(b))
    return stroke_of_sum(*a.get_if<Length>(), *Cast<Paint>::from(b));
  // The cast is tested first, so the result of the conversion can be read without a further check.
  if (kb == K::Length && Cast<Paint>::castable(a))
    return stroke_of_sum(*b.get_if<Length>(), *Cast<Paint>::from(a));
  return std::unexpected(fail("cannot add " + tn(a) + " and " + tn(b)));
}

// Tries the join that moves content out of its operands, then the general addition. This works
// because a declined join leaves both operands untouched: none plus content is declined there and
// answered by add.
Result add_owned(Value&& a, Value&& b) {
  if (auto c = content_join_owned(a, b)) return Value(std::move(*c));
  return add(a, b);
}

// Follows the order of add for numbers and layout values, but none is not neutral here and
// collections have no difference, so both end in the error at the bottom.
Result sub(const Value& a, const Value& b) {
  const K ka = a.kind(), kb = b.kind();
  if (ka == K::Int && kb == K::Int) {
    std::int64_t r;
    if (__builtin_sub_overflow(*a.get_if<std::int64_t>(), *b.get_if<std::int64_t>(), &r))
      return too_large();
    return Value(r);
  }
  if ((ka == K::Int || ka == K::Float) && (kb == K::Int || kb == K::Float))
    return Value(*as_factor(a) - *as_factor(b));
  // As in add, a float next to a decimal matches neither this case nor the one before it.
  if ((ka == K::Int || ka == K::Decimal) && (kb == K::Int || kb == K::Decimal)) {
    auto x = ka == K::Int ? decimal::from_int(*a.get_if<std::int64_t>()) : *a.get_if<Decimal>();
    auto y = kb == K::Int ? decimal::from_int(*b.get_if<std::int64_t>()) : *b.get_if<Decimal>();
    auto r = decimal::sub(x, y);
    if (!r) return too_large();
    return Value(*r);
  }
  auto as_rel = [](const Value& v) -> std::optional<Rel> {
    if (const Length* l = v.get_if<Length>()) return Rel{Ratio{0}, *l};
    if (const Ratio* r = v.get_if<Ratio>()) return Rel{*r, Length{}};
    if (const Rel* r = v.get_if<Rel>()) return *r;
    return std::nullopt;
  };
  // Equal kinds keep their kind, as in add; a mixed pair becomes relative even when one of its
  // parts ends up zero.
  if (ka == K::Length && kb == K::Length) {
    return Value(len(a.get_if<Length>()->abs - b.get_if<Length>()->abs,
                     a.get_if<Length>()->em - b.get_if<Length>()->em));
  }
  if (ka == K::Ratio && kb == K::Ratio)
    return Value(Ratio{nn(a.get_if<Ratio>()->v - b.get_if<Ratio>()->v)});
  if (auto x = as_rel(a)) {
    if (auto y = as_rel(b)) {
      return Value(
          rel(x->rel.v - y->rel.v, Length{x->abs.abs - y->abs.abs, x->abs.em - y->abs.em}));
    }
  }
  if (ka == K::Angle && kb == K::Angle)
    return Value(Angle{nn(a.get_if<Angle>()->rad - b.get_if<Angle>()->rad)});
  if (ka == K::Fraction && kb == K::Fraction)
    return Value(Fr{nn(a.get_if<Fr>()->v - b.get_if<Fr>()->v)});
  if (ka == K::Duration && kb == K::Duration) {
    // Subtracting whole nanosecond counts takes care of borrowing between the two fields. For 2 s
    // less 0.5 s the count is 1,500,000,000, which splits into 1 second and 500,000,000
    // nanoseconds.
    auto d = duration_normal(nanos_of(*a.get_if<Duration>()) - nanos_of(*b.get_if<Duration>()));
    if (!d) return std::unexpected(HintedString("duration is out of range"));
    return Value(*d);
  }
  // Here the order matters: a duration less a datetime has no case and is an error.
  if (ka == K::Datetime && kb == K::Duration)
    return wrap(datetime_sub(*a.get_if<Datetime>(), *b.get_if<Duration>()));
  if (ka == K::Datetime && kb == K::Datetime)
    return wrap(datetime_difference(*a.get_if<Datetime>(), *b.get_if<Datetime>()));
  // The right operand is named first, because the sentence reads "subtract b from a".
  return std::unexpected(fail("cannot subtract " + tn(b) + " from " + tn(a)));
}

namespace {
// A layout value scaled by a number: each part times the factor.
std::optional<Value> scale(const Value& v, double f) {
  switch (v.kind()) {
    case K::Length:
      return Value(len(v.get_if<Length>()->abs * f, v.get_if<Length>()->em * f));
    case K::Angle:
      return Value(Angle{nn(v.get_if<Angle>()->rad * f)});
    case K::Ratio:
      return Value(Ratio{nn(v.get_if<Ratio>()->v * f)});
    case K::Relative: {
      const Rel& r = *v.get_if<Rel>();
      return Value(rel(r.rel.v * f, Length{r.abs.abs * f, r.abs.em * f}));
    }
    case K::Fraction:
      return Value(Fr{nn(v.get_if<Fr>()->v * f)});
    // Nothing, rather than an error, so that callers can go on to their other cases.
    default:
      return std::nullopt;
  }
}
}  // namespace

Result mul(const Value& a, const Value& b) {
  const K ka = a.kind(), kb = b.kind();
  // Integers come first for an exact product with an overflow check, before the line that would
  // multiply them as floats.
  if (ka == K::Int && kb == K::Int) {
    std::int64_t r;
    if (__builtin_mul_overflow(*a.get_if<std::int64_t>(), *b.get_if<std::int64_t>(), &r))
      return too_large();
    return Value(r);
  }
  const auto fa = as_factor(a), fb = as_factor(b);
  if (fa && fb) return Value(*fa * *fb);
  // Only layout values are answered here. An integer times a decimal, a duration or a string gets
  // nothing from scale and is settled further down.
  if (fa) {
    if (auto v = scale(b, *fa)) return std::move(*v);
  }
  if (fb) {
    if (auto v = scale(a, *fb)) return std::move(*v);
  }
  // A ratio scales layout values as a plain factor would: 50% of 10pt is 5pt, and 50% of 50% is
  // 25%.
  if (ka == K::Ratio) {
    if (auto v = scale(b, a.get_if<Ratio>()->v)) return std::move(*v);
  }
  if (kb == K::Ratio) {
    if (auto v = scale(a, b.get_if<Ratio>()->v)) return std::move(*v);
  }
  if ((ka == K::Int || ka == K::Decimal) && (kb == K::Int || kb == K::Decimal)) {
    auto x = ka == K::Int ? decimal::from_int(*a.get_if<std::int64_t>()) : *a.get_if<Decimal>();
    auto y = kb == K::Int ? decimal::from_int(*b.get_if<std::int64_t>()) : *b.get_if<Decimal>();
    auto r = decimal::mul(x, y);
    if (!r) return too_large();
    return Value(*r);
  }
  // Duration products go through seconds as a float and are rounded back to nanoseconds, with the
  // range check made there.
  if (fa && kb == K::Duration)
    return duration_from_seconds(seconds_of(*b.get_if<Duration>()) * *fa);
  if (fb && ka == K::Duration)
    return duration_from_seconds(seconds_of(*a.get_if<Duration>()) * *fb);
  // The count may stand on either side, but it has to be an integer; a float next to a string
  // reaches the error below.
  if (ka == K::Int && is_repeatable(b)) return repeat(b, a);
  if (kb == K::Int && is_repeatable(a)) return repeat(a, b);
  return std::unexpected(fail("cannot multiply " + tn(a) + " with " + tn(b)));
}

// Two lengths have a plain quotient only when both are purely in em or both purely absolute: 6em /
// 2em is 3, while 6pt / 2em depends on a font size and fails. Callers have to rule out a zero
// divisor beforehand, as div does.
HintedStrResult<double> try_div_length(Length a, Length b) {
  if (a.abs == 0 && b.abs == 0) return a.em / b.em;
  if (a.em == 0 && b.em == 0) return a.abs / b.abs;
  return std::unexpected(HintedString("cannot divide these two lengths"));
}

HintedStrResult<double> try_div_relative(Rel a, Rel b) {
  if (a.rel.v == 0 && b.rel.v == 0) {
    auto r = try_div_length(a.abs, b.abs);
    // A failure from the lengths is dropped here, so the message below speaks of relative lengths,
    // which is what the user divided.
    if (r) return r;
  } else if (is_zero_length(a.abs) && is_zero_length(b.abs)) {
    // With no length part on either side the ratios divide alone, so 10% / 5% is 2.
    return a.rel.v / b.rel.v;
  }
  return std::unexpected(HintedString("cannot divide these two relative lengths"));
}

namespace {
bool is_zero_divisor(const Value& v) {
  switch (v.kind()) {
    case K::Int:
      return *v.get_if<std::int64_t>() == 0;
    case K::Float:
      return *v.get_if<double>() == 0.0;
    case K::Length:
      return is_zero_length(*v.get_if<Length>());
    case K::Angle:
      return v.get_if<Angle>()->rad == 0;
    case K::Ratio:
      return v.get_if<Ratio>()->v == 0;
    case K::Fraction:
      return v.get_if<Fr>()->v == 0;
    case K::Relative:
      // A relative length is zero only when its ratio and both parts of its length are.
      return v.get_if<Rel>()->rel.v == 0 && is_zero_length(v.get_if<Rel>()->abs);
    case K::Decimal:
      return decimal::is_zero(*v.get_if<Decimal>());
    case K::Duration:
      return v.get_if<Duration>()->seconds == 0 && v.get_if<Duration>()->nanos == 0;
    default:
      // Values that cannot be a divisor at all are not called zero, which leaves them to the type
      // error at the end of div.
      return false;
  }
}

Result float_value(HintedStrResult<double> r) {
  if (!r) return std::unexpected(std::move(r.error()));
  return Value(*r);
}
}  // namespace

Result div(const Value& a, const Value& b) {
  // Comes before any look at the left operand, so a string divided by 0 reports the zero and not
  // the types.
  if (is_zero_divisor(b)) return std::unexpected(HintedString("cannot divide by zero"));
  const K ka = a.kind(), kb = b.kind();
  const auto fa = as_factor(a), fb = as_factor(b);
  // Two integers divide as floats: 7 / 2 is 3.5, and 6 / 2 is the float 3.0 rather than an
  // integer.
  if (fa && fb) return Value(*fa / *fb);
  if ((ka == K::Int || ka == K::Decimal) && (kb == K::Int || kb == K::Decimal)) {
    auto x = ka == K::Int ? decimal::from_int(*a.get_if<std::int64_t>()) : *a.get_if<Decimal>();
    auto y = kb == K::Int ? decimal::from_int(*b.get_if<std::int64_t>()) : *b.get_if<Decimal>();
    auto r = decimal::div(x, y);
    if (!r) return too_large();
    return Value(*r);
  }
  if (fb) {
    // The scaled value itself is not used. Its presence only tells that the left operand is one of
    // the five layout kinds.
    if (auto v = scale(a, 1.0 / *fb)) {
      // Divided rather than multiplied by the reciprocal, so 1pt / 3 is exact as a quotient.
      switch (ka) {
        case K::Length:
          return Value(len(a.get_if<Length>()->abs / *fb, a.get_if<Length>()->em / *fb));
        case K::Angle:
          return Value(Angle{nn(a.get_if<Angle>()->rad / *fb)});
        case K::Ratio:
          return Value(Ratio{nn(a.get_if<Ratio>()->v / *fb)});
        case K::Relative: {
          const Rel& r = *a.get_if<Rel>();
          return Value(rel(r.rel.v / *fb, Length{r.abs.abs / *fb, r.abs.em / *fb}));
        }
        // Since scale accepted the value, a kind not named above can only be a fraction.
        default:
          return Value(Fr{nn(a.get_if<Fr>()->v / *fb)});
      }
    }
  }
  if (ka == K::Length && kb == K::Length)
    return float_value(try_div_length(*a.get_if<Length>(), *b.get_if<Length>()));
  // A relative length without a ratio part behaves as its length, so it can be divided by a plain
  // length and the other way round.
  if (ka == K::Length && kb == K::Relative && b.get_if<Rel>()->rel.v == 0) {
    return float_value(try_div_length(*a.get_if<Length>(), b.get_if<Rel>()->abs));
  }
  if (ka == K::Relative && kb == K::Length && a.get_if<Rel>()->rel.v == 0) {
    return float_value(try_div_length(a.get_if<Rel>()->abs, *b.get_if<Length>()));
  }
  if (ka == K::Relative && kb == K::Relative)
    return float_value(try_div_relative(*a.get_if<Rel>(), *b.get_if<Rel>()));
  // The counterpart for ratios: the relative side must have no length part. Its ratio is not zero,
  // because a divisor with neither part was refused at the top.
  if (ka == K::Ratio && kb == K::Relative && is_zero_length(b.get_if<Rel>()->abs)) {
    return Value(a.get_if<Ratio>()->v / b.get_if<Rel>()->rel.v);
  }
  if (ka == K::Relative && kb == K::Ratio && is_zero_length(a.get_if<Rel>()->abs)) {
    return Value(a.get_if<Rel>()->rel.v / b.get_if<Ratio>()->v);
  }
  if (ka == K::Angle && kb == K::Angle)
    return Value(a.get_if<Angle>()->rad / b.get_if<Angle>()->rad);
  if (ka == K::Ratio && kb == K::Ratio) return Value(a.get_if<Ratio>()->v / b.get_if<Ratio>()->v);
  if (ka == K::Fraction && kb == K::Fraction) return Value(a.get_if<Fr>()->v / b.get_if<Fr>()->v);
  if (ka == K::Duration && fb)
    return duration_from_seconds(seconds_of(*a.get_if<Duration>()) / *fb);
  // Two durations give a plain number, as in 90 s / 60 s, which is 1.5.
  if (ka == K::Duration && kb == K::Duration)
    return Value(seconds_of(*a.get_if<Duration>()) / seconds_of(*b.get_if<Duration>()));
  return std::unexpected(fail("cannot divide " + tn(a) + " by " + tn(b)));
}

Result not_(const Value& v) {
  if (const bool* b = v.get_if<bool>()) return Value(!*b);
  return std::unexpected(fail("cannot apply 'not' to " + tn(v)));
}

// Both operands have to be booleans even when the first one decides the answer, so false and 1 is
// an error. The operands arrive already evaluated; nothing is skipped here.
Result and_(const Value& a, const Value& b) {
  const bool *x = a.get_if<bool>(), *y = b.get_if<bool>();
  if (x && y) return Value(*x && *y);
  return std::unexpected(fail("cannot apply 'and' to " + tn(a) + " and " + tn(b)));
}

Result or_(const Value& a, const Value& b) {
  const bool *x = a.get_if<bool>(), *y = b.get_if<bool>();
  if (x && y) return Value(*x || *y);
  return std::unexpected(fail("cannot apply 'or' to " + tn(a) + " and " + tn(b)));
}

namespace {

using Pairs = std::vector<std::pair<const Value*, const Value*>>;

// Equality of one pair; nested collections push their item pairs instead of recursing.
bool equal_shallow(const Value& a, const Value& b, Pairs& later) {
  // A true result covers only this pair. Pairs pushed to the list are still open, so the answer is
  // complete only once equal has worked through them.
  const K ka = a.kind(), kb = b.kind();
  if (ka == K::Int && kb == K::Float)
    return static_cast<double>(*a.get_if<std::int64_t>()) == *b.get_if<double>();
  if (ka == K::Float && kb == K::Int)
    return *a.get_if<double>() == static_cast<double>(*b.get_if<std::int64_t>());
  if (ka == K::Int && kb == K::Decimal)
    return decimal::compare(decimal::from_int(*a.get_if<std::int64_t>()), *b.get_if<Decimal>()) ==
           0;
  if (ka == K::Decimal && kb == K::Int)
    return decimal::compare(*a.get_if<Decimal>(), decimal::from_int(*b.get_if<std::int64_t>())) ==
           0;
  // A relative length with no ratio part equals the plain length it contains, so 0% + 1pt equals
  // 1pt. The mixed pairs have to be treated before the check for equal kinds, which would reject
  // them.
  if (ka == K::Length && kb == K::Relative)
    return b.get_if<Rel>()->rel.v == 0 && b.get_if<Rel>()->abs == *a.get_if<Length>();
  if (ka == K::Relative && kb == K::Length)
    return a.get_if<Rel>()->rel.v == 0 && a.get_if<Rel>()->abs == *b.get_if<Length>();
  if (ka == K::Ratio && kb == K::Relative)
    return is_zero_length(b.get_if<Rel>()->abs) && b.get_if<Rel>()->rel == *a.get_if<Ratio>();
  if (ka == K::Relative && kb == K::Ratio)
    return is_zero_length(a.get_if<Rel>()->abs) && a.get_if<Rel>()->rel == *b.get_if<Ratio>();
  // A float and a decimal had no case above, so they differ here whatever their numbers are.
  if (ka != kb) return false;
  switch (ka) {
    case K::None:
    case K::Auto:
      return true;
    case K::Bool:
      return *a.get_if<bool>() == *b.get_if<bool>();
    case K::Int:
      return *a.get_if<std::int64_t>() == *b.get_if<std::int64_t>();
    case K::Float:
      return *a.get_if<double>() == *b.get_if<double>();
    case K::Decimal:
      return decimal::compare(*a.get_if<Decimal>(), *b.get_if<Decimal>()) == 0;
    case K::Length:
      return *a.get_if<Length>() == *b.get_if<Length>();
    case K::Ratio:
      return *a.get_if<Ratio>() == *b.get_if<Ratio>();
    case K::Relative:
      return *a.get_if<Rel>() == *b.get_if<Rel>();
    case K::Angle:
      return *a.get_if<Angle>() == *b.get_if<Angle>();
    case K::Fraction:
      return *a.get_if<Fr>() == *b.get_if<Fr>();
    case K::Color:
      return color_eq(*a.get_if<Color>(), *b.get_if<Color>());
    case K::Symbol: {
      return symbol_equal(*a.get_if<Symbol>(), *b.get_if<Symbol>());
    }
    case K::Version:
      return version_equal(*a.get_if<Version>(), *b.get_if<Version>());
    case K::Str:
      return a.get_if<Str>()->text.view() == b.get_if<Str>()->text.view();
    case K::Bytes: {
      const Bytes &x = *a.get_if<Bytes>(), &y = *b.get_if<Bytes>();
      // Shared storage settles it first, and the sizes are compared before the hashes, so byte
      // values of different lengths are told apart without hashing.
      return x.p == y.p || (x.size() == y.size() && x.content_hash() == y.content_hash());
    }
    case K::Label:
      return *a.get_if<LabelValue>() == *b.get_if<LabelValue>();
    case K::Datetime: {
      const Datetime &x = *a.get_if<Datetime>(), &y = *b.get_if<Datetime>();
      return x.year == y.year && x.month == y.month && x.day == y.day && x.hour == y.hour &&
             x.minute == y.minute && x.second == y.second && x.nanosecond == y.nanosecond;
    }
    case K::Duration:
      return a.get_if<Duration>()->seconds == b.get_if<Duration>()->seconds &&
             a.get_if<Duration>()->nanos == b.get_if<Duration>()->nanos;
    case K::Content:
      return *a.get_if<Content>() == *b.get_if<Content>();
    case K::Array: {
      const auto &x = a.get_if<Array>()->items, &y = b.get_if<Array>()->items;
      if (x.size() != y.size()) return false;
      // Two arrays on the same buffer are equal without a look at their items.
      if (x.shares_buffer_with(y)) return true;
      // Pushed from last to first, because the list is emptied from its end: the first items are
      // then compared first.
      for (std::size_t i = x.size(); i-- > 0;) later.emplace_back(&x[i], &y[i]);
      return true;
    }
    case K::Dict: {
      const Dict &x = *a.get_if<Dict>(), &y = *b.get_if<Dict>();
      // With equal sizes, finding each key of the left in the right proves that the key sets
      // match, so the order of entries does not count.
      if (x.size() != y.size()) return false;
      if (x.p == y.p) return true;
      for (const auto& [k, v] : x.p->entries) {
        const Value* other = y.get(k);
        if (other == nullptr) return false;
        later.emplace_back(&v, other);
      }
      return true;
    }
    case K::Func: {
      return func_equal(*a.get_if<Func>(), *b.get_if<Func>());
    }
    case K::Args: {
      // Positional values in order, named ones by name (the last of each) in any order.
      const auto &x = a.get_if<Args>()->items(), &y = b.get_if<Args>()->items();
      std::vector<const Value*> px, py;
      std::unordered_map<std::string_view, const Value*> nx, ny;
      for (const Arg& arg : x) {
        if (arg.name) {
          // A repeated name overwrites the earlier entry, which is how the last one comes to
          // count.
          nx[arg.name->view()] = &arg.value;
        } else {
          px.push_back(&arg.value);
        }
      }
      for (const Arg& arg : y) {
        if (arg.name) {
          ny[arg.name->view()] = &arg.value;
        } else {
          py.push_back(&arg.value);
        }
      }
      // The maps count distinct names, so (x: 1, x: 2) and (x: 2) are equal.
      if (px.size() != py.size() || nx.size() != ny.size()) return false;
      for (const auto& [name, v] : nx) {
        auto other = ny.find(name);
        if (other == ny.end()) return false;
        later.emplace_back(v, other->second);
      }
      for (std::size_t i = 0; i < px.size(); ++i) later.emplace_back(px[i], py[i]);
      return true;
    }
    case K::Type:
      return *a.get_if<Type>() == *b.get_if<Type>();
    case K::Module: {
      const Module &x = *a.get_if<Module>(), &y = *b.get_if<Module>();
      // Modules are equal when they share one record and agree on the name. Two modules built
      // separately from the same definitions are different.
      return x.inner == y.inner && x.name.has_value() == y.name.has_value() &&
             (!x.name || x.name->view() == y.name->view());
    }
    case K::Dyn: {
      const Dyn &x = *a.get_if<Dyn>(), &y = *b.get_if<Dyn>();
      // A dynamic value without an object equals nothing, another empty one included.
      return x.ops != nullptr && x.object && y.object && x.ops->dyn_eq(x.object.get(), y);
    }
    // Gradients, tilings and style sets compare nothing and are never equal.
    case K::Gradient:
    case K::Tiling:
    case K::Styles:
      return false;
  }
  return false;
}

}  // namespace

bool equal(const Value& a, const Value& b) {
  // The first pair is compared before the list holds anything: plain values, the most
  // compared, then take no allocation.
  Pairs pending;
  // Differences in kind, size or plain value end the comparison here, before any item is visited.
  if (!equal_shallow(a, b, pending)) return false;
  while (!pending.empty()) {
    // The pair is copied out, since removing it ends its life in the list and the next call may
    // add new pairs in its place.
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (!equal_shallow(*x, *y, pending)) return false;
  }
  return true;
}

Value eq(const Value& a, const Value& b) { return Value(equal(a, b)); }
// A plain negation, so kinds that are never equal, such as gradients, are unequal even to
// themselves.
Value neq(const Value& a, const Value& b) { return Value(!equal(a, b)); }

namespace {

// Uses nothing but `<`, and two values that are neither less nor greater count as equal. A NaN
// would therefore equal everything, which is why try_cmp_values refuses it before coming here.
template <class T>
Ordering order_of(T a, T b) {
  return a < b ? Ordering::Less : b < a ? Ordering::Greater : Ordering::Equal;
}

HintedStrResult<Ordering> mismatch(const Value& a, const Value& b) {
  return std::unexpected(fail("cannot compare " + tn(a) + " and " + tn(b)));
}

// Tells the three forms apart by which parts are present: year and hour, hour alone, or neither
// combination. compare_scalar refuses to order two different forms.
const char* datetime_kind(const Datetime& d) {
  return d.year && d.hour ? "datetime" : d.hour ? "time" : "date";
}

// One pair; arrays answer nothing and are walked by `compare`.
std::optional<HintedStrResult<Ordering>> compare_scalar(const Value& a, const Value& b) {
  const K ka = a.kind(), kb = b.kind();
  if (ka == K::Bool && kb == K::Bool) return order_of(*a.get_if<bool>(), *b.get_if<bool>());
  // Integers are compared as they are; the float case further down would round those beyond 2^53
  // and could call neighbours equal.
  if (ka == K::Int && kb == K::Int)
    return order_of(*a.get_if<std::int64_t>(), *b.get_if<std::int64_t>());
  if ((ka == K::Int || ka == K::Float) && (kb == K::Int || kb == K::Float)) {
    return try_cmp_values(*as_factor(a), *as_factor(b));
  }
  if ((ka == K::Int || ka == K::Decimal) && (kb == K::Int || kb == K::Decimal)) {
    auto x = ka == K::Int ? decimal::from_int(*a.get_if<std::int64_t>()) : *a.get_if<Decimal>();
    auto y = kb == K::Int ? decimal::from_int(*b.get_if<std::int64_t>()) : *b.get_if<Decimal>();
    // The cast relies on the decimal comparison returning the same numbers that stand for the
    // three orderings.
    return static_cast<Ordering>(decimal::compare(x, y));
  }
  if (ka == K::Length && kb == K::Length)
    return try_cmp_values(*a.get_if<Length>(), *b.get_if<Length>());
  if (ka == K::Length && kb == K::Relative) {
    // A real ratio part has no fixed size, so it cannot be ranked against a length. With a zero
    // ratio the length part is compared alone.
    if (b.get_if<Rel>()->rel.v != 0) return mismatch(a, b);
    return try_cmp_values(*a.get_if<Length>(), b.get_if<Rel>()->abs);
  }
  if (ka == K::Relative && kb == K::Length) {
    if (a.get_if<Rel>()->rel.v != 0) return mismatch(a, b);
    return try_cmp_values(a.get_if<Rel>()->abs, *b.get_if<Length>());
  }
  if (ka == K::Ratio && kb == K::Ratio) return order_of(a.get_if<Ratio>()->v, b.get_if<Ratio>()->v);
  if (ka == K::Ratio && kb == K::Relative) {
    if (!is_zero_length(b.get_if<Rel>()->abs)) return mismatch(a, b);
    return order_of(a.get_if<Ratio>()->v, b.get_if<Rel>()->rel.v);
  }
  if (ka == K::Relative && kb == K::Ratio) {
    if (!is_zero_length(a.get_if<Rel>()->abs)) return mismatch(a, b);
    return order_of(a.get_if<Rel>()->rel.v, b.get_if<Ratio>()->v);
  }
  if (ka == K::Relative && kb == K::Relative)
    return try_cmp_values(*a.get_if<Rel>(), *b.get_if<Rel>());
  if (ka == K::Angle && kb == K::Angle)
    return order_of(a.get_if<Angle>()->rad, b.get_if<Angle>()->rad);
  if (ka == K::Fraction && kb == K::Fraction) return order_of(a.get_if<Fr>()->v, b.get_if<Fr>()->v);
  // Strings are ordered by their bytes and not by the rules of a language, so "Z" comes before
  // "a".
  if (ka == K::Str && kb == K::Str)
    return order_of(a.get_if<Str>()->text.view(), b.get_if<Str>()->text.view());
  if (ka == K::Version && kb == K::Version) {
    const auto &x = a.get_if<Version>()->components, &y = b.get_if<Version>()->components;
    for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
      // Missing components count as zero: 1.2 equals 1.2.0 and is less than 1.2.1.
      const std::uint32_t p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
      if (p != q) return order_of(p, q);
    }
    return Ordering::Equal;
  }
  if (ka == K::Datetime && kb == K::Datetime) {
    const Datetime &x = *a.get_if<Datetime>(), &y = *b.get_if<Datetime>();
    const std::string_view kx = datetime_kind(x), ky = datetime_kind(y);
    if (kx != ky)
      return std::unexpected(fail("cannot compare " + std::string(kx) + " and " + std::string(ky)));
    auto key = [](const Datetime& d) {
      // Filling absent parts with zero cannot mix up dates and times, because both values are
      // known to be of the same form by now.
      return std::tuple(d.year.value_or(0), d.month.value_or(0), d.day.value_or(0),
                        d.hour.value_or(0), d.minute.value_or(0), d.second.value_or(0),
                        d.nanosecond);
    };
    return order_of(key(x), key(y));
  }
  if (ka == K::Duration && kb == K::Duration) {
    const Duration &x = *a.get_if<Duration>(), &y = *b.get_if<Duration>();
    // Seconds decide first, then nanoseconds. This holds for negative durations as well since both
    // parts carry the same sign: -1.5 s is -1 and -500,000,000, which is below -1 and 0.
    return order_of(std::pair(x.seconds, x.nanos), std::pair(y.seconds, y.nanos));
  }
  // Reached only with two arrays. An array next to any other kind is a mismatch.
  if (ka == K::Array && kb == K::Array) return std::nullopt;
  return mismatch(a, b);
}

}  // namespace

HintedStrResult<Ordering> try_cmp_values(double a, double b) {
  // NaN has no place in the order, so it becomes an error, although equal simply answers false for
  // it.
  if (std::isnan(a) || std::isnan(b)) {
    return std::unexpected(fail("cannot compare " + format_float(a, std::nullopt, true, "") +
                                " with " + format_float(b, std::nullopt, true, "")));
  }
  return order_of(a, b);
}

HintedStrResult<Ordering> try_cmp_values(Length a, Length b) {
  // Lengths can be ranked when one unit is absent on both sides. 0pt and 2em pass by the second
  // test as 0 and 2 em, while 1pt and 1em fail, as their order depends on a font size.
  if (a.em == 0 && b.em == 0) return order_of(a.abs, b.abs);
  if (a.abs == 0 && b.abs == 0) return order_of(a.em, b.em);
  return std::unexpected(fail("cannot compare " + length_repr(a) + " with " + length_repr(b)));
}

HintedStrResult<Ordering> try_cmp_values(Rel a, Rel b) {
  if (a.rel.v == 0 && b.rel.v == 0) {
    // Only a success is returned. A failure goes on to the message below, which shows the whole
    // relative lengths.
    if (auto r = try_cmp_values(a.abs, b.abs)) return r;
  } else if (is_zero_length(a.abs) && is_zero_length(b.abs)) {
    return order_of(a.rel.v, b.rel.v);
  }
  return std::unexpected(fail("cannot compare " + rel_repr(a) + " with " + rel_repr(b)));
}

HintedStrResult<Ordering> compare(const Value& a, const Value& b) {
  // Arrays compare item by item; nested arrays continue on an explicit stack.
  struct Frame {
    const Array* x;
    const Array* y;
    // The position being compared. While a nested array is open, the frame below keeps its
    // position and moves on only after the nested pair has turned out equal.
    std::size_t i;
  };
  if (auto r = compare_scalar(a, b)) return *r;
  // compare_scalar answers nothing only for two arrays, so both pointers are valid.
  std::vector<Frame> stack{{a.get_if<Array>(), b.get_if<Array>(), 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    const auto &x = f.x->items, &y = f.y->items;
    if (f.i >= x.size() || f.i >= y.size()) {
      // One array has ended with everything equal so far, and then the shorter one is the lesser:
      // (1, 2) comes before (1, 2, 0).
      const Ordering o = order_of(x.size(), y.size());
      stack.pop_back();
      if (o != Ordering::Equal) return o;
      if (!stack.empty()) ++stack.back().i;
      continue;
    }
    const Value &p = x[f.i], &q = y[f.i];
    auto r = compare_scalar(p, q);
    if (!r) {
      // Adding a frame can move the others in memory, so the reference to the current one must not
      // be used afterwards; the loop starts over and fetches it again.
      stack.push_back({p.get_if<Array>(), q.get_if<Array>(), 0});
      continue;
    }
    // An impossible comparison fails only if it is reached. Comparing (1, "a") with (2, 3) is
    // decided by 1 and 2, and the string never meets the 3.
    if (!*r) return std::unexpected(std::move(r->error()));
    if (**r != Ordering::Equal) return **r;
    ++f.i;
  }
  return Ordering::Equal;
}

namespace {
// The four operators differ only in which orderings they accept, and a failed comparison is passed
// on before that choice is made.
Result cmp_op(const Value& a, const Value& b, bool (*pick)(Ordering)) {
  auto o = compare(a, b);
  if (!o) return std::unexpected(std::move(o.error()));
  return Value(pick(*o));
}
}  // namespace

Result lt(const Value& a, const Value& b) {
  return cmp_op(a, b, [](Ordering o) { return o == Ordering::Less; });
}
Result leq(const Value& a, const Value& b) {
  // Accepting everything but greater is the same as less or equal, because values without an
  // order, such as NaN, have already failed in compare. The same holds for geq.
  return cmp_op(a, b, [](Ordering o) { return o != Ordering::Greater; });
}
Result gt(const Value& a, const Value& b) {
  return cmp_op(a, b, [](Ordering o) { return o == Ordering::Greater; });
}
Result geq(const Value& a, const Value& b) {
  return cmp_op(a, b, [](Ordering o) { return o != Ordering::Less; });
}

std::optional<bool> contains(const Value& elem, const Value& container) {
  // A string can be looked up in a string, a dictionary or a module; if the container is none of
  // these, it goes on to the array case as an ordinary item.
  if (const Str* s = elem.get_if<Str>()) {
    if (const Str* c = container.get_if<Str>())
      return c->text.view().find(s->text.view()) != std::string_view::npos;
    if (const Dict* d = container.get_if<Dict>()) return d->get(s->text.view()) != nullptr;
    if (const Module* m = container.get_if<Module>())
      return m->inner && m->inner->scope.get(s->text.view()) != nullptr;
  }
  if (const Array* a = container.get_if<Array>()) {
    for (const auto& item : a->items) {
      // Uses the equality of the language, so the integer 1 is found in an array holding 1.0.
      if (equal(item, elem)) return true;
    }
    return false;
  }
  // Nothing means that the question does not apply to these types. That is distinct from false,
  // and in_ and not_in each turn it into an error of their own.
  return std::nullopt;
}

Result in_(const Value& elem, const Value& container) {
  if (auto r = contains(elem, container)) return Value(*r);
  return std::unexpected(fail("cannot apply 'in' to " + tn(elem) + " and " + tn(container)));
}

Result not_in(const Value& elem, const Value& container) {
  if (auto r = contains(elem, container)) return Value(!*r);
  return std::unexpected(fail("cannot apply 'not in' to " + tn(elem) + " and " + tn(container)));
}

// The same two steps as add_owned, with join as the fallback.
Result join_owned(Value&& a, Value&& b) {
  if (auto c = content_join_owned(a, b)) return Value(std::move(*c));
  return join(a, b);
}

// Narrower than add: none is neutral and collections combine in the same way, but numbers and
// layout values have no case, so joining 1 and 2 is an error.
Result join(const Value& a, const Value& b) {
  if (b.kind() == K::None) return a;
  if (a.kind() == K::None) return b;
  if (auto v = capped_sum(a, b)) return std::move(*v);
  if (auto v = collection_sum(a, b)) return std::move(*v);
  return std::unexpected(fail("cannot join " + tn(a) + " with " + tn(b)));
}

}  // namespace ops
}  // namespace morvane::library
