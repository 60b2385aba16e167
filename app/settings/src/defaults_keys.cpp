/*
 * Holds the allowed values and the fallback of each multiple-choice setting, and reads settings so
 * that callers get a usable value whatever the store contains. choice() looks the key up in one
 * table and checks the stored string against that row; the numeric readers round or clamp instead.
 * Reading does not write a corrected value back.
 */
#include "quarnel/app/defaults_keys.hpp"

#include <algorithm>
#include <cmath>

#include "quarnel/app/defaults_store.hpp"

namespace quarnel::app::settings::defaults {
namespace key {

// The path is appended as given, so two spellings of one folder, say with and without a trailing
// slash, make two keys.
std::string folder_last_page(std::string_view folder_path) {
  std::string out(folder_last_page_prefix);
  out += folder_path;
  return out;
}

}  // namespace key

namespace {

using namespace std::string_view_literals;
constexpr std::string_view kAppearance[] = {"auto"sv, "light"sv, "dark"sv};
constexpr std::string_view kWidth[] = {"narrow"sv, "medium"sv, "wide"sv, "full"sv};
constexpr std::string_view kBodyFont[] = {"system"sv,      "inter"sv,   "serif"sv,
                                          "sourceSerif"sv, "rounded"sv, "hyperlegible"sv,
                                          "installed"sv};
constexpr std::string_view kCodeFont[] = {"system"sv, "jetbrains"sv, "menlo"sv, "installed"sv};
constexpr std::string_view kSpacing[] = {"compact"sv, "normal"sv, "relaxed"sv};
// Same spellings as raw_value(TextSizeSetting); change both together, or a value accepted here
// will not parse there.
constexpr std::string_view kTextSize[] = {"system"sv, "14"sv, "16"sv, "18"sv,
                                          "20"sv,     "24"sv, "28"sv, "32"sv};
constexpr std::string_view kRemoteImages[] = {"ask"sv, "always"sv};
constexpr std::string_view kKeyboard[] = {"off"sv, "vim"sv, "emacs"sv};
constexpr std::string_view kSequenceTimeout[] = {"1"sv, "2"sv, "4"sv, "never"sv};
constexpr std::string_view kHold[] = {"fade"sv, "slow"sv, "scroll"sv, "update"sv};
constexpr std::string_view kOnReopen[] = {"fresh"sv, "keep"sv};
constexpr std::string_view kAudience[] = {"agent"sv, "message"sv, "report"sv};
constexpr std::string_view kAtLaunch[] = {"reopenElseStart"sv, "start"sv, "nothing"sv};

// Each row is key, fallback, allowed values. choice() returns the fallback without checking it, so
// it must be one of the row's own values.
constexpr Choice kChoices[] = {
    {key::appearance, "auto", kAppearance},
    {key::reading_width, "medium", kWidth},
    {key::body_font, "system", kBodyFont},
    {key::code_font, "system", kCodeFont},
    {key::line_spacing, "normal", kSpacing},
    {key::text_size, "16", kTextSize},
    {key::remote_images, "ask", kRemoteImages},
    {key::keyboard_navigation, "off", kKeyboard},
    {key::key_sequence_timeout, "1", kSequenceTimeout},
    {key::change_highlight_hold, "fade", kHold},
    {key::compare_on_reopen, "fresh", kOnReopen},
    {key::share_audience, "agent", kAudience},
    {key::at_launch, "reopenElseStart", kAtLaunch},
};

}  // namespace

// The pointer leads into a constant table and stays valid for the whole run; null for a key that
// is not a multiple-choice setting.
const Choice* choice_of(std::string_view k) {
  for (const auto& c : kChoices)
    if (c.key == k) return &c;
  return nullptr;
}

// Empty for a key outside the table. A stored string that is not in the row counts as unset.
std::string choice(const DefaultsStore& store, std::string_view k) {
  const Choice* c = choice_of(k);
  if (!c) return {};
  auto stored = store.string(k);
  if (stored && std::find(c->values.begin(), c->values.end(), *stored) != c->values.end())
    return *stored;
  return std::string(c->fallback);
}

double read_aloud_rate(const DefaultsStore& store) {
  auto v = store.number(key::read_aloud_rate);
  if (!v) return 1.0;
  // Rounds to tenths, then clamps: 1.26 becomes 12.6, 13 and 1.3, while 3 ends at 2.0.
  return std::clamp(std::round(*v * 10.0) / 10.0, 0.5, 2.0);
}

double default_zoom(const DefaultsStore& store) {
  auto v = store.number(key::default_zoom);
  // Zero and negative values mean no zoom was set and give 1.0, not the lower limit; 0.2 does get
  // raised to 0.5.
  if (!v || *v <= 0) return 1.0;
  return std::clamp(*v, 0.5, 3.0);
}

}  // namespace quarnel::app::settings::defaults
