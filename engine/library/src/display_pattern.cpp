// The bracketed pattern language of `display`: parsed once into items, then written.

#include <array>
#include <charconv>
#include <span>
#include <string>
#include <vector>

#include "morvane/library/foundations/datetime.hpp"

namespace morvane::library {

// `rule_of` uses the enumerator's value as an index into `kComps`, so a new component needs its
// row at the same position there.
enum class Comp : std::uint8_t {
  Year,
  Month,
  Day,
  Ordinal,
  Weekday,
  WeekNumber,
  Hour,
  Minute,
  Second,
  Period,
  Subsecond,
  OffsetHour,
  OffsetMinute,
  OffsetSecond,
  UnixTimestamp,
  Ignore,
  End,
  Optional,
  First
};
// Unscoped so that a key can index `mod` and `kKeyNames` directly. `kKeyCount` sizes both arrays
// and must stay last.
enum Key : std::uint8_t {
  Padding,
  Repr,
  Range,
  Base,
  Sign,
  CaseSensitive,
  OneIndexed,
  Case,
  Digits,
  Precision,
  Count,
  TrailingInput,
  Format,
  kKeyCount
};
// Follows the order of `kPadding`, because the parser stores the index of the matched word: "zero"
// is at 1, which is `PadZero`.
enum Pad : std::uint8_t { PadSpace, PadZero, PadNone };

struct Component {
  Comp comp = Comp::Year;
  // Keys that the component does not accept stay 0. The number given for `Count` is checked by the
  // parser but not kept here.
  std::array<std::uint8_t, kKeyCount> mod{};  // each key's value, as an index of its values
};

// `type` decides which field is read when writing: `literal`, `component` or `nested`.
struct Item {
  enum class Type : std::uint8_t { Literal, Component, Optional, First };
  Type type = Type::Literal;
  Component component;
  std::string literal;
  std::vector<std::vector<Item>> nested;  // Optional: one description; First: alternatives
};

struct PatternItems {
  std::vector<Item> items;
  // Used only to reserve the output string, so it is a hint and not a limit; the string still
  // grows if more is written.
  std::size_t max_size = 0;
};

namespace {

using Values = std::span<const std::string_view>;
// One key that a component accepts, with the value index that holds when the pattern does not
// mention it.
struct KeyRule {
  Key key;
  std::uint8_t fallback;
};
// `repr` sits in the rule because its words differ by component, whereas other keys share one
// list. `date` and `time` name the half a datetime must have for the component to be written.
struct CompRule {
  std::string_view name;
  Comp comp;
  std::span<const KeyRule> keys;
  Values repr;
  bool date = false, time = false;
};

// Positions in these word lists are what `write_component` compares against: for the year, 0 is
// "full", 1 "last_two" and 2 "century". Reordering a list changes the output without a compile
// error.
constexpr std::string_view kYearRepr[] = {"full", "last_two", "century"};
constexpr std::string_view kMonthRepr[] = {"numerical", "long", "short"};
constexpr std::string_view kWeekdayRepr[] = {"short", "long", "sunday", "monday"};
constexpr std::string_view kWeekRepr[] = {"iso", "sunday", "monday"};
constexpr std::string_view kHourRepr[] = {"24", "12"};

// Each second number is an index into the key's word list. For the year: padding "zero", repr
// "full", range "extended", base "calendar" and sign "automatic".
constexpr KeyRule kYearKeys[] = {{Padding, PadZero}, {Repr, 0}, {Range, 1}, {Base, 0}, {Sign, 0}};
constexpr KeyRule kMonthKeys[] = {{Padding, PadZero}, {Repr, 0}, {CaseSensitive, 0}};
constexpr KeyRule kPadKeys[] = {{Padding, PadZero}};
// Index 1 is "long" and index 0 of `OneIndexed` is "true", so a bare [weekday] writes the full
// name.
constexpr KeyRule kWeekdayKeys[] = {{Repr, 1}, {OneIndexed, 0}, {CaseSensitive, 0}};
constexpr KeyRule kPadReprKeys[] = {{Padding, PadZero}, {Repr, 0}};
// Index 1 is "upper", so a bare [period] writes AM or PM.
constexpr KeyRule kPeriodKeys[] = {{Case, 1}, {CaseSensitive, 0}};
// Index 9 is "1+", so by default the fraction is written without trailing zeros.
constexpr KeyRule kSubsecondKeys[] = {{Digits, 9}};
constexpr KeyRule kPadSignKeys[] = {{Padding, PadZero}, {Sign, 0}};
constexpr KeyRule kUnixKeys[] = {{Precision, 0}, {Sign, 0}};
constexpr KeyRule kIgnoreKeys[] = {{Count, 0}};
constexpr KeyRule kEndKeys[] = {{TrailingInput, 0}};
constexpr KeyRule kOptionalKeys[] = {{Format, 0}};

// In the order of `Comp`.
const CompRule kComps[] = {
    {"year", Comp::Year, kYearKeys, kYearRepr, true},
    {"month", Comp::Month, kMonthKeys, kMonthRepr, true},
    {"day", Comp::Day, kPadKeys, {}, true},
    {"ordinal", Comp::Ordinal, kPadKeys, {}, true},
    {"weekday", Comp::Weekday, kWeekdayKeys, kWeekdayRepr, true},
    {"week_number", Comp::WeekNumber, kPadReprKeys, kWeekRepr, true},
    {"hour", Comp::Hour, kPadReprKeys, kHourRepr, false, true},
    {"minute", Comp::Minute, kPadKeys, {}, false, true},
    {"second", Comp::Second, kPadKeys, {}, false, true},
    {"period", Comp::Period, kPeriodKeys, {}, false, true},
    {"subsecond", Comp::Subsecond, kSubsecondKeys, {}, false, true},
    {"offset_hour", Comp::OffsetHour, kPadSignKeys, {}},
    {"offset_minute", Comp::OffsetMinute, kPadKeys, {}},
    {"offset_second", Comp::OffsetSecond, kPadKeys, {}},
    {"unix_timestamp", Comp::UnixTimestamp, kUnixKeys, {}},
    {"ignore", Comp::Ignore, kIgnoreKeys, {}},
    {"end", Comp::End, kEndKeys, {}},
    {"optional", Comp::Optional, kOptionalKeys, {}},
    {"first", Comp::First, {}, {}},
};

// In the order of `Key`; the parser finds a key by comparing the name stored at its index.
constexpr std::string_view kKeyNames[kKeyCount] = {
    "padding", "repr",   "range",     "base",  "sign",           "case_sensitive", "one_indexed",
    "case",    "digits", "precision", "count", "trailing_input", "format"};

constexpr std::string_view kPadding[] = {"space", "zero", "none"};
constexpr std::string_view kRange[] = {"standard", "extended"};
constexpr std::string_view kBase[] = {"calendar", "iso_week"};
constexpr std::string_view kSign[] = {"automatic", "mandatory"};
constexpr std::string_view kCase[] = {"lower", "upper"};
// Index n stands for n + 1 digits, apart from the last, "1+", which means as many as needed.
constexpr std::string_view kDigits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "1+"};
constexpr std::string_view kPrecision[] = {"second", "millisecond", "microsecond", "nanosecond"};
constexpr std::string_view kTrailing[] = {"prohibit", "discard"};
// "true" comes first, so a stored 0 means true and 1 means false. Testing such a modifier as if it
// were a bool would invert it.
constexpr std::string_view kBool[] = {"true", "false"};

// `Count` takes a number and has no word list; the parser handles it before calling this.
Values values_of(Key key, const CompRule& rule) {
  switch (key) {
    case Padding:
      return kPadding;
    case Repr:
      return rule.repr;
    case Range:
      return kRange;
    case Base:
      return kBase;
    case Sign:
      return kSign;
    case Case:
      return kCase;
    case Digits:
      return kDigits;
    case Precision:
      return kPrecision;
    case TrailingInput:
      return kTrailing;
    case CaseSensitive:
    case OneIndexed:
    case Format:
      return kBool;
    case Count:
    case kKeyCount:
      break;
  }
  return {};
}

// Nested descriptions deeper than this are refused before the stack notices them.
constexpr int kMaxDepth = 64;
// The widest text one component writes: "September", "Wednesday", nine digits.
constexpr std::size_t kComponentMax = 9;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Folds only ASCII letters, without regard to locale. Component names, keys and values are all
// matched this way, so [Year Padding:NONE] reads like its lowercase form.
bool same_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// `index` is a zero-based byte offset into the whole pattern, also for errors inside nested
// descriptions.
HintedString at(std::string message, std::size_t index) {
  return HintedString(message + " at index " + std::to_string(index));
}
HintedString expected(const char* what, std::size_t index) {
  return at(std::string("expected ") + what, index);
}
HintedString unsupported(const char* what, const char* context, std::size_t index) {
  return at(std::string(what) + " is not supported in " + context, index);
}
HintedString invalid_modifier(std::string_view text, std::size_t index) {
  return at("invalid modifier '" + std::string(text) + "'", index);
}

// Recursive descent: `items` reads a run of text and components, `component` reads one bracket and
// calls `items` again for nested descriptions. Positions are offsets into `s_`, which is only a
// view, so the text must outlive the parser. The resulting items own their literals and do not
// depend on it.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  HintedStrResult<PatternItems> run() {
    PatternItems out;
    std::size_t pos = 0;
    // Starting as not nested makes a stray "]" at the top level plain text.
    auto r = items(pos, 0, false, out.items, out.max_size);
    if (!r) return std::unexpected(std::move(r.error()));
    return out;
  }

 private:
  // Items up to the end, or in a nested description up to its "]" (left at `pos`).
  HintedStrResult<void> items(std::size_t& pos, int depth, bool nested, std::vector<Item>& out,
                              std::size_t& size) {
    // Appends to the previous literal where there is one, so text broken up by escapes still
    // becomes a single item: a\[b gives one literal, a[b.
    auto literal = [&](std::string_view bytes) {
      if (out.empty() || out.back().type != Item::Type::Literal) out.emplace_back();
      out.back().literal.append(bytes);
      size += bytes.size();
    };
    while (pos < s_.size()) {
      const char c = s_[pos];
      // Only brackets and the backslash can be escaped; anything else after a backslash, or
      // nothing at all, is an error.
      if (c == '\\') {
        if (pos + 1 >= s_.size()) return std::unexpected(expected("valid escape sequence", pos));
        const char next = s_[pos + 1];
        if (next != '[' && next != ']' && next != '\\')
          return std::unexpected(expected("valid escape sequence", pos + 1));
        literal(s_.substr(pos + 1, 1));
        pos += 2;
      } else if (c == '[') {
        Item item;
        std::size_t item_size = 0;
        auto r = component(pos, depth, item, item_size);
        if (!r) return r;
        out.push_back(std::move(item));
        size += item_size;
      } else if (c == ']' && nested) {
        return {};
      } else {
        // The branches above have ruled out a special character at `pos`, so the search for the
        // next one starts after it.
        std::size_t end = pos + 1;
        while (end < s_.size() && s_[end] != '[' && s_[end] != '\\' && !(nested && s_[end] == ']'))
          ++end;
        literal(s_.substr(pos, end - pos));
        pos = end;
      }
    }
    // Running out of text counts as success even when nested; `component` detects the missing "]"
    // by looking at the position.
    return {};
  }

  // Brackets end a word as well as whitespace does, so the name in [year] stops before the closing
  // bracket.
  std::size_t word_end(std::size_t i) const {
    while (i < s_.size() && !is_space(s_[i]) && s_[i] != ']' && s_[i] != '[') ++i;
    return i;
  }

  // Expects `pos` at the "[" and leaves it just past the matching "]". On failure `pos` is not
  // moved. Modifiers and nested descriptions may come in any order after the name.
  HintedStrResult<void> component(std::size_t& pos, int depth, Item& item, std::size_t& size) {
    const std::size_t open = pos;
    auto missing = [&] { return std::unexpected(at("missing closing bracket for bracket", open)); };
    std::size_t i = open + 1;
    while (i < s_.size() && is_space(s_[i])) ++i;
    if (i >= s_.size()) return missing();
    const std::size_t name_at = i;
    i = word_end(i);
    const std::string_view name = s_.substr(name_at, i - name_at);
    if (name.empty()) return std::unexpected(at("expected component name", open));
    const CompRule* rule = nullptr;
    for (const auto& c : kComps) {
      if (same_ascii(c.name, name)) rule = &c;
    }
    if (rule == nullptr)
      return std::unexpected(at("invalid component name '" + std::string(name) + "'", name_at));
    Component comp;
    comp.comp = rule->comp;
    // Fallbacks go in first, so the loop below only has to overwrite the keys that the pattern
    // mentions.
    for (const auto& k : rule->keys) comp.mod[k.key] = k.fallback;
    bool has_count = false;
    const bool nests = rule->comp == Comp::Optional || rule->comp == Comp::First;
    std::vector<std::vector<Item>> nested;
    std::size_t first_size = 0;
    while (true) {
      // Remembered so that a nested "[" can be refused when no whitespace was skipped before it.
      const std::size_t before = i;
      while (i < s_.size() && is_space(s_[i])) ++i;
      if (i >= s_.size()) return missing();
      if (s_[i] == ']') {
        ++i;
        break;
      }
      if (s_[i] == '[') {
        if (i == before)
          return std::unexpected(expected("whitespace before nested format description", i));
        if (!nests)
          return std::unexpected(unsupported("nested format descriptions", "on this component", i));
        // `optional` takes exactly one nested description, while `first` takes any number,
        // including none.
        if (rule->comp == Comp::Optional && !nested.empty())
          return std::unexpected(
              unsupported("more than one nested format description", "`optional` components", i));
        // The outermost level has depth 0, so 64 levels of nesting pass and the next is refused.
        // This also bounds the recursion of `write_items`, which follows the same structure.
        if (depth + 1 > kMaxDepth)
          return std::unexpected(
              HintedString("failed to parse datetime format (too deeply nested)"));
        const std::size_t nested_open = i;
        std::size_t p = i + 1, nested_size = 0;
        std::vector<Item> inner;
        auto r = items(p, depth + 1, true, inner, nested_size);
        if (!r) return r;
        // `items` stops either on the "]" or at the end of the text; the second case is reported
        // at the nested bracket, not at the outer one.
        if (p >= s_.size())
          return std::unexpected(at("missing closing bracket for bracket", nested_open));
        // Only the first description is ever written, so only its size counts.
        if (nested.empty()) first_size = nested_size;
        nested.push_back(std::move(inner));
        i = p + 1;
        continue;
      }
      // A modifier, key:value.
      const std::size_t word_at = i;
      i = word_end(i);
      const std::string_view word = s_.substr(word_at, i - word_at);
      // The first colon splits the word; later ones belong to the value. Both sides must be
      // non-empty, and for an empty value the error points just past the colon.
      const std::size_t colon = word.find(':');
      if (colon == std::string_view::npos) return std::unexpected(invalid_modifier(word, word_at));
      if (colon == 0) return std::unexpected(invalid_modifier("", word_at));
      if (colon + 1 == word.size())
        return std::unexpected(invalid_modifier("", word_at + colon + 1));
      const std::string_view key = word.substr(0, colon), value = word.substr(colon + 1);
      const std::size_t value_at = word_at + colon + 1;
      const KeyRule* ks = nullptr;
      // Only this component's keys are searched, so a key that is valid elsewhere is refused: [day
      // repr:long] reports 'repr'.
      for (const auto& k : rule->keys) {
        if (same_ascii(kKeyNames[k.key], key)) ks = &k;
      }
      if (ks == nullptr) return std::unexpected(invalid_modifier(key, word_at));
      if (ks->key == Count) {
        unsigned n = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        // The whole value must be a number from 1 to 65535. "12x" fails because the conversion
        // stops early, "0" because of the range, and "-1" because an unsigned conversion takes no
        // minus sign.
        if (ec != std::errc() || end != value.data() + value.size() || n < 1 || n > 65535)
          return std::unexpected(invalid_modifier(value, value_at));
        has_count = true;
        continue;
      }
      const Values values = values_of(ks->key, *rule);
      std::size_t index = 0;
      bool found = false;
      for (std::string_view v : values) {
        if (same_ascii(v, value)) {
          found = true;
          break;
        }
        ++index;
      }
      if (!found) return std::unexpected(invalid_modifier(value, value_at));
      // Index 1 is "false": it is recognised as a word but refused with a message of its own, so
      // only "true" gets through.
      if (ks->key == Format && index == 1)
        return std::unexpected(unsupported("optional item with `format:false`",
                                           "v1 and v2 format descriptions", value_at));
      // A repeated key overwrites the earlier one, so in [day padding:none padding:space] the
      // space padding holds.
      comp.mod[ks->key] = static_cast<std::uint8_t>(index);
    }
    if (rule->comp == Comp::Ignore && !has_count)
      return std::unexpected(at("missing required modifier count for component", open));
    // `i` is already past the closing bracket, so `i - 1` points at the bracket where the
    // description was expected.
    if (rule->comp == Comp::Optional && nested.empty())
      return std::unexpected(expected("nested format description", i - 1));
    pos = i;
    item.component = comp;
    if (nests) {
      // Both write only their first description.
      item.type = rule->comp == Comp::Optional ? Item::Type::Optional : Item::Type::First;
      size = first_size;
    } else {
      item.type = Item::Type::Component;
      // A flat allowance per component, whatever its modifiers; it only adds to the reserve size.
      size = kComponentMax;
    }
    item.nested = std::move(nested);
    return {};
  }

  std::string_view s_;
};

