// tmTheme files (property lists) and the style a theme gives a stack of scopes.

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "morvane/highlight/highlight.hpp"

namespace morvane::highlight {

namespace {

// At 16 MiB the size also fits the 32-bit length that `read_theme` hands to libplist, so its casts
// lose nothing.
constexpr std::size_t kMaxThemeBytes = 16 * 1024 * 1024;

// `plist_t` is a plain `void*`, so a `unique_ptr<void>` can hold it. Freeing the root frees its
// whole tree: nodes fetched from it are borrowed and must not be freed or kept.
struct PlistFree {
  void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};

// A null node is accepted, so a missing dictionary key can be passed straight in. The getter
// allocates a copy of the string, which is released once `out` has taken it.
std::optional<std::string> string_of(plist_t node) {
  if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  char* raw = nullptr;
  plist_get_string_val(node, &raw);
  if (raw == nullptr) return std::nullopt;
  std::string out(raw);
  std::free(raw);
  return out;
}

// A value of another type reads the same as a missing key: neither is an error here.
std::optional<std::string> string_at(plist_t dict, const char* key) {
  if (dict == nullptr || plist_get_node_type(dict) != PLIST_DICT) return std::nullopt;
  return string_of(plist_dict_get_item(dict, key));
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// There are three outcomes: a color, an empty optional when the key is absent, and an error when
// the string is present but malformed.
std::expected<std::optional<Color>, std::string> color_at(plist_t dict, const char* key) {
  const auto text = string_at(dict, key);
  if (!text) return std::optional<Color>();
  auto c = parse_color(*text);
  if (!c) return std::unexpected("invalid color `" + *text + "`");
  return c;
}

// An absent `fontStyle` gives an empty optional, while an empty string gives flags of 0.
// `style_for` depends on the difference: 0 clears a style set by a lower item, empty leaves it
// alone.
std::expected<std::optional<std::uint8_t>, std::string> font_style_at(plist_t dict) {
  const auto text = string_at(dict, "fontStyle");
  if (!text) return std::optional<std::uint8_t>();
  std::uint8_t flags = 0;
  std::size_t i = 0;
  const std::string& t = *text;
  while (i < t.size()) {
    while (i < t.size() && (t[i] == ' ' || t[i] == ',')) ++i;
    const std::size_t start = i;
    while (i < t.size() && t[i] != ' ' && t[i] != ',') ++i;
    const std::string_view word = std::string_view(t).substr(start, i - start);
    // Separators at the end leave an empty last word: after `bold, ` the index is already at the
    // end, and the loop then stops.
    if (word.empty()) continue;
    // `regular`, `normal` and `strikethrough` are accepted but add no flag; `bold, italic` gives
    // `kBold | kItalic`.
    if (word == "bold")
      flags |= kBold;
    else if (word == "italic")
      flags |= kItalic;
    else if (word == "underline")
      flags |= kUnderline;
    else if (word != "regular" && word != "normal" && word != "strikethrough")
      return std::unexpected("unknown font style `" + std::string(word) + "`");
  }
  return std::optional<std::uint8_t>(flags);
}

}  // namespace

// Takes `#` and 3, 4, 6 or 8 hex digits. The short forms double each digit, so `#fa0` becomes
// `ffaa00` and then 255, 170, 0.
std::optional<Color> parse_color(std::string_view text) {
  if (text.empty() || text[0] != '#') return std::nullopt;
  text.remove_prefix(1);
  std::string full;
  if (text.size() == 3 || text.size() == 4) {
    for (char c : text) full += {c, c};
  } else if (text.size() == 6 || text.size() == 8) {
    full = text;
  } else {
    return std::nullopt;
  }
  // Alpha starts at 255, so the forms without an alpha digit come out opaque.
  std::uint8_t ch[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i * 2 < full.size(); ++i) {
    const int hi = hex(full[i * 2]), lo = hex(full[i * 2 + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    ch[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return Color{ch[0], ch[1], ch[2], ch[3]};
}

std::expected<Theme, std::string> read_theme(std::string_view bytes) {
  if (bytes.size() > kMaxThemeBytes) return std::unexpected("theme file larger than 16 MiB");
  // A binary list is known by its magic bytes; other input must contain `<plist` before the XML
  // parser is tried.
  const bool binary = bytes.starts_with("bplist00");
  if (!binary && bytes.find("<plist") == std::string_view::npos)
    return std::unexpected("not a property list");
  plist_t root = nullptr;
  if (binary)
    plist_from_bin(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
  else
    plist_from_xml(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
  if (root == nullptr) return std::unexpected("not a property list");
  // From here each return frees the tree, including the error returns inside the loop.
  const std::unique_ptr<void, PlistFree> owner(root);
  if (plist_get_node_type(root) != PLIST_DICT)
    return std::unexpected("the property list is no dictionary");
  Theme theme;
  theme.name = string_at(root, "name");
  theme.author = string_at(root, "author");
  const plist_t settings = plist_dict_get_item(root, "settings");
  if (settings == nullptr || plist_get_node_type(settings) != PLIST_ARRAY)
    return std::unexpected("missing the array `settings`");
  const std::uint32_t n = plist_array_get_size(settings);
  for (std::uint32_t i = 0; i < n; ++i) {
    const plist_t entry = plist_array_get_item(settings, i);
    if (entry == nullptr || plist_get_node_type(entry) != PLIST_DICT)
      return std::unexpected("a theme item is no dictionary");
    const plist_t style = plist_dict_get_item(entry, "settings");
    // An item without a style dictionary is skipped, not refused.
    if (style == nullptr || plist_get_node_type(style) != PLIST_DICT) continue;
    auto fg = color_at(style, "foreground");
    if (!fg) return std::unexpected(fg.error());
    auto bg = color_at(style, "background");
    if (!bg) return std::unexpected(bg.error());
    const auto scope = string_at(entry, "scope");
    if (!scope) {
      // The item without a scope holds the general settings.
      if (*fg) theme.foreground = *fg;
      // Several items without a scope add up, the later winning color by color. Their font style
      // is not read.
      if (*bg) theme.background = *bg;
      continue;
    }
    auto font = font_style_at(style);
    if (!font) return std::unexpected(font.error());
    auto selectors = parse_selectors(*scope);
    if (!selectors) return std::unexpected(selectors.error());
    // File order is kept, since `style_for` settles equal ranks by it.
    theme.items.push_back(ThemeItem{std::move(*selectors), StyleModifier{*fg, *bg, *font}});
  }
  return theme;
}

Style style_for(const Theme& theme, std::span<const std::string> stack) {
  Style style;
  if (theme.foreground) style.foreground = *theme.foreground;
  if (theme.background) style.background = *theme.background;
  // Items by rank, lowest first; the sort is stable, so a later item of equal rank is
  // applied later and wins.
  std::vector<std::pair<std::uint64_t, const StyleModifier*>> matched;
  // The pointers refer into `theme.items`, which stays unchanged during the call.
  for (const ThemeItem& item : theme.items)
    if (auto rank = match_rank(item.scope, stack)) matched.emplace_back(*rank, &item.style);
  std::stable_sort(matched.begin(), matched.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [rank, m] : matched) {
    // Fields are overlaid one at a time: if a low rank sets red and bold and a higher one only
    // sets blue, the result is blue and bold.
    if (m->foreground) style.foreground = *m->foreground;
    if (m->background) style.background = *m->background;
    if (m->font_style) style.font_style = *m->font_style;
  }
  return style;
}

}  // namespace morvane::highlight
