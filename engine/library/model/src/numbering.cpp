// Numbering patterns: parsing, their string form, applying numbers, and `numbering`.

#include "morvane/library/model/numbering.hpp"

#include <charconv>

#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/context.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::library {

namespace {

// Reads numbering patterns, writes them back as text and applies them to numbers. Parsing splits a
// pattern into pieces, each a prefix and a numeral system, plus a trailing suffix. Applying pairs
// pieces with numbers and repeats the last piece for numbers left over. A numbering is either such
// a pattern or a function, and both go through the same apply call, which the script function at
// the end exposes. Parsing guarantees at least one piece, and the code that applies a pattern
// depends on it.
std::string_view shorthand(NamedNumeralSystem s) {
  // Indexed by the enumerator's value, so the entries must stay in the order of
  // NamedNumeralSystem; a swap would make to_string write the wrong symbol.
  static constexpr std::string_view kShorthands[] = {
      "1", "①",  "⓵",  "a",  "A",  "i",  "I",  "α", "Α", "ա", "Ա", "א", "一", "壹", "",
      "",  "あ", "い", "ア", "イ", "ㄱ", "가", "١", "أ", "۱", "१", "༡", "১",  "ক",  "*"};
  return kShorthands[static_cast<std::size_t>(s)];
}

// The byte length of the UTF-8 sequence starting with `lead` (1 for a stray byte).
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // The high bits of the lead byte give the length: 0xC3 shifted right by 5 is 6, so two bytes;
  // 0xE2 shifted by 4 is 0xE, so three.
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

}  // namespace

namespace {

// In "1.a)" the "1" gives a piece with an empty prefix, the "." matches nothing and waits, the "a"
// gives a piece with prefix ".", and the ")" left after the last mark becomes the suffix.
StrResult<NumberingPattern> parse_pattern(std::string_view text) {
  NumberingPattern p;
  std::vector<NumberingPattern::Piece> pieces;
  std::size_t mark = 0;
  for (std::size_t i = 0; i < text.size();) {
    // Capped at the bytes that remain, so a sequence cut off at the end of the text does not carry
    // i past it. Stepping by whole sequences keeps multi-byte symbols in one piece for the lookup.
    const std::size_t n =
        std::min(sequence_length(static_cast<unsigned char>(text[i])), text.size() - i);
    if (const auto system = symbols::numeral_system_from_shorthand(text.substr(i, n))) {
      // The prefix is everything since the previous symbol, which is why mark moves just past each
      // match.
      pieces.push_back(NumberingPattern::Piece{std::string(text.substr(mark, i - mark)), *system});
      mark = i + n;
    }
    i += n;
  }
  // A pattern must hold a counting symbol. This is what lets the apply methods read the last piece
  // without checking for an empty list.
  if (pieces.empty()) return std::unexpected(SharedString("invalid numbering pattern"));
  p.pieces = utils::CowVec<NumberingPattern::Piece>(std::move(pieces));
  p.suffix = std::string(text.substr(mark));
  return p;
}

}  // namespace

StrResult<NumberingPattern> NumberingPattern::parse(std::string_view text) {
  // A document names its few patterns again for every heading, figure and list item, in
  // both layout attempts: the last pattern read on this thread is kept and copied out.
  // Patterns past the bound are not kept, so one long string does not stay for good.
  constexpr std::size_t kKept = 64;
  thread_local std::string last_text;
  thread_local std::optional<NumberingPattern> last;
  // The optional is tested as well as the text, since last_text starts out empty and would match
  // an empty pattern before anything was stored.
  if (last && text == last_text) return *last;
  auto p = parse_pattern(text);
  // Failed parses are not kept and leave the previous entry in place; both halves of the entry are
  // replaced together.
  if (p && text.size() <= kKept) {
    last_text.assign(text);
    last = *p;
  }
  return p;
}

// Rebuilds the text from pieces and suffix in the order they were parsed. The trimmed flag has no
// textual form and is not written.
std::string NumberingPattern::to_string() const {
  std::string out;
  for (const auto& piece : pieces) {
    out += piece.prefix;
    out += shorthand(piece.system);
  }
  return out + suffix;
}

void NumberingPattern::hash(utils::StableHasher& h) const {
  // The piece count goes first, so the hash marks where the pieces end and the suffix begins.
  h.write_usize(pieces.size());
  for (const auto& piece : pieces) {
    h.write_str(piece.prefix);
    h.write_u8(static_cast<std::uint8_t>(piece.system));
  }
  h.write_str(suffix);
  // Trimming changes what apply writes, so two patterns that differ only in this flag must hash
  // differently.
  h.write_u8(trimmed ? 1 : 0);
}

