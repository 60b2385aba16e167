#pragma once
// The key help of a style: every command that has keys, grouped by topic, with its keys as
// the reader types them; and the style's summary line.

#include <string>
#include <vector>

#include "quarnel/keymap/keymap.hpp"

namespace quarnel::keymap {

struct HelpRow {
  std::vector<std::string> keys;  // never empty
  std::string description;
  friend bool operator==(const HelpRow&, const HelpRow&) = default;
};

struct HelpGroup {
  std::string title;
  std::vector<HelpRow> rows;
  friend bool operator==(const HelpGroup&, const HelpGroup&) = default;
};

// The eight groups, in order.
std::vector<HelpGroup> help(Style style);

// How one binding is listed: "{n}j", "m{a-z}", "C-x r Space {a-z}".
std::string display(const Binding& binding, Style style);

// "Move, search and jump with Vim keys. Press ? in a document for the full list."
std::string description(Style style);

}  // namespace quarnel::keymap
