/*
 * Folds, hashes and converts the values of text style properties. A fold merges an inner setting
 * with an outer one. The hash overloads write a value into a StableHasher, with a presence byte,
 * variant index or count ahead of parts that can vary. The Cast specializations turn script values
 * into typed ones and back: from checks kind and range and falls back to the error built by info,
 * while into builds the value, which debug_value prints for edges and sizes. The edge casts take
 * their metric names from two shared tables.
 */
#include "morvane/library/text/props.hpp"

#include <array>
#include <string>

#include "morvane/library/foundations/dict.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/text/casts.hpp"
#include "morvane/library/visualize/paint.hpp"

namespace morvane::library {
namespace text {

// Merges field by field: a cost set on the inner side wins, even when it is zero, and an unset one
// falls through to the outer side. Inner runt 50% with outer runt 100% and widow 20% gives runt
// 50%, widow 20% and the other two unset.
Costs fold(const Costs& inner, const Costs& outer) {
  const auto pick = [](const std::optional<Ratio>& in, const std::optional<Ratio>& out) {
    return in ? in : out;
  };
  return Costs{pick(inner.hyphenation, outer.hyphenation), pick(inner.runt, outer.runt),
               pick(inner.widow, outer.widow), pick(inner.orphan, outer.orphan)};
}

// The lists are joined, not merged by tag: outer entries come first and inner ones follow, so a
// tag set on both sides appears twice. Outer [liga 1] and inner [liga 0] give [liga 1, liga 0].
FontFeatures fold(const FontFeatures& inner, const FontFeatures& outer) {
  if (outer.list.empty()) return inner;
  if (inner.list.empty()) return outer;
  FontFeatures out = outer;
  out.list.insert(out.list.end(), inner.list.begin(), inner.list.end());
  return out;
}

FontVariations fold(const FontVariations& inner, const FontVariations& outer) {
  if (outer.size() == 0) return inner;
  return outer.chain(inner);
}

namespace {

// The leading byte separates an unset ratio from one set to zero: unset writes a single 0, while
// 0% writes 1 and then its number.
void hash_ratio(utils::StableHasher& h, const std::optional<Ratio>& r) {
  h.write_u8(r ? 1 : 0);
  if (r) utils::hash_value(h, r->v);
}
void hash_length(utils::StableHasher& h, Length l) {
  utils::hash_value(h, l.abs);
  utils::hash_value(h, l.em);
}

}  // namespace

Length edge_length(EdgeLength e) { return make_length(e.abs, e.em); }
// Splits a length into the two parts that edge_length joins again, which lets an edge be hashed
// and shown as an ordinary Length.
EdgeLength edge_of(Length l) { return EdgeLength{length_abs(l), length_em_part(l)}; }

// The fields go in without names, so their order is part of the hash: the same ratio moved from
// runt to widow gives a different byte sequence.
void hash_value(utils::StableHasher& h, const Costs& c) {
  hash_ratio(h, c.hyphenation);
  hash_ratio(h, c.runt);
  hash_ratio(h, c.widow);
  hash_ratio(h, c.orphan);
}
// The count marks where the list ends when more data follows in the same hasher. Entry order
// matters too, so the same features in another order hash differently.
void hash_value(utils::StableHasher& h, const FontFeatures& f) {
  h.write_usize(f.list.size());
  for (const auto& [tag, v] : f.list) {
    h.write_u32(tag.opentype());
    h.write_u32(v);
  }
}
void hash_value(utils::StableHasher& h, const FontVariations& f) {
  h.write_usize(f.size());
  for (const auto& v : f) {
    h.write_u32(v.tag.opentype());
    utils::hash_value(h, static_cast<double>(v.value));
  }
}
void hash_value(utils::StableHasher& h, StylisticSets s) { h.write_u32(s.bits); }
void hash_value(utils::StableHasher& h, Alternates a) { h.write_u32(a.v); }
// The variant index tells a metric from a length before either payload is written, and exactly one
// of the two tests below then matches.
void hash_value(utils::StableHasher& h, const TopEdge& e) {
  h.write_u8(static_cast<std::uint8_t>(e.index()));
  if (const auto* m = std::get_if<TopEdgeMetric>(&e)) h.write_u8(static_cast<std::uint8_t>(*m));
  if (const auto* l = std::get_if<EdgeLength>(&e)) hash_length(h, edge_length(*l));
}
void hash_value(utils::StableHasher& h, const BottomEdge& e) {
  h.write_u8(static_cast<std::uint8_t>(e.index()));
  if (const auto* m = std::get_if<BottomEdgeMetric>(&e)) h.write_u8(static_cast<std::uint8_t>(*m));
  if (const auto* l = std::get_if<EdgeLength>(&e)) hash_length(h, edge_length(*l));
}
void hash_value(utils::StableHasher& h, const TextDir& d) {
  // 0xFF stands for auto, which works as long as no Dir kind has that number.
  h.write_u8(d.v.is_auto() ? 0xFF : static_cast<std::uint8_t>(d.v.custom_value().kind));
}
void hash_value(utils::StableHasher& h, const FontList& l) {
  h.write_usize(l.families.size());
  for (const auto& f : l.families) {
    h.write_str(f.as_str());
    const auto& c = f.coverage();
    // Three states: 0 for a family without coverage, 1 for the latin-in-cjk coverage, 2 for other
    // coverage. Only the last has content that the tag does not settle, so the next line hashes
    // its cast form as well.
    h.write_u8(!c ? 0 : c->is_latin_in_cjk() ? 1 : 2);
    if (c && !c->is_latin_in_cjk()) hash_value(h, Cast<Covers>::into(*c));
  }
}
void hash_value(utils::StableHasher& h, TextSize s) { hash_length(h, s.length); }
void hash_value(utils::StableHasher& h, FontWeight w) { h.write_u16(w.value); }
void hash_value(utils::StableHasher& h, FontStretch s) { h.write_u16(s.value); }

// Debug text goes through the cast, so it shows what a script would see: the name for a metric, a
// length otherwise.
void debug_value(std::string& out, const TopEdge& e) { out += repr(Cast<TopEdge>::into(e)); }
void debug_value(std::string& out, const BottomEdge& e) { out += repr(Cast<BottomEdge>::into(e)); }
void debug_value(std::string& out, const TextSize& s) { out += repr(Cast<TextSize>::into(s)); }

}  // namespace text

void hash_value(utils::StableHasher& h, const Dir& d) {
  h.write_u8(static_cast<std::uint8_t>(d.kind));
}
void hash_value(utils::StableHasher&, const Never&) {}

namespace {

Value str_value(std::string_view s) { return Value(Str{SharedString(s)}); }

const Str* as_str(const Value& v) { return v.get_if<Str>(); }

// One accepted edge name, with the explanation that metric_info attaches to it.
struct MetricName {
  const char* name;
  const char* docs;
};
// Row positions are enum numbers: into indexes the table with the TopEdgeMetric, and from casts
// the found position back, so "cap-height" at position 1 becomes enumerator 1. Reordering rows
// without the enum would silently swap meanings.
constexpr std::array<MetricName, 5> kTopMetrics = {{
    {"ascender", "The font's ascender, which typically exceeds the height of all glyphs."},
    {"cap-height", "The approximate height of uppercase letters."},
    {"x-height", "The approximate height of non-ascending lowercase letters."},
    {"baseline", "The baseline on which the letters rest."},
    {"bounds", "The top edge of the glyph's bounding box."},
}};
// The same position rule holds for BottomEdgeMetric. "baseline" and "bounds" sit at 0 and 2 here
// but at 3 and 4 in the top table, so an index from one table must not be used with the other.
constexpr std::array<MetricName, 3> kBottomMetrics = {{
    {"baseline", "The baseline on which the letters rest."},
    {"descender", "The font's descender, which typically exceeds the depth of all glyphs."},
    {"bounds", "The bottom edge of the glyph's bounding box."},
}};

// Gives the position of an exact, case-sensitive match. A non-string and an unknown name both give
// nullopt, so callers can go on to try a length.
template <std::size_t N>
std::optional<std::size_t> metric_index(const std::array<MetricName, N>& names, const Value& v) {
  const Str* s = as_str(v);
  if (s == nullptr) return std::nullopt;
  for (std::size_t i = 0; i < N; ++i)
    if (s->text.view() == names[i].name) return i;
  return std::nullopt;
}

// Adds one entry per row, so the described options come from the same rows that metric_index
// matches.
template <std::size_t N>
CastInfo metric_info(const std::array<MetricName, N>& names) {
  CastInfo out;
  for (const auto& m : names) out = out + CastInfo::of_value(str_value(m.name), m.docs);
  return out;
}

// The order must match the parts arrays in into and from of Costs, which pair keys with fields by
// index alone.
constexpr const char* kCostKeys[] = {"hyphenation", "runt", "widow", "orphan"};

}  // namespace

// ---- costs

Value Cast<text::Costs>::into(const text::Costs& c) {
  Dict d;
  const std::optional<Ratio>* parts[] = {&c.hyphenation, &c.runt, &c.widow, &c.orphan};
  // or_full supplies the value for an unset cost, so the dictionary has all four keys and no
  // longer shows which ones were unset.
  for (std::size_t i = 0; i < 4; ++i)
    dict_insert(d, kCostKeys[i], Value(text::Costs::or_full(*parts[i])));
  return Value(std::move(d));
}

// A missing key leaves its cost unset, so a partial dictionary such as (runt: 50%) can later be
// folded with an outer setting.
HintedStrResult<text::Costs> Cast<text::Costs>::from(const Value& v) {
  const Dict* given = v.get_if<Dict>();
  if (given == nullptr) return std::unexpected(info().error(v));
  // The keys are consumed below, so this works on a copy and leaves v untouched.
  Dict d = *given;
  text::Costs out;
  std::optional<Ratio>* parts[] = {&out.hyphenation, &out.runt, &out.widow, &out.orphan};
  for (std::size_t i = 0; i < 4; ++i) {
    // Testing first keeps an absent key from being an error, and means the taken value can be
    // dereferenced.
    if (d.get(kCostKeys[i]) == nullptr) continue;
    auto taken = dict_take(d, kCostKeys[i]);
    auto r = Cast<Ratio>::from(*taken);
    if (!r) return std::unexpected(std::move(r.error()));
    *parts[i] = *r;
  }
  // Runs last, when the known keys have been taken out, so that only unexpected ones can still be
  // in d.
  auto done = dict_finish(d, {"hyphenation", "runt", "widow", "orphan"});
  if (!done) return std::unexpected(HintedString(std::move(done.error())));
  return out;
}

// ---- features

Value Cast<text::FontFeatures>::into(const text::FontFeatures& f) {
  Dict d;
  for (const auto& [tag, value] : f.list) {
    // Invalid bytes of a tag read as the replacement character.
    std::string key;
    for (char c : tag.text()) {
      // char may be signed. Without the conversion, bytes from 0x80 up could be negative and pass
      // the ASCII test.
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x80) {
        key += c;
      } else {
        // These bytes are U+FFFD in UTF-8. One is added per invalid byte, so a tag with two such
        // bytes gets two, and the key stays valid UTF-8.
        key += "\xEF\xBF\xBD";
      }
    }
    dict_insert(d, std::move(key), Value(std::int64_t{value}));
  }
  return Value(std::move(d));
}

