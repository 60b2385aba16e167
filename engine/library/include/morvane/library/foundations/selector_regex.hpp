#pragma once
// The regular-expression value: the pattern text, which is the value's identity, and a
// compiled program behind a small matching interface, shared by every copy. Text
// selectors compile their text escaped; font coverage, show rules and the string methods
// search with the same program.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "morvane/library/foundations/bounds.hpp"
#include "morvane/library/foundations/cast.hpp"

namespace morvane::library {

// The byte span of one capture group of a match; `matched` is false for a group that
// took no part in it.
struct RegexGroup {
  std::size_t start = 0;
  std::size_t end = 0;
  bool matched = false;
};

enum class RegexFound : std::uint8_t { Match, None, Limit };

// A compiled program. Implementations are immutable and shared across threads; each
// thread searches with scratch memory of its own.
class RegexMatcher {
 public:
  virtual ~RegexMatcher() = default;
  // Capture groups, the whole match not counted.
  virtual std::size_t groups() const = 0;
  // The first match starting at or after `from`, a character boundary of the valid UTF-8
  // `text`, which stays visible whole to anchors and word boundaries. `out` receives the
  // whole match, then the groups, as many as it has room for. A search that reaches the
  // bounds on backtracking or memory gives Limit.
  virtual RegexFound search(std::string_view text, std::size_t from,
                            std::span<RegexGroup> out) const = 0;
  // Whether the program finds a match anywhere in `text` (a search past the bounds counts
  // as none).
  bool find(std::string_view text) const;
};

class Regex {
 public:
  // Compiles `pattern` with the engine's default settings; the message is the engine's
  // description of why it refused.
  static StrResult<Regex> make(std::string_view pattern);

  std::string_view pattern() const { return pattern_.view(); }
  const RegexMatcher& matcher() const { return *matcher_; }

  void debug(std::string& out) const;
  std::string repr() const;
  friend bool operator==(const Regex& a, const Regex& b) { return a.pattern() == b.pattern(); }
  void hash(DynHasher& h) const { h.write_str(pattern()); }
  static const TypeRecord& type_record();

 private:
  Regex(SharedString pattern, std::shared_ptr<const RegexMatcher> matcher)
      : pattern_(std::move(pattern)), matcher_(std::move(matcher)) {}
  SharedString pattern_;
  std::shared_ptr<const RegexMatcher> matcher_;
};

// The message and hint of a search that reached the bounds.
HintedString regex_limit_error();

// `text` with every metacharacter of the pattern syntax escaped, so it matches itself.
std::string regex_escape(std::string_view text);

template <>
struct Cast<Regex> {
  static Value into(const Regex& r) { return into_dyn(r); }
  static bool castable(const Value& v) { return dyn_cast<Regex>(v) != nullptr; }
  static HintedStrResult<Regex> from(const Value& v) {
    if (const Regex* r = dyn_cast<Regex>(v)) return *r;
    return std::unexpected(info().error(v));
  }
  static CastInfo info() { return CastInfo::of_type(Type{&Regex::type_record()}); }
};

}  // namespace morvane::library