// Short forms are cut from these names by taking three letters, so "September" gives "Sep".
constexpr std::string_view kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
// Starts on Monday to match weekday numbers from 1 to 7, looked up at the number minus one.
constexpr std::string_view kWeekdays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                          "Friday", "Saturday", "Sunday"};

// `width` is a minimum and never cuts: with zero padding and width 2, 5 becomes "05" and 123 stays
// "123". The buffer holds the 20 digits of the largest 64-bit value, so the conversion cannot run
// out of room.
void number(std::string& out, std::uint64_t v, int width, std::uint8_t pad) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v);
  const int n = static_cast<int>(end - digits);
  if (pad != PadNone && n < width)
    out.append(static_cast<std::size_t>(width - n), pad == PadZero ? '0' : ' ');
  out.append(digits, end);
}

const CompRule& rule_of(Comp c) { return kComps[static_cast<std::size_t>(c)]; }

HintedString insufficient() {
  return HintedString("failed to format datetime (insufficient information)");
}

HintedStrResult<void> write_component(const Component& c, const Datetime& d, std::string& out) {
  const CompRule& rule = rule_of(c.comp);
  // The optional fields below are dereferenced on the strength of this test. It looks only at the
  // year and the hour, and so relies on the other fields of each half being set together with
  // them.
  if ((rule.date && !d.year) || (rule.time && !d.hour)) return std::unexpected(insufficient());
  const std::uint8_t pad = c.mod[Padding];
  switch (c.comp) {
    case Comp::Year: {
      std::int32_t y = *d.year;
      // The ISO week year can differ from the calendar year around New Year: 2024-12-30 lies in
      // week 1 of 2025, so it writes 2025.
      if (c.mod[Base] == 1) y = iso_week_of(y, *datetime_ordinal(d), *datetime_weekday(d)).year;
      // Widened to 64 bits before negation, because the lowest 32-bit value has no positive
      // counterpart in 32 bits.
      const std::uint64_t mag =
          y < 0 ? static_cast<std::uint64_t>(-std::int64_t{y}) : static_cast<std::uint64_t>(y);
      // Returns before the sign is handled, so the last two digits never carry one: 2024 gives
      // "24" and -44 gives "44".
      if (c.mod[Repr] == 1) {
        number(out, mag % 100, 2, pad);
        return {};
      }
      // A minus is written whatever the modifier says; "mandatory" only adds a plus to years from
      // 0 up.
      if (y < 0)
        out += '-';
      else if (c.mod[Sign] == 1)
        out += '+';
      // The century is the year without its last two digits, so 2024 gives "20".
      if (c.mod[Repr] == 2)
        number(out, mag / 100, 2, pad);
      else
        number(out, mag, 4, pad);
      return {};
    }
    case Comp::Month: {
      const std::uint8_t m = *d.month;
      if (c.mod[Repr] == 0)
        number(out, m, 2, pad);
      else
        out += kMonths[m - 1].substr(0, c.mod[Repr] == 1 ? std::string_view::npos : 3);
      return {};
    }
    case Comp::Day:
      number(out, *d.day, 2, pad);
      return {};
    case Comp::Ordinal:
      number(out, *datetime_ordinal(d), 3, pad);
      return {};
    case Comp::Weekday: {
      const std::uint8_t w = *datetime_weekday(d);  // Monday 1
      // Index 0 means "true", hence the added 1 for one-indexed numbering.
      const std::uint8_t from = c.mod[OneIndexed] == 0 ? 1 : 0;
      switch (c.mod[Repr]) {
        case 0:
          out += kWeekdays[w - 1].substr(0, 3);
          break;
        case 1:
          out += kWeekdays[w - 1];
          break;
        case 2:
          // The remainder turns Sunday from 7 into 0 and leaves Monday to Saturday at 1 to 6;
          // one-indexed, Sunday is 1 and Saturday 7.
          number(out, w % 7 + from, 1, PadNone);
          break;
        default:
          number(out, w - 1 + from, 1, PadNone);
          break;
      }
      return {};
    }
    case Comp::WeekNumber: {
      const int ordinal = *datetime_ordinal(d), w = *datetime_weekday(d);
      int week = 0;
      // The other two forms count weeks from the year's first Sunday or Monday, with earlier days
      // in week 0. If January 1 is a Wednesday, the Sunday form gives (0 + 7 - 3) / 7 = 0, and
      // January 5, a Sunday, gives (4 + 7 - 0) / 7 = 1. The Monday form still gives 0 on January 5
      // and reaches 1 on January 6.
      if (c.mod[Repr] == 0)
        week =
            iso_week_of(*d.year, static_cast<std::uint16_t>(ordinal), static_cast<std::uint8_t>(w))
                .week;
      else if (c.mod[Repr] == 1)
        week = (ordinal - 1 + 7 - w % 7) / 7;
      else
        week = (ordinal - 1 + 7 - (w - 1)) / 7;
      number(out, static_cast<std::uint64_t>(week), 2, pad);
      return {};
    }
    case Comp::Hour: {
      unsigned h = *d.hour;
      // On the 12-hour clock both 0 and 12 are written as 12, and 13 becomes 1.
      if (c.mod[Repr] == 1) h = h % 12 == 0 ? 12 : h % 12;
      number(out, h, 2, pad);
      return {};
    }
    case Comp::Minute:
      number(out, *d.minute, 2, pad);
      return {};
    case Comp::Second:
      number(out, *d.second, 2, pad);
      return {};
    case Comp::Period: {
      // Noon counts as pm and midnight as am.
      const bool pm = *d.hour >= 12;
      out += c.mod[Case] == 0 ? (pm ? "pm" : "am") : (pm ? "PM" : "AM");
      return {};
    }
    case Comp::Subsecond: {
      char digits[9];
      std::uint32_t n = d.nanosecond;
      // Filled from the right over all nine places so that leading zeros survive: 5000000
      // nanoseconds become 005000000.
      for (int i = 8; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + n % 10);
        n /= 10;
      }
      // A fixed length cuts the digits and does not round. For 005000000, "3" writes 005; "1+"
      // drops trailing zeros and also ends at 005, but keeps at least one digit, so zero writes
      // "0".
      std::size_t len = c.mod[Digits] + 1u;
      if (c.mod[Digits] == 9) {
        len = 9;
        while (len > 1 && digits[len - 1] == '0') --len;
      }
      out.append(digits, len);
      return {};
    }
    case Comp::OffsetHour:
    case Comp::OffsetMinute:
    case Comp::OffsetSecond:
    case Comp::UnixTimestamp:
      // These are accepted by the parser, but writing them fails whatever the datetime holds.
      return std::unexpected(insufficient());
    // `ignore` and `end` write nothing. The other two do not arrive here, because the parser gives
    // them item types that `write_items` handles itself.
    case Comp::Ignore:
    case Comp::End:
    case Comp::Optional:
    case Comp::First:
      return {};
  }
  return {};
}