// An array turns its tags on with value 1, while a dictionary gives each tag its own number:
// ("liga", "kern") becomes [liga 1, kern 1] and (liga: 0) becomes [liga 0]. The first bad entry
// ends the conversion with an error, and the entries read so far are dropped.
HintedStrResult<text::FontFeatures> Cast<text::FontFeatures>::from(const Value& v) {
  text::FontFeatures out;
  if (const Array* a = v.get_if<Array>()) {
    for (std::size_t i = 0; i < a->items.size(); ++i) {
      const Value& item = a->items[i];
      auto tag = Cast<text::Tag>::from(item);
      if (!tag) {
        // The tag cast sees a single item, so its position in the array has to be added here.
        HintedString err =
            std::move(tag.error())
                .with_hint(SharedString("occurred in tag at index " + std::to_string(i) + " (`" +
                                        repr(item) + "`)"));
        // The second hint is for input where a dictionary may have been meant: items that do not
        // cast to a string, or strings with an equals sign such as "liga=0". Other bad tags get
        // just the position hint.
        auto s = Cast<Str>::from(item);
        if (!s || s->text.view().find('=') != std::string_view::npos) {
          err = std::move(err).with_hint(
              SharedString("to set features with custom values, consider supplying a dictionary"));
        }
        return std::unexpected(std::move(err));
      }
      out.list.emplace_back(*tag, 1);
    }
    return out;
  }
  if (const Dict* d = v.get_if<Dict>()) {
    // A null p is treated as an empty dictionary and gives an empty list.
    if (!d->p) return out;
    std::size_t i = 0;
    for (const auto& [key, value] : d->p->entries) {
      auto tag = Cast<text::Tag>::from(str_value(key));
      if (!tag)
        return std::unexpected(std::move(tag.error()).with_hint(text::tag_hint_helper(i, key)));
      auto n = Cast<std::uint32_t>::from(value);
      if (!n) return std::unexpected(std::move(n.error()).with_hint(text::tag_hint_helper(i, key)));
      out.list.emplace_back(*tag, *n);
      ++i;
    }
    return out;
  }
  return std::unexpected(info().error(v));
}

