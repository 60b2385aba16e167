#pragma once
// Glob patterns over short argument strings ("{,b}t": an optional bracket group, then a
// term). Prefix mode answers whether a string can still grow into a match, so the parser
// can stop taking arguments as soon as the pattern has no use for the next one.
//
// No allocation: brace groups live in a fixed stack of ten frames, and a pattern that opens
// more groups at once, leaves a set or a group open, or ends after a backslash never matches.
// Nor does one whose stars would take more than kStepsPerPair steps for each pair of a
// pattern byte and a path byte: stars in nested groups retry each other without end.

#include <cstddef>
#include <string_view>

namespace kelvex::glob {

enum class MatchMode { Whole, Prefix };

// The maximum number of brace groups open at one time.
inline constexpr int kMaxBraceDepth = 10;

// The matcher's steps allowed for each pair of a pattern byte and a path byte.
inline constexpr std::size_t kStepsPerPair = 64;

bool glob_match_internal(std::string_view pattern, std::string_view path, MatchMode mode);

inline bool glob_match(std::string_view pattern, std::string_view path) {
  return glob_match_internal(pattern, path, MatchMode::Whole);
}

// True when `path` matches or is the beginning of a string that matches.
inline bool glob_match_prefix(std::string_view pattern, std::string_view path) {
  return glob_match_internal(pattern, path, MatchMode::Prefix);
}

}  // namespace kelvex::glob
