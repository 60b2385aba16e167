/*
 * Turns a counter value into text by switching on the numeral system and handing the number to a
 * matching algorithm: decimal digits moved to another script, bijective counting through a symbol
 * table, greedy subtraction of table values, Chinese four-digit groups, or a circled or repeated
 * symbol worked out in place. Zero and oversized numbers come back as messages that carry the
 * system's name. The algorithms keep no state, but they rely on the order and length of the
 * constant tables, and the name table is indexed by the enum's numeric value.
 */
#include "morvane/symbols/numeral_systems.hpp"

#include <array>
#include <span>
#include <vector>
#include "morvane/utils/utf8.hpp"

namespace morvane::symbols {
namespace {

using S = NamedNumeralSystem;

// One step of an additive system: the UTF-8 text written for a value. Tables of these must run
// from the largest value to the smallest, because additive() passes through them once. An entry
// for zero, where a system has one, must be the last.
struct Pair {
  const char* symbol;
  std::uint64_t value;
};

// Subtractive forms such as CM and IV are entries of their own, so the greedy pass needs no
// special rule for them. U+0305 is a combining overline that multiplies the letter before it by
// 1000; it adds two bytes to each letter, which counts toward the length bound.
constexpr Pair kUpperRoman[] = {{"M\u0305", 1000000},
                                {"D\u0305", 500000},
                                {"C\u0305", 100000},
                                {"L\u0305", 50000},
                                {"X\u0305", 10000},
                                {"V\u0305", 5000},
                                {"I\u0305V\u0305", 4000},
                                {"M", 1000},
                                {"CM", 900},
                                {"D", 500},
                                {"CD", 400},
                                {"C", 100},
                                {"XC", 90},
                                {"L", 50},
                                {"XL", 40},
                                {"X", 10},
                                {"IX", 9},
                                {"V", 5},
                                {"IV", 4},
                                {"I", 1},
                                {"N", 0}};
constexpr Pair kLowerRoman[] = {{"m\u0305", 1000000},
                                {"d\u0305", 500000},
                                {"c\u0305", 100000},
                                {"l\u0305", 50000},
                                {"x\u0305", 10000},
                                {"v\u0305", 5000},
                                {"i\u0305v\u0305", 4000},
                                {"m", 1000},
                                {"cm", 900},
                                {"d", 500},
                                {"cd", 400},
                                {"c", 100},
                                {"xc", 90},
                                {"l", 50},
                                {"xl", 40},
                                {"x", 10},
                                {"ix", 9},
                                {"v", 5},
                                {"iv", 4},
                                {"i", 1},
                                {"n", 0}};
// U+0375 before a letter marks thousands, so 1234 is written as ͵α, σ, λ, δ for 1000, 200, 30 and
// 4. Six is the letter pair στ, one entry with two letters. The closing zero entry makes zero
// representable here.
constexpr Pair kLowerGreek[] = {
    {"\u0375θ", 9000}, {"\u0375η", 8000}, {"\u0375ζ", 7000}, {"\u0375ϛ", 6000}, {"\u0375ε", 5000},
    {"\u0375δ", 4000}, {"\u0375γ", 3000}, {"\u0375β", 2000}, {"\u0375α", 1000}, {"ϡ", 900},
    {"ω", 800},        {"ψ", 700},        {"χ", 600},        {"φ", 500},        {"υ", 400},
    {"τ", 300},        {"σ", 200},        {"ρ", 100},        {"ϟ", 90},         {"π", 80},
    {"ο", 70},         {"ξ", 60},         {"ν", 50},         {"μ", 40},         {"λ", 30},
    {"κ", 20},         {"ι", 10},         {"θ", 9},          {"η", 8},          {"ζ", 7},
    {"στ", 6},         {"ε", 5},          {"δ", 4},          {"γ", 3},          {"β", 2},
    {"α", 1},          {"\U0001018A", 0}};
constexpr Pair kUpperGreek[] = {
    {"\u0375Θ", 9000}, {"\u0375Η", 8000}, {"\u0375Ζ", 7000}, {"\u0375Ϛ", 6000}, {"\u0375Ε", 5000},
    {"\u0375Δ", 4000}, {"\u0375Γ", 3000}, {"\u0375Β", 2000}, {"\u0375Α", 1000}, {"Ϡ", 900},
    {"Ω", 800},        {"Ψ", 700},        {"Χ", 600},        {"Φ", 500},        {"Υ", 400},
    {"Τ", 300},        {"Σ", 200},        {"Ρ", 100},        {"Ϟ", 90},         {"Π", 80},
    {"Ο", 70},         {"Ξ", 60},         {"Ν", 50},         {"Μ", 40},         {"Λ", 30},
    {"Κ", 20},         {"Ι", 10},         {"Θ", 9},          {"Η", 8},          {"Ζ", 7},
    {"ΣΤ", 6},         {"Ε", 5},          {"Δ", 4},          {"Γ", 3},          {"Β", 2},
    {"Α", 1},          {"\U0001018A", 0}};
// There is no zero entry, so zero is an error in the Armenian systems. Numbers past 9999 still
// work by adding further letters: 10000 becomes the sign for 9000 followed by the one for 1000.
constexpr Pair kLowerArmenian[] = {
    {"ք", 9000}, {"փ", 8000}, {"ւ", 7000}, {"ց", 6000}, {"ր", 5000}, {"տ", 4000},
    {"վ", 3000}, {"ս", 2000}, {"ռ", 1000}, {"ջ", 900},  {"պ", 800},  {"չ", 700},
    {"ո", 600},  {"շ", 500},  {"ն", 400},  {"յ", 300},  {"մ", 200},  {"ճ", 100},
    {"ղ", 90},   {"ձ", 80},   {"հ", 70},   {"կ", 60},   {"ծ", 50},   {"խ", 40},
    {"լ", 30},   {"ի", 20},   {"ժ", 10},   {"թ", 9},    {"ը", 8},    {"է", 7},
    {"զ", 6},    {"ե", 5},    {"դ", 4},    {"գ", 3},    {"բ", 2},    {"ա", 1}};
constexpr Pair kUpperArmenian[] = {
    {"Ք", 9000}, {"Փ", 8000}, {"Ւ", 7000}, {"Ց", 6000}, {"Ր", 5000}, {"Տ", 4000},
    {"Վ", 3000}, {"Ս", 2000}, {"Ռ", 1000}, {"Ջ", 900},  {"Պ", 800},  {"Չ", 700},
    {"Ո", 600},  {"Շ", 500},  {"Ն", 400},  {"Յ", 300},  {"Մ", 200},  {"Ճ", 100},
    {"Ղ", 90},   {"Ձ", 80},   {"Հ", 70},   {"Կ", 60},   {"Ծ", 50},   {"Խ", 40},
    {"Լ", 30},   {"Ի", 20},   {"Ժ", 10},   {"Թ", 9},    {"Ը", 8},    {"Է", 7},
    {"Զ", 6},    {"Ե", 5},    {"Դ", 4},    {"Գ", 3},    {"Բ", 2},    {"Ա", 1}};
// 15 and 16 need entries ahead of 10, since the greedy pass would otherwise write them as 10+5 and
// 10+6; the customary spellings are 9+6 and 9+7. They apply after hundreds too: 115 takes 100
// first and then the entry for 15. Hundreds above 400 are built by adding, as 500 = 400 + 100.
constexpr Pair kHebrew[] = {{"ת", 400}, {"ש", 300}, {"ר", 200}, {"ק", 100}, {"צ", 90},  {"פ", 80},
                            {"ע", 70},  {"ס", 60},  {"נ", 50},  {"מ", 40},  {"ל", 30},  {"כ", 20},
                            {"יט", 19}, {"יח", 18}, {"יז", 17}, {"טז", 16}, {"טו", 15}, {"י", 10},
                            {"ט", 9},   {"ח", 8},   {"ז", 7},   {"ו", 6},   {"ה", 5},   {"ד", 4},
                            {"ג", 3},   {"ב", 2},   {"א", 1}};

// In this and the following letter tables the position is the digit's value and the table's length
// is the base of bijective(). Inserting, dropping or moving a symbol therefore changes the
// numerals of many numbers, not just one.
constexpr const char* kLatinLower[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i",
                                       "j", "k", "l", "m", "n", "o", "p", "q", "r",
                                       "s", "t", "u", "v", "w", "x", "y", "z"};
constexpr const char* kLatinUpper[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                       "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                       "S", "T", "U", "V", "W", "X", "Y", "Z"};
constexpr const char* kHiraganaAiueo[] = {
    "あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ", "さ", "し", "す", "せ", "そ", "た",
    "ち", "つ", "て", "と", "な", "に", "ぬ", "ね", "の", "は", "ひ", "ふ", "へ", "ほ", "ま", "み",
    "む", "め", "も", "や", "ゆ", "よ", "ら", "り", "る", "れ", "ろ", "わ", "を", "ん"};
constexpr const char* kHiraganaIroha[] = {
    "い", "ろ", "は", "に", "ほ", "へ", "と", "ち", "り", "ぬ", "る", "を", "わ", "か", "よ", "た",
    "れ", "そ", "つ", "ね", "な", "ら", "む", "う", "ゐ", "の", "お", "く", "や", "ま", "け", "ふ",
    "こ", "え", "て", "あ", "さ", "き", "ゆ", "め", "み", "し", "ゑ", "ひ", "も", "せ", "す"};
constexpr const char* kKatakanaAiueo[] = {
    "ア", "イ", "ウ", "エ", "オ", "カ", "キ", "ク", "ケ", "コ", "サ", "シ", "ス", "セ", "ソ", "タ",
    "チ", "ツ", "テ", "ト", "ナ", "ニ", "ヌ", "ネ", "ノ", "ハ", "ヒ", "フ", "ヘ", "ホ", "マ", "ミ",
    "ム", "メ", "モ", "ヤ", "ユ", "ヨ", "ラ", "リ", "ル", "レ", "ロ", "ワ", "ヲ", "ン"};
constexpr const char* kKatakanaIroha[] = {
    "イ", "ロ", "ハ", "ニ", "ホ", "ヘ", "ト", "チ", "リ", "ヌ", "ル", "ヲ", "ワ", "カ", "ヨ", "タ",
    "レ", "ソ", "ツ", "ネ", "ナ", "ラ", "ム", "ウ", "ヰ", "ノ", "オ", "ク", "ヤ", "マ", "ケ", "フ",
    "コ", "エ", "テ", "ア", "サ", "キ", "ユ", "メ", "ミ", "シ", "ヱ", "ヒ", "モ", "セ", "ス"};
constexpr const char* kKoreanJamo[] = {"ㄱ", "ㄴ", "ㄷ", "ㄹ", "ㅁ", "ㅂ", "ㅅ",
                                       "ㅇ", "ㅈ", "ㅊ", "ㅋ", "ㅌ", "ㅍ", "ㅎ"};
constexpr const char* kKoreanSyllable[] = {"가", "나", "다", "라", "마", "바", "사",
                                           "아", "자", "차", "카", "타", "파", "하"};
// The fifth entry is a letter plus U+200D, a zero-width joiner that gives the letter its joining
// shape. The two code points are one array element and so count as one digit.
constexpr const char* kAbjad[] = {"أ", "ب", "ج", "د", "\u0647\u200D",
                                  "و", "ز", "ح", "ط", "ي",
                                  "ك", "ل", "م", "ن", "س",
                                  "ع", "ف", "ص", "ق", "ر",
                                  "ش", "ت", "ث", "خ", "ذ",
                                  "ض", "ظ", "غ"};
constexpr const char* kBengaliLetters[] = {"ক", "খ", "গ", "ঘ", "ঙ", "চ", "ছ", "জ", "ঝ", "ঞ", "ট",
                                           "ঠ", "ড", "ঢ", "ণ", "ত", "থ", "দ", "ধ", "ন", "প", "ফ",
                                           "ব", "ভ", "ম", "য", "র", "ল", "শ", "ষ", "স", "হ"};
// represent_number() divides by a literal 6, which must stay equal to the length of this table.
// The symbols take from one to three bytes each, which matters for the length bound.
constexpr const char* kSymbols[] = {"*", "\u2020", "\u2021", "\u00A7", "\u00B6", "\u2016"};

using utils::append_utf8;

std::string zero_error(S s) {
  return "the numeral system `" + std::string(numeral_system_name(s)) + "` cannot represent zero";
}
std::string too_large(std::uint64_t n, S s) {
  return "the number " + std::to_string(n) + " is too large to be represented with the `" +
         std::string(numeral_system_name(s)) + "` numeral system";
}

// Relies on a script's ten digits being consecutive code points, with `zero` the first of them.
// With 0x660, 42 becomes U+0664 U+0662. Zero needs no special case, and a 64-bit number has at
// most 20 digits, so no length check is needed.
std::string positional(std::uint64_t n, char32_t zero) {
  std::string digits = std::to_string(n);
  std::string out;
  for (char d : digits) append_utf8(out, zero + static_cast<char32_t>(d - '0'));
  return out;
}

// 1 is the first symbol, k the last, k+1 the first twice. Done digit by digit from the
// end, so no power of k is formed and nothing leaves 64 bits.
std::string bijective(std::uint64_t n, std::span<const char* const> table) {
  // The table must not be empty, as its size is the divisor. For n = 0 the loop does not run and
  // the result is an empty string, so callers turn zero away first.
  const std::uint64_t k = table.size();
  std::vector<const char*> rev;
  while (n > 0) {
    // Taking one off before dividing is what removes the zero digit. With 26 letters, 28 gives d =
    // 27 % 26 = 1 (b) and leaves 27 / 26 = 1; that gives d = 0 (a) and leaves 0, so the text is
    // "ab".
    const std::uint64_t d = (n - 1) % k;
    rev.push_back(table[d]);
    n = (n - 1) / k;
  }
  std::string out;
  // The digits were found from the last to the first, so they are written out backwards.
  for (auto it = rev.rbegin(); it != rev.rend(); ++it) out += *it;
  return out;
}

// Takes the largest value as often as it fits and passes the remainder to the next entry. Roman
// 1994 writes M and leaves 994, CM leaves 94, XC leaves 4, and IV leaves 0.
std::expected<std::string, std::string> additive(std::uint64_t n, std::span<const Pair> table,
                                                 S s) {
  if (n == 0) {
    // Only a table that ends in a zero entry can write zero.
    if (table.back().value == 0) return std::string(table.back().symbol);
    return std::unexpected(zero_error(s));
  }
  // Count the length first, so a huge number is refused before anything is written.
  std::uint64_t length = 0, r = n;
  for (const Pair& p : table) {
    // Skipping the zero entry also keeps the divisions below from dividing by zero.
    if (p.value == 0 || p.value > r) continue;
    const std::uint64_t times = r / p.value;
    const std::uint64_t bytes = std::string_view(p.symbol).size();
    // Compares by division because times * bytes could overflow 64 bits if multiplied first. A
    // three-byte overlined M may occur at most 10000 / 3 = 3333 times.
    if (times > kMaxNumeralBytes / bytes) return std::unexpected(too_large(n, s));
    length += times * bytes;
    // Entries that each fit can still exceed the bound together. Roman 3333000001 takes 9999 bytes
    // of overlined M plus one I, exactly 10000, and passes; 3333000002 needs 10001 and is refused.
    if (length > kMaxNumeralBytes) return std::unexpected(too_large(n, s));
    r -= times * p.value;
  }
  std::string out;
  out.reserve(length);
  // The second pass makes the same choices as the first, so the text fills exactly the reserved
  // length.
  r = n;
  for (const Pair& p : table) {
    if (p.value == 0 || p.value > r) continue;
    for (std::uint64_t t = r / p.value; t > 0; --t) out += p.symbol;
    r %= p.value;
  }
  return out;
}

// The characters of one Chinese style. units is indexed by decimal place minus one, and big by
// group number minus one, because the lowest place and the lowest group carry no unit.
struct ChineseSet {
  const char* digits[10];
  const char* units[3];  // 10, 100, 1000
  const char* big[4];    // 10^4, 10^8, 10^12, 10^16
  // Lets a number that starts with ten drop the leading one; see bare_ten in chinese().
  bool lower;
};
constexpr ChineseSet kLowerSimplified{{"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"},
                                      {"十", "百", "千"},
                                      {"万", "亿", "兆", "京"},
                                      true};
constexpr ChineseSet kUpperSimplified{{"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"},
                                      {"拾", "佰", "仟"},
                                      {"万", "亿", "兆", "京"},
                                      false};
constexpr ChineseSet kLowerTraditional{{"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"},
                                       {"十", "百", "千"},
                                       {"萬", "億", "兆", "京"},
                                       true};
constexpr ChineseSet kUpperTraditional{{"零", "壹", "貳", "參", "肆", "伍", "陸", "柒", "捌", "玖"},
                                       {"拾", "佰", "仟"},
                                       {"萬", "億", "兆", "京"},
                                       false};

// Groups of four digits, each followed by its ten-thousand unit; one zero stands for
// any run of zeros between written digits.
std::string chinese(std::uint64_t n, const ChineseSet& set) {
  if (n == 0) return set.digits[0];
  // Groups are stored lowest first. The largest 64-bit number has 20 digits, so five groups are
  // enough, and the highest, g = 4, uses big[3].
  std::array<unsigned, 5> groups{};
  int top = 0;
  for (std::uint64_t r = n; r > 0; r /= 10000)
    groups[static_cast<std::size_t>(top++)] = static_cast<unsigned>(r % 10000);
  std::string out;
  bool zero_pending = false;
  for (int g = top - 1; g >= 0; --g) {
    const unsigned group = groups[static_cast<std::size_t>(g)];
    // An empty group writes neither digits nor its unit; it only leaves a zero owing. Several
    // empty groups in a row still owe one: 100000005 has a single empty group and reads 一亿零五.
    if (group == 0) {
      zero_pending = !out.empty();
      continue;
    }
    // A zero is due if a whole group was skipped or if this group's thousands digit is 0. Both
    // together still give one zero. 10500 splits into 1 and 500, and as 500 < 1000 it reads 一万零五百.
    if (!out.empty() && (zero_pending || group < 1000)) out += set.digits[0];
    zero_pending = false;
    const unsigned digits[4] = {group / 1000, group / 100 % 10, group / 10 % 10, group % 10};
    bool inner_zero = false, written = false;
    for (int i = 0; i < 4; ++i) {
      const unsigned d = digits[i];
      if (d == 0) {
        // Zeros before the group's first written digit are not counted, as the check above has
        // dealt with them. Trailing zeros set the flag but no digit follows to use it: 1005 reads
        // 一千零五, while 1500 reads 一千五百.
        inner_zero = written;
        continue;
      }
      if (inner_zero) out += set.digits[0];
      inner_zero = false;
      const int unit = 3 - i;
      // Ten to nineteen at the very start read 十, 十一, … in the common case.
      const bool bare_ten = set.lower && unit == 1 && d == 1 && out.empty();
      if (!bare_ten) out += set.digits[d];
      if (unit > 0) out += set.units[unit - 1];
      written = true;
    }
    // The unit follows the whole group, and the lowest group has none.
    if (g > 0) out += set.big[g - 1];
  }
  return out;
}

}  // namespace

// Compares whole strings, so a shorthand with anything before or after it gives nullopt. The Greek
// capital alpha is written as an escape because it looks the same as the Latin A above it. The
// traditional Chinese systems have no entry, so this lookup never returns them.
std::optional<NamedNumeralSystem> numeral_system_from_shorthand(std::string_view text) {
  static constexpr std::pair<std::string_view, S> kShorthands[] = {
      {"1", S::Arabic},
      {"①", S::CircledArabic},
      {"⓵", S::DoubleCircledArabic},
      {"a", S::LowerLatin},
      {"A", S::UpperLatin},
      {"i", S::LowerRoman},
      {"I", S::UpperRoman},
      {"α", S::LowerGreek},
      {"\u0391", S::UpperGreek},
      {"ա", S::LowerArmenian},
      {"Ա", S::UpperArmenian},
      {"א", S::Hebrew},
      {"一", S::LowerSimplifiedChinese},
      {"壹", S::UpperSimplifiedChinese},
      {"あ", S::HiraganaAiueo},
      {"い", S::HiraganaIroha},
      {"ア", S::KatakanaAiueo},
      {"イ", S::KatakanaIroha},
      {"ㄱ", S::KoreanJamo},
      {"가", S::KoreanSyllable},
      {"١", S::EasternArabic},
      {"أ", S::ArabicAbjad},
      {"۱", S::Persian},
      {"१", S::Devanagari},
      {"༡", S::Tibetan},
      {"১", S::Bengali},
      {"ক", S::BengaliLetters},
      {"*", S::Symbols}};
  for (const auto& [shorthand, system] : kShorthands) {
    if (shorthand == text) return system;
  }
  return std::nullopt;
}

std::string_view numeral_system_name(NamedNumeralSystem s) {
  // Indexed by the enum's value, so the names must keep the order of the enumerators; a new system
  // needs its name at the same position.
  static constexpr std::string_view kNames[] = {
      "arabic",       "arabic.o",        "arabic.oo",      "latin",          "Latin",
      "roman",        "Roman",           "greek",          "Greek",          "armenian",
      "Armenian",     "hebrew",          "chinese.simple", "Chinese.simple", "chinese.trad",
      "Chinese.trad", "hiragana.aiueo",  "hiragana.iroha", "katakana.aiueo", "katakana.iroha",
      "korean.jamo",  "korean.syllable", "arabic.eastern", "arabic.abjad",   "persian",
      "devanagari",   "tibetan",         "bengali",        "bengali.letter", "symbol"};
  return kNames[static_cast<std::size_t>(s)];
}

std::expected<std::string, std::string> represent_number(std::uint64_t n, NamedNumeralSystem s) {
  // bijective() would give an empty string for zero, so zero is refused here. No length check is
  // needed: even with the shortest table, 14 symbols, a 64-bit number takes at most 17 of them.
  auto bij = [&](std::span<const char* const> table) -> std::expected<std::string, std::string> {
    if (n == 0) return std::unexpected(zero_error(s));
    return bijective(n, table);
  };
  switch (s) {
    case S::Arabic:
      return std::to_string(n);
    case S::EasternArabic:
      return positional(n, 0x660);
    case S::Persian:
      return positional(n, 0x6F0);
    case S::Devanagari:
      return positional(n, 0x966);
    case S::Tibetan:
      return positional(n, 0xF20);
    case S::Bengali:
      return positional(n, 0x9E6);
    case S::LowerLatin:
      return bij(kLatinLower);
    case S::UpperLatin:
      return bij(kLatinUpper);
    case S::HiraganaAiueo:
      return bij(kHiraganaAiueo);
    case S::HiraganaIroha:
      return bij(kHiraganaIroha);
    case S::KatakanaAiueo:
      return bij(kKatakanaAiueo);
    case S::KatakanaIroha:
      return bij(kKatakanaIroha);
    case S::KoreanJamo:
      return bij(kKoreanJamo);
    case S::KoreanSyllable:
      return bij(kKoreanSyllable);
    case S::ArabicAbjad:
      return bij(kAbjad);
    case S::BengaliLetters:
      return bij(kBengaliLetters);
    case S::UpperRoman:
      return additive(n, kUpperRoman, s);
    case S::LowerRoman:
      return additive(n, kLowerRoman, s);
    case S::LowerGreek:
      return additive(n, kLowerGreek, s);
    case S::UpperGreek:
      return additive(n, kUpperGreek, s);
    case S::LowerArmenian:
      return additive(n, kLowerArmenian, s);
    case S::UpperArmenian:
      return additive(n, kUpperArmenian, s);
    case S::Hebrew:
      return additive(n, kHebrew, s);
    case S::Symbols: {
      if (n == 0) return std::unexpected(zero_error(s));
      const std::uint64_t times = n / 6 + (n % 6 != 0 ? 1 : 0);  // ceil(n / 6) without overflow
      // The symbol cycles with n while the run grows by one every six numbers: 7 gives ** and 8
      // gives ††.
      const std::string_view symbol = kSymbols[(n - 1) % 6];
      // The limit depends on the symbol's size. The one-byte * may repeat 10000 times, reached at
      // n = 59995, but the three-byte † stops at 3333, so 20000, which needs 3334, is refused.
      if (times > kMaxNumeralBytes / symbol.size()) return std::unexpected(too_large(n, s));
      std::string out;
      for (std::uint64_t t = 0; t < times; ++t) out += symbol;
      return out;
    }
    case S::CircledArabic: {
      if (n > 50) return std::unexpected(too_large(n, s));
      std::string out;
      // Circled numbers lie in separate Unicode ranges: 0 alone, then 1 to 20, 21 to 35 and 36 to
      // 50. Each branch subtracts the first number of its range, so 22 gives 0x3252. Zero must be
      // tested first, since n - 1 would wrap around.
      const char32_t c = n == 0    ? 0x24EA
                         : n <= 20 ? 0x2460 + (n - 1)
                         : n <= 35 ? 0x3251 + (n - 21)
                                   : 0x32B1 + (n - 36);
      append_utf8(out, c);
      return out;
    }
    case S::DoubleCircledArabic: {
      if (n == 0) return std::unexpected(zero_error(s));
      // The double-circled range holds only 1 to 10, from U+24F5 to U+24FE.
      if (n > 10) return std::unexpected(too_large(n, s));
      std::string out;
      append_utf8(out, static_cast<char32_t>(0x24F5 + (n - 1)));
      return out;
    }
    case S::LowerSimplifiedChinese:
      return chinese(n, kLowerSimplified);
    case S::UpperSimplifiedChinese:
      return chinese(n, kUpperSimplified);
    case S::LowerTraditionalChinese:
      return chinese(n, kLowerTraditional);
    case S::UpperTraditionalChinese:
      return chinese(n, kUpperTraditional);
  }
  // Every declared enumerator returns above; this answers a value outside the enum.
  return std::unexpected(std::string("unknown numeral system"));
}

}  // namespace morvane::symbols
