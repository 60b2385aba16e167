#pragma once
// The pattern language's front end: parses a pattern into a tree, refusing what the
// language leaves out (backreferences, look-around) with its own error texts, and writes
// the tree out in the matcher's syntax with every class, anchor and greediness explicit.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::library::regex {

inline constexpr std::size_t kNestLimit = 250;
inline constexpr std::size_t kCaptureLimit = 65535;
inline constexpr std::size_t kSizeLimit = 10485760;

struct ByteSpan {
  std::size_t start = 0;
  std::size_t end = 0;
};

struct SyntaxError {
  std::string kind;
  ByteSpan span;
  std::optional<ByteSpan> aux;  // the earlier occurrence a duplicate clashes with
};

struct Program {
  std::string text;        // in the matcher's syntax
  std::size_t groups = 0;  // capture groups, the whole match not counted
  // Bytes that every match holds in a row (none when the pattern has no such run): a
  // text without them has no match.
  std::string required;
};

enum class FailureKind { Syntax, Size };
struct Failure {
  FailureKind kind = FailureKind::Syntax;
  SyntaxError syntax;
};

std::expected<Program, Failure> translate(std::string_view pattern);

// The user-facing text of a failure.
std::string failure_text(std::string_view pattern, const Failure& f);
std::string size_limit_text();

}  // namespace morvane::library::regex
