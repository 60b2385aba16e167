#pragma once
// The reader's export choices as the settings keep them, so every way out of the app (the
// export sheet, printing) starts from the same preset, theme and paper; and the pieces of
// an export that follow from them: the format, the file name offered, the overrides.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/defaults_store.hpp"

namespace quarnel::app::exports {

inline constexpr std::string_view kPresetKey = "export.preset";
inline constexpr std::string_view kThemeKey = "export.theme";
inline constexpr std::string_view kPaperKey = "export.paper";
inline constexpr std::string_view kFormatKey = "export.format";
inline constexpr std::string_view kReadingThemeKey = "export.readingTheme";
inline constexpr std::string_view kDirtyKey = "export.dirty";

enum class ExportFormat { pdf, docx, html, epub };

// The stored text's format; anything else (an older or a hand-edited value) is PDF.
ExportFormat format_of(std::string_view stored);
std::string_view format_id(ExportFormat format);
std::string_view extension(ExportFormat format);
std::string_view mime_type(ExportFormat format);
// The format the settings hold.
ExportFormat saved_format(const settings::DefaultsStore& defaults);

// "dirty" from the settings, then "theme", then "paper"; empty texts add nothing.
std::vector<core_api::SettingOverride> overrides(std::string_view theme, std::string_view paper,
                                                 const settings::DefaultsStore& defaults);

struct SavedChoices {
  std::optional<std::string> preset;  // none for an empty or missing text
  std::vector<core_api::SettingOverride> overrides;
  friend bool operator==(const SavedChoices&, const SavedChoices&) = default;
};
SavedChoices saved(const settings::DefaultsStore& defaults);

// The core's built-in presets, themes and papers, asked for once per process.
const core_api::ExportMenus& builtin_menus(core_api::CoreApi& core);

// The title of the choice whose id is `value`; "…" when there is none to name.
std::string choice_title(const std::optional<std::string>& value,
                         const std::vector<core_api::ExportChoice>& choices);
// The value of the setting `key` in the preview; none when absent or empty.
std::optional<std::string> preview_value(const core_api::ExportPreview& preview,
                                         std::string_view key);

// The name the save dialog offers: the document's stem, " (notes)" when the notes go in,
// the format's extension.
std::string proposed_name(const std::string& document, bool with_notes, ExportFormat format);

}  // namespace quarnel::app::exports
