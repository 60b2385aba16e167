/*
 * Converts the appearance, text size and change highlight settings between enum values, stored
 * strings and titles, and derives the page's font variables from them. Stored text comes from the
 * defaults store and goes through one shared lookup; whatever is absent or unknown falls back to a
 * fixed default, so reading a setting cannot fail. The text size then becomes a number of points
 * and, with the desktop's bold flag, a set of CSS values.
 */
#include "quarnel/app/appearance.hpp"

#include <cmath>
#include <fmt/format.h>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"

namespace quarnel::app::settings {

namespace {

// Compares with each value's own spelling, so parsing cannot drift from raw_value(). The match is
// exact: "Dark" or an empty string finds nothing.
template <class E, std::size_t N>
std::optional<E> from_raw(const std::array<E, N>& all, std::string_view raw) {
  for (E e : all)
    if (raw_value(e) == raw) return e;
  return std::nullopt;
}

}  // namespace

std::string_view raw_value(AppearanceSetting s) {
  switch (s) {
    case AppearanceSetting::automatic:
      return "auto";
    case AppearanceSetting::light:
      return "light";
    case AppearanceSetting::dark:
      return "dark";
  }
  // Reached only by a value that is none of the enumerators, such as one cast from an integer; it
  // reads as the default.
  return "auto";
}

std::string_view title(AppearanceSetting s) {
  switch (s) {
    case AppearanceSetting::automatic:
      return "Auto";
    case AppearanceSetting::light:
      return "Light";
    case AppearanceSetting::dark:
      return "Dark";
  }
  return "Auto";
}

std::optional<AppearanceSetting> appearance_from_raw(std::string_view raw) {
  return from_raw(kAppearanceSettings, raw);
}

// None for automatic: the setting itself forces neither scheme.
std::optional<ColorScheme> color_scheme(AppearanceSetting s) {
  if (s == AppearanceSetting::light) return ColorScheme::light;
  if (s == AppearanceSetting::dark) return ColorScheme::dark;
  return std::nullopt;
}

// A missing key becomes an empty string, which matches no setting, so unset and unknown values
// both end as automatic.
AppearanceSetting saved_appearance(const DefaultsStore& defaults) {
  return appearance_from_raw(defaults.string(defaults::key::appearance).value_or(""))
      .value_or(AppearanceSetting::automatic);
}

// Apart from "system", these strings are also the sizes: points() reads their digits as a number,
// so each must stay a plain decimal integer.
std::string_view raw_value(TextSizeSetting s) {
  switch (s) {
    case TextSizeSetting::system:
      return "system";
    case TextSizeSetting::small:
      return "14";
    case TextSizeSetting::standard:
      return "16";
    case TextSizeSetting::large:
      return "18";
    case TextSizeSetting::larger:
      return "20";
    case TextSizeSetting::extra_large:
      return "24";
    case TextSizeSetting::huge:
      return "28";
    case TextSizeSetting::giant:
      return "32";
  }
  return "16";
}

std::string_view title(TextSizeSetting s) {
  switch (s) {
    case TextSizeSetting::system:
      return "Follow System";
    case TextSizeSetting::small:
      return "Small";
    case TextSizeSetting::standard:
      return "Default";
    case TextSizeSetting::large:
      return "Large";
    case TextSizeSetting::larger:
      return "Larger";
    case TextSizeSetting::extra_large:
      return "Extra Large";
    case TextSizeSetting::huge:
      return "Huge";
    case TextSizeSetting::giant:
      return "Giant";
  }
  return "Default";
}

std::optional<TextSizeSetting> text_size_from_raw(std::string_view raw) {
  return from_raw(kTextSizeSettings, raw);
}

// None for system, whose size comes from the desktop. Otherwise the number is built digit by
// digit: "14" gives 1, then 1 * 10 + 4 = 14.
std::optional<double> points(TextSizeSetting s) {
  if (s == TextSizeSetting::system) return std::nullopt;
  const std::string_view raw = raw_value(s);
  double v = 0;
  for (char c : raw) v = v * 10 + (c - '0');
  return v;
}

std::string_view raw_value(ChangeHighlightSetting s) {
  switch (s) {
    case ChangeHighlightSetting::fade:
      return "fade";
    case ChangeHighlightSetting::slow:
      return "slow";
    case ChangeHighlightSetting::scroll:
      return "scroll";
    case ChangeHighlightSetting::update:
      return "update";
  }
  return "fade";
}

std::string_view title(ChangeHighlightSetting s) {
  switch (s) {
    case ChangeHighlightSetting::fade:
      return "Fade after a few seconds";
    case ChangeHighlightSetting::slow:
      return "Fade slowly (about 30 seconds)";
    case ChangeHighlightSetting::scroll:
      return "Keep until scrolled past";
    case ChangeHighlightSetting::update:
      return "Keep until the next change";
  }
  return "Fade after a few seconds";
}

std::optional<ChangeHighlightSetting> change_highlight_from_raw(std::string_view raw) {
  return from_raw(kChangeHighlightSettings, raw);
}

ChangeHighlightSetting saved_change_highlight(const DefaultsStore& defaults) {
  return change_highlight_from_raw(
             defaults.string(defaults::key::change_highlight_hold).value_or(""))
      .value_or(ChangeHighlightSetting::fade);
}

namespace reading_style {

// A size chosen in the settings wins over the desktop's. With nothing valid stored the result is
// 16 and not the system size; only a stored "system" gets as far as the body size below.
double base_points(const DefaultsStore& defaults, SystemText system) {
  const auto setting = text_size_from_raw(defaults.string(defaults::key::text_size).value_or(""))
                           .value_or(TextSizeSetting::standard);
  if (auto p = points(setting)) return *p;
  // Whole or half points: std::round rounds halves away from zero.
  const double body = std::isfinite(system.body_points) ? system.body_points : 16;
  // Doubling before rounding keeps the halves: 14.7 becomes 29.4, then 29, then 14.5.
  return std::round(body * 2) / 2;
}

std::string pixels(double points) {
  // Whole sizes print without a decimal part: 16 as "16px", 14.5 as "14.5px". The bound keeps the
  // cast inside the range of long long; infinity fails it and takes the other path.
  if (points == std::trunc(points) && std::fabs(points) < 1e15)
    return fmt::format("{}px", static_cast<long long>(points));
  return fmt::format("{}px", points);
}

std::map<std::string, std::string> text_variables(const DefaultsStore& defaults,
                                                  SystemText system) {
  return {
      {"--qnv-font-size", pixels(base_points(defaults, system))},
      {"--qnv-font-weight-body", system.bold ? "600" : "400"},
  };
}

}  // namespace reading_style

void Announcer::announce(std::string_view) {}

}  // namespace quarnel::app::settings
