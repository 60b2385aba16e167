#pragma once
// Locales: terms in their forms, plurals and genders, ordinal terms with their match
// rules, the localized date formats and the style options. The locale files are built in;
// they are parsed once per process.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/csl/style.hpp"

namespace morvane::csl {

enum class TermForm : std::uint8_t { Long, Short, Verb, VerbShort, Symbol };
enum class Gender : std::uint8_t { Neuter, Masculine, Feminine };
enum class OrdinalMatch : std::uint8_t { LastDigit, LastTwoDigits, WholeNumber };

struct Term {
  std::string name;
  TermForm form = TermForm::Long;
  std::optional<Gender> gender_form;  // an ordinal's variant for a gendered noun
  Gender gender = Gender::Neuter;     // a noun's own gender
  OrdinalMatch match = OrdinalMatch::LastDigit;
  bool match_given = false;
  std::string single;
  std::string multiple;
  bool has_plural = false;
};

struct DateFormat {
  bool present = false;
  Node node;  // the `date` element with its `date-part` children
};

struct Locale {
  std::string lang;  // "de-CH", "de", or empty for a style's unqualified locale
  std::vector<Term> terms;
  DateFormat text_date;
  DateFormat numeric_date;
  std::optional<bool> punctuation_in_quote;
  std::optional<bool> limit_day_ordinals_to_day_1;
};

struct LocaleError {
  std::string message;
};

std::expected<Locale, LocaleError> parse_locale(std::string_view text);
// The same from a `locale` element of a style.
Locale locale_from_node(const Node& node);

// The built-in locale files, parsed on first use: their codes, and one by code.
const std::vector<std::string>& builtin_locale_codes();
const Locale* builtin_locale(std::string_view code);
// The file a language without region falls back to ("de" gives "de-DE").
std::string_view primary_dialect(std::string_view language);

// Where terms, date formats and options are looked up for one style and one locale code,
// in order: the style's locales for language-region, language and none, then the file of
// language-region, the primary dialect's file, and en-US.
class LocaleChain {
 public:
  LocaleChain(const Style& style, std::string_view code);
  LocaleChain(const LocaleChain&) = delete;
  LocaleChain& operator=(const LocaleChain&) = delete;
  // A term in a form, falling back to other forms ("verb-short", "verb", "long";
  // "symbol", "short", "long"); nullptr when no locale has it.
  const Term* term(std::string_view name, TermForm form = TermForm::Long,
                   std::optional<Gender> gender_form = std::nullopt) const;
  std::string term_text(std::string_view name, TermForm form = TermForm::Long,
                        bool plural = false) const;
  std::string ordinal(std::int64_t n, std::optional<Gender> gender) const;
  std::string long_ordinal(std::int64_t n, std::optional<Gender> gender) const;
  const Node* date_format(bool numeric) const;
  bool punctuation_in_quote() const;
  bool limit_day_ordinals_to_day_1() const;
  const std::string& code() const { return code_; }
  bool english() const;

 private:
  std::vector<Locale> own_;           // the style's, in order
  std::vector<const Locale*> chain_;  // own_ then files
  std::string code_;
};

}  // namespace morvane::csl