// ---- stylistic sets and alternates

Value Cast<text::StylisticSets>::into(text::StylisticSets s) {
  // Bit n stands for set n, so bits 0b1010 give (1, 3). Numbers come out ascending and once each,
  // whatever order or repeats went in.
  Array a;
  for (std::int64_t n = 1; n <= 20; ++n)
    if ((s.bits >> n) & 1) a.items.push_back(Value(n));
  return Value(std::move(a));
}

namespace {
constexpr const char* kSetRange = "stylistic set must be between 1 and 20";
}

// None gives the default value, an integer sets one bit, and an array sets one bit per number.
// Repeats collapse in the OR: (3, 1, 3) gives 8 | 2 = 10.
HintedStrResult<text::StylisticSets> Cast<text::StylisticSets>::from(const Value& v) {
  if (v.kind() == Value::Kind::None) return text::StylisticSets{};
  if (const std::int64_t* n = v.get_if<std::int64_t>()) {
    // The range check has to come before the shift, since shifting a 32-bit value by a negative
    // count or by 32 and more is undefined.
    if (*n < 1 || *n > 20) return std::unexpected(HintedString(kSetRange));
    return text::StylisticSets{std::uint32_t{1} << *n};
  }
  if (const Array* a = v.get_if<Array>()) {
    // All items are cast before any range is checked, so a wrong type is reported ahead of a
    // number out of range: (25, "a") fails on "a".
    std::vector<std::int64_t> numbers;
    numbers.reserve(a->items.size());
    for (const Value& item : a->items) {
      auto n = Cast<std::int64_t>::from(item);
      if (!n) return std::unexpected(std::move(n.error()));
      numbers.push_back(*n);
    }
    text::StylisticSets out;
    for (std::int64_t n : numbers) {
      if (n < 1 || n > 20) return std::unexpected(HintedString(kSetRange));
      out.bits |= std::uint32_t{1} << n;
    }
    return out;
  }
  return std::unexpected(info().error(v));
}

