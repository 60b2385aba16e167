/*
 * Works out which theme id a document is shown with, from stored preferences, the current
 * appearance and whether it is being presented. The `saved` functions read the store, and the
 * overloads of `resolve` and `export_choice` that take a store pass those values on to the ones
 * that take plain values. Ids are checked through the ThemeExists callback at the time of use, so
 * a stored id whose theme is gone falls back without the stored value being changed.
 */
#include "quarnel/app/reading_theme.hpp"

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"

namespace quarnel::app::settings {

namespace key = defaults::key;

namespace {
std::optional<std::string> non_empty(const DefaultsStore& d, std::string_view k) {
  auto s = d.string(k);
  if (!s || s->empty()) return std::nullopt;
  return s;
}
// With no callback set each id is refused, so `resolve` ends at the default pair and returns
// nullopt.
bool accepts(const ThemeExists& exists, const std::string& id) { return exists && exists(id); }
}  // namespace

AutoThemePair ReadingThemeChoice::saved_auto_pair(const DefaultsStore& d) {
  return {
      non_empty(d, key::reading_theme_light).value_or(std::string(reading_theme::kDefaultLight)),
      non_empty(d, key::reading_theme_dark).value_or(std::string(reading_theme::kDefaultDark))};
}

ReadingThemeChoice ReadingThemeChoice::saved(const DefaultsStore& d) {
  auto id = non_empty(d, key::reading_theme);
  if (id && *id != reading_theme::kAuto) return fixed_theme(std::move(*id));
  return automatic(saved_auto_pair(d));
}

std::optional<std::string> ReadingThemeChoice::saved_present(const DefaultsStore& d) {
  auto id = non_empty(d, key::present_theme);
  if (!id || *id == reading_theme::kSamePresentTheme) return std::nullopt;
  return id;
}

namespace reading_theme {

std::optional<std::string> resolve(const ReadingThemeChoice& choice, const AutoThemePair& auto_pair,
                                   const std::optional<std::string>& present,
                                   bool appearance_is_dark, bool presenting,
                                   const ThemeExists& exists) {
  // The presentation theme wins only while presenting; if its theme is gone, the reading theme
  // below is used instead.
  if (presenting && present && accepts(exists, *present)) return present;
  if (choice.fixed && accepts(exists, *choice.fixed)) return choice.fixed;
  // A fixed choice gets here only when its theme is gone, and then the separately passed pair
  // stands in for it.
  AutoThemePair pair = choice.fixed ? auto_pair : choice.pair;
  if (!accepts(exists, pair.light)) pair.light = kDefaultLight;
  if (!accepts(exists, pair.dark)) pair.dark = kDefaultDark;
  // Two defaults give nullopt, not an id. With a custom light theme and the default dark one, a
  // dark appearance returns kDefaultDark by name.
  if (pair.light == kDefaultLight && pair.dark == kDefaultDark) return std::nullopt;
  return appearance_is_dark ? pair.dark : pair.light;
}

std::optional<std::string> resolve(const DefaultsStore& d, bool appearance_is_dark, bool presenting,
                                   const ThemeExists& exists) {
  return resolve(ReadingThemeChoice::saved(d), ReadingThemeChoice::saved_auto_pair(d),
                 ReadingThemeChoice::saved_present(d), appearance_is_dark, presenting, exists);
}

ReadingThemeChoice export_choice(const ReadingThemeChoice& choice, const AutoThemePair& auto_pair,
                                 const ThemeExists& exists) {
  if (choice.fixed && accepts(exists, *choice.fixed)) return choice;
  AutoThemePair pair = choice.fixed ? auto_pair : choice.pair;
  if (!accepts(exists, pair.light)) pair.light = kDefaultLight;
  if (!accepts(exists, pair.dark)) pair.dark = kDefaultDark;
  // Unlike `resolve`, a pair of defaults is returned as an explicit automatic choice.
  return ReadingThemeChoice::automatic(std::move(pair));
}

ReadingThemeChoice export_choice(const DefaultsStore& d, const ThemeExists& exists) {
  return export_choice(ReadingThemeChoice::saved(d), ReadingThemeChoice::saved_auto_pair(d),
                       exists);
}

}  // namespace reading_theme

}  // namespace quarnel::app::settings
