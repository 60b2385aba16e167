/*
 * Measures how well the colours of a theme stand out from what lies behind them. contrast_report()
 * takes the list from contrast_pairs(), has contrast_on() work out each ratio, and keeps the pairs
 * below their minimum. Translucent colours are first blended down to opaque ones, since luminance
 * only has a meaning for what is finally seen. Nothing is cached or shared, so each call works
 * from the theme passed in alone.
 */
#include "quarnel/themes/contrast.hpp"

#include <algorithm>
#include <cmath>

namespace quarnel::themes {

namespace {

// An opaque colour with channels from 0 to 255. Doubles keep the fractions of blending, so stacked
// layers add no rounding error.
struct Rgb {
  double r, g, b;
};

// Blends by the alpha of fg: black at alpha 128 over white gives (1 - 128/255) * 255 = 127 per
// channel.
Rgb over(Rgba fg, Rgb bg) {
  const double f = fg.a / 255.0;
  return {(1 - f) * bg.r + fg.r * f, (1 - f) * bg.g + fg.g * f, (1 - f) * bg.b + fg.b * f};
}

double linear(double channel) {
  const double v = channel / 255.0;
  // The sRGB curve is a straight line near black and a power above it. Channel 10 (0.039) takes
  // the line, channel 11 (0.043) the power.
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1.
double luminance(Rgb c) {
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

}  // namespace

double ratio(Rgba fg, double r, double g, double b) {
  const Rgb bg{r, g, b};
  const double l1 = luminance(over(fg, bg));
  const double l2 = luminance(bg);
  // Max and min make the order of the two colours irrelevant, and 0.05 keeps the divisor above
  // zero. Black on white gives 1.05 / 0.05 = 21, equal colours give 1.
  return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

double contrast_on(std::string_view fg, std::string_view bg, std::string_view page,
                   ThemeKind kind) {
  const auto f = parse_color(fg);
  const auto b = parse_color(bg);
  const auto p = parse_color(page);
  // 1.0 is the lowest possible ratio, so a colour that does not parse fails the fixed minimums in
  // contrast_pairs() and is reported instead of skipped.
  if (!f || !b || !p) return 1.0;
  const double base = kind == ThemeKind::Light ? 255.0 : 0.0;
  // Layers from the bottom up: white or black by kind, then the page, then the background. The
  // base only shows through when the page colour is translucent.
  const Rgb under = over(*b, over(*p, {base, base, base}));
  return ratio(*f, under.r, under.g, under.b);
}

std::vector<ContrastPair> contrast_pairs(const Theme& t) {
  const auto& p = t.palette;
  const auto& tb = t.table;
  const double text = t.min_text_contrast;
  const auto roles = t.resolved_colors();
  const auto role = [&](std::string_view name) -> std::string {
    for (const auto& r : roles)
      if (r.name == name) return r.colour;
    return {};
  };
  // The current-find colour as drawn for a mark: 80 % of its own alpha.
  const std::string find_mark = with_strength(role("find-current"), 80);

  std::vector<ContrastPair> pairs = {
      {p.fg, p.bg, "text", text},
      {role("heading"), p.bg, "heading", 4.5},
      {p.muted, p.bg, "muted", 4.5},
      {role("link"), p.bg, "link", 4.5},
      {p.accent, p.bg, "accent", 4.5},
      {p.fg, p.surface, "code-text", 4.5},
      {p.code_keyword, p.surface, "code-keyword", 4.5},
      {p.code_string, p.surface, "code-string", 4.5},
      {p.code_comment, p.surface, "code-comment", 4.5},
      {p.code_number, p.surface, "code-number", 4.5},
      {p.code_title, p.surface, "code-title", 4.5},
      {p.code_type, p.surface, "code-type", 4.5},
      {p.code_tag, p.surface, "code-tag", 4.5},
      {p.note, p.bg, "callout-note", 3.0},
      {p.tip, p.bg, "callout-tip", 3.0},
      {p.important, p.bg, "callout-important", 3.0},
      {p.warning, p.bg, "callout-warning", 3.0},
      {p.caution, p.bg, "callout-caution", 3.0},
      {p.fg, tb.header, "table-header", 4.5},
      {p.fg, tb.stripe, "table-stripe", 4.5},
      {tb.yes, tb.yes_bg, "table-yes", 4.5},
      {tb.no, tb.no_bg, "table-no", 4.5},
      {tb.unknown, tb.unknown_bg, "table-unknown", 4.5},
      {role("tab-active"), p.bg, "tab-active", 4.5},
      {p.fg, role("key-bg"), "key", 4.5},
      {p.fg, role("popover-bg"), "popover", 4.5},
      {role("annotation-text"), role("annotation-bg"), "annotation", 4.5},
      {role("find-current-text"), role("find-current"), "find-current-text", 4.5},
      {role("find-current"), role("find-highlight"), "find-current-vs-find", 1.5},
      {role("find-current"), p.bg, "find-current", 1.5},
      {role("change-highlight"), p.bg, "change-highlight", 1.5},
      {role("note-highlight"), p.bg, "note-highlight", 1.5},
      {role("find-highlight"), p.bg, "find-highlight", 1.5},
      {p.fg, role("change-highlight"), "text-on-change", text},
      {p.fg, role("note-highlight"), "text-on-note", text},
      {p.fg, role("find-highlight"), "text-on-find", text},
      {role("margin-bar"), p.bg, "margin-bar", 3.0},
      {find_mark, p.bg, "find-mark", 3.0},
  };
  // These colours replace the normal table colours in one display mode, so they are checked in
  // addition to them.
  if (const auto& hc = t.table_contrast) {
    pairs.push_back({p.fg, hc->header, "table-contrast-header", 4.5});
    pairs.push_back({p.fg, hc->stripe, "table-contrast-stripe", 4.5});
    pairs.push_back({hc->yes, hc->yes_bg, "table-contrast-yes", 4.5});
    pairs.push_back({hc->no, hc->no_bg, "table-contrast-no", 4.5});
    pairs.push_back({hc->unknown, hc->unknown_bg, "table-contrast-unknown", 4.5});
  }
  return pairs;
}

std::vector<ContrastFailure> contrast_report(const Theme& theme) {
  std::vector<ContrastFailure> out;
  for (const auto& pair : contrast_pairs(theme)) {
    const double r = contrast_on(pair.foreground, pair.background, theme.palette.bg, theme.kind);
    // The comparison is strict, so a ratio equal to the minimum passes. An empty result means that
    // no pair fell short.
    if (r < pair.minimum) out.push_back({std::string(pair.label), r, pair.minimum});
  }
  return out;
}

}  // namespace quarnel::themes
