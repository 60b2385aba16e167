#pragma once
// The resolved request of one export: settings, the document's place and format, and the
// diagrams the front end has drawn for it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quarnel/review/model.hpp"
#include "quarnel/settings/settings.hpp"
#include "quarnel/util/format.hpp"

namespace quarnel::exports {

namespace diagrams {

// One drawing made by the front end; sizes are CSS pixels.
struct RenderedDiagram {
  std::string svg;
  std::optional<std::string> png;
  double width = 0;
  double height = 0;
  friend bool operator==(const RenderedDiagram&, const RenderedDiagram&) = default;
};

}  // namespace diagrams

struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    return std::hash<std::string_view>{}(s);
  }
};
// Drawings by diagram key (16 lower-case hexadecimal digits).
using DiagramMap =
    std::unordered_map<std::string, diagrams::RenderedDiagram, KeyHash, std::equal_to<>>;

namespace notes {
enum class NoteOrigin : std::uint8_t { Mine = 0, Repository = 1 };
}  // namespace notes

// The reviews a PDF export prints, in order, and whether only open notes (and those marked
// to keep) are printed.
struct NoteSelection {
  std::vector<std::pair<review::Review, notes::NoteOrigin>> reviews;
  bool open_only = false;
};

struct ExportOptions {
  settings::Settings settings;
  std::optional<std::int64_t> timestamp;  // fixes the export date when present
  std::optional<std::filesystem::path> document;
  DiagramMap diagrams;
  util::format::Format format = util::format::Format::Markdown;
  std::optional<NoteSelection> notes;  // the PDF export's review notes; none after `resolve`

  // Settings through settings::resolve_with_user with the arguments as given; never fails.
  static ExportOptions resolve(const std::optional<std::filesystem::path>& document,
                               std::string_view text, const std::optional<std::string>& preset,
                               const std::vector<settings::Override>& overrides,
                               const std::optional<std::string>& user_config);
};

}  // namespace quarnel::exports
