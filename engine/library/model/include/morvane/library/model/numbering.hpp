#pragma once
// Numberings: how counter values become text ("2.1", "a)", "†"), given as a pattern
// string whose counting symbols name numeral systems, or as a function of the numbers.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/symbols/numeral_systems.hpp"
#include "morvane/utils/cow_vec.hpp"

namespace morvane::library {

class Context;
using symbols::NamedNumeralSystem;

struct NumberingPattern {
  struct Piece {
    std::string prefix;
    NamedNumeralSystem system;
    friend bool operator==(const Piece&, const Piece&) = default;
  };
  utils::CowVec<Piece> pieces;  // never empty once parsed
  std::string suffix;
  // Leaves out the first prefix and the suffix (a heading's number in a reference).
  bool trimmed = false;

  // "invalid numbering pattern" when no character is a counting symbol.
  static StrResult<NumberingPattern> parse(std::string_view text);
  std::string to_string() const;
  // Without an engine, the first number a system cannot write ends it with the reason;
  // with one, that number is written in decimal after a warning at `span`.
  StrResult<std::string> apply(Engine* engine, Span span,
                               std::span<const std::uint64_t> numbers) const;
  // The k-th level of a list marker: the first prefix, piece k's system (or the last
  // one's), the suffix.
  std::string apply_kth(Engine& engine, Span span, std::size_t k, std::uint64_t number) const;

  friend bool operator==(const NumberingPattern& a, const NumberingPattern& b) {
    return a.pieces == b.pieces && a.suffix == b.suffix && a.trimmed == b.trimmed;
  }
  void hash(utils::StableHasher& h) const;
};

struct Numbering {
  std::variant<NumberingPattern, Func> v;

  SourceResult<Value> apply(Engine& engine, const memo::Tracked<Context>& context, Span span,
                            std::span<const std::uint64_t> numbers) const;
  Value into_value() const;
  void hash(utils::StableHasher& h) const;
};
// Equal when their values are: the same pattern, or the same function.
bool operator==(const Numbering& a, const Numbering& b);
// The debug form of a numbering field: the pattern or function as written.
void debug_value(std::string& out, const Numbering& n);

// The number in the system, or why the system cannot write it.
StrResult<std::string> apply_numeral_system(NamedNumeralSystem system, std::uint64_t n);
// Never fails: a refusal becomes a warning at `span` and the number in decimal.
std::string apply_numeral_system_with_fallback(Engine& engine, Span span, NamedNumeralSystem system,
                                               std::uint64_t n);

template <>
struct Cast<NumberingPattern> {
  static Value into(const NumberingPattern& p) { return Value(Str{SharedString(p.to_string())}); }
  static bool castable(const Value& v);
  static HintedStrResult<NumberingPattern> from(const Value& v);
  static CastInfo info();
};

template <>
struct Cast<Numbering> {
  static Value into(const Numbering& n) { return n.into_value(); }
  static bool castable(const Value& v);
  static HintedStrResult<Numbering> from(const Value& v);
  static CastInfo info();
};

// The function `numbering`.
const NativeFuncData& numbering_function();

}  // namespace morvane::library