// Stops at the first failure, leaving in `out` what was written up to then.
HintedStrResult<void> write_items(const std::vector<Item>& items, const Datetime& d,
                                  std::string& out) {
  for (const Item& item : items) {
    switch (item.type) {
      case Item::Type::Literal:
        out += item.literal;
        break;
      case Item::Type::Component:
        if (auto r = write_component(item.component, d, out); !r) return r;
        break;
      case Item::Type::Optional:
      case Item::Type::First:
        // No alternative is tried after a failure: an error inside the first description is passed
        // on, even from an `optional`. A `first` without descriptions writes nothing.
        if (!item.nested.empty()) {
          if (auto r = write_items(item.nested.front(), d, out); !r) return r;
        }
        break;
    }
  }
  return {};
}

// The three patterns are parsed together on the first call, whichever kind is asked for, and then
// kept, so the returned reference stays valid.
const DisplayPattern& default_pattern(DatetimeKind kind) {
  // Constants of the language: they always parse.
  static const DisplayPattern date = *parse_display_pattern("[year]-[month]-[day]");
  static const DisplayPattern time = *parse_display_pattern("[hour]:[minute]:[second]");
  static const DisplayPattern both =
      *parse_display_pattern("[year]-[month]-[day] [hour]:[minute]:[second]");
  return kind == DatetimeKind::Date ? date : kind == DatetimeKind::Time ? time : both;
}

}  // namespace

