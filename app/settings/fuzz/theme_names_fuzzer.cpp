// libFuzzer target: any bytes as a theme or font name, through the cleaning, file-name,
// ordering and labelling rules that names from theme files and the font list go through.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "quarnel/app/installed_fonts.hpp"
#include "quarnel/app/natural_order.hpp"
#include "quarnel/app/reading_style.hpp"
#include "quarnel/app/theme_library.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace app = quarnel::app;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto shown = app::settings::ThemeLibrary::display_safe(bytes);
  if (app::settings::ThemeLibrary::display_safe(shown) != shown)
    __builtin_trap();  // cleaning is idempotent
  const auto base = app::settings::theme_copies::safe_file_name(bytes);
  if (base.empty() || base.find('/') != std::string::npos) __builtin_trap();
  (void)app::settings::natural_less(bytes, shown);
  const std::set<std::string> installed = {std::string(bytes), shown, base};
  for (const auto& s : app::settings::installed_fonts::suggested())
    (void)s.installed_family(installed);
  app::core_api::ThemeSummary a{"custom:a", std::string(bytes), "light", "none", "", "", "", false};
  app::core_api::ThemeSummary b{"custom:b", shown, "dark", "none", "", "", "", false};
  (void)app::settings::ThemeLibrary::display_names({a, b}, {b});
  // A quoted family is one CSS string: nothing in it ends the string, the declaration
  // or the style element it sits in.
  if (auto q = app::settings::installed_fonts::quoted(bytes)) {
    if (q->size() < 3 || q->front() != '"' || q->back() != '"') __builtin_trap();
    for (std::size_t i = 1; i + 1 < q->size(); ++i) {
      const char c = (*q)[i];
      if (c == '<' || c == '>' || static_cast<unsigned char>(c) < 0x20) __builtin_trap();
      if (c == '\\' || c == '"') {
        if (c == '"' || i + 2 >= q->size()) __builtin_trap();  // a quote comes only escaped
        ++i;                                                   // the escaped character
      }
    }
  }
  return 0;
}
