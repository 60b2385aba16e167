/*
 * Answers what a front end asks around an export: a preview of the resolved settings, menu
 * choices, user presets in and out, and diagrams with their cache. The preview uses
 * export_options() and header_footer(), so overrides and placeholders follow the same rules as in
 * an export. Much of the rest converts between the settings' maps and flat lists of keys and
 * values.
 */
#include <algorithm>

#include "quarnel/export/header_footer.hpp"
#include "quarnel/export/operations.hpp"
#include "quarnel/util/utf8.hpp"
#include "quarnel/site/dialect_for.hpp"

namespace quarnel::exports::ops {

namespace {

std::vector<SettingOverride> as_overrides(const settings::Values& values) {
  std::vector<SettingOverride> out;
  out.reserve(values.size());
  for (const auto& [k, v] : values) out.push_back({k, v});
  return out;
}

}  // namespace

ExportPreview export_preview(std::string_view document, std::string_view markdown,
                             const std::optional<std::string>& preset,
                             const std::vector<SettingOverride>& overrides) {
  // The diagram list is left empty because the preview fills in settings and slots but draws no
  // page.
  const ExportOptions options = export_options(document, markdown, preset, overrides, {});
  const HeaderFooter hf = header_footer(markdown, options);
  const settings::Settings& s = options.settings;
  ExportPreview out;
  out.preset = s.preset;
  out.presets = s.presets;
  out.theme = std::string(settings::theme::name(s.theme()));
  out.paper = s.paper() == settings::theme::Paper::A4 ? "a4" : "letter";
  out.header.assign(hf.header.begin(), hf.header.end());
  out.footer.assign(hf.footer.begin(), hf.footer.end());
  out.watermark = s.watermark();
  for (const auto& [k, v] : s.values) out.values.push_back({k, v});
  out.warnings = s.warnings;
  // Job::checked() is not called here, so a refusal is reported as part of a preview that is
  // otherwise complete.
  out.refusal = s.refusal();
  // A path need not be valid UTF-8, hence the lossy conversion.
  for (const auto& p : s.sources) out.sources.push_back(util::utf8::lossy(p.native()));
  return out;
}

ExportMenus export_menus() {
  ExportMenus menus;
  for (const std::string_view id : {"draft", "client", "confidential"})
    menus.presets.push_back({std::string(id), settings::preset_title(id)});
  menus.themes = {{"technical", "Technical"}, {"report", "Report"}, {"minimal", "Minimal"}};
  // These ids are the strings export_preview() puts in its paper field, so the two places must
  // change together.
  menus.papers = {{"letter", "US Letter"}, {"a4", "A4"}};
  return menus;
}

std::vector<SettingOverride> builtin_preset(std::string_view name) {
  const auto values = settings::builtin_preset(name);
  // An unknown name gives an empty list, just as a preset without values would.
  return values ? as_overrides(*values) : std::vector<SettingOverride>{};
}

std::expected<std::vector<UserPreset>, OpError> parse_user_presets(std::string_view text) {
  auto parsed = settings::parse_user_presets(text);
  if (!parsed)
    return std::unexpected(OpError{OpError::Kind::Export, std::move(parsed.error().message)});
  std::vector<UserPreset> out;
  out.reserve(parsed->size());
  for (const auto& p : *parsed) out.push_back({p.name, as_overrides(p.values)});
  return out;
}

std::string write_user_presets(const std::vector<UserPreset>& presets) {
  std::vector<settings::UserPreset> out;
  out.reserve(presets.size());
  for (const auto& p : presets) {
    std::vector<SettingOverride> sorted = p.values;
    // The sort must be stable: equal keys keep their order, so the last one given wins below.
    // "title" set to "A" and then to "B" is written as "B".
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const SettingOverride& a, const SettingOverride& b) { return a.key < b.key; });
    settings::UserPreset preset{p.name, {}};
    for (auto& o : sorted) preset.values.insert_or_assign(std::move(o.key), std::move(o.value));
    out.push_back(std::move(preset));
  }
  return settings::write_user_presets(out);
}

std::optional<KeyedDiagram> read_cached_diagram(std::string_view folder, std::string_view hash) {
  auto drawing = diagrams::read_cached(std::filesystem::path(folder), hash);
  if (!drawing) return std::nullopt;
  // The hash travels with the drawing, so the pair can go straight into the diagram list of an
  // export.
  return KeyedDiagram{std::string(hash), std::move(*drawing)};
}

// The outcome of the write is dropped, so the caller is not told whether the drawing was stored.
void write_cached_diagram(std::string_view folder, const KeyedDiagram& diagram) {
  (void)diagrams::write_cached(std::filesystem::path(folder), diagram.hash, diagram.drawing);
}

std::vector<diagrams::DiagramSource> export_diagram_sources(
    std::string_view markdown, const std::optional<std::string>& document) {
  std::optional<std::filesystem::path> path;
  if (document) path = std::filesystem::path(*document);
  const structure::dialect::Dialect dialect =
      path ? site::dialect_for(*path) : structure::dialect::Dialect{};
  std::optional<std::filesystem::path> folder;
  // A bare name such as "notes.md" has no parent and leaves the folder unset, yet it still decides
  // dialect and format; "docs/notes.md" gives the folder "docs".
  if (path && path->has_parent_path()) folder = path->parent_path();
  return diagrams::diagram_sources_with(markdown, util::format::of_opt(path), folder, dialect);
}

}  // namespace quarnel::exports::ops
