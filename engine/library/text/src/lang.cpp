/*
 * Parses and prints language, region and script codes, tells the writing direction of a language,
 * and converts the codes to and from script values. Parsing normalises case, lower for languages
 * and scripts and upper for regions, so later comparisons can work on plain bytes. The casts first
 * obtain a string, then run the matching parse, and turn its empty result into an error that says
 * what was expected.
 */
#include "morvane/library/text/lang.hpp"

#include <algorithm>

#include "morvane/library/foundations/str.hpp"
#include "morvane/library/layout/dir.hpp"

namespace morvane::library::text {
namespace {

bool ascii(std::string_view s) {
  // Where char is signed, a byte such as 0xC3 is negative and would pass the comparison without
  // the cast.
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// Length and ASCII are the whole test; the code is not looked up in a list. Short codes are padded
// with spaces and the true length is kept beside them, so "DE" is stored as "de" plus one space
// with length 2.
std::optional<Lang> Lang::parse(std::string_view text) {
  if (text.size() < 2 || text.size() > 3 || !ascii(text)) return std::nullopt;
  std::array<char, 3> bytes{' ', ' ', ' '};
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = lower(text[i]);
  return Lang(bytes, static_cast<std::uint8_t>(text.size()));
}

Dir Lang::dir() const {
  // Only two-letter codes. Every block and paragraph asks, so the bytes are compared
  // directly rather than as strings.
  if (len_ != 2) return kLtr;
  // Relies on the lower case that parse produces: "AR" arrives here as "ar" and matches. Codes not
  // in the table are left to right.
  constexpr char rtl[][2] = {{'a', 'r'}, {'d', 'v'}, {'f', 'a'}, {'h', 'e'}, {'k', 's'}, {'p', 'a'},
                             {'p', 's'}, {'s', 'd'}, {'u', 'g'}, {'u', 'r'}, {'y', 'i'}};
  for (const auto& l : rtl) {
    if (l[0] == bytes_[0] && l[1] == bytes_[1]) return kRtl;
  }
  return kLtr;
}

// Regions have exactly two letters, so unlike languages and scripts they need neither padding nor
// a stored length.
std::optional<Region> Region::parse(std::string_view text) {
  if (text.size() != 2 || !ascii(text)) return std::nullopt;
  return Region({upper(text[0]), upper(text[1])});
}

std::optional<WritingScript> WritingScript::parse(std::string_view text) {
  if (text.size() < 3 || text.size() > 4 || !ascii(text)) return std::nullopt;
  // Four bytes are reserved, so a three-letter code ends in one space that the stored length
  // leaves out.
  std::array<char, 4> bytes{' ', ' ', ' ', ' '};
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = lower(text[i]);
  return WritingScript(bytes, static_cast<std::uint8_t>(text.size()));
}

namespace {
void quoted(std::string& out, std::string_view s) {
  out += '"';
  out += s;
  out += '"';
}
}  // namespace

void debug_value(std::string& out, const Lang& l) { quoted(out, l.as_str()); }
void debug_value(std::string& out, const Region& r) { quoted(out, r.as_str()); }
void debug_value(std::string& out, const WritingScript& s) { quoted(out, s.as_str()); }
void debug_value(std::string& out, const Locale& l) { quoted(out, l.rfc_3066()); }

// Language de with region CH gives "de-CH"; without a region the language stands alone.
std::string Locale::rfc_3066() const {
  std::string out(lang.as_str());
  if (region) {
    out += '-';
    out += region->as_str();
  }
  return out;
}

}  // namespace morvane::library::text

namespace morvane::library {
namespace {

Value str_value(std::string_view s) { return Value(Str{SharedString(s)}); }

// The text of a string or a symbol, or the cast error naming string.
HintedStrResult<Str> text_of(const Value& v) { return Cast<Str>::from(v); }

}  // namespace

Value Cast<text::Lang>::into(const text::Lang& l) { return str_value(l.as_str()); }

HintedStrResult<text::Lang> Cast<text::Lang>::from(const Value& v) {
  auto s = text_of(v);
  if (!s) return std::unexpected(std::move(s.error()));
  // The view points into the string held by s, which therefore has to live until the hint has been
  // built.
  const std::string_view t = s->text.view();
  if (auto l = text::Lang::parse(t)) return *l;
  HintedString err{text::kLangError};
  // A locale written whole (de-CH) is the likely slip: say where each half goes.
  if (auto dash = t.find('-'); dash != std::string_view::npos) {
    // Splits at the first dash. "de-CH" gives "de" and "CH", which both parse, so the hint is
    // added. "zh-Hans-CH" leaves "Hans-CH" as the region, which does not parse, so the plain error
    // is returned.
    const std::string_view lang = t.substr(0, dash);
    const std::string_view region = t.substr(dash + 1);
    if (text::Lang::parse(lang) && text::Region::parse(region)) {
      // The halves are quoted as the user typed them, before any change of case.
      err.push_hint(SharedString("you should leave only \"" + std::string(lang) +
                                 "\" in the `lang` parameter and specify \"" + std::string(region) +
                                 "\" in the `region` parameter"));
    }
  }
  return std::unexpected(std::move(err));
}

Value Cast<text::Region>::into(const text::Region& r) { return str_value(r.as_str()); }

// A value that is not text returns the string cast's error; text that is not a region code gets
// the message below.
HintedStrResult<text::Region> Cast<text::Region>::from(const Value& v) {
  auto s = text_of(v);
  if (!s) return std::unexpected(std::move(s.error()));
  if (auto r = text::Region::parse(s->text.view())) return *r;
  return std::unexpected(HintedString("expected two letter region code (ISO 3166-1 alpha-2)"));
}

Value Cast<text::WritingScript>::into(const text::WritingScript& w) {
  return str_value(w.as_str());
}

HintedStrResult<text::WritingScript> Cast<text::WritingScript>::from(const Value& v) {
  auto s = text_of(v);
  if (!s) return std::unexpected(std::move(s.error()));
  // Case does not matter here, as parse lowers it: "Latn" and "latn" give the same script, and
  // into writes it back in lower case.
  if (auto w = text::WritingScript::parse(s->text.view())) return *w;
  return std::unexpected(
      HintedString("expected three or four letter script code (ISO 15924 or 'math')"));
}

}  // namespace morvane::library