StrResult<std::string> apply_numeral_system(NamedNumeralSystem system, std::uint64_t n) {
  auto r = symbols::represent_number(n, system);
  if (!r) return std::unexpected(SharedString(r.error()));
  return std::move(*r);
}

// A number the system cannot write is reported as a warning and comes out in decimal digits, so
// the caller always gets text.
std::string apply_numeral_system_with_fallback(Engine& engine, Span span, NamedNumeralSystem system,
                                               std::uint64_t n) {
  auto r = apply_numeral_system(system, n);
  if (r) return std::move(*r);
  auto w = SourceDiagnostic::warning(span, r.error());
  w.hint(SharedString("this will become a hard error in the future"));
  engine.sink_warn(std::move(w));
  return std::to_string(n);
}

// The pattern "1.a)" writes the single number 2 as "2)", the numbers 2 and 3 as "2.c)", and 2, 3
// and 4 as "2.c.d)". With an engine, numbers that cannot be written become warnings; with a null
// engine they are returned as errors.
StrResult<std::string> NumberingPattern::apply(Engine* engine, Span span,
                                               std::span<const std::uint64_t> numbers) const {
  std::string out;
  const auto write = [&](NamedNumeralSystem s, std::uint64_t n) -> StrResult<void> {
    // Nearly every number a document writes is in Arabic numerals, which cannot fail:
    // written in place rather than through a string of its own.
    if (s == NamedNumeralSystem::Arabic) {
      // Twenty characters are enough for the largest 64-bit number, 18446744073709551615, so
      // to_chars cannot run out of room.
      char digits[20];
      const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
      out.append(digits, end);
      return {};
    }
    if (engine != nullptr) {
      out += apply_numeral_system_with_fallback(*engine, span, s, n);
      return {};
    }
    auto r = apply_numeral_system(s, n);
    if (!r) return std::unexpected(std::move(r.error()));
    out += *r;
    return {};
  };
  // Pieces beyond the number count are left out together with their prefixes, but the suffix is
  // still written.
  const std::size_t paired = std::min(pieces.size(), numbers.size());
  for (std::size_t i = 0; i < paired; ++i) {
    // Trimming drops the first prefix and the suffix at the end, while the separators between
    // numbers stay.
    if (!(i == 0 && trimmed)) out += pieces[i].prefix;
    if (auto ok = write(pieces[i].system, numbers[i]); !ok) return std::unexpected(ok.error());
  }
  const Piece& last = pieces[pieces.size() - 1];
  for (std::size_t i = paired; i < numbers.size(); ++i) {
    // An empty prefix on the last piece would run the numbers together, so the suffix separates
    // them instead: "1." applied to 1, 2 and 3 gives "1.2.3.".
    out += last.prefix.empty() ? suffix : last.prefix;
    if (auto ok = write(last.system, numbers[i]); !ok) return std::unexpected(ok.error());
  }
  if (!trimmed) out += suffix;
  return out;
}

// Writes one number as if it stood alone at position k, with the outer prefix and suffix but not
// the k-th piece's own prefix. For "(1.a)" with k = 1 and number 3 the result is "(c)". A k past
// the last piece uses the last piece's system.
std::string NumberingPattern::apply_kth(Engine& engine, Span span, std::size_t k,
                                        std::uint64_t number) const {
  std::string out = pieces[0].prefix;
  const Piece& piece = k < pieces.size() ? pieces[k] : pieces[pieces.size() - 1];
  out += apply_numeral_system_with_fallback(engine, span, piece.system, number);
  return out + suffix;
}

SourceResult<Value> Numbering::apply(Engine& engine, const memo::Tracked<Context>& context,
                                     Span span, std::span<const std::uint64_t> numbers) const {
  if (const auto* f = std::get_if<Func>(&v)) {
    std::vector<Arg> items;
    items.reserve(numbers.size());
    for (std::uint64_t n : numbers) {
      // Script integers are signed 64-bit, so numbers from 2^63 up are passed as floating point,
      // which may round them.
      Value value = n < (std::uint64_t{1} << 63) ? Value(static_cast<std::int64_t>(n))
                                                 : Value(static_cast<double>(n));
      items.push_back(Arg{span, std::nullopt, std::move(value), span});
    }
    // The function's result is returned as it is and need not be text; the pattern branch below
    // always yields a string.
    return call_impl(engine, context, *f, Args(span, std::move(items)));
  }
  const auto& pattern = std::get<NumberingPattern>(v);
  // Passing the engine selects the warning path, so a number outside the system's range does not
  // stop the document.
  auto text = pattern.apply(&engine, span, numbers);
  if (!text) return std::unexpected(Diagnostics({SourceDiagnostic::error(span, text.error())}));
  return Value(Str{SharedString(*text)});
}

