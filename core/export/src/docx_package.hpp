#pragma once
// The parts of a Word package from a document tree, and the archive they go into.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/doc/tree.hpp"
#include "quarnel/export/header_footer.hpp"
#include "quarnel/export/options.hpp"
#include "quarnel/settings/settings.hpp"
#include "wml.hpp"

namespace quarnel::exports::docx {

// Text widths in twips; pictures are at most this × 635 EMU wide.
inline constexpr unsigned kLetterTextWidth = 9634;
inline constexpr unsigned kA4TextWidth = 9300;

// Every part, in archive order. Never fails.
std::vector<wml::Part> build_xml(const doc::Document& document,
                                 const std::optional<std::filesystem::path>& folder,
                                 const settings::Settings& settings, const std::string& title,
                                 const std::optional<ExportDate>& date,
                                 const std::vector<std::string>& keywords,
                                 const DiagramMap& diagrams);

}  // namespace quarnel::exports::docx
