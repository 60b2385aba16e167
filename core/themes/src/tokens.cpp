#include "quarnel/themes/tokens.hpp"

namespace quarnel::themes {

const PaletteView kLight{"#ffffff", "#1d1d1f", "#6e6e73", "#d2d2d7", "#f5f5f7", "#e8e8ed",
                         "#0a66d8", "#cf222e", "#0a3069", "#68717a", "#0550ae", "#8250df",
                         "#953800", "#116329", "#dafbe1", "#ffebe9", "#0969da", "#1a7f37",
                         "#8250df", "#9a6700", "#cf222e"};
const PaletteView kDark{"#1e1e1f", "#e8e8ea", "#a1a1a6", "#3a3a3d", "#2a2a2d", "#36363a",
                        "#5aa2ff", "#ff7b72", "#a5d6ff", "#8b949e", "#79c0ff", "#d2a8ff",
                        "#ffa657", "#7ee787", "#033a16", "#67060c", "#4493f8", "#3fb950",
                        "#ab7df8", "#d29922", "#f85149"};
const TablePaletteView kTableLight{"#f6f6f8", "#ebebf0", "#116329", "#dafbe1",
                                   "#a40e26", "#ffebe9", "#57606a", "#eaeef2"};
const TablePaletteView kTableDark{"#252527", "#303034", "#7ee787", "#0f2e18",
                                  "#ff8182", "#3d1214", "#b1bac4", "#2d3139"};
const TablePaletteView kTableHighContrastLight{"#e9e9ee", "#d4d4dc", "#0a4a1f", "#bdeec8",
                                               "#86061d", "#ffd3cd", "#24292f", "#d5dbe1"};
const TablePaletteView kTableHighContrastDark{"#2f2f33", "#48484f", "#aff5b4", "#1a4d2a",
                                              "#ffc1c0", "#5c1a1e", "#e6edf3", "#3d444d"};

Palette to_owned(const PaletteView& p) {
  Palette out;
  const auto from = fields(p);
  const auto to = fields(out);
  for (std::size_t i = 0; i < from.size(); ++i) *to[i] = std::string(*from[i]);
  return out;
}

TablePalette to_owned(const TablePaletteView& t) {
  TablePalette out;
  const auto from = table_fields(t);
  const auto to = table_fields(out);
  for (std::size_t i = 0; i < from.size(); ++i) *to[i] = std::string(*from[i]);
  return out;
}

std::string_view by_token(const Palette& p, std::string_view token) {
  const auto f = fields(p);
  for (std::size_t i = 0; i < kPaletteTokens.size(); ++i)
    if (kPaletteTokens[i] == token) return *f[i];
  return {};
}

std::string css_var_lines(const std::array<TokenValue, 21>& pairs,
                          std::optional<std::string_view> system_accent, std::string_view indent) {
  std::string out;
  out.reserve(pairs.size() * 40);
  for (const auto& [token, value] : pairs) {
    out += indent;
    if (system_accent && token == "accent") {
      out += "--qnv-accent: var(";
      out += *system_accent;
      out += ", ";
      out += value;
      out += ");\n";
    } else {
      out += "--qnv-";
      out += token;
      out += ": ";
      out += value;
      out += ";\n";
    }
  }
  return out;
}

std::string css_var_lines(const std::array<TokenValue, 8>& pairs, std::string_view indent) {
  std::string out;
  for (const auto& [token, value] : pairs) {
    out += indent;
    out += "--qnv-table-";
    out += token;
    out += ": ";
    out += value;
    out += ";\n";
  }
  return out;
}

std::string css() {
  std::string out;
  out.reserve(8192);
  out +=
      "/* tokens.css \u2014 GENERATED from core/themes/src/tokens.cpp; do not edit.\n"
      " * Regenerate: quarnel_tokens_css > tokens.css (the tool of core/themes/tools)\n"
      " *\n"
      " * Light values by default; dark under prefers-color-scheme: dark unless the\n"
      " * app forces <html data-theme=\"light\">, and always under data-theme=\"dark\".\n"
      " * The app injects the system accent as --qnv-system-accent-light/-dark.\n"
      " */\n"
      "\n"
      ":root {\n"
      "  color-scheme: light;\n"
      "  --qnv-font-body: -apple-system, BlinkMacSystemFont, system-ui, \"Helvetica Neue\", sans-serif;\n"
      "  --qnv-font-mono: ui-monospace, \"SF Mono\", Menlo, monospace;\n"
      "  --qnv-font-size: 16px;\n"
      "  --qnv-line-height: 1.6;\n"
      "  --qnv-measure: 70ch;\n"
      "  --qnv-radius: 6px;\n";
  out += kLight.css_vars("--qnv-system-accent-light", "  ");
  out += kTableLight.css_vars("  ");
  out += "}\n\n";

  out +=
      "@media (prefers-color-scheme: dark) {\n"
      "  :root:not([data-theme=\"light\"]) {\n"
      "    color-scheme: dark;\n";
  out += kDark.css_vars("--qnv-system-accent-dark", "    ");
  out += kTableDark.css_vars("    ");
  out += "  }\n}\n\n";

  out +=
      ":root[data-theme=\"dark\"] {\n"
      "  color-scheme: dark;\n";
  out += kDark.css_vars("--qnv-system-accent-dark", "  ");
  out += kTableDark.css_vars("  ");
  out += "}\n\n";

  out +=
      "@media (prefers-contrast: more) {\n"
      "  :root {\n"
      "    --qnv-muted: var(--qnv-fg);\n"
      "    --qnv-border: var(--qnv-fg);\n";
  out += kTableHighContrastLight.css_vars("    ");
  out +=
      "  }\n"
      "  @media (prefers-color-scheme: dark) {\n"
      "    :root:not([data-theme=\"light\"]) {\n";
  out += kTableHighContrastDark.css_vars("      ");
  out +=
      "    }\n"
      "  }\n"
      "  :root[data-theme=\"dark\"] {\n";
  out += kTableHighContrastDark.css_vars("    ");
  out +=
      "  }\n"
      "}\n";
  return out;
}

}  // namespace quarnel::themes
