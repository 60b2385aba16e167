/*
 * Prints the key bindings of one style in one of three forms: a JSON document, a help table
 * grouped under titles, or by default one line per binding with the notation, a tab and the
 * command's identifier. Arguments may come in any order, and output starts only once all of them
 * are accepted.
 */
#include "keys_command.hpp"

#include <optional>
#include <ostream>

#include "quarnel/keymap/key_help.hpp"
#include "quarnel/keymap/key_trie.hpp"
#include "terminal_text.hpp"

namespace quarnel::cli {

int keys_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                 std::string_view usage) {
  bool json = false, help_table = false;
  std::optional<keymap::Style> style;
  for (std::string_view a : args) {
    // A style name is accepted once; a second one, even the same again, is refused like an unknown
    // word.
    if (a == "--json")
      json = true;
    else if (a == "--help-table")
      help_table = true;
    else if (auto s = keymap::style_named(a); s && !style)
      style = s;
    else {
      err << "quarnel: unexpected argument \"" << for_terminal(a) << "\" (styles: vim, emacs)\n"
          << usage;
      return 2;
    }
  }
  if (!style || (json && help_table)) {
    err << usage;
    return 2;
  }
  if (json) {
    out << keymap::trie_json(*style) << "\n";
  } else if (help_table) {
    out << keymap::description(*style) << "\n";
    for (const auto& group : keymap::help(*style)) {
      out << "\n" << group.title << "\n";
      for (const auto& row : group.rows) {
        std::string joined;
        // The separator goes before every key but the first: "a" and "b" become "a, b".
        for (const auto& k : row.keys) joined += (joined.empty() ? "" : ", ") + k;
        out << "  " << joined << "\t" << row.description << "\n";
      }
    }
  } else {
    for (const auto& b : keymap::bindings(*style))
      out << keymap::format_notation(b.keys, true) << (b.register_ ? " {a-z}" : "") << "\t"
          << keymap::identifier(b.command) << "\n";
  }
  return 0;
}

}  // namespace quarnel::cli
