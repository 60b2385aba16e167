// The reading themes as the front end lists, previews, copies and loads them.

#include <filesystem>
#include <utility>

#include "ffi_bodies.hpp"
#include "quarnel/ffi/errors.hpp"
#include "quarnel/ffi/themes.hpp"
#include "quarnel/themes/theme.hpp"
#include "quarnel/themes/theme_file.hpp"

namespace quarnel::ffi::themes {

namespace core = ::quarnel::themes;

// Converts the core's themes into summaries and style sheets for the front end. Built-in themes
// are found by id and a theme file is read from its path, but both kinds get their summary here,
// so lists and loaded files describe a theme alike.
ThemeSummary summary_of(const core::Theme& t) {
  ThemeSummary s;
  s.id = t.id;
  s.name = t.name;
  s.kind = std::string(core::text(t.kind));
  s.effect = std::string(core::text(t.effect));
  s.background = t.palette.bg;
  s.text = t.palette.fg;
  s.accent = t.palette.accent;
  s.systemAccent = t.system_accent;
  return s;
}

std::vector<ThemeSummary> builtin_themes() {
  std::vector<ThemeSummary> out;
  for (const auto& t : core::builtin()) out.push_back(summary_of(t));
  return out;
}

std::string builtin_theme_css(std::string id) {
  const core::Theme* t = core::builtin_theme(id);
  // An unknown id gives a null pointer and so an empty style sheet.
  return t ? core::theme_css(*t) : std::string();
}

std::string duplicate_builtin_theme(std::string id) {
  // Here too, an empty string means that no copy could be made.
  return core::file::duplicate_builtin_theme(id).value_or(std::string());
}

ThemeLoad load_theme_file(std::string path) {
  ThemeLoad out;
  auto loaded = core::file::read_theme_file(std::filesystem::path(path));
  // On failure only error is filled; summary and css keep their defaults.
  if (!loaded) {
    out.error = std::move(loaded.error().message);
    return out;
  }
  out.summary = summary_of(loaded->theme);
  out.css = core::theme_css(loaded->theme);
  // Warnings do not stop a load: they come back beside a usable theme.
  for (auto& w : loaded->warnings) out.warnings.push_back(std::move(w.message));
  return out;
}

}  // namespace quarnel::ffi::themes