Value Numbering::into_value() const {
  if (const auto* f = std::get_if<Func>(&v)) return Value(*f);
  return Cast<NumberingPattern>::into(std::get<NumberingPattern>(v));
}

void Numbering::hash(utils::StableHasher& h) const {
  // The alternative's index goes in before its content, which separates a function's hash input
  // from a pattern's.
  h.write_usize(v.index());
  if (const auto* f = std::get_if<Func>(&v)) {
    hash_value(h, Value(*f));
  } else {
    std::get<NumberingPattern>(v).hash(h);
  }
}

// Answers by the kind of value alone. A string without a counting symbol is castable here, yet the
// cast itself fails with the parse error.
bool Cast<NumberingPattern>::castable(const Value& v) { return Cast<Str>::castable(v); }
CastInfo Cast<NumberingPattern>::info() { return CastInfo::of(Value::Kind::Str); }
HintedStrResult<NumberingPattern> Cast<NumberingPattern>::from(const Value& v) {
  if (!castable(v)) return std::unexpected(info().error(v));
  auto s = Cast<Str>::from(v);
  if (!s) return std::unexpected(std::move(s.error()));
  auto p = NumberingPattern::parse(s->text.view());
  if (!p) return std::unexpected(HintedString(std::move(p.error())));
  return std::move(*p);
}

bool Cast<Numbering>::castable(const Value& v) {
  return Cast<Str>::castable(v) || Cast<Func>::castable(v);
}
CastInfo Cast<Numbering>::info() { return CastInfo::of(Value::Kind::Str) + Cast<Func>::info(); }
HintedStrResult<Numbering> Cast<Numbering>::from(const Value& v) {
  // A string is read as a pattern before a function is considered, and a bad pattern ends the cast
  // with its own error instead of the general one below.
  if (Cast<Str>::castable(v)) {
    auto p = Cast<NumberingPattern>::from(v);
    if (!p) return std::unexpected(std::move(p.error()));
    return Numbering{std::move(*p)};
  }
  if (Cast<Func>::castable(v)) {
    auto f = Cast<Func>::from(v);
    if (!f) return std::unexpected(std::move(f.error()));
    return Numbering{std::move(*f)};
  }
  return std::unexpected(info().error(v));
}

namespace {

// The order matters: the first positional argument is taken as the numbering, the remaining ones
// as numbers, and finish then rejects whatever is still left over.
SourceResult<Value> numbering_call(Engine& engine, const memo::Tracked<Context>& context,
                                   Args& args) {
  auto numbering = expect<Numbering>(args, "numbering");
  if (!numbering) return std::unexpected(std::move(numbering.error()));
  auto numbers = all<std::uint64_t>(args);
  if (!numbers) return std::unexpected(std::move(numbers.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  return numbering->apply(engine, context, args.span(), *numbers);
}

SourceResult<Value> numbering_record_call(Engine& engine, Args& args) {
  // This entry point gets no context from its caller, so a function numbering called through it
  // runs with an empty one. The local has to live until the call returns.
  const Context empty;
  return numbering_call(engine, memo::Tracked<Context>(empty), args);
}

CastInfo numbering_info() { return Cast<Numbering>::info(); }
CastInfo numbers_info() { return CastInfo::of(Value::Kind::Int); }
CastInfo any_info() { return CastInfo::any(); }

const ParamInfo numbering_params[] = {
    ParamInfo{"numbering",
              "A pattern such as \"1.a)\" whose counting symbols name numeral systems, or a "
              "function of the numbers.",
              &numbering_info, nullptr, true, false, false, true},
    ParamInfo{"numbers", "The numbers to apply the numbering to; none below zero.", &numbers_info,
              nullptr, true, false, true, true}};

// Ties the parameter table to both entry points: one takes the caller's context, the other
// supplies an empty context and forwards to the first.
const NativeFuncData numbering_rec{
    "numbering",
    "Numbering",
    "Applies a numbering to a sequence of numbers: a pattern writes each number in the "
    "numeral system its counting symbol names, a function is called with the numbers.",
    {},
    std::span<const ParamInfo>(numbering_params),
    &any_info,
    numbering_record_call,
    nullptr,
    numbering_call};

}  // namespace

// Refers to a namespace-level constant, so callers may keep the reference.
const NativeFuncData& numbering_function() { return numbering_rec; }

}  // namespace morvane::library
