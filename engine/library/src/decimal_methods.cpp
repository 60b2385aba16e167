// The decimal type's constructor, with the warning for a float literal argument.

#include <atomic>

#include "decimal_ops.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "number_support.hpp"
#include "number_types.hpp"

namespace morvane::library {
namespace {

using namespace methods;
using K = Value::Kind;

// Null until set_float_literal_lookup stores a callback; while it is null, warn_float_literal does
// nothing. Atomic, so a store may overlap a load on another thread.
std::atomic<decimal::FloatLiteralLookup> g_lookup{nullptr};

// A tagged holder for the argument after casting: `which` tells construct_call which one field to
// read, and the other fields hold fillers.
struct ToDecimal {
  enum class Case : std::uint8_t { Decimal, Text, Int, Float };
  Case which;
  Decimal decimal;
  Str text;
  std::int64_t integer = 0;
  double real = 0;
};

CastInfo to_decimal_info() {
  return CastInfo::of(K::Decimal) + CastInfo::of(K::Int) + CastInfo::of(K::Bool) +
         CastInfo::of(K::Float) + CastInfo::of(K::Str);
}

HintedStrResult<ToDecimal> to_decimal_cast(const Value& v) {
  switch (v.kind()) {
    case K::Decimal:
      return ToDecimal{ToDecimal::Case::Decimal, *v.get_if<Decimal>(), {}, 0, 0};
    case K::Int:
      return ToDecimal{ToDecimal::Case::Int, {}, {}, *v.get_if<std::int64_t>(), 0};
    // A boolean becomes the integer 1 or 0 and takes the Int path from here on, so true gives the
    // decimal 1.
    case K::Bool:
      return ToDecimal{ToDecimal::Case::Int, {}, {}, *v.get_if<bool>() ? 1 : 0, 0};
    case K::Float:
      return ToDecimal{ToDecimal::Case::Float, {}, {}, 0, *v.get_if<double>()};
    case K::Str:
    // A symbol is read through the same Str cast as a string, and a failure of that cast is passed
    // on unchanged.
    case K::Symbol: {
      auto s = Cast<Str>::from(v);
      if (!s) return std::unexpected(std::move(s.error()));
      return ToDecimal{ToDecimal::Case::Text, {}, std::move(*s), 0, 0};
    }
    default:
      return std::unexpected(to_decimal_info().error(v));
  }
}

// decimal::parse takes only the ASCII '-' as a minus, while decimal::display writes U+2212; this
// lets displayed text be read back. A sign in the wrong place is replaced too, and parse then
// refuses it.
std::string minus_to_hyphen(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t.substr(i).starts_with("\u2212")) {
      out += '-';
      // U+2212 is three bytes long in UTF-8: two are skipped here and the third by the loop's own
      // step.
      i += 2;
    } else {
      out += t[i];
    }
  }
  return out;
}

void warn_float_literal(Engine& engine, Span span) {
  const auto lookup = g_lookup.load(std::memory_order_acquire);
  // The hint has to quote the literal as written, so without a callback or a place in the source
  // there is nothing to suggest.
  if (lookup == nullptr || span.is_detached()) return;
  const auto literal = lookup(engine, span);
  if (!literal) return;
  engine.sink_warn(SourceDiagnostic::warning(
                       span, SharedString("creating a decimal using imprecise float literal"))
                       .with_hint(SharedString(
                           "use a string in the decimal constructor to avoid loss of precision: "
                           "`decimal(" +
                           repr_str(*literal) + ")`")));
}

SourceResult<Value> construct_call(Engine& engine, Args& args) {
  MORVANE_TRY(value, numbers::expect_spanned(args, "value", to_decimal_cast));
  MORVANE_CHECK(finish(args));
  switch (value.v.which) {
    case ToDecimal::Case::Decimal:
      return Value(value.v.decimal);
    case ToDecimal::Case::Int:
      return Value(decimal::from_int(value.v.integer));
    case ToDecimal::Case::Text: {
      // Only the copy given to parse has its minus signs replaced; the error below quotes the text
      // as it was passed.
      const auto d = decimal::parse(minus_to_hyphen(value.v.text.text.view()));
      if (!d) {
        return std::unexpected(numbers::fail_at(
            SharedString("invalid decimal: " + std::string(value.v.text.text.view())), value.span));
      }
      return Value(*d);
    }
    case ToDecimal::Case::Float: {
      // Runs before the conversion, so the warning is given even when from_float then refuses the
      // value. The double has already lost the written digits: 0.1 arrives here as
      // 0.1000000000000000055511151231 to 28 places.
      warn_float_literal(engine, value.span);
      const auto d = decimal::from_float(value.v.real);
      if (!d) {
        return std::unexpected(
            numbers::fail_at(SharedString("float is not a valid decimal: " +
                                          format_float(value.v.real, std::nullopt, true, "")),
                             value.span));
      }
      return Value(*d);
    }
  }
  return Value();
}
const ParamInfo construct_params[] = {
    ParamInfo{"value",
              "The value to convert: a decimal, integer, boolean, float or string. "
              "A string gives the exact number it writes.",
              &to_decimal_info, nullptr, true, false, false, true}};
const NativeFuncData construct_rec{"decimal",
                                   "Construct",
                                   "Converts a value to a decimal.",
                                   {},
                                   std::span<const ParamInfo>(construct_params),
                                   &kind_info<K::Decimal>,
                                   construct_call};

}  // namespace

void decimal::set_float_literal_lookup(FloatLiteralLookup lookup) {
  // Pairs with the acquire load in warn_float_literal: a thread that sees the pointer also sees
  // what was written before this store.
  g_lookup.store(lookup, std::memory_order_release);
}

const NativeFuncData* decimal_constructor() { return &construct_rec; }

}  // namespace morvane::library
