/*
 * Connects the FakeCore's theme callbacks to the real theme code, so tests get genuine summaries,
 * CSS, warnings and errors. Built-in and loaded themes pass through the same conversion, which
 * makes their summaries comparable field by field.
 */
#include "theme_test_core.hpp"

#include <filesystem>

#include "quarnel/themes/theme.hpp"
#include "quarnel/themes/theme_file.hpp"

namespace quarnel::app::settings::testing {

namespace {

core_api::ThemeSummary summary_of(const themes::Theme& t) {
  core_api::ThemeSummary s;
  s.id = t.id;
  s.name = t.name;
  s.kind = std::string(themes::text(t.kind));
  s.effect = std::string(themes::text(t.effect));
  s.background = t.palette.bg;
  s.text = t.palette.fg;
  s.accent = t.palette.accent;
  s.system_accent = t.system_accent;
  return s;
}

}  // namespace

// The callbacks capture nothing, so they depend on no object's lifetime.
void use_core_themes(core_api::FakeCore& core) {
  core.on_builtin_themes = [] {
    std::vector<core_api::ThemeSummary> out;
    for (const auto& t : themes::builtin()) out.push_back(summary_of(t));
    return out;
  };
  // An unknown id gives an empty string, as does a failed duplication below.
  core.on_builtin_theme_css = [](const std::string& id) {
    const auto* t = themes::builtin_theme(id);
    return t ? themes::theme_css(*t) : std::string();
  };
  core.on_duplicate_builtin_theme = [](const std::string& id) {
    return themes::file::duplicate_builtin_theme(id).value_or(std::string());
  };
  core.on_load_theme_file = [](const std::string& path) {
    core_api::ThemeLoad out;
    auto loaded = themes::file::read_theme_file(std::filesystem::path(path));
    // A failed read sets only the error and leaves the summary empty, which is how callers tell
    // the two outcomes apart.
    if (!loaded) {
      out.error = loaded.error().message;
      return out;
    }
    out.summary = summary_of(loaded->theme);
    out.css = themes::theme_css(loaded->theme);
    for (auto& w : loaded->warnings) out.warnings.push_back(w.message);
    return out;
  };
}

// Only the name is escaped for TOML; kind and background go in as they are and must not contain
// quotes.
std::string theme_file(const std::string& name, const std::string& kind,
                       const std::string& background) {
  return "version = 1\nname = " + themes::file::toml_string(name) + "\nkind = \"" + kind +
         "\"\n\n[colors]\nbackground = \"" + background + "\"\n";
}

}  // namespace quarnel::app::settings::testing
