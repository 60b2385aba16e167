#pragma once
// The reader's style choices (column width, line spacing, fonts, code and table options,
// remote images) and the values the preview page receives for them.

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "quarnel/app/appearance.hpp"
#include "quarnel/app/core_api.hpp"

namespace quarnel::app::settings {

class DefaultsStore;

enum class ReadingWidth { narrow, medium, wide, full };
enum class LineSpacing { compact, normal, relaxed };
enum class BodyFont { system, inter, serif, source_serif, rounded, hyperlegible, installed };
enum class CodeFont { system, jetbrains, menlo, installed };
enum class TableOption { wide, zebra, hover, sticky, tint };
enum class RemoteImagesSetting { ask, always };
enum class FontRole { body, code };

inline constexpr std::array<ReadingWidth, 4> kReadingWidths = {
    ReadingWidth::narrow, ReadingWidth::medium, ReadingWidth::wide, ReadingWidth::full};
inline constexpr std::array<LineSpacing, 3> kLineSpacings = {
    LineSpacing::compact, LineSpacing::normal, LineSpacing::relaxed};
inline constexpr std::array<BodyFont, 7> kBodyFonts = {
    BodyFont::system,  BodyFont::inter,        BodyFont::serif,    BodyFont::source_serif,
    BodyFont::rounded, BodyFont::hyperlegible, BodyFont::installed};
inline constexpr std::array<CodeFont, 4> kCodeFonts = {CodeFont::system, CodeFont::jetbrains,
                                                       CodeFont::menlo, CodeFont::installed};
inline constexpr std::array<TableOption, 5> kTableOptions = {
    TableOption::wide, TableOption::zebra, TableOption::hover, TableOption::sticky,
    TableOption::tint};

std::string_view raw_value(ReadingWidth v);
std::string_view raw_value(LineSpacing v);
std::string_view raw_value(BodyFont v);
std::string_view raw_value(CodeFont v);
std::string_view raw_value(TableOption v);
std::string_view raw_value(RemoteImagesSetting v);
std::string_view title(ReadingWidth v);
std::string_view title(LineSpacing v);
std::string_view title(BodyFont v);
std::string_view title(CodeFont v);
std::string_view title(TableOption v);
// What a font picker offers: every choice but "installed", which follows them once a family
// is chosen, and "rounded" and "menlo", other systems' fonts that a stored value may still
// name (they read as the system's own).
bool listed(BodyFont v);
bool listed(CodeFont v);
std::string_view menu_title(TableOption v);
std::string_view title(RemoteImagesSetting v);
// "--qnv-measure" and "--qnv-line-height".
std::string_view css_value(ReadingWidth v);
std::string_view css_value(LineSpacing v);
// The font stacks; installed fonts stand before the system stack of their role.
std::string_view css(BodyFont v);
std::string_view css(CodeFont v);
std::string defaults_key(TableOption v);
bool default_value(TableOption v);

// "privacy.remoteImages": always only for exactly "always".
RemoteImagesSetting saved_remote_images(const DefaultsStore& defaults);

namespace installed_fonts {
// The family as a CSS string, or none for a name that is empty, longer than 200
// characters, or holds control characters, "<" or ">".
std::optional<std::string> quoted(std::string_view family);
// The quoted family before its role's system stack, when `installed` holds it exactly.
std::optional<std::string> css(std::string_view family, const std::set<std::string>& installed,
                               FontRole role);
// Why a chosen family is not used, and what is used instead.
std::string missing_note(std::string_view family, FontRole role);
}  // namespace installed_fonts

// The set of family names that count as installed; asked for only when a font is "installed".
using InstalledFamilies = std::function<std::set<std::string>()>;

namespace reading_style {
// "--qnv-measure", "--qnv-font-body", "--qnv-font-mono", "--qnv-line-height", then the
// text variables (which win on a shared name).
std::map<std::string, std::string> variables(const DefaultsStore& defaults,
                                             const InstalledFamilies& installed, SystemText system);
// The note under a font picker whose chosen installed family cannot be used; none when the
// role's font is not "installed", no family is chosen, or the family is usable.
std::optional<std::string> font_note(FontRole role, const DefaultsStore& defaults,
                                     const std::set<std::string>& installed);
}  // namespace reading_style

namespace code_options {
// "lines" and "wrap", false when unset.
std::map<std::string, bool> values(const DefaultsStore& defaults);
}  // namespace code_options

namespace table_settings {
// Per option: the document's own value when it sets one, else the stored Boolean, else
// the option's default (all on but tint).
std::map<std::string, bool> effective(const DefaultsStore& defaults,
                                      const std::optional<core_api::TableOptions>& document);
}  // namespace table_settings

}  // namespace quarnel::app::settings
