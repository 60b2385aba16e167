/*
 * Converts font styles, weights, stretches, tags and variation settings from Values, and some of
 * them back. A value of the wrong kind is mostly answered with an error built from the type's
 * info(), which lists what is accepted. Variations are built entry by entry from a dictionary: the
 * key goes through the Tag cast, the number through axis_value_from(), and tag_hint_helper() adds
 * to an error which entry failed.
 */
#include "morvane/library/text/casts.hpp"

#include <array>
#include <string>

#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/str.hpp"

namespace morvane::library {
namespace {

using text::FontStyle;
using text::FontWeight;

Value str_value(std::string_view s) { return Value(Str{SharedString(s)}); }

struct NamedWeight {
  const char* name;
  std::uint16_t weight;
  const char* docs;
};
// The weight casts and their info() all read this table, so the names accepted, given back and
// documented stay in step. Its order is also the order in which info() lists them.
constexpr std::array<NamedWeight, 9> kWeights = {{
    {"thin", 100, "Thin weight (100)."},
    {"extralight", 200, "Extra light weight (200)."},
    {"light", 300, "Light weight (300)."},
    {"regular", 400, "Regular weight (400)."},
    {"medium", 500, "Medium weight (500)."},
    {"semibold", 600, "Semibold weight (600)."},
    {"bold", 700, "Bold weight (700)."},
    {"extrabold", 800, "Extrabold weight (800)."},
    {"black", 900, "Black weight (900)."},
}};

}  // namespace

// Only an exact match gets a name: 400 becomes "regular", while 450 stays an integer. Both forms
// are accepted by from().
Value Cast<FontWeight>::into(FontWeight w) {
  for (const auto& named : kWeights)
    if (named.weight == w.value) return str_value(named.name);
  return Value(std::int64_t{w.value});
}

Value Cast<FontStyle>::into(FontStyle s) {
  switch (s) {
    case FontStyle::Normal:
      return str_value("normal");
    case FontStyle::Italic:
      return str_value("italic");
    case FontStyle::Oblique:
      return str_value("oblique");
  }
  // Reached only if s holds a value that is none of the enumerators.
  return str_value("normal");
}

// The match is exact, so "Italic" with a capital is refused just like a value that is no string.
HintedStrResult<FontStyle> Cast<FontStyle>::from(const Value& v) {
  if (const Str* s = v.get_if<Str>()) {
    if (s->text.view() == "normal") return FontStyle::Normal;
    if (s->text.view() == "italic") return FontStyle::Italic;
    if (s->text.view() == "oblique") return FontStyle::Oblique;
  }
  return std::unexpected(info().error(v));
}

// These strings must match the ones from() compares with, since its error message is made from
// this list.
CastInfo Cast<FontStyle>::info() {
  return CastInfo::of_value(str_value("normal"), "The default, typically upright style.") +
         CastInfo::of_value(str_value("italic"), "A cursive style with custom letterform.") +
         CastInfo::of_value(str_value("oblique"), "Just a slanted version of the normal style.");
}

HintedStrResult<FontWeight> Cast<FontWeight>::from(const Value& v) {
  if (const auto* n = v.get_if<std::int64_t>()) {
    // Clamped while still 64 bits wide: cast directly, 70000 would wrap to 4464 instead of ending
    // at 65535, and negative numbers would turn into large weights.
    const std::int64_t c = *n < 0 ? 0 : *n > 65535 ? 65535 : *n;
    return FontWeight::from_number(static_cast<std::uint16_t>(c));
  }
  if (const Str* s = v.get_if<Str>()) {
    for (const auto& w : kWeights) {
      if (s->text.view() == w.name) return FontWeight{w.weight};
    }
  }
  return std::unexpected(info().error(v));
}

CastInfo Cast<FontWeight>::info() {
  CastInfo out = CastInfo::of(Value::Kind::Int);
  for (const auto& w : kWeights)
    out = std::move(out) + CastInfo::of_value(str_value(w.name), w.docs);
  return out;
}

// Only a Ratio is taken; a plain number ends in the error.
HintedStrResult<text::FontStretch> Cast<text::FontStretch>::from(const Value& v) {
  if (const auto* r = v.get_if<Ratio>()) return text::FontStretch::from_ratio(r->v);
  return std::unexpected(info().error(v));
}

// The characters are checked before the length, so that a key with a foreign letter is told about
// that letter rather than about its size in bytes.
HintedStrResult<text::Tag> Cast<text::Tag>::from(const Value& v) {
  auto s = Cast<Str>::from(v);
  if (!s) return std::unexpected(std::move(s.error()));
  const std::string_view text = s->text.view();
  // The first grapheme cluster holding a byte outside printable ASCII is reported whole.
  std::size_t start = 0;
  auto ends = cluster_ends(text);
  if (ends) {
    // Each entry is the offset just past a cluster, so start carries the end of the one before.
    for (std::size_t end : *ends) {
      const std::string_view cluster = text.substr(start, end - start);
      for (char c : cluster) {
        const auto b = static_cast<unsigned char>(c);
        // Space (0x20) passes here, as it may pad a tag; the delete character 0x7F does not.
        if (b < 0x20 || b > 0x7E) {
          return std::unexpected(
              HintedString("tag may contain only printable ASCII characters")
                  .with_hint(SharedString("found invalid cluster `" + repr_str(cluster) + "`")));
        }
      }
      start = end;
    }
  }
  if (text.empty() || text.size() > 4) {
    return std::unexpected(
        HintedString("tag must be one to four characters in length")
            .with_hint(SharedString("found " + std::to_string(text.size()) + " characters")));
  }
  // A space may not come first, and once one appears only spaces may follow: "ab  " passes, " ab"
  // fails at index 0, and "a b" fails at index 2, where a letter follows the space.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool after_space = i > 0 && text[i - 1] == ' ';
    if ((i == 0 && text[i] == ' ') || (after_space && text[i] != ' ')) {
      return std::unexpected(HintedString("spaces may only appear as padding following a tag"));
    }
  }
  return text::Tag::of(text);
}

