#pragma once
// The least of the regular-expression value that selectors need: the pattern text, which
// is the value's identity, and a compiled program behind a small matching interface.
// Text selectors compile their text escaped. The regex type's constructor and the string
// pattern methods join this when the full front end arrives.

#include <memory>
#include <string>
#include <string_view>

#include "morvane/library/foundations/bounds.hpp"
#include "morvane/library/foundations/cast.hpp"

namespace morvane::library {

// A compiled program. Implementations are immutable and shared across threads.
class RegexMatcher {
 public:
  virtual ~RegexMatcher() = default;
  // Whether the program finds a match anywhere in `text`.
  virtual bool find(std::string_view text) const = 0;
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
