/*
 * Hashes, prints and folds the resolved records for text decorations and for sub- and superscript
 * shifts. Decoration::hash and Decoration::debug branch on the line variant in the same way and
 * then add the shared extent, and the list functions call them for each decoration. The helpers at
 * the top turn lengths, strokes and flags into hash input or text. A field added to a record must
 * be added to its hash too, or records that differ only there would feed the same bytes.
 */
#include "morvane/library/text/records.hpp"

#include <cstdio>

#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/repr.hpp"

namespace morvane::library::text {
namespace {

void hash_abs(utils::StableHasher& h, Abs a) { utils::hash_value(h, a.to_raw()); }
// The tag byte keeps auto apart from a custom 0pt, which writes 1 and then its raw value.
void hash_smart_abs(utils::StableHasher& h, const Smart<Abs>& a) {
  h.write_u8(a.is_auto() ? 0 : 1);
  if (a.is_custom()) hash_abs(h, a.custom_value());
}
// Goes back to the unresolved form to reuse that type's hash, as stroke_text does for its repr.
void hash_resolved(utils::StableHasher& h, const ResolvedStroke& s) {
  library::hash_value(h, unresolve(s));
}
void hash_fixed(utils::StableHasher& h, const FixedStroke& s) {
  utils::hash_value(h, s.paint);
  hash_abs(h, s.thickness);
  h.write_u8(static_cast<std::uint8_t>(s.cap));
  h.write_u8(static_cast<std::uint8_t>(s.join));
  h.write_u8(s.dash ? 1 : 0);
  if (s.dash) {
    // The count marks where the dash array ends and the phase begins.
    h.write_usize(s.dash->array.size());
    for (Abs a : s.dash->array) hash_abs(h, a);
    hash_abs(h, s.dash->phase);
  }
  utils::hash_value(h, s.miter_limit.get());
}

std::string pt(Abs a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%gpt", a.to_pt());
  return buf;
}
std::string smart_pt(const Smart<Abs>& a) { return a.is_auto() ? "Auto" : pt(a.custom_value()); }
std::string flag(bool b) { return b ? "true" : "false"; }
// A stroke with no part given is completed from the text when it is drawn.
std::string stroke_text(const ResolvedStroke& s) {
  if (s == ResolvedStroke{}) return "auto";
  return stroke_repr(unresolve(s));
}
std::string fixed_text(const std::optional<FixedStroke>& s) {
  if (!s) return "None";
  // The paint is custom here, so the stroke never equals the empty one and cannot print as "auto".
  return stroke_text(ResolvedStroke{Smart<Paint>::custom(s->paint),
                                    Smart<Abs>::custom(s->thickness),
                                    Smart<LineCap>::custom(s->cap),
                                    Smart<LineJoin>::custom(s->join),
                                    {},
                                    Smart<utils::Scalar>::custom(s->miter_limit)});
}
// Scales the ratio to percent and shows both parts even when one is zero: 0.5 with 2pt gives "50%
// + 2pt".
std::string rel_text(const RelAbs& r) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g%% + ", r.rel.v * 100);
  return buf + pt(r.abs);
}
std::string em_text(const Smart<Em>& e) {
  if (e.is_auto()) return "Auto";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%gem", e.custom_value().get());
  return buf;
}

}  // namespace

// Writes the variant index, then the fields of that kind, then the extent. The index is essential
// because underline and overline write the same fields in the same order.
void Decoration::hash(utils::StableHasher& h) const {
  h.write_u8(static_cast<std::uint8_t>(line.index()));
  if (const auto* u = std::get_if<UnderlineLine>(&line)) {
    hash_resolved(h, u->stroke);
    hash_smart_abs(h, u->offset);
    h.write_u8(u->evade ? 1 : 0);
    h.write_u8(u->background ? 1 : 0);
  } else if (const auto* s = std::get_if<StrikethroughLine>(&line)) {
    hash_resolved(h, s->stroke);
    hash_smart_abs(h, s->offset);
    h.write_u8(s->background ? 1 : 0);
  } else if (const auto* o = std::get_if<OverlineLine>(&line)) {
    hash_resolved(h, o->stroke);
    hash_smart_abs(h, o->offset);
    h.write_u8(o->evade ? 1 : 0);
    h.write_u8(o->background ? 1 : 0);
  } else {
    // This branch assumes a highlight: std::get throws if the variant gains another kind without a
    // test of its own above.
    const auto& hl = std::get<HighlightLine>(line);
    // The fill and each side are optional, so a presence byte goes before each. Edges and corners
    // always have a value and need none.
    h.write_u8(hl.fill ? 1 : 0);
    if (hl.fill) utils::hash_value(h, *hl.fill);
    for (const auto* side :
         {&hl.stroke.left, &hl.stroke.top, &hl.stroke.right, &hl.stroke.bottom}) {
      h.write_u8(*side ? 1 : 0);
      if (*side) hash_fixed(h, **side);
    }
    hash_value(h, hl.top_edge);
    hash_value(h, hl.bottom_edge);
    for (const auto* c : {&hl.radius.top_left, &hl.radius.top_right, &hl.radius.bottom_right,
                          &hl.radius.bottom_left}) {
      utils::hash_value(h, c->rel.v);
      hash_abs(h, c->abs);
    }
  }
  hash_abs(h, extent);
}

