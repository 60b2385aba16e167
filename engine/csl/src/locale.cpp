/*
 * Turns CSL locale XML into Locale values and answers lookups of terms, ordinals, date formats and
 * options through a chain of them. The packed locale files lie in the library's read-only data,
 * and the first request parses them into one static table. A LocaleChain is built for one style
 * and language code: the style's own locales come first, then the built-in files for the code, for
 * the language's primary dialect and for en-US. Queries walk the chain in order and stop at the
 * first locale that can answer, so a style can override single terms without replacing a whole
 * file.
 */
#include "morvane/csl/locale.hpp"

#include <algorithm>
#include <array>
#include <mutex>

#include "tree.hpp"

// The locale files, packed at build time and placed in the library by the assembler.
__asm__(
    ".section .rodata\n"
    ".global morvane_csl_locales\n"
    ".balign 16\n"
    "morvane_csl_locales:\n"
    ".incbin \"" MORVANE_CSL_LOCALES
    "\"\n"
    ".global morvane_csl_locales_end\n"
    "morvane_csl_locales_end:\n"
    ".previous\n");
extern "C" const char morvane_csl_locales[];
extern "C" const char morvane_csl_locales_end[];

namespace morvane::csl {

namespace {

struct Packed {
  const char* code;
  std::size_t offset;
  std::size_t size;
};

const Packed kPacked[] = {
#include "builtin_locales.inc"
};

// An absent form arrives as an empty string and means the long form. An unknown word gives
// nullopt, and add_terms then drops the term instead of filing it under a wrong form.
std::optional<TermForm> form_of(std::string_view s) {
  if (s.empty() || s == "long") return TermForm::Long;
  if (s == "short") return TermForm::Short;
  if (s == "verb") return TermForm::Verb;
  if (s == "verb-short") return TermForm::VerbShort;
  if (s == "symbol") return TermForm::Symbol;
  return std::nullopt;
}

std::optional<Gender> gender_of(std::string_view s) {
  if (s == "masculine") return Gender::Masculine;
  if (s == "feminine") return Gender::Feminine;
  if (s == "neuter") return Gender::Neuter;
  return std::nullopt;
}

// Name, form and gender form together are the key of a term. A repeated key overwrites in place,
// so the list built here holds one term per key and a lookup may stop at its first exact match.
void add_terms(Locale& out, const Node& terms) {
  for (const Node& t : terms.children) {
    if (t.kind != El::Term) continue;
    Term term;
    term.name = std::string(t.attr_or("name", ""));
    const auto form = form_of(t.attr_or("form", ""));
    if (term.name.empty() || !form) continue;
    term.form = *form;
    term.gender_form = gender_of(t.attr_or("gender-form", ""));
    term.gender = gender_of(t.attr_or("gender", "")).value_or(Gender::Neuter);
    // match_given records that the attribute was there; ordinal_in then uses term.match and
    // otherwise derives the rule from the number in the term's name.
    if (const std::string* m = t.attr("match")) {
      term.match_given = true;
      if (*m == "last-two-digits")
        term.match = OrdinalMatch::LastTwoDigits;
      else if (*m == "whole-number")
        term.match = OrdinalMatch::WholeNumber;
    }
    // A term is either plain text or has `single` and `multiple` children. Without a `multiple`
    // the plural copies the singular, so term_text can read either field without a further test.
    bool has_single = false;
    for (const Node& c : t.children) {
      if (c.kind == El::Single) term.single = c.text, has_single = true;
      if (c.kind == El::Multiple) term.multiple = c.text, term.has_plural = true;
    }
    if (!has_single && !term.has_plural) term.single = t.text;
    if (!term.has_plural) term.multiple = term.single;
    // Terms are typeset text: a straight apostrophe is the typographic one.
    for (std::string* text : {&term.single, &term.multiple}) {
      // The new apostrophe takes three bytes in UTF-8, so the search resumes at + 3: in "l'a" it
      // is found at 1, the replacement fills 1 to 3, and the next search starts at 4.
      for (std::size_t at = text->find('\''); at != std::string::npos;
           at = text->find('\'', at + 3))
        text->replace(at, 1, "\u2019");
    }
    // A later definition of the same term replaces the earlier one.
    auto same = [&](const Term& x) {
      return x.name == term.name && x.form == term.form && x.gender_form == term.gender_form;
    };
    auto it = std::find_if(out.terms.begin(), out.terms.end(), same);
    if (it != out.terms.end())
      *it = std::move(term);
    else
      out.terms.push_back(std::move(term));
  }
}

// Keeps three states apart: nullopt for a missing attribute, which sends the chain on to its next
// locale, and otherwise a firm true or false. A value other than "true" counts as false.
std::optional<bool> flag(const Node& n, std::string_view name) {
  const std::string* v = n.attr(name);
  if (!v) return std::nullopt;
  return *v == "true";
}

}  // namespace

// The style's own locales and the packed files both pass through here. An empty lang is accepted
// at this point, as it marks a style locale meant for every language; parse_locale is where it is
// refused.
Locale locale_from_node(const Node& node) {
  Locale out;
  out.lang = std::string(node.attr_or("xml:lang", ""));
  for (const Node& c : node.children) {
    switch (c.kind) {
      case El::Terms:
        add_terms(out, c);
        break;
      case El::Date: {
        const std::string_view form = c.attr_or("form", "");
        // The reference is bound before the form is checked, so an unknown form refers to
        // text_date for a moment; the next line leaves the switch before anything is written
        // through it.
        DateFormat& f = form == "numeric" ? out.numeric_date : out.text_date;
        if (form != "numeric" && form != "text") break;
        f.present = true;
        f.node = c;
        break;
      }
      case El::StyleOptions:
        if (auto v = flag(c, "punctuation-in-quote")) out.punctuation_in_quote = v;
        if (auto v = flag(c, "limit-day-ordinals-to-day-1")) out.limit_day_ordinals_to_day_1 = v;
        break;
      default:
        break;
    }
  }
  return out;
}

std::expected<Locale, LocaleError> parse_locale(std::string_view text) {
  auto tree = detail::read_tree(text, "locale");
  if (!tree) return std::unexpected(LocaleError{std::move(tree.error())});
  Locale out = locale_from_node(*tree);
  if (out.lang.empty())
    return std::unexpected(LocaleError{"the locale names no language (`xml:lang`)"});
  return out;
}

namespace {

struct Builtin {
  std::vector<std::string> codes;
  std::vector<Locale> locales;
};

// A function-local static, so concurrent first callers wait for one initialization. codes and
// locales grow together and share their indexes, and nothing changes them afterwards, so the
// pointers builtin_locale hands out stay valid.
const Builtin& builtin() {
  static const Builtin b = [] {
    Builtin out;
    for (const Packed& p : kPacked) {
      auto l = parse_locale(std::string_view(morvane_csl_locales + p.offset, p.size));
      // The packed files are read when they are packed and checked by the tests; one that
      // fails here is left out rather than stopping the program.
      if (!l) continue;
      l->lang = p.code;
      out.codes.emplace_back(p.code);
      out.locales.push_back(std::move(*l));
    }
    return out;
  }();
  return b;
}

// The array's size is part of its type: a new row needs the count raised with it. "ar", "eu" and
// "la" map to themselves.
constexpr std::array<std::pair<std::string_view, std::string_view>, 46> kPrimary{{
    {"af", "af-ZA"}, {"ar", "ar"},    {"bg", "bg-BG"}, {"ca", "ca-AD"}, {"cs", "cs-CZ"},
    {"cy", "cy-GB"}, {"da", "da-DK"}, {"de", "de-DE"}, {"el", "el-GR"}, {"en", "en-US"},
    {"es", "es-ES"}, {"et", "et-EE"}, {"eu", "eu"},    {"fa", "fa-IR"}, {"fi", "fi-FI"},
    {"fr", "fr-FR"}, {"he", "he-IL"}, {"hi", "hi-IN"}, {"hr", "hr-HR"}, {"hu", "hu-HU"},
    {"id", "id-ID"}, {"is", "is-IS"}, {"it", "it-IT"}, {"ja", "ja-JP"}, {"km", "km-KH"},
    {"ko", "ko-KR"}, {"la", "la"},    {"lt", "lt-LT"}, {"lv", "lv-LV"}, {"mn", "mn-MN"},
    {"nb", "nb-NO"}, {"nl", "nl-NL"}, {"nn", "nn-NO"}, {"pl", "pl-PL"}, {"pt", "pt-PT"},
    {"ro", "ro-RO"}, {"ru", "ru-RU"}, {"sk", "sk-SK"}, {"sl", "sl-SI"}, {"sr", "sr-RS"},
    {"sv", "sv-SE"}, {"th", "th-TH"}, {"tr", "tr-TR"}, {"uk", "uk-UA"}, {"vi", "vi-VN"},
    {"zh", "zh-CN"},
}};

std::string_view language_of(std::string_view code) { return code.substr(0, code.find('-')); }

}  // namespace

const std::vector<std::string>& builtin_locale_codes() { return builtin().codes; }

const Locale* builtin_locale(std::string_view code) {
  const Builtin& b = builtin();
  for (std::size_t i = 0; i < b.codes.size(); ++i)
    if (b.codes[i] == code) return &b.locales[i];
  return nullptr;
}

std::string_view primary_dialect(std::string_view language) {
  for (const auto& [lang, file] : kPrimary)
    if (lang == language) return file;
  return {};
}

// For "de-AT" the order is the style's de-AT, its de, its locales without a language, then the
// built-in de-AT if there is one, de-DE and en-US.
LocaleChain::LocaleChain(const Style& style, std::string_view code) {
  code_ = std::string(code.empty() ? std::string_view(style.default_locale) : code);
  if (code_.empty()) code_ = "en-US";
  // A view into code_, so code_ must not be assigned again after this line.
  const std::string_view lang = language_of(code_);
  std::vector<Locale> parsed;
  for (const Node& n : style.locales) parsed.push_back(locale_from_node(n));
  // The style's own: language-region, then language, then those for every language.
  for (const Locale& l : parsed)
    if (l.lang == code_ && code_ != lang) own_.push_back(l);
  for (const Locale& l : parsed)
    if (l.lang == lang) own_.push_back(l);
  for (const Locale& l : parsed)
    if (l.lang.empty()) own_.push_back(l);
  // The pointers are taken once own_ has stopped growing; a later push_back could move its
  // elements and leave chain_ dangling.
  for (const Locale& l : own_) chain_.push_back(&l);
  const auto add = [&](std::string_view c) {
    const Locale* l = builtin_locale(c);
    if (l && std::find(chain_.begin(), chain_.end(), l) == chain_.end()) chain_.push_back(l);
  };
  if (code_ != lang) add(code_);
  add(primary_dialect(lang));
  if (code_ == lang) add(code_);  // "ar", "eu" and "la" have files without a region
  add("en-US");
}

bool LocaleChain::english() const { return language_of(code_) == "en"; }

// Forms are the outer loop and locales the inner one, so a short term found anywhere in the chain
// beats a long term of the first locale. Within a locale an exact gender match returns at once,
// and the genderless term is the second choice.
const Term* LocaleChain::term(std::string_view name, TermForm form,
                              std::optional<Gender> gender_form) const {
  std::vector<TermForm> forms{form};
  if (form == TermForm::VerbShort)
    forms = {TermForm::VerbShort, TermForm::Verb, TermForm::Long};
  else if (form == TermForm::Symbol)
    forms = {TermForm::Symbol, TermForm::Short, TermForm::Long};
  else if (form == TermForm::Verb || form == TermForm::Short)
    forms = {form, TermForm::Long};
  for (TermForm f : forms) {
    for (const Locale* l : chain_) {
      const Term* neutral = nullptr;
      for (const Term& t : l->terms) {
        if (t.name != name || t.form != f) continue;
        if (t.gender_form == gender_form) return &t;
        if (!t.gender_form) neutral = &t;
      }
      if (neutral) return neutral;
    }
  }
  return nullptr;
}

std::string LocaleChain::term_text(std::string_view name, TermForm form, bool plural) const {
  const Term* t = term(name, form);
  if (!t) return {};
  return plural ? t->multiple : t->single;
}

namespace {

// The ordinal suffix terms of one locale that match n: whole number, then last two digits,
// then last digit; `ordinal` when none does.
const Term* ordinal_in(const Locale& l, std::int64_t n, std::optional<Gender> gender, bool& any) {
  const Term* best = nullptr;
  int rank = 0;
  for (const Term& t : l.terms) {
    if (!t.name.starts_with("ordinal-") || t.name.size() != 10 || t.form != TermForm::Long)
      continue;
    if (t.gender_form && t.gender_form != gender) continue;
    // Tells the caller that this locale numbers its ordinals even if none matches, which keeps the
    // search from moving on to another language's suffixes.
    any = true;
    const int nn = (t.name[8] - '0') * 10 + (t.name[9] - '0');
    const bool two = nn >= 10;
    // Without a `match` attribute, 00 to 09 compare with the last digit and 10 to 99 with the last
    // two. So 111 meets "ordinal-11" at rank 2, which beats "ordinal-01" at rank 1.
    const OrdinalMatch m =
        t.match_given ? t.match : (two ? OrdinalMatch::LastTwoDigits : OrdinalMatch::LastDigit);
    int r = 0;
    if (m == OrdinalMatch::WholeNumber && n == nn)
      r = 3;
    else if (m == OrdinalMatch::LastTwoDigits && n % 100 == nn)
      r = 2;
    else if (m == OrdinalMatch::LastDigit && n % 10 == nn)
      r = 1;
    // A gendered variant beats the neutral one of the same rank.
    if (r > rank || (r == rank && r > 0 && t.gender_form && best && !best->gender_form))
      best = &t, rank = r;
  }
  return best;
}

}  // namespace

std::string LocaleChain::ordinal(std::int64_t n, std::optional<Gender> gender) const {
  const std::string digits = std::to_string(n);
  const std::int64_t a = n < 0 ? -n : n;
  // The first locale that defines ordinals at all answers, with `ordinal` when none of
  // its numbered terms matches.
  for (const Locale* l : chain_) {
    bool any = false;
    if (const Term* t = ordinal_in(*l, a, gender, any)) return digits + t->single;
    const Term* plain = nullptr;
    for (const Term& t : l->terms) {
      if (t.name != "ordinal" || t.form != TermForm::Long) continue;
      if (t.gender_form == gender) {
        plain = &t;
        break;
      }
      if (!t.gender_form) plain = &t;
    }
    if (plain) return digits + plain->single;
    if (any) break;
  }
  return digits;
}

// Covers 1 to 10, with 3 looked up as "long-ordinal-03"; other numbers and missing terms fall back
// to digits with a suffix.
std::string LocaleChain::long_ordinal(std::int64_t n, std::optional<Gender> gender) const {
  if (n < 1 || n > 10) return ordinal(n, gender);
  std::string name = "long-ordinal-";
  name += n < 10 ? "0" : "";
  name += std::to_string(n);
  const Term* t = term(name, TermForm::Long, gender);
  return t ? t->single : ordinal(n, gender);
}

const Node* LocaleChain::date_format(bool numeric) const {
  for (const Locale* l : chain_) {
    const DateFormat& f = numeric ? l->numeric_date : l->text_date;
    if (f.present) return &f.node;
  }
  return nullptr;
}

// A locale that doesn't set the option is passed over, so an explicit false in the style holds
// against a true in a built-in locale.
bool LocaleChain::punctuation_in_quote() const {
  for (const Locale* l : chain_)
    if (l->punctuation_in_quote) return *l->punctuation_in_quote;
  return false;
}

bool LocaleChain::limit_day_ordinals_to_day_1() const {
  for (const Locale* l : chain_)
    if (l->limit_day_ordinals_to_day_1) return *l->limit_day_ordinals_to_day_1;
  return false;
}

}  // namespace morvane::csl