// true and false become 1 and 0. Integers go through the 32-bit unsigned cast, whose error is
// passed on when a number does not fit.
HintedStrResult<text::Alternates> Cast<text::Alternates>::from(const Value& v) {
  if (const bool* b = v.get_if<bool>()) return text::Alternates{*b ? 1u : 0u};
  if (v.kind() == Value::Kind::Int) {
    auto n = Cast<std::uint32_t>::from(v);
    if (!n) return std::unexpected(std::move(n.error()));
    return text::Alternates{*n};
  }
  return std::unexpected(info().error(v));
}

// ---- edges

Value Cast<text::TopEdge>::into(const text::TopEdge& e) {
  // An edge holds either a metric or a length, so once this test fails the std::get below finds
  // its type.
  if (const auto* m = std::get_if<text::TopEdgeMetric>(&e))
    return str_value(kTopMetrics[static_cast<std::size_t>(*m)].name);
  return Value(text::edge_length(std::get<text::EdgeLength>(e)));
}
// Accepts the same values as from, a known metric name or a Length, and the two must change
// together.
bool Cast<text::TopEdge>::castable(const Value& v) {
  return metric_index(kTopMetrics, v).has_value() || v.kind() == Value::Kind::Length;
}
HintedStrResult<text::TopEdge> Cast<text::TopEdge>::from(const Value& v) {
  // An unknown name such as "top" is no Length either, so it ends at the error that info builds
  // from the valid options.
  if (auto i = metric_index(kTopMetrics, v))
    return text::TopEdge{static_cast<text::TopEdgeMetric>(*i)};
  if (const Length* l = v.get_if<Length>()) return text::TopEdge{text::edge_of(*l)};
  return std::unexpected(info().error(v));
}
CastInfo Cast<text::TopEdge>::info() {
  return metric_info(kTopMetrics) + CastInfo::of(Value::Kind::Length);
}

