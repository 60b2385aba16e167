#pragma once
// Which language a piece of text is in: a language code, an optional region code and
// the writing script handed to the shaper. Small plain values, copied freely; every
// constructor keeps the stored length within the array.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/utils/hash.hpp"

namespace morvane::library {
struct Dir;
}

namespace morvane::library::text {

// Two or three ASCII bytes, lower-cased; a two-letter code keeps a space in its third
// byte, so comparing all four bytes compares the texts.
class Lang {
 public:
  static const Lang kEnglish;
  // The code of a text of 2 or 3 ASCII bytes, else nothing.
  static std::optional<Lang> parse(std::string_view text);
  std::string_view as_str() const { return {bytes_.data(), len_}; }
  // Right to left for the two-letter codes of the languages written so.
  Dir dir() const;
  void hash(utils::StableHasher& h) const {
    for (char c : bytes_) h.write_u8(static_cast<std::uint8_t>(c));
    h.write_u8(len_);
  }
  friend bool operator==(const Lang&, const Lang&) = default;

 private:
  constexpr Lang(std::array<char, 3> bytes, std::uint8_t len) : bytes_(bytes), len_(len) {}
  std::array<char, 3> bytes_;
  std::uint8_t len_;
};
inline constexpr std::string_view kLangError =
    "expected two or three letter language code (ISO 639-1/2/3)";

// Two ASCII bytes, upper-cased.
class Region {
 public:
  static std::optional<Region> parse(std::string_view text);
  std::string_view as_str() const { return {bytes_.data(), 2}; }
  void hash(utils::StableHasher& h) const {
    for (char c : bytes_) h.write_u8(static_cast<std::uint8_t>(c));
  }
  friend bool operator==(const Region&, const Region&) = default;

 private:
  explicit Region(std::array<char, 2> bytes) : bytes_(bytes) {}
  std::array<char, 2> bytes_;
};

// Three or four ASCII bytes, lower-cased, spaces past the length.
class WritingScript {
 public:
  static std::optional<WritingScript> parse(std::string_view text);
  std::string_view as_str() const { return {bytes_.data(), len_}; }
  void hash(utils::StableHasher& h) const {
    for (char c : bytes_) h.write_u8(static_cast<std::uint8_t>(c));
    h.write_u8(len_);
  }
  friend bool operator==(const WritingScript&, const WritingScript&) = default;

 private:
  WritingScript(std::array<char, 4> bytes, std::uint8_t len) : bytes_(bytes), len_(len) {}
  std::array<char, 4> bytes_;
  std::uint8_t len_;
};

// The code text in quotes, as the fields of elements print.
void debug_value(std::string& out, const Lang& l);
void debug_value(std::string& out, const Region& r);
void debug_value(std::string& out, const WritingScript& s);

inline constexpr Lang Lang::kEnglish{{'e', 'n', ' '}, 2};

struct Locale {
  Lang lang = Lang::kEnglish;
  std::optional<Region> region;
  // en, en-US, deu-CH: what document metadata and the shaper are told.
  std::string rfc_3066() const;
  void hash(utils::StableHasher& h) const {
    lang.hash(h);
    utils::hash_value(h, region);
  }
  friend bool operator==(const Locale&, const Locale&) = default;
};
void debug_value(std::string& out, const Locale& l);

}  // namespace morvane::library::text

namespace morvane::library {

template <>
struct Cast<text::Lang> {
  static Value into(const text::Lang& l);
  static bool castable(const Value& v) { return Cast<Str>::castable(v); }
  static HintedStrResult<text::Lang> from(const Value& v);
  static CastInfo info() { return CastInfo::of(Value::Kind::Str); }
};

template <>
struct Cast<text::Region> {
  static Value into(const text::Region& r);
  static bool castable(const Value& v) { return Cast<Str>::castable(v); }
  static HintedStrResult<text::Region> from(const Value& v);
  static CastInfo info() { return CastInfo::of(Value::Kind::Str); }
};

template <>
struct Cast<text::WritingScript> {
  static Value into(const text::WritingScript& s);
  static bool castable(const Value& v) { return Cast<Str>::castable(v); }
  static HintedStrResult<text::WritingScript> from(const Value& v);
  static CastInfo info() { return CastInfo::of(Value::Kind::Str); }
};

}  // namespace morvane::library
