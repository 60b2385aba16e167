/*
 * Translates between the strings kept in the settings and what an export needs: a format, a preset
 * and a list of overrides. saved reads the stored preset, theme and paper and passes the last two
 * through overrides, which adds the stored policy for "dirty"; an empty string counts as not set
 * throughout. The other functions give the ids, types, titles and file names that go with a
 * choice. builtin_menus asks the core once and shares the answer.
 */
#include "quarnel/app/export_choices.hpp"

#include <filesystem>
#include <memory>
#include <mutex>

namespace quarnel::app::exports {

// The match is exact, so an unknown, empty or differently written value ("rtf", "", "PDF ") falls
// back to PDF.
ExportFormat format_of(std::string_view stored) {
  if (stored == "docx") return ExportFormat::docx;
  if (stored == "html") return ExportFormat::html;
  if (stored == "epub") return ExportFormat::epub;
  return ExportFormat::pdf;
}

// The inverse of format_of for its four ids. PDF is returned after the switch, so a value is
// returned on every path.
std::string_view format_id(ExportFormat format) {
  switch (format) {
    case ExportFormat::docx:
      return "docx";
    case ExportFormat::html:
      return "html";
    case ExportFormat::epub:
      return "epub";
    case ExportFormat::pdf:
      break;
  }
  return "pdf";
}

// The stored id doubles as the file extension, without a dot; a new format whose two differ needs
// its own switch here.
std::string_view extension(ExportFormat format) { return format_id(format); }

std::string_view mime_type(ExportFormat format) {
  switch (format) {
    case ExportFormat::docx:
      return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    case ExportFormat::html:
      return "text/html";
    case ExportFormat::epub:
      return "application/epub+zip";
    case ExportFormat::pdf:
      break;
  }
  return "application/pdf";
}

ExportFormat saved_format(const settings::DefaultsStore& defaults) {
  return format_of(defaults.string(kFormatKey).value_or("pdf"));
}

// Theme and paper come from the caller, "dirty" from the settings. The order is fixed as dirty,
// theme, paper, and the tests compare it.
std::vector<core_api::SettingOverride> overrides(std::string_view theme, std::string_view paper,
                                                 const settings::DefaultsStore& defaults) {
  std::vector<core_api::SettingOverride> out;
  if (auto dirty = defaults.string(kDirtyKey); dirty && !dirty->empty())
    out.push_back({"dirty", *dirty});
  if (!theme.empty()) out.push_back({"theme", std::string(theme)});
  if (!paper.empty()) out.push_back({"paper", std::string(paper)});
  return out;
}

SavedChoices saved(const settings::DefaultsStore& defaults) {
  SavedChoices out;
  if (auto preset = defaults.string(kPresetKey); preset && !preset->empty()) out.preset = *preset;
  // The temporaries live until the call ends, so the views on them stay valid while overrides
  // copies the text.
  out.overrides = overrides(defaults.string(kThemeKey).value_or(""),
                            defaults.string(kPaperKey).value_or(""), defaults);
  return out;
}

const core_api::ExportMenus& builtin_menus(core_api::CoreApi& core) {
  // Kept for the process; the core's lists do not change while it runs.
  static std::once_flag once;
  // Filled from the core of the first call; a different core passed later is not asked. Threads
  // that arrive during the first call wait for it.
  static std::unique_ptr<core_api::ExportMenus> menus;
  std::call_once(once,
                 [&core] { menus = std::make_unique<core_api::ExportMenus>(core.export_menus()); });
  return *menus;
}

// An unset value and an id missing from the list both show as an ellipsis.
std::string choice_title(const std::optional<std::string>& value,
                         const std::vector<core_api::ExportChoice>& choices) {
  if (value)
    for (const auto& c : choices)
      if (c.id == *value) return c.title;
  return "…";
}

std::optional<std::string> preview_value(const core_api::ExportPreview& preview,
                                         std::string_view key) {
  // The first entry with the key decides, even when empty: "version" given as "" and then "2"
  // yields no value.
  for (const auto& v : preview.values)
    if (v.key == key) return v.value.empty() ? std::nullopt : std::optional(v.value);
  return std::nullopt;
}

// Only the last extension is replaced: "/d/my.notes.adoc" as docx becomes "my.notes.docx".
std::string proposed_name(const std::string& document, bool with_notes, ExportFormat format) {
  std::string name = std::filesystem::path(document).stem().string();
  if (name.empty()) name = "Untitled";
  if (with_notes) name += " (notes)";
  name += ".";
  name += extension(format);
  return name;
}

}  // namespace quarnel::app::exports
