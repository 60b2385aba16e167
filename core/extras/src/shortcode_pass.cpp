/*
 * Replaces names between colons in text nodes with inline icons or emoji characters.
 * replace_shortcodes gathers the nodes holding a colon before it edits any of them, scans each for
 * names, and hands split_text a list of Text and Raw pieces. An emoji joins the running text
 * buffer, while an icon flushes that buffer and becomes a piece of its own. The icon budget is
 * shared by the whole call.
 */
#include <string>
#include <vector>

#include "quarnel/extras/icons.hpp"
#include "quarnel/markdown/tree_text.hpp"
#include "tree_walk.hpp"

namespace quarnel::extras {
namespace {

using markdown::Node;
using markdown::NodeKind;

constexpr std::size_t kShortcodeLimit = 100;

bool shortcode_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '_';
}

}  // namespace

void replace_shortcodes(markdown::Arena& arena, Node* root, const ShortcodeOptions& options) {
  if (!options.icons && !options.emoji) return;
  std::size_t icons_placed = 0;
  std::vector<markdown::Piece> pieces;
  std::string buffer;
  for (Node* node : extras::text_nodes_with(root, ":")) {
    const std::string_view text = node->literal;
    pieces.clear();
    buffer.clear();
    std::size_t cut = 0;        // start of the text not yet placed
    std::size_t run_start = 0;  // where the current text segment begins
    std::size_t pos = 0;
    bool changed = false;
    while (true) {
      std::size_t open = text.find(':', pos);
      if (open == std::string_view::npos) break;
      std::size_t name_end = open + 1;
      // Counting stops just past the limit so that a huge run costs no more than its bytes.
      while (name_end < text.size() && name_end - open <= kShortcodeLimit &&
             shortcode_char(text[name_end]))
        ++name_end;
      std::size_t length = name_end - open - 1;
      // A run of 101 valid characters fails here too: counting ends after 100, which leaves
      // name_end on a name character instead of a colon.
      if (length == 0 || length > kShortcodeLimit || name_end >= text.size() ||
          text[name_end] != ':') {
        pos = open + 1;
        continue;
      }
      std::string_view name = text.substr(open + 1, length);
      std::size_t close = name_end + 1;
      // Once the budget is spent, an icon name falls through to the emoji lookup or stays as
      // written.
      if (options.icons && icons_placed < kIconBudget && is_icon(name)) {
        buffer.append(text.substr(cut, open - cut));
        if (!buffer.empty()) {
          pieces.push_back(
              markdown::literal_piece(NodeKind::Text, arena.intern(buffer), run_start, open));
          buffer.clear();
        }
        pieces.push_back(
            markdown::literal_piece(NodeKind::Raw, arena.intern(element(name)), open, close));
        ++icons_placed;
        cut = pos = run_start = close;
        // A list right after the icon is left out of the output, and run_start moves past it so
        // that the next Text piece's source range begins behind it. A length beyond the remaining
        // text is ignored.
        if (options.attribute_list_length) {
          std::size_t list = options.attribute_list_length(text.substr(close));
          if (list > 0 && list <= text.size() - close) cut = pos = run_start = close + list;
        }
        changed = true;
      } else if (std::optional<std::string_view> characters;
                 options.emoji && (characters = emoji(name))) {
        buffer.append(text.substr(cut, open - cut));
        buffer.append(*characters);
        // run_start stays put: text on both sides of an emoji forms one piece whose source range
        // covers the shortcode too.
        cut = pos = close;
        changed = true;
      } else {
        pos = name_end;  // the closing colon may open the next shortcode
      }
    }
    if (!changed) continue;
    buffer.append(text.substr(cut));
    if (!buffer.empty())
      pieces.push_back(
          markdown::literal_piece(NodeKind::Text, arena.intern(buffer), run_start, text.size()));
    markdown::split_text(arena, node, pieces);
  }
}

}  // namespace quarnel::extras
