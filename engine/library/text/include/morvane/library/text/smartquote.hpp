#pragma once
// Smart quotes: the markup's plain ' and " become the text language's opening and
// closing quotes, apostrophes or primes. The quote sets a user gives, each language's
// own quotes, and the quoter that decides quote by quote within one paragraph.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/text/lang.hpp"
#include "morvane/utils/hash.hpp"
#include "morvane/utils/shared_string.hpp"

namespace morvane::library {
class StyleChain;
struct SmartQuoteElem;
}  // namespace morvane::library

namespace morvane::library::text {

// An opening and a closing quote, each any text.
struct SmartQuoteSet {
  Str open;
  Str close;
  template <class H>
  void hash(H& h) const {
    h.write_str(open.text.view());
    h.write_str(close.text.view());
  }
  std::string debug() const;
  friend bool operator==(const SmartQuoteSet& a, const SmartQuoteSet& b) {
    return a.open.text.view() == b.open.text.view() && a.close.text.view() == b.close.text.view();
  }
};

// User quotes per kind; auto leaves that kind to the language.
struct SmartQuoteDict {
  Smart<SmartQuoteSet> double_;
  Smart<SmartQuoteSet> single;
  template <class H>
  void hash(H& h) const {
    feed_property_payload(h, double_);
    feed_property_payload(h, single);
  }
  std::string debug() const;
  friend bool operator==(const SmartQuoteDict&, const SmartQuoteDict&) = default;
};

void hash_value(utils::StableHasher& h, const SmartQuoteSet& s);
void hash_value(utils::StableHasher& h, const SmartQuoteDict& d);
void debug_value(std::string& out, const SmartQuoteSet& s);
void debug_value(std::string& out, const SmartQuoteDict& d);

// The four quote texts of one language (or of the user's sets). Quote texts are short,
// so they are held inline rather than borrowed from a dictionary read out of a chain.
struct SmartQuotes {
  utils::SharedString single_opening;
  utils::SharedString single_closing;
  utils::SharedString double_opening;
  utils::SharedString double_closing;

  static SmartQuotes get(const Smart<SmartQuoteDict>& quotes, Lang lang,
                         std::optional<Region> region, bool alternative);
  // The smartquote element's `quotes` and `alternative` and the text's language and
  // region, as the chain gives them.
  static SmartQuotes get_in(const StyleChain& styles);

  std::string_view open(bool double_) const {
    return (double_ ? double_opening : single_opening).view();
  }
  std::string_view close(bool double_) const {
    return (double_ ? double_closing : single_closing).view();
  }
};

// Which quotes of one paragraph are open: bit i of the mask tells whether the (i+1)-th
// open quote, from the outermost, is double. Deeper quotes than the mask holds are still
// opened, only not recorded, so the state stays bounded.
class SmartQuoter {
 public:
  static constexpr std::uint8_t kMaxRecorded = 32;

  // The text for one quote after the character `before` (none at the paragraph's start).
  std::string_view quote(std::optional<char32_t> before, const SmartQuotes& quotes, bool double_);

  std::uint8_t nesting() const { return nesting_; }
  std::uint32_t double_bits() const { return double_bits_; }

 private:
  std::uint32_t double_bits_ = 0;
  std::uint8_t nesting_ = 0;
};

// What paragraph collection asks before each quote: the last character of the text
// collected so far that is not default-ignorable, none when there is no such character.
std::optional<char32_t> quote_context(std::string_view collected);

// The text one smartquote element becomes in its paragraph: the plain ASCII quote when
// smart quoting is off (the quoter untouched), else the quoter's choice.
std::string quote_element(SmartQuoter& quoter, const SmartQuoteElem& elem, const StyleChain& styles,
                          std::optional<char32_t> before);

}  // namespace morvane::library::text

namespace morvane::library {

template <>
struct Cast<text::SmartQuoteSet> {
  static Value into(const text::SmartQuoteSet& s);
  static bool castable(const Value& v);
  static HintedStrResult<text::SmartQuoteSet> from(const Value& v);
  static CastInfo info() {
    return CastInfo::of(Value::Kind::Array) + CastInfo::of(Value::Kind::Str);
  }
};

template <>
struct Cast<text::SmartQuoteDict> {
  static Value into(const text::SmartQuoteDict& d);
  static bool castable(const Value& v);
  static HintedStrResult<text::SmartQuoteDict> from(const Value& v);
  static CastInfo info() {
    return CastInfo::of(Value::Kind::Dict) + CastInfo::of(Value::Kind::Array) +
           CastInfo::of(Value::Kind::Str);
  }
};

}  // namespace morvane::library
