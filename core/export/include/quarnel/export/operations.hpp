#pragma once
// What the export sheet asks of the core: export options built the same way for every
// format, the user presets text the front end hands over, the HTML export with its reading
// theme, and the sheet's previews, menus, presets and diagram cache. The C interface wraps
// these one to one.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarnel/export/diagram_cache.hpp"
#include "quarnel/export/error.hpp"
#include "quarnel/export/options.hpp"

namespace quarnel::folder {
struct Workspace;
}

namespace quarnel::exports::ops {

// The failure an operation reports: a refusal carries its bare reason, a failure the
// export error's display text or the operation's own message.
struct OpError {
  enum class Kind { Export, ExportRefused };
  Kind kind = Kind::Export;
  std::string message;
  friend bool operator==(const OpError&, const OpError&) = default;
};
OpError from_export_error(const ExportError& error);

struct SettingOverride {
  std::string key;
  std::string value;
  friend bool operator==(const SettingOverride&, const SettingOverride&) = default;
};

// A drawing as the front end sends it, under its diagram key.
struct KeyedDiagram {
  std::string hash;
  diagrams::RenderedDiagram drawing;
};

struct FixedReadingTheme {
  std::string theme;
};
struct PairReadingTheme {
  std::string light;
  std::string dark;
};
using ReadingTheme = std::variant<FixedReadingTheme, PairReadingTheme>;

// Overrides checked (refused ones dropped), the user configuration copied, settings
// resolved, drawings keyed by hash (the last of a hash wins). Never fails.
ExportOptions export_options(std::string_view document, std::string_view markdown,
                             const std::optional<std::string>& preset,
                             const std::vector<SettingOverride>& overrides,
                             const std::vector<KeyedDiagram>& diagrams);

// Replaces the process's user presets text; none clears it.
void set_user_config(std::optional<std::string> text);
std::optional<std::string> user_config();

// The standalone page. A reading theme that cannot be loaded fails before anything is
// rendered: "reading theme: …".
std::expected<std::string, OpError> export_html(std::string_view document,
                                                std::string_view markdown,
                                                const std::optional<std::string>& preset,
                                                const std::vector<SettingOverride>& overrides,
                                                const std::vector<KeyedDiagram>& diagrams,
                                                const std::optional<ReadingTheme>& reading_theme);

// The document as an EPUB book.
std::expected<std::string, OpError> export_epub(std::string_view document,
                                                std::string_view markdown,
                                                const std::optional<std::string>& preset,
                                                const std::vector<SettingOverride>& overrides,
                                                const std::vector<KeyedDiagram>& diagrams);

// The open folder as one EPUB book, with options built as for "index.md" at its root.
std::expected<std::string, OpError> export_epub_book(const folder::Workspace& workspace,
                                                     const std::optional<std::string>& preset,
                                                     const std::vector<SettingOverride>& overrides,
                                                     const std::vector<KeyedDiagram>& diagrams);

// --- the export sheet ---

struct SettingValue {
  std::string key;
  std::string value;
  friend bool operator==(const SettingValue&, const SettingValue&) = default;
};

// What an export would use, without exporting: settings with their sources and warnings,
// the header and footer as text, and the refusal an export would meet.
struct ExportPreview {
  std::optional<std::string> preset;
  std::vector<std::string> presets;
  std::string theme;                        // "technical", "report" or "minimal"
  std::string paper;                        // "letter" or "a4"
  std::vector<std::string> header, footer;  // left, center, right
  std::optional<std::string> watermark;
  std::vector<SettingValue> values;  // byte order of the key
  std::vector<std::string> warnings;
  std::optional<std::string> refusal;
  std::vector<std::string> sources;
};
ExportPreview export_preview(std::string_view document, std::string_view markdown,
                             const std::optional<std::string>& preset,
                             const std::vector<SettingOverride>& overrides);

struct ExportChoice {
  std::string id;
  std::string title;
  friend bool operator==(const ExportChoice&, const ExportChoice&) = default;
};
struct ExportMenus {
  std::vector<ExportChoice> presets, themes, papers;
};
ExportMenus export_menus();

std::vector<SettingOverride> builtin_preset(std::string_view name);

struct UserPreset {
  std::string name;
  std::vector<SettingOverride> values;
  friend bool operator==(const UserPreset&, const UserPreset&) = default;
};
std::expected<std::vector<UserPreset>, OpError> parse_user_presets(std::string_view text);
std::string write_user_presets(const std::vector<UserPreset>& presets);

std::optional<KeyedDiagram> read_cached_diagram(std::string_view folder, std::string_view hash);
// Failures to write are dropped: a drawing that is not cached is drawn again next time.
void write_cached_diagram(std::string_view folder, const KeyedDiagram& diagram);

std::vector<diagrams::DiagramSource> export_diagram_sources(
    std::string_view markdown, const std::optional<std::string>& document);

}  // namespace quarnel::exports::ops
