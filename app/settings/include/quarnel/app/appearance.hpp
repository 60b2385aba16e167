#pragma once
// The reader's appearance, text size and change-highlighting settings, the page's base font
// size and body weight, and the large-text flag the page adapts to.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::app::settings {

class DefaultsStore;

enum class AppearanceSetting { automatic, light, dark };
enum class ColorScheme { light, dark };

inline constexpr std::array<AppearanceSetting, 3> kAppearanceSettings = {
    AppearanceSetting::automatic, AppearanceSetting::light, AppearanceSetting::dark};
std::string_view raw_value(AppearanceSetting s);
std::string_view title(AppearanceSetting s);
std::optional<AppearanceSetting> appearance_from_raw(std::string_view raw);
// The colour scheme asked for; none follows the system.
std::optional<ColorScheme> color_scheme(AppearanceSetting s);
// "appearance", or automatic when absent or any other string (the raw values are case-exact).
AppearanceSetting saved_appearance(const DefaultsStore& defaults);

enum class TextSizeSetting { system, small, standard, large, larger, extra_large, huge, giant };
inline constexpr std::array<TextSizeSetting, 8> kTextSizeSettings = {
    TextSizeSetting::system, TextSizeSetting::small,  TextSizeSetting::standard,
    TextSizeSetting::large,  TextSizeSetting::larger, TextSizeSetting::extra_large,
    TextSizeSetting::huge,   TextSizeSetting::giant};
std::string_view raw_value(TextSizeSetting s);
std::string_view title(TextSizeSetting s);
std::optional<TextSizeSetting> text_size_from_raw(std::string_view raw);
// The size in points; none for system, which uses the system's text size.
std::optional<double> points(TextSizeSetting s);

enum class ChangeHighlightSetting { fade, slow, scroll, update };
inline constexpr std::array<ChangeHighlightSetting, 4> kChangeHighlightSettings = {
    ChangeHighlightSetting::fade, ChangeHighlightSetting::slow, ChangeHighlightSetting::scroll,
    ChangeHighlightSetting::update};
std::string_view raw_value(ChangeHighlightSetting s);
std::string_view title(ChangeHighlightSetting s);
std::optional<ChangeHighlightSetting> change_highlight_from_raw(std::string_view raw);
// "changeHighlightHold", or fade when absent or unrecognised.
ChangeHighlightSetting saved_change_highlight(const DefaultsStore& defaults);

// The system's body text: its size in points and whether bold text is asked for.
struct SystemText {
  double body_points = 16;
  bool bold = false;
  static constexpr SystemText standard() { return {}; }
  friend bool operator==(const SystemText&, const SystemText&) = default;
};

// The accessibility state the page adapts to.
struct DisplayFlags {
  bool reduce_transparency = false;
  bool large_text = false;
  friend bool operator==(const DisplayFlags&, const DisplayFlags&) = default;
  // Large text starts where the zoomed base size reaches 32 points.
  static bool large_text_for(double base_points, double zoom) { return base_points * zoom >= 32; }
};

namespace reading_style {
// "reading.textSize" (absent or unknown: 16); "system" rounds the system size to a half point.
double base_points(const DefaultsStore& defaults, SystemText system);
// "--qnv-font-size" and "--qnv-font-weight-body".
std::map<std::string, std::string> text_variables(const DefaultsStore& defaults, SystemText system);
// 16 as "16px", 17.5 as "17.5px".
std::string pixels(double points);
}  // namespace reading_style

// Spoken announcements. The desktop toolkit this app runs on has none to post to, so the
// seam exists for callers and does nothing; the texts are also shown visibly.
struct Announcer {
  static void announce(std::string_view text);
};

}  // namespace quarnel::app::settings
