/*
 * Gathers what one export needs, with the settings resolved from document, text, preset, overrides
 * and the user's presets.
 */
#include "quarnel/export/options.hpp"

namespace quarnel::exports {

ExportOptions ExportOptions::resolve(const std::optional<std::filesystem::path>& document,
                                     std::string_view text,
                                     const std::optional<std::string>& preset,
                                     const std::vector<settings::Override>& overrides,
                                     const std::optional<std::string>& user_config) {
  ExportOptions options;
  options.settings = settings::resolve_with_user(document, text, preset, overrides, user_config);
  options.document = document;
  // The format follows from the path alone; the text is not consulted.
  options.format = util::format::of_opt(document);
  return options;
}

}  // namespace quarnel::exports
