#pragma once
// The values of the text element's `font` and `size` properties: font families (each
// perhaps limited to the characters a coverage pattern matches), the fallback list of
// families, and the text size, an absolute length plus a multiple of the enclosing size.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/selector_regex.hpp"

namespace morvane::library::text {

// The characters a family is used for: all but the punctuation Latin and CJK fonts
// share, or those a one-character pattern matches.
class Covers {
 public:
  static Covers latin_in_cjk() { return Covers(std::nullopt); }
  static Covers regex(Regex r) { return Covers(std::move(r)); }
  bool is_latin_in_cjk() const { return !regex_; }
  // The expression applied to each character: the family's own, or the shared built-in
  // one of latin-in-cjk, compiled once on first use.
  const Regex& expression() const;
  friend bool operator==(const Covers&, const Covers&) = default;

 private:
  explicit Covers(std::optional<Regex> r) : regex_(std::move(r)) {}
  std::optional<Regex> regex_;
};

class FontFamily {
 public:
  // The name is lower-cased (full Unicode lower-casing) here, once.
  static FontFamily make(std::string_view name) { return with_coverage(name, std::nullopt); }
  static FontFamily with_coverage(std::string_view name, std::optional<Covers> coverage);

  std::string_view as_str() const { return name_; }
  const std::optional<Covers>& coverage() const { return coverage_; }
  // The coverage expression, if the family has a coverage.
  const Regex* covers() const { return coverage_ ? &coverage_->expression() : nullptr; }
  friend bool operator==(const FontFamily&, const FontFamily&) = default;

 private:
  FontFamily(std::string name, std::optional<Covers> coverage)
      : name_(std::move(name)), coverage_(std::move(coverage)) {}
  std::string name_;
  std::optional<Covers> coverage_;
};

// Families in priority order; never empty when cast from a value.
struct FontList {
  std::vector<FontFamily> families;
  // The `font` property's default.
  static FontList standard() { return FontList{{FontFamily::make("Libertinus Serif")}}; }
  friend bool operator==(const FontList&, const FontList&) = default;
};

struct TextSize {
  Length length;  // abs + em x the enclosing size
  friend bool operator==(TextSize, TextSize) = default;
};
// The inner size made absolute against the outer one where it can be: (a, e) onto
// (a', e') is (a + e a', e e').
TextSize fold(TextSize inner, TextSize outer);

}  // namespace morvane::library::text

namespace morvane::library {

template <>
struct Cast<text::Covers> {
  static Value into(const text::Covers& c);
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Str || Cast<Regex>::castable(v);
  }
  static HintedStrResult<text::Covers> from(const Value& v);
  static CastInfo info();
};

template <>
struct Cast<text::FontFamily> {
  static Value into(const text::FontFamily& f);
  static bool castable(const Value& v);
  static HintedStrResult<text::FontFamily> from(const Value& v);
  static CastInfo info() {
    return CastInfo::of(Value::Kind::Str) + CastInfo::of(Value::Kind::Dict);
  }
};

// One family gives one family back, not an array of it.
template <>
struct Cast<text::FontList> {
  static Value into(const text::FontList& l);
  static bool castable(const Value& v) {
    return Cast<text::FontFamily>::castable(v) || v.kind() == Value::Kind::Array;
  }
  static HintedStrResult<text::FontList> from(const Value& v);
  static CastInfo info() {
    return Cast<text::FontFamily>::info() + CastInfo::of(Value::Kind::Array);
  }
};

template <>
struct Cast<text::TextSize> {
  static Value into(text::TextSize s) { return Value(s.length); }
  static bool castable(const Value& v) { return v.kind() == Value::Kind::Length; }
  static HintedStrResult<text::TextSize> from(const Value& v) {
    if (const Length* l = v.get_if<Length>()) return text::TextSize{*l};
    return std::unexpected(info().error(v));
  }
  static CastInfo info() { return CastInfo::of(Value::Kind::Length); }
};

}  // namespace morvane::library
