/*
 * Reduces a paragraph's styles to the plain values that line breaking and frame building read.
 * ParSettings::of takes the paragraph's own fields from a style chain; configure joins them with
 * the text settings of the shared chain and the paragraph's situation into one InlineConfig.
 * Hyphenation and language depend on the children too: they are stored only if the children agree
 * with the shared chain. Neither function changes its inputs or keeps state between calls.
 */
#include <cmath>

#include "morvane/layout/par.hpp"
#include "morvane/library/generated/enum.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/list.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/generated/terms.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/text/style.hpp"

namespace morvane::layout::par {

using library::TextElem;

namespace {

// A sum or product that is not a number counts as zero.
Abs finite(Abs a) { return std::isfinite(a.to_raw()) ? a : Abs::zero(); }

// Tells whether `a` is the side where lines begin. Center matches neither direction, so a centred
// paragraph gets no first-line indent.
bool start_side(FixedAlign a, Dir dir) {
  return a == (dir.is_positive() ? FixedAlign::Left : FixedAlign::Right);
}

FixedAlign resolve_align(const StyleChain& styles, Dir dir) {
  const library::AlignElem align{};
  const std::optional<library::HAlignment> h = align.get_alignment(styles).x();
  const bool positive = dir.is_positive();
  // An alignment without a horizontal part falls back to the start side, the same answer as
  // HAlignment::Start.
  if (!h) return positive ? FixedAlign::Left : FixedAlign::Right;
  switch (*h) {
    case library::HAlignment::Start:
      return positive ? FixedAlign::Left : FixedAlign::Right;
    case library::HAlignment::Left:
      return FixedAlign::Left;
    case library::HAlignment::Center:
      return FixedAlign::Center;
    case library::HAlignment::Right:
      return FixedAlign::Right;
    case library::HAlignment::End:
      return positive ? FixedAlign::Right : FixedAlign::Left;
  }
  // Reached only by a value outside the cases above.
  return FixedAlign::Left;
}

// A non-zero list depth, a non-empty set of parent enum numbers or the terms flag is enough by
// itself. configure asks this only for the First situation.
bool in_a_list(const StyleChain& styles) {
  return library::ListElem::get_depth(styles).v != 0 ||
         !library::EnumElem::get_parents(styles).numbers.empty() ||
         library::TermsElem::get_inside_terms(styles);
}

// The child's own value of a text field, or none where its chain sets nothing.
template <class T>
std::optional<T> own(const StyleChain& styles, std::uint8_t field) {
  // A missing block becomes nullopt rather than a default, so that the caller chooses what an
  // unset field stands for.
  const library::Block* b = styles.find(TextElem::elem(), field);
  if (b == nullptr) return std::nullopt;
  return library::style_detail::read<T>(*b, TextElem::elem(), field);
}

// Walks the children once, each run of children under the same chain once; stops at
// the first group `agrees` rejects.
template <class F>
bool all_groups(std::span<const library::RealizedPair> children, F&& agrees) {
  // Only neighbours are compared, so the chains A A B A call `agrees` three times. An empty span
  // counts as agreement. `last` points into the span, which must stay in place during the walk.
  const StyleChain* last = nullptr;
  for (const auto& child : children) {
    if (last != nullptr && last->same(child.styles)) continue;
    last = &child.styles;
    if (!agrees(child.styles)) return false;
  }
  return true;
}

}  // namespace

ParSettings ParSettings::of(const StyleChain& styles) {
  const library::ParElem elem{};
  ParSettings s;
  s.justify = elem.get_justify(styles);
  s.linebreaks = elem.get_linebreaks(styles);
  s.first_line_indent = elem.get_first_line_indent(styles);
  // The hanging indent becomes absolute here, while first_line_indent keeps its em part until
  // configure has the font size.
  s.hanging_indent = library::text::resolve_length(elem.get_hanging_indent(styles), styles);
  return s;
}

InlineConfig configure(const ParSettings& settings, std::span<const library::RealizedPair> children,
                       const StyleChain& shared, std::optional<ParSituation> situation) {
  InlineConfig c;
  c.font_size = library::text::text_size(shared);
  c.dir = library::text::text_dir(shared);
  c.justification_limits = library::ParElem{}.get_justification_limits(shared);
  c.align = resolve_align(shared, c.dir);

  const library::Length amount = settings.first_line_indent.amount.value_or(library::Length{});
  const bool all = settings.first_line_indent.all.value_or(false);
  if (!library::is_zero(amount) && situation) {
    bool applies = false;
    // A consecutive paragraph is indented whenever an amount is set. The other two situations need
    // `all`, and First must also be outside lists.
    switch (*situation) {
      case ParSituation::Consecutive:
        applies = true;
        break;
      case ParSituation::Other:
        applies = all;
        break;
      case ParSituation::First:
        applies = all && !in_a_list(shared);
        break;
    }
    // Relies on c.align, c.dir and c.font_size being set above. An amount of 2pt + 1em at a 10pt
    // font size gives an indent of 12pt.
    if (applies && start_side(c.align, c.dir))
      c.first_line_indent =
          finite(library::length_abs(amount) + library::length_em_part(amount).at(c.font_size));
  }
  c.hanging_indent = situation ? settings.hanging_indent : Abs::zero();

  // The marker carries the settings in force here: the numbers are placed by the page's
  // flow, which no longer sees this paragraph's styles.
  if (auto numbering = library::ParLine::get_numbering(shared)) {
    library::ParLineMarker marker;
    marker.numbering = std::move(*numbering);
    marker.number_align = library::ParLine::get_number_align(shared);
    marker.number_margin = library::ParLine::get_number_margin(shared);
    marker.number_clearance = library::ParLine::get_number_clearance(shared);
    c.numbering_marker = Content::make(std::move(marker));
    // Hashed once, before commit gives each line's copy its own location, so that all lines reuse
    // the one key.
    c.numbering_marker_key = c.numbering_marker->hash128();
  }

  c.justify = settings.justify;
  c.linebreaks =
      settings.linebreaks.is_custom()
          ? settings.linebreaks.custom_value()
          : (settings.justify ? library::Linebreaks::Optimized : library::Linebreaks::Simple);

  const library::Smart<bool> hyph = TextElem::get_hyphenate(shared);
  // c.hyphenate is assigned only if each group matches the shared chain, both in being auto and in
  // the custom value. A shared auto then follows justification.
  const bool uniform_hyph = all_groups(children, [&](const StyleChain& s) {
    const library::Smart<bool> mine =
        own<library::Smart<bool>>(s, TextElem::k_hyphenate).value_or(library::Smart<bool>());
    if (mine.is_auto() != hyph.is_auto()) return false;
    return mine.is_auto() || mine.custom_value() == hyph.custom_value();
  });
  if (uniform_hyph) c.hyphenate = hyph.is_custom() ? hyph.custom_value() : settings.justify;

  const library::text::Lang lang = TextElem::get_lang(shared);
  const library::text::Lang english = TextElem::default_lang();
  // A child whose chain sets no language counts as default_lang(). If the shared language is a
  // different one, a single such child is enough to leave c.lang unassigned.
  if (all_groups(children, [&](const StyleChain& s) {
        return own<library::text::Lang>(s, TextElem::k_lang).value_or(english) == lang;
      }))
    c.lang = lang;

  c.fallback = TextElem::get_fallback(shared);
  c.cjk_latin_spacing = TextElem::get_cjk_latin_spacing(shared).is_auto();
  c.costs = TextElem::get_costs(shared);
  return c;
}

}  // namespace morvane::layout::par
