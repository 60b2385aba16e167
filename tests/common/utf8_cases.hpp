#pragma once
// The UTF-8 cases every decoder of the tree is tested against: the core's and the engine's
// keep one rule, so one table. Header only and without includes of either side, so that
// tests on both sides of the engine's independence can read it.
//
// The rule: well-formed sequences are those of the Unicode standard's table 3-7 (no
// overlong forms, no surrogates, nothing past U+10FFFF); NUL is a character like any other;
// each maximal ill-formed subpart decodes to one U+FFFD.

#include <string_view>

namespace utf8_cases {

struct Case {
  std::string_view name;
  std::string_view bytes;
  bool valid;
  // The scalar values read one after the other; U+FFFD for each maximal ill-formed subpart.
  std::u32string_view scalars;
  // The bytes with each maximal ill-formed subpart replaced by U+FFFD.
  std::string_view lossy;
};

using namespace std::string_view_literals;

inline constexpr Case kCases[] = {
    {"empty", ""sv, true, U""sv, ""sv},
    {"ascii", "plain"sv, true, U"plain"sv, "plain"sv},
    {"nul", "a\0b"sv, true, U"a\0b"sv, "a\0b"sv},
    {"del", "\x7F"sv, true, U"\x7F"sv, "\x7F"sv},
    // Continuation bytes without a lead.
    {"lone continuation", "\x80"sv, false, U"\uFFFD"sv, "\xEF\xBF\xBD"sv},
    {"two continuations", "\x80\xBF"sv, false, U"\uFFFD\uFFFD"sv, "\xEF\xBF\xBD\xEF\xBF\xBD"sv},
    // Two-byte leads.
    {"two-byte smallest", "\xC2\x80"sv, true, U"\u0080"sv, "\xC2\x80"sv},
    {"two-byte", "caf\xC3\xA9"sv, true, U"caf\u00E9"sv, "caf\xC3\xA9"sv},
    {"two-byte largest", "\xDF\xBF"sv, true, U"\u07FF"sv, "\xDF\xBF"sv},
    {"overlong slash", "\xC0\xAF"sv, false, U"\uFFFD\uFFFD"sv, "\xEF\xBF\xBD\xEF\xBF\xBD"sv},
    {"overlong two-byte", "\xC1\xBF"sv, false, U"\uFFFD\uFFFD"sv, "\xEF\xBF\xBD\xEF\xBF\xBD"sv},
    {"overlong nul", "\xC0\x80"sv, false, U"\uFFFD\uFFFD"sv, "\xEF\xBF\xBD\xEF\xBF\xBD"sv},
    // Three-byte leads.
    {"three-byte smallest", "\xE0\xA0\x80"sv, true, U"\u0800"sv, "\xE0\xA0\x80"sv},
    {"three-byte", "\xE2\x82\xAC"sv, true, U"\u20AC"sv, "\xE2\x82\xAC"sv},
    {"before the surrogates", "\xED\x9F\xBF"sv, true, U"\uD7FF"sv, "\xED\x9F\xBF"sv},
    {"after the surrogates", "\xEE\x80\x80"sv, true, U"\uE000"sv, "\xEE\x80\x80"sv},
    {"noncharacter", "\xEF\xBF\xBF"sv, true, U"\uFFFF"sv, "\xEF\xBF\xBF"sv},
    {"overlong three-byte", "\xE0\x80\x80"sv, false, U"\uFFFD\uFFFD\uFFFD"sv,
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"sv},
    {"overlong three-byte largest", "\xE0\x9F\xBF"sv, false, U"\uFFFD\uFFFD\uFFFD"sv,
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"sv},
    {"first surrogate", "\xED\xA0\x80"sv, false, U"\uFFFD\uFFFD\uFFFD"sv,
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"sv},
    {"last surrogate", "\xED\xBF\xBF"sv, false, U"\uFFFD\uFFFD\uFFFD"sv,
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"sv},
    {"surrogate pair", "\xED\xA0\xBD\xED\xB8\x80"sv, false,
     U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"sv,
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"sv},
    // Four-byte leads.
    {"four-byte smallest", "\xF0\x90\x80\x80"sv, true, U"\U00010000"sv, "\xF0\x90\x80\x80"sv},
    {"four-byte", "\xF0\x9F\x98\x80"sv, true, U"\U0001F600"sv, "\xF0\x9F\x98\x80"sv},
    {"four-byte largest", "\xF4\x8F\xBF\xBF"sv, true, U"\U0010FFFF"sv, "\xF4\x8F\xBF\xBF"sv},
    {"overlong four-byte", "\xF0\x8F\xBF\xBF"sv, false, U"\uFFFD\uFFFD\uFFFD\uFFFD"sv,
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"sv},
    {"past U+10FFFF", "\xF4\x90\x80\x80"sv, false, U"\uFFFD\uFFFD\uFFFD\uFFFD"sv,
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"sv},
    {"five-byte lead", "\xF8\x88\x80\x80\x80"sv, false, U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"sv,
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"sv},
    {"lead F5", "\xF5\x80"sv, false, U"\uFFFD\uFFFD"sv, "\xEF\xBF\xBD\xEF\xBF\xBD"sv},
    {"byte FE", "\xFE"sv, false, U"\uFFFD"sv, "\xEF\xBF\xBD"sv},
    {"byte FF",
     "a\xFF"
     "b"sv,
     false, U"a\uFFFDb"sv,
     "a\xEF\xBF\xBD"
     "b"sv},
    // Truncated sequences: the lead and the continuations read so far are one subpart.
    {"truncated two-byte", "\xC3"sv, false, U"\uFFFD"sv, "\xEF\xBF\xBD"sv},
    {"truncated three-byte", "\xE2\x82"sv, false, U"\uFFFD"sv, "\xEF\xBF\xBD"sv},
    {"truncated four-byte", "\xF0\x9F\x98"sv, false, U"\uFFFD"sv, "\xEF\xBF\xBD"sv},
    {"cut by ascii",
     "\xE2\x82"
     "A"sv,
     false, U"\uFFFDA"sv,
     "\xEF\xBF\xBD"
     "A"sv},
    {"cut by a lead", "\xF0\x9F\xC3\xA9"sv, false, U"\uFFFD\u00E9"sv, "\xEF\xBF\xBD\xC3\xA9"sv},
    {"cut by nul", "\xE2\0"sv, false, U"\uFFFD\0"sv, "\xEF\xBF\xBD\0"sv},
    {"mixed", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"sv, true, U"a\u00E9\u20AC\U0001F600z"sv,
     "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"sv},
};

}  // namespace utf8_cases
