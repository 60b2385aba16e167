/*
 * Lets a front end export with plain strings and lists, and answers with a page or an OpError.
 * export_html() loads the reading theme, gathers the options through export_options() and
 * translates a failure of the export. The user's presets text is state shared by the whole
 * process: set_user_config() replaces it, and export_options() takes a copy, so it has to be set
 * before the exports that should see it.
 */
#include "quarnel/export/operations.hpp"

#include <mutex>

#include "quarnel/export/standalone.hpp"
#include "quarnel/themes/theme_file.hpp"

namespace quarnel::exports::ops {

namespace {

// The user's presets text as the front end last handed it over; the core never reads the
// file itself.
struct UserConfig {
  std::mutex mutex;
  std::optional<std::string> text;
};
UserConfig& user_config_slot() {
  // Created on first use, so it does not depend on the order in which statics are initialised.
  static UserConfig slot;
  return slot;
}

std::optional<std::filesystem::path> document_path(std::string_view document) {
  // An empty string means a document without a path, which differs from a path that is empty.
  if (document.empty()) return std::nullopt;
  return std::filesystem::path(document);
}

}  // namespace

// A refusal keeps its own kind and its bare text, so callers can tell it from a failure; the other
// kinds get the wording of display().
OpError from_export_error(const ExportError& error) {
  if (error.kind == ExportError::Kind::Refused) return {OpError::Kind::ExportRefused, error.text};
  return {OpError::Kind::Export, error.display()};
}

void set_user_config(std::optional<std::string> text) {
  auto& slot = user_config_slot();
  std::lock_guard lock(slot.mutex);
  slot.text = std::move(text);
}

std::optional<std::string> user_config() {
  auto& slot = user_config_slot();
  std::lock_guard lock(slot.mutex);
  // The copy is made while the lock is held; a reference would let another thread change the text
  // under the reader.
  return slot.text;
}

ExportOptions export_options(std::string_view document, std::string_view markdown,
                             const std::optional<std::string>& preset,
                             const std::vector<SettingOverride>& overrides,
                             const std::vector<KeyedDiagram>& diagrams) {
  std::vector<settings::Override> checked;
  checked.reserve(overrides.size());
  // An override that does not validate is skipped and the export goes on with the rest.
  for (const auto& o : overrides)
    if (auto ok = settings::validate_override(o.key, o.value)) checked.push_back(std::move(*ok));
  const std::optional<std::string> user = user_config();
  ExportOptions options =
      ExportOptions::resolve(document_path(document), markdown, preset, checked, user);
  // When two drawings share a hash, the later one is kept.
  for (const auto& d : diagrams) options.diagrams.insert_or_assign(d.hash, d.drawing);
  return options;
}

std::expected<std::string, OpError> export_html(std::string_view document,
                                                std::string_view markdown,
                                                const std::optional<std::string>& preset,
                                                const std::vector<SettingOverride>& overrides,
                                                const std::vector<KeyedDiagram>& diagrams,
                                                const std::optional<ReadingTheme>& reading_theme) {
  // Turns a theme that cannot be loaded into an export error, so the call ends before any options
  // are resolved.
  const auto load = [](const std::string& id) -> std::expected<themes::Theme, OpError> {
    auto loaded = themes::load_theme(id);
    if (!loaded)
      return std::unexpected(
          OpError{OpError::Kind::Export, "reading theme: " + loaded.error().message});
    return std::move(loaded->theme);
  };
  html::HtmlOptions page;
  // With no reading theme given, the page options keep their default.
  if (reading_theme) {
    if (const auto* fixed = std::get_if<FixedReadingTheme>(&*reading_theme)) {
      auto theme = load(fixed->theme);
      if (!theme) return std::unexpected(theme.error());
      page.reading_theme = html::FixedTheme{std::move(*theme)};
    } else {
      // Whatever is not a fixed theme is taken to be a pair; std::get throws otherwise, so another
      // kind of theme needs a branch of its own. Both halves must load, and the light one's error
      // is reported first.
      const auto& pair = std::get<PairReadingTheme>(*reading_theme);
      auto light = load(pair.light);
      if (!light) return std::unexpected(light.error());
      auto dark = load(pair.dark);
      if (!dark) return std::unexpected(dark.error());
      page.reading_theme = html::ThemePair{std::move(*light), std::move(*dark)};
    }
  }
  const ExportOptions options = export_options(document, markdown, preset, overrides, diagrams);
  auto result = html::html_with(markdown, options, page);
  if (!result) return std::unexpected(from_export_error(result.error()));
  return std::move(*result);
}

}  // namespace quarnel::exports::ops
