/*
 * Turns the flat string map into typed answers and holds the helpers that fill such a map:
 * built-in presets, override checks and TOML flattening. The getters read the map on each call and
 * fall back to a default or to nothing on a bad value, while validate_override reports a bad theme
 * or paper as an error. Nested TOML tables become dotted keys, the same form in which the slots
 * and presets name their values.
 */
#include "quarnel/settings/settings.hpp"
#include "quarnel/util/text.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "text.hpp"

namespace quarnel::settings {

using namespace settings::theme;

namespace {

const std::string* value_of(const Values& values, std::string_view key) {
  const auto it = values.find(std::string(key));
  return it == values.end() ? nullptr : &it->second;
}

// Compares ranges by hand, so the locale plays no part and a char with a negative value is simply
// not a digit.
bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

Theme Settings::theme() const {
  const std::string* v = value_of(values, "theme");
  return v ? parse_theme(*v).value_or(Theme::Technical) : Theme::Technical;
}

// Anything but a value parsed as A4 gives Letter, including a missing or unknown one, since an
// empty optional never equals Paper::A4.
Paper Settings::paper() const {
  const std::string* v = value_of(values, "paper");
  return v && parse_paper(*v) == Paper::A4 ? Paper::A4 : Paper::Letter;
}

// Accepts exactly "#" and six hex digits and returns them with their case unchanged: "#1a2B3c"
// passes, "#abc" fails on length. The size test comes first, so the indexing below stays in range.
std::optional<std::string> Settings::accent() const {
  const std::string* v = value_of(values, "accent");
  if (!v || v->size() != 7 || (*v)[0] != '#') return std::nullopt;
  for (std::size_t i = 1; i < 7; ++i)
    if (!is_hex((*v)[i])) return std::nullopt;
  return *v;
}

// An empty value means no watermark, which lets the client preset switch off one set by a lower
// layer.
std::optional<std::string> Settings::watermark() const {
  const std::string* v = value_of(values, "watermark");
  return v && !v->empty() ? std::optional<std::string>(*v) : std::nullopt;
}

// Case is ignored, so "Warn" works. Any other text, like a missing key, means Mark.
DirtyPolicy Settings::dirty_policy() const {
  const std::string* v = value_of(values, "dirty");
  if (!v) return DirtyPolicy::Mark;
  const std::string lower = settings::lower_ascii(*v);
  if (lower == "refuse") return DirtyPolicy::Refuse;
  if (lower == "warn") return DirtyPolicy::Warn;
  return DirtyPolicy::Mark;
}

// Gives a message only for a dirty repository under the Refuse policy. Resolution does not call
// this or stop by itself, so the program has to ask.
std::optional<std::string> Settings::refusal() const {
  if (provenance && provenance->dirty && dirty_policy() == DirtyPolicy::Refuse)
    return std::string(kRefusal);
  return std::nullopt;
}

// The order is left, center, right, so "footer.right" lands in index 2. An absent key leaves
// nullopt, while a key set to "" gives an empty string.
std::array<std::optional<std::string>, 3> Settings::slots(std::string_view prefix) const {
  std::array<std::optional<std::string>, 3> out;
  const std::string_view sides[] = {"left", "center", "right"};
  for (std::size_t i = 0; i < 3; ++i)
    if (const std::string* v = value_of(values, fmt::format("{}.{}", prefix, sides[i])))
      out[i] = *v;
  return out;
}

// Names must match exactly here. Nullopt tells an unknown name from a preset.
std::optional<Pairs> builtin(std::string_view name) {
  if (name == "default")
    return Pairs{{"theme", "technical"}, {"paper", "letter"}, {"footer.right", "{page} / {pages}"}};
  if (name == "draft")
    return Pairs{{"watermark", "DRAFT"},
                 {"footer.left", "Draft \u00B7 {date}"},
                 {"footer.right", "{page} / {pages}"}};
  // The empty strings are real values: laid over the map, they blank the watermark, header.left,
  // footer.center and git.remote that lower layers may have set.
  if (name == "client")
    return Pairs{{"watermark", ""},     {"header.left", ""}, {"footer.left", "{company}"},
                 {"footer.center", ""}, {"git.remote", ""},  {"footer.right", "{page} / {pages}"}};
  // Supplies the classification its own slots use, but {company} must come from another layer; if
  // none sets it, resolution warns.
  if (name == "confidential")
    return Pairs{{"classification", "CONFIDENTIAL"},
                 {"header.center", "{classification}"},
                 {"footer.left", "{company} \u2014 {classification}"},
                 {"footer.right", "{date} \u00B7 {page} / {pages}"}};
  return std::nullopt;
}

std::optional<Values> builtin_preset(std::string_view name) {
  auto pairs = builtin(name);
  if (!pairs) return std::nullopt;
  Values out;
  for (const auto& [k, v] : *pairs) out[std::string(k)] = std::string(v);
  return out;
}

// Ignores case and outer white space, so " Draft " counts. "default" does not, as it is the base
// layer and not a listed preset.
bool is_builtin_preset(std::string_view name) {
  const std::string_view t = util::text::trim(name, util::text::Space::White);
  using settings::iequals_ascii;
  return iequals_ascii(t, "draft") || iequals_ascii(t, "client") ||
         iequals_ascii(t, "confidential");
}

std::string preset_title(std::string_view name) {
  if (name == "draft") return "Draft";
  if (name == "client") return "Client";
  if (name == "confidential") return "Confidential";
  return std::string(name);
}

// Only theme and paper are checked; other keys pass with their value as given, and a bad accent
// shows up later as a warning. The key is trimmed before the comparison and stored that way.
std::expected<Override, SettingsError> validate_override(std::string_view key,
                                                         std::string_view value) {
  const std::string trimmed(util::text::trim(key, util::text::Space::White));
  if (trimmed == "theme") {
    const auto t = parse_theme(value);
    if (!t)
      return std::unexpected(
          SettingsError{SettingsError::Kind::UnknownTheme,
                        fmt::format("unknown theme {} (technical, report or minimal)",
                                    util::text::quoted(value))});
    // Stores the parsed theme's own name, not the text typed, so the map holds one spelling for
    // each theme.
    return Override{trimmed, std::string(name(*t))};
  }
  if (trimmed == "paper") {
    const auto p = parse_paper(value);
    if (!p)
      return std::unexpected(
          SettingsError{SettingsError::Kind::UnknownPaper,
                        fmt::format("unknown paper {} (letter or a4)", util::text::quoted(value))});
    return Override{trimmed, std::string(name(*p))};
  }
  return Override{trimmed, std::string(value)};
}

// Returns what stands between braces, in order and with repeats: "{page} / {pages}" gives "page"
// and "pages". Braces don't nest, since each token ends at the first closing one, so "{x {y}"
// gives "x {y". An opening brace without a closing one ends the scan.
std::vector<std::string> tokens(std::string_view text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = text.find('{', pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) break;
    out.emplace_back(text.substr(open + 1, close - open - 1));
    pos = close + 1;
  }
  return out;
}

std::string float_text(double number) {
  // These two have no exponent part, which the parsing below depends on, so they must leave first.
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number < 0 ? "-inf" : "inf";
  // The shortest round-trip digits come in scientific form; they are then written out
  // plainly, since fixed form would print the binary value's full expansion instead.
  char buf[64];
  // The shortest form of a double takes at most 24 characters, so the buffer can't run out and the
  // error code isn't checked.
  const auto r = std::to_chars(buf, buf + sizeof buf, number, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  const std::size_t e = sci.find('e');
  std::string_view mantissa = sci.substr(0, e);
  int exponent = 0;
  // std::from_chars accepts a minus but not a plus, so a plus is stepped over: "e+03" is read from
  // "03".
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exponent);
  std::string out;
  if (mantissa.starts_with('-')) {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (const char c : mantissa)
    if (c != '.') digits += c;
  // digits d0 d1 ... with the point after d0, moved by the exponent.
  const int point = 1 + exponent;
  // 0.0015 has digits "15" and exponent -3, so point is -2 and two zeros go in front. 1200 has
  // "12" and point 4, so two zeros follow. 12.5 has "125" and point 2, which splits the digits. A
  // whole number gets no decimal part: 3.0 becomes "3".
  if (point <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point)) + "." +
           digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

// Keys and items run in parallel, one index for both. A left entry in a [footer] table comes out
// as "footer.left". Values already in out are overwritten, and a value that isn't a table adds
// nothing.
void flatten(const toml::Value& table, std::string_view prefix, Values& out) {
  if (!table.is_table()) return;
  for (std::size_t i = 0; i < table.keys.size(); ++i) {
    const std::string key =
        prefix.empty() ? table.keys[i] : fmt::format("{}.{}", prefix, table.keys[i]);
    const toml::Value& v = table.items[i];
    switch (v.kind) {
      case toml::Kind::String:
        out[key] = v.text;
        break;
      case toml::Kind::Integer:
        out[key] = std::to_string(v.integer);
        break;
      case toml::Kind::Float:
        out[key] = float_text(v.number);
        break;
      case toml::Kind::Boolean:
        out[key] = v.boolean ? "true" : "false";
        break;
      case toml::Kind::Table:
        flatten(v, key, out);
        break;
      // These have no text form here and are dropped without a warning, so a lower layer's value
      // for the key stays in force.
      case toml::Kind::Array:
      case toml::Kind::DateTime:
        break;
    }
  }
}

}  // namespace quarnel::settings
