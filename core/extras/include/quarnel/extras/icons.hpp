#pragma once
// Icons and emoji: the embedded icon archive, the emoji table and the shortcode pass.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/markdown/node.hpp"

namespace quarnel::extras {

// 1 to 100 characters of a-z, 0-9 and "-".
bool valid_icon_name(std::string_view name);
// The archive path of an icon name ("material-account" -> "material/account.svg"), or none
// when the name does not follow the rules of the four icon sets.
std::optional<std::string> icon_path(std::string_view name);
// Whether the archive holds the icon's file.
bool is_icon(std::string_view name);
// The content of an archive entry as UTF-8 text (at most 1 MiB), or none.
std::optional<std::string> entry(std::string_view path);
// The SVG text of an icon, or none.
std::optional<std::string> icon_svg(std::string_view name);
// The characters of an emoji shortcode name, or none.
std::optional<std::string_view> emoji(std::string_view name);

// The icon element standing for an icon in the tree and the HTML until it is finished.
std::string element(std::string_view name);
// The icon name when `text` is exactly an icon element.
std::optional<std::string_view> marker_name(std::string_view text);

// Whether `node` lies in an image or is (inside) a link the parser made from a bare address:
// no title, one text child equal to the URL, or to the URL less "mailto:" or "http://".
bool in_image_or_autolink(const markdown::Node* node);

struct ShortcodeOptions {
  bool icons = false;
  bool emoji = false;
  // With attribute lists on: the byte length of an attribute list at the start of the text
  // ("{" through "}"), 0 when there is none. An icon directly followed by one drops it.
  std::size_t (*attribute_list_length)(std::string_view text) = nullptr;
};

// Icons per document; later icon shortcodes are taken as if icons were off.
inline constexpr std::size_t kIconBudget = 1000;

// Turns icon shortcodes into raw output nodes holding icon elements and emoji shortcodes into
// their characters, in every text node outside images and autolinks.
void replace_shortcodes(markdown::Arena& arena, markdown::Node* root,
                        const ShortcodeOptions& options);

}  // namespace quarnel::extras
