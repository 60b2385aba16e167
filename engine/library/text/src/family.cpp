/*
 * Resolves which characters a font family covers, folds nested text sizes, and converts families,
 * coverages and fallback lists to and from script values. The casts nest: a list converts its
 * items through the family cast, which converts its covers entry through the coverage cast, and an
 * error from an inner cast is passed outward unchanged. The into functions choose the shortest
 * form that the matching from function accepts, so a plain family is a string and a list of one is
 * a bare family.
 */
#include "morvane/library/text/family.hpp"

#include <cmath>

#include "morvane/library/foundations/dict.hpp"
#include "morvane/library/foundations/regex_syntax.hpp"
#include "morvane/library/text/book.hpp"

namespace morvane::library::text {
namespace {

constexpr std::string_view kLatinInCjk = "latin-in-cjk";

// Products of the length arithmetic that are not numbers (0 x infinity) count as 0.
double product(double a, double b) {
  const double p = a * b;
  return std::isnan(p) ? 0.0 : p;
}

}  // namespace

// The returned reference points either into this object or at the shared static, so it must not
// outlive the object.
const Regex& Covers::expression() const {
  if (regex_) return *regex_;
  // Layout reads styles on several threads; the static is initialised once, safely.
  static const Regex builtin = [] {
    auto r = Regex::make("[^\u00B7\u2013\u2014\u2018\u2019\u201C\u201D\u2025-\u2027\u2E3A]");
    // A fixed pattern that compiles; should it ever not, nothing is better than a crash.
    if (!r) r = Regex::make("[\\x{0}-\\x{10FFFF}]");
    return *r;
  }();
  return builtin;
}

FontFamily FontFamily::with_coverage(std::string_view name, std::optional<Covers> coverage) {
  return FontFamily(lower_family(name), std::move(coverage));
}

// Expresses the inner size in terms of whatever the outer size is relative to. An inner 1.5em +
// 2pt inside an outer 0.5em + 10pt gives 2 + 1.5 x 10 = 17pt absolute and 1.5 x 0.5 = 0.75em.
TextSize fold(TextSize inner, TextSize outer) {
  return TextSize{Length{inner.length.abs + product(inner.length.em, outer.length.abs),
                         product(inner.length.em, outer.length.em)}};
}

}  // namespace morvane::library::text

namespace morvane::library {
namespace {

Value str_value(std::string_view s) { return Value(Str{SharedString(s)}); }

}  // namespace

Value Cast<text::Covers>::into(const text::Covers& c) {
  if (c.is_latin_in_cjk()) return str_value(text::kLatinInCjk);
  return Cast<Regex>::into(c.expression());
}

HintedStrResult<text::Covers> Cast<text::Covers>::from(const Value& v) {
  // A string other than the keyword matches neither branch and ends in the general cast error at
  // the bottom.
  if (const Str* s = v.get_if<Str>(); s && s->text.view() == text::kLatinInCjk)
    return text::Covers::latin_in_cjk();
  if (const Regex* r = dyn_cast<Regex>(v)) {
    const RegexShape shape = regex_shape(r->pattern());
    // The pattern is matched against one letter at a time, so a shape that needs several letters
    // could not match as written.
    if (shape == RegexShape::Other) {
      return std::unexpected(
          HintedString("coverage regex may only use dot, letters, and character classes")
              .with_hint(SharedString("the regex is applied to each letter individually")));
    }
    return text::Covers::regex(*r);
  }
  return std::unexpected(info().error(v));
}

CastInfo Cast<text::Covers>::info() {
  return CastInfo::of_value(
             str_value(text::kLatinInCjk),
             "Covers all codepoints except those used both in Latin and CJK fonts.") +
         Cast<Regex>::info();
}

Value Cast<text::FontFamily>::into(const text::FontFamily& f) {
  if (!f.coverage()) return str_value(f.as_str());
  Dict d;
  dict_insert(d, "name", str_value(f.as_str()));
  dict_insert(d, "covers", Cast<text::Covers>::into(*f.coverage()));
  return Value(std::move(d));
}

// Looks at the kind of value and not at its contents, so from can still fail on a value accepted
// here. The list cast relies on this to tell a single family from an array: a dictionary with a
// bad entry then reports its own error instead of a list error.
bool Cast<text::FontFamily>::castable(const Value& v) {
  return Cast<Str>::castable(v) || v.kind() == Value::Kind::Dict;
}

HintedStrResult<text::FontFamily> Cast<text::FontFamily>::from(const Value& v) {
  if (Cast<Str>::castable(v)) {
    auto s = Cast<Str>::from(v);
    if (!s) return std::unexpected(std::move(s.error()));
    return text::FontFamily::make(s->text.view());
  }
  const Dict* given = v.get_if<Dict>();
  if (given == nullptr) return std::unexpected(info().error(v));
  // The value is const and taking entries changes the dictionary, so the work is done on a copy.
  Dict d = *given;
  auto name_value = dict_take(d, "name");
  if (!name_value) return std::unexpected(HintedString(std::move(name_value.error())));
  auto name = Cast<Str>::from(*name_value);
  if (!name) return std::unexpected(std::move(name.error()));
  std::optional<text::Covers> coverage;
  // The covers key is optional. Its presence is tested first, which is why the result of the take
  // below is dereferenced without a check.
  if (d.get("covers") != nullptr) {
    auto covers = Cast<text::Covers>::from(*dict_take(d, "covers"));
    if (!covers) return std::unexpected(std::move(covers.error()));
    coverage = std::move(*covers);
  }
  auto family = text::FontFamily::with_coverage(name->text.view(), std::move(coverage));
  // Checked last, once both known keys have been taken, so an error in name or covers is reported
  // before one about the remaining keys.
  if (auto done = dict_finish(d, {"name", "covers"}); !done)
    return std::unexpected(HintedString(std::move(done.error())));
  return family;
}

Value Cast<text::FontList>::into(const text::FontList& l) {
  // One family is written bare and comes back through the first branch of from. Any other count,
  // zero included, becomes an array.
  if (l.families.size() == 1) return Cast<text::FontFamily>::into(l.families[0]);
  Array a;
  for (const auto& f : l.families) a.items.push_back(Cast<text::FontFamily>::into(f));
  return Value(std::move(a));
}

HintedStrResult<text::FontList> Cast<text::FontList>::from(const Value& v) {
  if (Cast<text::FontFamily>::castable(v)) {
    auto f = Cast<text::FontFamily>::from(v);
    if (!f) return std::unexpected(std::move(f.error()));
    return text::FontList{{std::move(*f)}};
  }
  const Array* items = v.get_if<Array>();
  if (items == nullptr) return std::unexpected(info().error(v));
  if (items->items.size() == 0)
    return std::unexpected(HintedString("font fallback list must not be empty"));
  text::FontList list;
  list.families.reserve(items->items.size());
  // The first item that fails ends the conversion, and the families gathered so far are dropped.
  for (const Value& item : items->items) {
    auto f = Cast<text::FontFamily>::from(item);
    if (!f) return std::unexpected(std::move(f.error()));
    list.families.push_back(std::move(*f));
  }
  return list;
}

}  // namespace morvane::library
