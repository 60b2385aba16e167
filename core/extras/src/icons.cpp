/*
 * Finds icons and emoji in the archive stored in the program. An icon name is checked and mapped
 * to a path by icon_path, and entry reads that path and refuses text that is not UTF-8. The
 * archive index and the emoji table are function-local statics, built on first use and then shared
 * by the lookups. The element and marker_name functions are a pair that writes an icon as
 * placeholder markup and reads the name back, and the last functions tell whether a node lies
 * within an image or autolink.
 */
#include "quarnel/extras/icons.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>
#include <vector>

#include "icon_data.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"
#include "zip_index.hpp"

namespace quarnel::extras {
namespace {

using markdown::Node;
using markdown::NodeKind;

constexpr std::size_t kNameLimit = 100;
// The emoji table, the largest entry, is about a quarter of this.
constexpr std::size_t kEntryLimit = 1 << 20;

// These two strings are both written by element and matched by marker_name, so the two functions
// stay in step when the markup changes.
constexpr std::string_view kElementOpen = "<qnv-icon data-name=\"";
constexpr std::string_view kElementClose = "\"></qnv-icon>";

const detail::ZipIndex* archive() {
  // Built once on first use, read-only afterwards: a failed open stays failed.
  static const std::optional<detail::ZipIndex> index =
      detail::ZipIndex::open(detail::stored_archive());
  return index ? &*index : nullptr;
}

using EmojiMap = std::vector<std::pair<std::string, std::string>>;

// A missing, too deeply nested, malformed or non-object table gives an empty map, and a single
// value that is not a string discards all rows. Lookups then find nothing instead of failing.
EmojiMap load_emoji() {
  EmojiMap map;
  std::optional<std::string> text = entry("emoji.json");
  if (!text || !util::text::json_depth_within(*text)) return map;
  nlohmann::json table = nlohmann::json::parse(*text, nullptr, false);
  if (table.is_discarded() || !table.is_object()) return map;
  map.reserve(table.size());
  for (auto& [name, value] : table.items()) {
    if (!value.is_string()) return {};
    map.emplace_back(name, value.get<std::string>());
  }
  // The binary search in emoji needs the rows ordered by name.
  std::ranges::sort(map, {}, &EmojiMap::value_type::first);
  return map;
}

const EmojiMap& emoji_map() {
  static const EmojiMap map = load_emoji();
  return map;
}

// The parser is moving link data from members to accessors; read either form.
template <class Link>
std::string_view link_url(const Link& link) {
  // The untaken branch is dropped only because Link is a template parameter; in a plain function
  // both forms would have to compile.
  if constexpr (requires { link.url(); })
    return link.url();
  else
    return link.url;
}
template <class Link>
std::string_view link_title(const Link& link) {
  if constexpr (requires { link.title(); })
    return link.title();
  else
    return link.title;
}

// Quotes, dots and slashes are left out, so a valid name cannot end the attribute it is written
// into or add a folder to an archive path.
bool name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

}  // namespace

bool valid_icon_name(std::string_view name) {
  return !name.empty() && name.size() <= kNameLimit && std::ranges::all_of(name, name_char);
}

// The text before the first hyphen picks the set and the rest names the file. For
// "fontawesome-solid-house" the rest is "solid-house", cut at 5 into style and file, giving
// "fontawesome/solid/house.svg". Unknown sets and styles give nothing.
std::optional<std::string> icon_path(std::string_view name) {
  if (!valid_icon_name(name)) return std::nullopt;
  std::size_t hyphen = name.find('-');
  if (hyphen == std::string_view::npos || hyphen + 1 == name.size()) return std::nullopt;
  std::string_view prefix = name.substr(0, hyphen);
  std::string_view rest = name.substr(hyphen + 1);
  auto path = [](std::string_view folder, std::string_view file) {
    std::string out(folder);
    out += '/';
    out += file;
    out += ".svg";
    return out;
  };
  if (prefix == "material") return path("material", rest);
  if (prefix == "simple") return path("simple", rest);
  if (prefix == "octicons") {
    // The size suffix is required and stays in the file name: "octicons-alert-16" becomes
    // "octicons/alert-16.svg".
    if (rest.size() < 3 || !(rest.ends_with("-16") || rest.ends_with("-24"))) return std::nullopt;
    return path("octicons", rest);
  }
  if (prefix == "fontawesome") {
    std::size_t cut = rest.find('-');
    if (cut == std::string_view::npos || cut + 1 == rest.size()) return std::nullopt;
    std::string_view style = rest.substr(0, cut);
    if (style != "solid" && style != "brands" && style != "regular") return std::nullopt;
    return path("fontawesome/" + std::string(style), rest.substr(cut + 1));
  }
  return std::nullopt;
}

// Looks only at the index, so a name can pass here and still give no content from icon_svg if the
// entry cannot be read or is not UTF-8.
bool is_icon(std::string_view name) {
  std::optional<std::string> path = icon_path(name);
  const detail::ZipIndex* index = archive();
  return path && index && index->contains(*path);
}

std::optional<std::string> entry(std::string_view path) {
  const detail::ZipIndex* index = archive();
  if (!index) return std::nullopt;
  std::optional<std::string> content = index->read(path, kEntryLimit);
  if (!content || !util::utf8::is_valid(*content)) return std::nullopt;
  return content;
}

std::optional<std::string> icon_svg(std::string_view name) {
  std::optional<std::string> path = icon_path(name);
  if (!path) return std::nullopt;
  return entry(*path);
}

// The view points into the static table and stays valid after the call. Names must match exactly.
std::optional<std::string_view> emoji(std::string_view name) {
  const EmojiMap& map = emoji_map();
  auto it = std::ranges::lower_bound(map, name, {},
                                     [](const auto& row) { return std::string_view(row.first); });
  if (it == map.end() || it->first != name) return std::nullopt;
  return it->second;
}

// The name is inserted without escaping, so it should have passed valid_icon_name; marker_name
// rejects the result otherwise.
std::string element(std::string_view name) {
  std::string out(kElementOpen);
  out += name;
  out += kElementClose;
  return out;
}

std::optional<std::string_view> marker_name(std::string_view text) {
  // The opening part ends with a quote and the closing part starts with one, so a 33-character
  // text could match both by sharing it. The length test asks for the full 21 + 13 = 34 and keeps
  // the subtraction below from wrapping around.
  if (!text.starts_with(kElementOpen) || !text.ends_with(kElementClose) ||
      text.size() < kElementOpen.size() + kElementClose.size())
    return std::nullopt;
  std::string_view name =
      text.substr(kElementOpen.size(), text.size() - kElementOpen.size() - kElementClose.size());
  if (!valid_icon_name(name)) return std::nullopt;
  return name;
}

namespace detail {

bool is_image_or_autolink(const Node* node) {
  if (node->kind == NodeKind::Image) return true;
  if (node->kind != NodeKind::Link || !link_title(node->link).empty()) return false;
  const Node* child = node->first;
  if (!child || child != node->last || child->kind != NodeKind::Text) return false;
  std::string_view url = link_url(node->link);
  std::string_view text = child->literal;
  if (url == text) return true;
  for (std::string_view scheme : {std::string_view("mailto:"), std::string_view("http://")})
    if (url.size() == scheme.size() + text.size() && url.starts_with(scheme) && url.ends_with(text))
      return true;
  return false;
}

}  // namespace detail

// The node itself is tested first, then each ancestor up to the root; a null node gives false.
bool in_image_or_autolink(const Node* node) {
  for (; node; node = node->parent)
    if (detail::is_image_or_autolink(node)) return true;
  return false;
}

}  // namespace quarnel::extras
