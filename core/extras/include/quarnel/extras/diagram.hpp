#pragma once
// Diagram sources (Mermaid and Vega-Lite code blocks) prepared for drawing: chart data inlined
// from the document's folder, and an accessible description.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::extras {

struct PreparedDiagram {
  std::string source;      // to draw: Mermaid as written; Vega-Lite with its data file inlined
  std::string label;       // the accessible description
  bool chart = false;      // Vega-Lite rather than Mermaid
  bool described = false;  // the label came from the source, not the default
  friend bool operator==(const PreparedDiagram&, const PreparedDiagram&) = default;
};

// Chart data files are read up to this size.
inline constexpr std::uint64_t kChartDataLimit = 10 * 1024 * 1024;

// None when the block is no diagram. Data is read only from inside `folder` (the document's
// folder); without one nothing is inlined. Never fails: any problem leaves the source as it is.
std::optional<PreparedDiagram> prepare(std::string_view info, std::string_view code,
                                       const std::optional<std::filesystem::path>& folder);

// The title and description a Vega-Lite chart gives itself, joined.
std::optional<std::string> chart_description(std::string_view source);

// "title: description", either alone, or none.
std::optional<std::string> joined(const std::optional<std::string>& title,
                                  const std::optional<std::string>& description);

}  // namespace quarnel::extras
