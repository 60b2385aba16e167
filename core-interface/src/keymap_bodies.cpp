// The preview's key tables for the front end: help, the page script's trie and the summary.
// An unknown style has no keys, so each answer is empty.

#include <string>
#include <utility>

#include "ffi_bodies.hpp"
#include "quarnel/keymap/key_help.hpp"
#include "quarnel/keymap/key_trie.hpp"
#include "quarnel/keymap/keymap.hpp"

namespace quarnel::ffi::keys {

namespace core = ::quarnel::keymap;

std::vector<KeyHelpGroup> keymap_help(std::string style) {
  const auto named = core::style_named(style);
  if (!named) return {};
  std::vector<KeyHelpGroup> out;
  for (auto& group : core::help(*named)) {
    KeyHelpGroup g;
    g.title = std::move(group.title);
    g.rows.reserve(group.rows.size());
    for (auto& row : group.rows) {
      std::string keys;
      for (const auto& k : row.keys) {
        if (!keys.empty()) keys += ", ";
        keys += k;
      }
      g.rows.push_back({std::move(keys), std::move(row.description)});
    }
    out.push_back(std::move(g));
  }
  return out;
}

std::string keymap_json(std::string style) {
  const auto named = core::style_named(style);
  return named ? core::trie_json(*named) : std::string();
}

std::string keymap_description(std::string style) {
  const auto named = core::style_named(style);
  return named ? core::description(*named) : std::string();
}

}  // namespace quarnel::ffi::keys
