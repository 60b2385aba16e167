// Smart quotes: each language's quote texts, the user's sets read from values, and the
// quoter's choice between prime, apostrophe, closing and opening quote.

#include "morvane/library/text/smartquote.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "morvane/library/text/style.hpp"
#include "morvane/library/foundations/dict.hpp"
#include "morvane/library/foundations/str.hpp"
#include "morvane/library/generated/smartquote.hpp"
#include "morvane/library/layout/dir.hpp"
#include "morvane/library/text/info.hpp"
#include "morvane/library/text/smartquote_element.hpp"

namespace morvane::library::text {
namespace {

// Every quote text the languages use.
constexpr std::string_view kLeftSingle = "‘";
constexpr std::string_view kRightSingle = "’";
constexpr std::string_view kLeftDouble = "“";
constexpr std::string_view kRightDouble = "”";
constexpr std::string_view kLowSingle = "‚";
constexpr std::string_view kLowDouble = "„";
constexpr std::string_view kLeftAngle = "‹";
constexpr std::string_view kRightAngle = "›";
constexpr std::string_view kLeftGuillemet = "«";
constexpr std::string_view kRightGuillemet = "»";
// The French forms keep a narrow no-break space on the inner side.
constexpr std::string_view kLeftAngleSpaced = "‹\u202F";
constexpr std::string_view kRightAngleSpaced = "\u202F›";
constexpr std::string_view kLeftGuillemetSpaced = "«\u202F";
constexpr std::string_view kRightGuillemetSpaced = "\u202F»";
constexpr std::string_view kPrime = "′";
constexpr std::string_view kDoublePrime = "″";

// Field order is single open, single close, double open, double close. The constants below and the
// rows of language_quotes fill it by position, and SmartQuotes::get passes it on in the same
// order, so reordering the fields would swap quotes without a compile error.
struct Four {
  std::string_view so, sc, d_open, d_close;
};

constexpr Four kEnglish{kLeftSingle, kRightSingle, kLeftDouble, kRightDouble};
constexpr Four kLow{kLowSingle, kLeftSingle, kLowDouble, kLeftDouble};
// Opens with the right-pointing mark and closes with the left-pointing one, so a double quotation
// reads »text«. kSwiss holds the same four marks the other way round.
constexpr Four kAngleInward{kRightAngle, kLeftAngle, kRightGuillemet, kLeftGuillemet};
constexpr Four kSwiss{kLeftAngle, kRightAngle, kLeftGuillemet, kRightGuillemet};
// Opening and closing look the same here, but the quoter still tells them apart, because its
// nesting count depends on that choice and not on the text.
constexpr Four kRightOnly{kRightSingle, kRightSingle, kRightDouble, kRightDouble};
constexpr Four kCurlyGuillemets{kLeftDouble, kRightDouble, kLeftGuillemet, kRightGuillemet};

// The language table: rows tried from the top; `alternative` picks the second column.
// None there means the row does not apply and the next one is tried.
std::optional<Four> language_quotes(Lang lang, std::optional<Region> region, bool alternative) {
  const std::string_view l = lang.as_str();
  // A missing region turns into an empty view, which equals none of the region codes below, so the
  // region rows need no separate null test.
  const std::string_view r = region ? region->as_str() : std::string_view{};
  auto either = [&](Four normal, Four alt) { return alternative ? alt : normal; };
  auto any_of = [&](std::initializer_list<std::string_view> codes) {
    for (auto c : codes)
      if (l == c) return true;
    return false;
  };
  // Must stay ahead of the general "de" row, which would otherwise take Swiss and Liechtenstein
  // German as well. With "de" and "AT" this test fails and the next row answers.
  if (l == "de" && (r == "CH" || r == "LI")) return either(kSwiss, kLow);
  if (l == "de" || any_of({"cs", "sk", "sl"})) return either(kLow, kAngleInward);
  // A row that returns without `either` gives the same quotes whether or not the alternative is
  // asked for.
  if (any_of({"et", "is", "lt", "lv"})) return kLow;
  if (l == "da") return either(kEnglish, kAngleInward);
  if (l == "fr" && r == "CH")
    return either(
        Four{kLeftAngleSpaced, kRightAngleSpaced, kLeftGuillemetSpaced, kRightGuillemetSpaced},
        kEnglish);
  if (l == "fr")
    return either(Four{kLeftDouble, kRightDouble, kLeftGuillemetSpaced, kRightGuillemetSpaced},
                  kEnglish);
  if (any_of({"fi", "sv"}))
    return either(kRightOnly, Four{kRightSingle, kRightSingle, kRightGuillemet, kRightGuillemet});
  if (l == "bs") return kRightOnly;
  if (l == "it") return either(kCurlyGuillemets, kEnglish);
  if (l == "la")
    return either(kCurlyGuillemets,
                  Four{kLeftDouble, kRightDouble, kLeftGuillemetSpaced, kRightGuillemetSpaced});
  // Spanish with a region other than ES, such as MX, matches no later language row, so it goes on
  // to the direction test and, failing that, to the caller's fallback.
  if (l == "es" && (!region || r == "ES")) return kCurlyGuillemets;
  if (any_of({"hu", "pl", "ro"})) return Four{kRightSingle, kRightSingle, kLowDouble, kRightDouble};
  if (any_of({"nb", "nn", "no"}))
    return either(Four{kRightSingle, kRightSingle, kLeftGuillemet, kRightGuillemet}, kLow);
  if (l == "ru") return Four{kLowDouble, kLeftDouble, kLeftGuillemet, kRightGuillemet};
  if (any_of({"gl", "uk"})) return kCurlyGuillemets;
  if (l == "el") return Four{kLeftSingle, kRightSingle, kLeftGuillemet, kRightGuillemet};
  if (l == "he") return kRightOnly;
  if (l == "hr") return Four{kLeftSingle, kRightSingle, kLowDouble, kRightDouble};
  if (l == "bg") return Four{kRightSingle, kRightSingle, kLowDouble, kLeftDouble};
  // With the alternative set, Arabic skips this row and goes on to the direction test below, which
  // has curly doubles in place of guillemets.
  if (l == "ar" && !alternative)
    return Four{kRightSingle, kLeftSingle, kLeftGuillemet, kRightGuillemet};
  // Catches right-to-left languages without a row of their own. It has to come after the named
  // rows, or it would override the choice made for "he" and the guillemets for "ar".
  if (lang.dir() == kRtl) return Four{kRightSingle, kLeftSingle, kRightDouble, kLeftDouble};
  return std::nullopt;
}

// Covers the three Unicode number categories, so besides 5 it accepts the Roman numeral Ⅷ and the
// fraction ½.
bool is_numeric(char32_t c) {
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The first range is line feed, vertical tab, form feed and carriage return. The others are next
// line, line separator and paragraph separator.
bool is_line_break(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

}  // namespace

void hash_value(utils::StableHasher& h, const SmartQuoteSet& s) { s.hash(h); }

void hash_value(utils::StableHasher& h, const SmartQuoteDict& d) { d.hash(h); }

std::string SmartQuoteSet::debug() const {
  std::string out;
  debug_value(out, *this);
  return out;
}

std::string SmartQuoteDict::debug() const {
  std::string out;
  debug_value(out, *this);
  return out;
}

void debug_value(std::string& out, const SmartQuoteSet& s) {
  out += "SmartQuoteSet { open: \"";
  out += s.open.text.view();
  out += "\", close: \"";
  out += s.close.text.view();
  out += "\" }";
}

void debug_value(std::string& out, const SmartQuoteDict& d) {
  out += "SmartQuoteDict { double: ";
  gen::debug_value(out, d.double_);
  out += ", single: ";
  gen::debug_value(out, d.single);
  out += " }";
}

// Starts from the language's four texts, with English where the table has no row, and then lays
// the user's sets on top. Single and double are replaced independently and each as a pair: a
// dictionary that customises only the double quotes keeps the language's single ones.
SmartQuotes SmartQuotes::get(const Smart<SmartQuoteDict>& quotes, Lang lang,
                             std::optional<Region> region, bool alternative) {
  const Four f = language_quotes(lang, region, alternative).value_or(kEnglish);
  SmartQuotes out{f.so, f.sc, f.d_open, f.d_close};
  if (quotes.is_custom()) {
    const SmartQuoteDict& d = quotes.custom_value();
    if (d.single.is_custom()) {
      out.single_opening = d.single.custom_value().open.text;
      out.single_closing = d.single.custom_value().close.text;
    }
    if (d.double_.is_custom()) {
      out.double_opening = d.double_.custom_value().open.text;
      out.double_closing = d.double_.custom_value().close.text;
    }
  }
  return out;
}

// Each field falls back to the element's default where the chain never sets it, and the language
// and region come from the same chain, so a change of text language changes the quotes too.
SmartQuotes SmartQuotes::get_in(const StyleChain& styles) {
  const Element elem = SmartQuoteElem::elem();
  const auto quotes = gen::from_chain<Smart<SmartQuoteDict>>(styles, elem, SmartQuoteElem::k_quotes)
                          .value_or(SmartQuoteElem::default_quotes());
  const bool alternative = gen::from_chain<bool>(styles, elem, SmartQuoteElem::k_alternative)
                               .value_or(SmartQuoteElem::default_alternative());
  const Locale locale = locale_in(styles);
  return get(quotes, locale.lang, locale.region, alternative);
}

// The tests run in order: prime, apostrophe, close, and otherwise open. nesting_ counts the open
// quotes and bit i of double_bits_ is set when level i, from the outside, is double. In "it's
// 'so'" the first mark opens (nesting 1, bits 1), the one after t is an apostrophe, the next opens
// a single (nesting 2, bits still 1), and the last two close both levels.
std::string_view SmartQuoter::quote(std::optional<char32_t> before, const SmartQuotes& quotes,
                                    bool double_) {
  enum class Kind { None, Single, Double };
  // The innermost level sits at bit nesting_ - 1. The zero case is split off first because that
  // shift count would be negative.
  const Kind top = nesting_ == 0                                  ? Kind::None
                   : ((double_bits_ >> (nesting_ - 1)) & 1u) != 0 ? Kind::Double
                                                                  : Kind::Single;
  const Kind mine = double_ ? Kind::Double : Kind::Single;
  // With nothing before it, a quote is treated as if it followed a space, so it opens.
  const char32_t c = before.value_or(U' ');
  const auto uc = static_cast<UChar32>(c);

  // In 6'4" with no quote open, both marks follow a digit and become primes. In "7" the second
  // mark also follows a digit, but a double quote is innermost, so the test fails and the mark
  // closes it.
  if (is_numeric(c) && top != mine) return double_ ? kDoublePrime : kPrime;
  // The apostrophe is a fixed mark, independent of the language and of the user's sets, and leaves
  // the nesting alone. U+FFFC is the object replacement character and counts like a letter here.
  // If a single quote is innermost, a mark after a letter goes on to the closing test.
  if (!double_ && top != Kind::Single &&
      (u_hasBinaryProperty(uc, UCHAR_ALPHABETIC) || c == U'\uFFFC'))
    return kRightSingle;
  // A mark closes only when the innermost open quote is of its own kind and the character before
  // is neither blank nor an opening bracket. After a space or "(" it opens a further level
  // instead.
  if (top == mine && !u_isUWhiteSpace(uc) && !is_line_break(c) && c != U'(' && c != U'[' &&
      c != U'{') {
    --nesting_;
    // Runs after the decrement, so the mask keeps just the levels still open: going from 3 to 2
    // masks with 0b11. The dropped bit must be cleared, because opening a single quote writes no
    // bit and relies on finding a zero there.
    double_bits_ &= (std::uint32_t{1} << nesting_) - 1;
    return quotes.close(double_);
  }
  // At the limit a quote still gets its opening text but is not recorded, so the next closing mark
  // ends the deepest recorded level. The shifts work on a 32-bit one, so kMaxRecorded must not
  // exceed 32.
  if (nesting_ < kMaxRecorded) {
    if (double_) double_bits_ |= std::uint32_t{1} << nesting_;
    ++nesting_;
  }
  return quotes.open(double_);
}

// Finds the character for the quoter's `before` by walking back from the end of the text. Empty
// text, or text with nothing but ignorable characters, gives nullopt, which the quoter reads as a
// space.
std::optional<char32_t> quote_context(std::string_view collected) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(collected.data());
  std::int32_t end = static_cast<std::int32_t>(collected.size());
  while (end > 0) {
    UChar32 c = 0;
    // U8_PREV moves `end` back to the start of the code point it read, which is what advances the
    // loop, and yields a negative value for malformed UTF-8.
    U8_PREV(p, 0, end, c);
    if (c < 0) return U'\uFFFD';
    if (!is_default_ignorable(static_cast<char32_t>(c))) return static_cast<char32_t>(c);
  }
  return std::nullopt;
}

std::string quote_element(SmartQuoter& quoter, const SmartQuoteElem& elem, const StyleChain& styles,
                          std::optional<char32_t> before) {
  const bool double_ = elem.get_double_(styles);
  // With smart quotes off the quoter is not called, so a plain quote neither opens nor closes a
  // level for later ones.
  if (!elem.get_enabled(styles)) return double_ ? "\"" : "'";
  // The quote texts live in the quotes read from the chain, so they are copied out
  // before those go.
  const SmartQuotes quotes = SmartQuotes::get_in(styles);
  return std::string(quoter.quote(before, quotes, double_));
}

}  // namespace morvane::library::text

namespace morvane::library {
namespace {

std::string plural(std::size_t n, std::string_view noun) {
  std::string out = std::to_string(n);
  out += ' ';
  out += noun;
  if (n >= 2) out += 's';
  return out;
}

Value set_value(const text::SmartQuoteSet& s) {
  Array a;
  a.items.push_back(Value(s.open));
  a.items.push_back(Value(s.close));
  return Value(std::move(a));
}

// An automatic set is written out as an auto value instead of being left out, so the dictionary
// built from it has both keys.
Value smart_set_value(const Smart<text::SmartQuoteSet>& s) {
  return s.is_auto() ? Value(AutoValue{}) : set_value(s.custom_value());
}

}  // namespace

template <>
const PlainText& capability_of<PlainText, SmartQuoteElem>() {
  static const PlainText cap{[](const Content& c, std::string& out) {
    // Reads the element's own field without any styles. An unset field counts as double.
    const auto& d = c.elem_data<SmartQuoteElem>().double_;
    out += (!d || *d) ? '"' : '\'';
  }};
  return cap;
}

Value Cast<text::SmartQuoteSet>::into(const text::SmartQuoteSet& s) { return set_value(s); }

// Looks at the kind of value only: an array of three passes here and is refused by `from`, so a
// true result does not promise a successful cast.
bool Cast<text::SmartQuoteSet>::castable(const Value& v) {
  return v.kind() == Value::Kind::Array || Cast<Str>::castable(v);
}

// Accepts either an array of two strings or one string of exactly two characters.
HintedStrResult<text::SmartQuoteSet> Cast<text::SmartQuoteSet>::from(const Value& v) {
  if (const Array* a = v.get_if<Array>()) {
    if (a->items.size() != 2)
      return std::unexpected(HintedString(
          SharedString("expected 2 quotes, found " + plural(a->items.size(), "quote"))));
    auto open = Cast<Str>::from(a->items[0]);
    if (!open) return std::unexpected(std::move(open.error()));
    auto close = Cast<Str>::from(a->items[1]);
    if (!close) return std::unexpected(std::move(close.error()));
    return text::SmartQuoteSet{std::move(*open), std::move(*close)};
  }
  if (!Cast<Str>::castable(v)) return std::unexpected(info().error(v));
  auto s = Cast<Str>::from(v);
  if (!s) return std::unexpected(std::move(s.error()));
  const std::string_view t = s->text.view();
  auto ends = cluster_ends(t);
  if (!ends) return std::unexpected(HintedString(std::move(ends.error())));
  if (ends->size() != 2)
    return std::unexpected(HintedString(
        SharedString("expected 2 characters, found " + plural(ends->size(), "character"))));
  // The ends are byte offsets, so the first is where the string splits. For "«»", two bytes per
  // mark, they are 2 and 4, and the halves are bytes 0 to 2 and 2 to 4.
  const std::size_t mid = (*ends)[0];
  return text::SmartQuoteSet{Str{SharedString(t.substr(0, mid))}, Str{SharedString(t.substr(mid))}};
}

Value Cast<text::SmartQuoteDict>::into(const text::SmartQuoteDict& d) {
  Dict out;
  dict_insert(out, "double", smart_set_value(d.double_));
  dict_insert(out, "single", smart_set_value(d.single));
  return Value(std::move(out));
}

bool Cast<text::SmartQuoteDict>::castable(const Value& v) {
  return v.kind() == Value::Kind::Dict || Cast<text::SmartQuoteSet>::castable(v);
}

// A value that is not a dictionary describes the double quotes alone, and the single ones stay at
// their default. A dictionary may give either key or both.
HintedStrResult<text::SmartQuoteDict> Cast<text::SmartQuoteDict>::from(const Value& v) {
  const Dict* given = v.get_if<Dict>();
  if (given == nullptr) {
    if (!Cast<text::SmartQuoteSet>::castable(v)) return std::unexpected(info().error(v));
    auto set = Cast<text::SmartQuoteSet>::from(v);
    if (!set) return std::unexpected(std::move(set.error()));
    return text::SmartQuoteDict{Smart<text::SmartQuoteSet>::custom(std::move(*set)), {}};
  }
  // Works on a copy, since taking a key removes it and the given value is const.
  Dict d = *given;
  text::SmartQuoteDict out;
  for (auto [key, slot] : {std::pair{"double", &out.double_}, std::pair{"single", &out.single}}) {
    // An absent key leaves its member at the default. The cast further down is to a Smart set, so
    // a key may also hold auto.
    if (d.get(key) == nullptr) continue;
    auto taken = dict_take(d, key);
    if (!taken) return std::unexpected(HintedString(std::move(taken.error())));
    auto set = Cast<Smart<text::SmartQuoteSet>>::from(*taken);
    if (!set) return std::unexpected(std::move(set.error()));
    *slot = std::move(*set);
  }
  // Both known keys are gone from the copy by now, so whatever is left is an unexpected key.
  if (auto done = dict_finish(d, {"double", "single"}); !done)
    return std::unexpected(HintedString(std::move(done.error())));
  return out;
}

}  // namespace morvane::library
