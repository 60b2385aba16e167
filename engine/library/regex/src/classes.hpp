#pragma once
// Character sets of the pattern language as code-point sets (ICU), and their text in the
// matcher's syntax. The sets are the truth; the text is written compactly where the
// matcher names the same set itself.

#include <unicode/uniset.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::library::regex {

enum class Perl : std::uint8_t { Digit, Space, Word };

// The Unicode (or, with `unicode` false, ASCII) set of a Perl class, shared and immutable.
const icu::UnicodeSet& perl_set(Perl p, bool unicode);
// The matcher's class body (what goes between the brackets) of a Perl class.
std::string perl_body(Perl p, bool unicode);

// The set of an ASCII class name ("alpha", "digit", ...), or none for an unknown name.
std::optional<icu::UnicodeSet> ascii_class(std::string_view name);

enum class PropertyError : std::uint8_t { None, NameNotFound, ValueNotFound };
// `\p{name}` or `\p{name=value}` (with `value` given); names match loosely.
PropertyError unicode_property(std::string_view name, std::optional<std::string_view> value,
                               icu::UnicodeSet& out);

// Adds the simple case variants of every member (strings dropped).
void close_over_case(icu::UnicodeSet& set);
// Every scalar value not in `set`; surrogates are never members.
void complement_scalars(icu::UnicodeSet& set);

// The set as a class body of explicit ranges.
std::string ranges_body(const icu::UnicodeSet& set);

// `cp` as the matcher's escape, safe in and out of classes.
void append_escaped(std::string& out, char32_t cp);

}  // namespace morvane::library::regex
