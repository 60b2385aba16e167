// The regular-expression program behind selectors: RE2, whose syntax and leftmost-first
// semantics (no backreferences, no look-around) are those the pattern language needs.

#include "morvane/library/foundations/selector_regex.hpp"

#include <re2/re2.h>

#include "morvane/library/foundations/repr.hpp"

namespace morvane::library {

namespace {

// The pattern is compiled in the constructor, which reports failure through ok() and not by
// throwing. Regex::make checks that before it hands out a matcher.
class Re2Matcher final : public RegexMatcher {
 public:
  explicit Re2Matcher(std::string_view pattern) : re_(pattern, options()) {}
  bool ok() const { return re_.ok(); }
  const std::string& error() const { return re_.error(); }
  // Searches anywhere in the text, not only for a match of the whole: `b` is found in "abc".
  bool find(std::string_view text) const override { return RE2::PartialMatch(text, re_); }

 private:
  static RE2::Options options() {
    RE2::Options o;
    // RE2 would otherwise write parse errors to its log as well; here they are returned to the
    // caller.
    o.set_log_errors(false);
    return o;
  }
  RE2 re_;
};

}  // namespace

// Stores the pattern beside the compiled program, because repr and debug print the source text.
StrResult<Regex> Regex::make(std::string_view pattern) {
  auto m = std::make_shared<const Re2Matcher>(pattern);
  if (!m->ok()) return std::unexpected(SharedString("regex parse error: " + m->error()));
  return Regex(SharedString(pattern), std::move(m));
}

void Regex::debug(std::string& out) const {
  out += "Regex(Regex(";
  out += repr_str(pattern());
  out += "))";
}

std::string Regex::repr() const { return "regex(" + repr_str(pattern()) + ")"; }

const TypeRecord& Regex::type_record() {
  static const TypeRecord record{"regex",
                                 "regex",
                                 "Regex",
                                 "A regular expression.",
                                 "engine/library/src/selector_regex.cpp",
                                 "Regex",
                                 {},
                                 nullptr,
                                 nullptr,
                                 {},
                                 nullptr,
                                 {},
                                 {}};
  return record;
}

std::string regex_escape(std::string_view text) {
  std::string out;
  // Leaves room for one escape per four characters; text with more of them just makes the string
  // grow.
  out.reserve(text.size() + text.size() / 4);
  for (char c : text) {
    switch (c) {
      case '\\':
      case '.':
      case '+':
      case '*':
      case '?':
      case '(':
      case ')':
      case '|':
      case '[':
      case ']':
      case '{':
      case '}':
      case '^':
      case '$':
      case '#':
      case '&':
      case '-':
      case '~':
        out += '\\';
        break;
      // Bytes outside the list are copied unchanged, which keeps multi-byte UTF-8 characters
      // whole. The text "1+1" becomes "1\+1".
      default:
        break;
    }
    out += c;
  }
  return out;
}

}  // namespace morvane::library
