/*
 * Reads the user presets file into named sets of flat dotted keys and writes such sets back as
 * TOML. Reading flattens the whole document and regroups the keys by preset; writing splits each
 * key into TOML segments again, quoting where a plain key would not read back. The two must stay
 * inverse, which the manifest fuzzer checks by parsing what was written.
 */
#include <fmt/format.h>

#include "quarnel/settings/settings.hpp"
#include "toml_message.hpp"

namespace quarnel::settings {

namespace {

bool is_bare(std::string_view part) {
  if (part.empty()) return false;
  for (const char c : part)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '_'))
      return false;
  return true;
}

std::string segment(std::string_view part) {
  return is_bare(part) ? std::string(part) : quote(part);
}

}  // namespace

std::string quote(std::string_view text) { return toml::basic_string(text); }

std::expected<std::vector<UserPreset>, SettingsError> parse_user_presets(std::string_view text) {
  auto doc = toml::parse(text);
  if (!doc)
    return std::unexpected(SettingsError{SettingsError::Kind::NotToml, toml_message(doc.error())});
  Values flat;
  flatten(*doc, "", flat);
  std::map<std::string, Values> by_name;
  constexpr std::string_view kPrefix = "presets.";
  for (const auto& [key, value] : flat) {
    if (!key.starts_with(kPrefix)) continue;
    // "presets.client.pdf.theme" leaves "client.pdf.theme", which files "pdf.theme" under
    // "client". A value directly under [presets] has no second dot and is skipped.
    const std::string_view rest = std::string_view(key).substr(kPrefix.size());
    const std::size_t dot = rest.find('.');
    if (dot == std::string_view::npos) continue;
    by_name[std::string(rest.substr(0, dot))][std::string(rest.substr(dot + 1))] = value;
  }
  std::vector<UserPreset> out;
  // The map hands the presets over in byte order of their names, not in file order.
  for (auto& [name, values] : by_name) out.push_back(UserPreset{name, std::move(values)});
  return out;
}

std::string write_user_presets(const std::vector<UserPreset>& presets) {
  std::string out = "# Quarnel Studio export presets (the .qnstudio.toml format).\n";
  for (const UserPreset& p : presets) {
    out += "\n[presets." + segment(p.name) + "]\n";
    for (const auto& [key, value] : p.values) {
      // Beside a key "a", the dotted "a.b" would make "a" a table as well, which TOML
      // refuses; quoted whole it reads back as the same flattened key.
      bool shadowed = false;
      // For "a.b.c" this tries "a", then "a.b"; the key itself is not tested.
      for (std::size_t dot = key.find('.'); dot != std::string::npos && !shadowed;
           dot = key.find('.', dot + 1))
        shadowed = p.values.contains(key.substr(0, dot));
      if (shadowed) {
        out += quote(key) + " = " + quote(value) + "\n";
        continue;
      }
      std::size_t start = 0;
      while (true) {
        // Segments are quoted one by one: "pdf.my key" becomes pdf."my key", and an empty segment
        // becomes a quoted empty one.
        const std::size_t dot = key.find('.', start);
        out += segment(std::string_view(key).substr(
            start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        out += '.';
        start = dot + 1;
      }
      out += " = " + quote(value) + "\n";
    }
  }
  return out;
}

}  // namespace quarnel::settings