// A strike with nothing set can read "Decoration { line: Strikethrough { stroke: auto, offset:
// Auto, background: false }, extent: 0pt }". Each branch closes the braces it opened, and the last
// line closes the outer one.
std::string Decoration::debug() const {
  std::string out = "Decoration { line: ";
  if (const auto* u = std::get_if<UnderlineLine>(&line)) {
    out += "Underline { stroke: " + stroke_text(u->stroke) + ", offset: " + smart_pt(u->offset) +
           ", evade: " + flag(u->evade) + ", background: " + flag(u->background) + " }";
  } else if (const auto* s = std::get_if<StrikethroughLine>(&line)) {
    out += "Strikethrough { stroke: " + stroke_text(s->stroke) +
           ", offset: " + smart_pt(s->offset) + ", background: " + flag(s->background) + " }";
  } else if (const auto* o = std::get_if<OverlineLine>(&line)) {
    out += "Overline { stroke: " + stroke_text(o->stroke) + ", offset: " + smart_pt(o->offset) +
           ", evade: " + flag(o->evade) + ", background: " + flag(o->background) + " }";
  } else {
    const auto& hl = std::get<HighlightLine>(line);
    out += "Highlight { fill: " + (hl.fill ? hl.fill->debug() : std::string("None"));
    out += ", stroke: Sides { left: " + fixed_text(hl.stroke.left) +
           ", top: " + fixed_text(hl.stroke.top) + ", right: " + fixed_text(hl.stroke.right) +
           ", bottom: " + fixed_text(hl.stroke.bottom) + " }";
    out += ", top_edge: " + repr(Cast<TopEdge>::into(hl.top_edge));
    out += ", bottom_edge: " + repr(Cast<BottomEdge>::into(hl.bottom_edge));
    out += ", radius: Corners { top_left: " + rel_text(hl.radius.top_left) +
           ", top_right: " + rel_text(hl.radius.top_right) +
           ", bottom_right: " + rel_text(hl.radius.bottom_right) +
           ", bottom_left: " + rel_text(hl.radius.bottom_left) + " } }";
  }
  return out + ", extent: " + pt(extent) + " }";
}

// Outer decorations come first and inner ones are appended with nothing replaced, so a strike
// inside an underline gives [underline, strike].
Decorations fold(const Decorations& inner, const Decorations& outer) {
  if (outer.list.empty()) return inner;
  if (inner.list.empty()) return outer;
  Decorations out = outer;
  out.list.insert(out.list.end(), inner.list.begin(), inner.list.end());
  return out;
}

void hash_value(utils::StableHasher& h, const Decorations& d) {
  h.write_usize(d.list.size());
  for (const auto& x : d.list) x.hash(h);
}

void hash_value(utils::StableHasher& h, const ShiftSettings& s) {
  h.write_u8(s.typographic ? 1 : 0);
  // Both are Smart<Em>, so one loop writes a tag and, for a custom value, its number. The tag
  // keeps auto apart from 0em.
  for (const auto* e : {&s.shift, &s.size}) {
    h.write_u8(e->is_auto() ? 0 : 1);
    if (e->is_custom()) utils::hash_value(h, e->custom_value().get());
  }
  h.write_u8(static_cast<std::uint8_t>(s.kind));
}

std::string ShiftSettings::debug() const {
  return "ShiftSettings { typographic: " + flag(typographic) + ", shift: " + em_text(shift) +
         ", size: " + em_text(size) + ", kind: " + (kind == ScriptKind::Sub ? "Sub" : "Super") +
         " }";
}

// An empty list gives "[]"; the separator goes before every entry but the first.
std::string debug_string(const Decorations& d) {
  std::string out = "[";
  for (std::size_t i = 0; i < d.list.size(); ++i) {
    if (i > 0) out += ", ";
    out += d.list[i].debug();
  }
  return out + "]";
}

// Anything but Lower reads as "Upper", so a further Case value would need its own branch.
std::string_view case_name(Case c) { return c == Case::Lower ? "Lower" : "Upper"; }
std::string_view smallcaps_name(Smallcaps s) {
  return s == Smallcaps::Minuscules ? "Minuscules" : "All";
}

}  // namespace morvane::library::text
