/*
 * Merges font variation settings, reduces them to one value per tag, and derives settings from a
 * face's axes and a requested variant. Position carries precedence: chaining appends and keeps
 * duplicates, and normalizing sorts by tag and keeps the last pair of each.
 */
#include "morvane/library/text/variations.hpp"

#include <algorithm>
#include <array>

namespace morvane::library::text {
namespace {

float clamp_to(float v, const FontAxis& axis) {
  return v < axis.min ? axis.min : v > axis.max ? axis.max : v;
}

}  // namespace

FontVariations FontVariations::chain(const FontVariations& other) const {
  FontVariations out = *this;
  for (const auto& v : other) out.push(v);
  return out;
}

FontVariations FontVariations::normalized() const {
  if (n_ <= kInline) {
    // Without the heap: a stable insertion sort of the few inline pairs, then the last
    // of each tag.
    std::array<Variation, kInline> sorted = inline_;
    // The strict comparison stops at an equal tag, so duplicates keep their input order: wght 400
    // then wght 650 stays so, and 650 survives.
    for (std::size_t i = 1; i < n_; ++i) {
      const Variation v = sorted[i];
      std::size_t j = i;
      for (; j > 0 && v.tag < sorted[j - 1].tag; --j) sorted[j] = sorted[j - 1];
      sorted[j] = v;
    }
    FontVariations out;
    for (std::size_t i = 0; i < n_; ++i) {
      if (i + 1 < n_ && sorted[i + 1].tag == sorted[i].tag) continue;  // a later one wins
      out.push(sorted[i]);
    }
    return out;
  }
  std::vector<Variation> sorted(begin(), end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Variation& a, const Variation& b) { return a.tag < b.tag; });
  FontVariations out;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i + 1 < sorted.size() && sorted[i + 1].tag == sorted[i].tag) continue;  // a later one wins
    out.push(sorted[i]);
  }
  return out;
}

FontVariations FontVariations::resolve(const std::vector<FontAxis>& axes,
                                       const FaceVariant& variant, Abs size) {
  const StandardAxes s = StandardAxes::parse(axes);
  FontVariations out;
  if (variant.style != FontStyle::Normal) {
    // Italic prefers the ital axis; oblique uses it only when the face has no slnt axis.
    if (s.ital && (variant.style == FontStyle::Italic || !s.slnt)) {
      out.push({Tag::of("ital"), clamp_to(1.0f, *s.ital)});
    } else if (s.slnt) {
      // Takes the negative extreme first: -10 to 0 gives -10, 0 to 10 gives 10, and an axis of
      // only 0 adds nothing.
      if (s.slnt->min < 0)
        out.push({Tag::of("slnt"), s.slnt->min});
      else if (s.slnt->max > 0)
        out.push({Tag::of("slnt"), s.slnt->max});
    }
  }
  if (s.wdth) {
    // Stretch counts thousandths while wdth is a percentage, so 750 becomes 75 before clamping.
    const float percent = static_cast<float>(variant.stretch.value) / 1000.0f * 100.0f;
    out.push({Tag::of("wdth"), clamp_to(percent, *s.wdth)});
  }
  if (s.wght)
    out.push({Tag::of("wght"), clamp_to(static_cast<float>(variant.weight.value), *s.wght)});
  if (s.opsz) out.push({Tag::of("opsz"), clamp_to(static_cast<float>(size.to_pt()), *s.opsz)});
  return out;
}

}  // namespace morvane::library::text