HintedStrResult<DisplayPattern> parse_display_pattern(std::string_view text) {
  auto items = Parser(text).run();
  if (!items) return std::unexpected(std::move(items.error()));
  // The source text is kept next to the parsed items, and the items are shared and constant, so
  // copies of a pattern do not parse or duplicate them.
  return DisplayPattern{Str{utils::SharedString(text)},
                        std::make_shared<const PatternItems>(std::move(*items))};
}

HintedStrResult<DisplayPattern> Cast<DisplayPattern>::from(const Value& v) {
  auto text = Cast<Str>::from(v);
  if (!text) return std::unexpected(std::move(text.error()));
  // Parsing happens during the cast, so a malformed pattern is reported there and not when a
  // datetime is written.
  return parse_display_pattern(text->text.view());
}

HintedStrResult<void> datetime_write(const Datetime& d, const DisplayPattern& pattern,
                                     std::string& out) {
  // Replaces what the string held before. After an error it may contain part of the text, so
  // callers must check the result before using it.
  out.clear();
  out.reserve(pattern.items->max_size);
  return write_items(pattern.items->items, d, out);
}

HintedStrResult<Str> datetime_display(const Datetime& d, const Smart<DisplayPattern>& pattern) {
  // The default depends on which halves the datetime has, so it asks only for components that can
  // be written.
  const DisplayPattern& p =
      pattern.is_custom() ? pattern.custom_value() : default_pattern(datetime_kind_of(d));
  std::string out;
  // Partly written text is dropped with the local string; only the error is returned.
  if (auto r = datetime_write(d, p, out); !r) return std::unexpected(std::move(r.error()));
  return Str{utils::SharedString(out)};
}

}  // namespace morvane::library