Value Cast<text::BottomEdge>::into(const text::BottomEdge& e) {
  if (const auto* m = std::get_if<text::BottomEdgeMetric>(&e))
    return str_value(kBottomMetrics[static_cast<std::size_t>(*m)].name);
  return Value(text::edge_length(std::get<text::EdgeLength>(e)));
}
bool Cast<text::BottomEdge>::castable(const Value& v) {
  return v.kind() == Value::Kind::Length || metric_index(kBottomMetrics, v).has_value();
}
HintedStrResult<text::BottomEdge> Cast<text::BottomEdge>::from(const Value& v) {
  if (const Length* l = v.get_if<Length>()) return text::BottomEdge{text::edge_of(*l)};
  if (auto i = metric_index(kBottomMetrics, v))
    return text::BottomEdge{static_cast<text::BottomEdgeMetric>(*i)};
  return std::unexpected(info().error(v));
}
CastInfo Cast<text::BottomEdge>::info() {
  return metric_info(kBottomMetrics) + CastInfo::of(Value::Kind::Length);
}

// ---- numerals

Value Cast<text::NumberType>::into(text::NumberType t) {
  // Any value but Lining is shown as old-style. Both names are spelled out again in castable, from
  // and info, and all four must agree.
  return str_value(t == text::NumberType::Lining ? "lining" : "old-style");
}
bool Cast<text::NumberType>::castable(const Value& v) {
  const Str* s = as_str(v);
  return s != nullptr && (s->text.view() == "lining" || s->text.view() == "old-style");
}
HintedStrResult<text::NumberType> Cast<text::NumberType>::from(const Value& v) {
  if (const Str* s = as_str(v)) {
    if (s->text.view() == "lining") return text::NumberType::Lining;
    if (s->text.view() == "old-style") return text::NumberType::OldStyle;
  }
  return std::unexpected(info().error(v));
}
CastInfo Cast<text::NumberType>::info() {
  return CastInfo::of_value(str_value("lining"),
                            "Numbers that fit well with capital text (the OpenType `lnum` font "
                            "feature).") +
         CastInfo::of_value(str_value("old-style"),
                            "Numbers that fit well into a flow of upper- and lowercase text (the "
                            "OpenType `onum` font feature).");
}

Value Cast<text::NumberWidth>::into(text::NumberWidth w) {
  return str_value(w == text::NumberWidth::Proportional ? "proportional" : "tabular");
}
bool Cast<text::NumberWidth>::castable(const Value& v) {
  const Str* s = as_str(v);
  return s != nullptr && (s->text.view() == "proportional" || s->text.view() == "tabular");
}
HintedStrResult<text::NumberWidth> Cast<text::NumberWidth>::from(const Value& v) {
  if (const Str* s = as_str(v)) {
    if (s->text.view() == "proportional") return text::NumberWidth::Proportional;
    if (s->text.view() == "tabular") return text::NumberWidth::Tabular;
  }
  return std::unexpected(info().error(v));
}
CastInfo Cast<text::NumberWidth>::info() {
  return CastInfo::of_value(str_value("proportional"),
                            "Numbers with glyph-specific widths (the OpenType `pnum` font "
                            "feature).") +
         CastInfo::of_value(str_value("tabular"),
                            "Numbers of equal width (the OpenType `tnum` font feature).");
}

// ---- direction

Value Cast<text::TextDir>::into(const text::TextDir& d) {
  if (d.v.is_auto()) return Value(AutoValue{});
  return Cast<Dir>::into(d.v.custom_value());
}
// Any Dir passes here, vertical ones included, because the axis is checked in from alone.
bool Cast<text::TextDir>::castable(const Value& v) {
  return v.kind() == Value::Kind::Auto || Cast<Dir>::castable(v);
}
HintedStrResult<text::TextDir> Cast<text::TextDir>::from(const Value& v) {
  if (v.kind() == Value::Kind::Auto) return text::TextDir{};
  if (Cast<Dir>::castable(v)) {
    auto d = Cast<Dir>::from(v);
    // A vertical direction has the right type but the wrong axis, so it gets a message of its own
    // in place of the general type error.
    if (d->axis() != Axis::X)
      return std::unexpected(HintedString("text direction must be horizontal"));
    return text::TextDir{Smart<Dir>::custom(*d)};
  }
  return std::unexpected(info().error(v));
}

}  // namespace morvane::library