// Coordinates are floats, so one such as 0.1 comes back as the nearest float widened to double,
// about 0.100000001.
Value Cast<text::FontVariations>::into(const text::FontVariations& vars) {
  Dict d;
  for (const auto& v : vars)
    d.make_mut().entries.insert(std::string(v.tag.text()), Value(static_cast<double>(v.value)));
  return Value(std::move(d));
}

HintedStrResult<text::FontVariations> Cast<text::FontVariations>::from(const Value& v) {
  const Dict* d = v.get_if<Dict>();
  if (d == nullptr) return std::unexpected(info().error(v));
  text::FontVariations out;
  // A dictionary without storage is an empty one and gives no variations, not an error.
  if (!d->p) return out;
  std::size_t i = 0;
  for (const auto& [key, value] : d->p->entries) {
    // Keys obey the same rules as a tag given on its own. The first bad key or value ends the
    // conversion, and nothing read so far is returned.
    auto tag = Cast<text::Tag>::from(str_value(key));
    if (!tag)
      return std::unexpected(std::move(tag.error()).with_hint(text::tag_hint_helper(i, key)));
    auto coord = text::axis_value_from(value);
    if (!coord)
      return std::unexpected(std::move(coord.error()).with_hint(text::tag_hint_helper(i, key)));
    out.push({*tag, *coord});
    // Counts the entries already converted, so hints number them from 0: a fault in the second
    // entry is reported at index 1.
    ++i;
  }
  return out;
}

namespace text {

SharedString tag_hint_helper(std::size_t index, std::string_view key) {
  return SharedString("occurred in tag at index " + std::to_string(index) + " (`" + repr_str(key) +
                      "`)");
}

// Accepts whatever the cast to double accepts, then narrows to float, which keeps about seven
// significant digits.
HintedStrResult<float> axis_value_from(const Value& v) {
  auto d = Cast<double>::from(v);
  if (!d) return std::unexpected(std::move(d.error()));
  return static_cast<float>(*d);
}

}  // namespace text
}  // namespace morvane::library
