#pragma once
// Keyboard keys: the key vocabulary and the forms a key run takes in the parse tree, the
// preview HTML and plain text.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/markdown/node.hpp"

namespace quarnel::keys {

struct Key {
  std::optional<std::string> name;  // absent for a key written as quoted text
  std::string label;
  friend bool operator==(const Key&, const Key&) = default;
};

// The marker a raw output node carries: NUL "keys:" then, per key, name U+0001 label,
// keys separated by NUL.
std::string marker(std::span<const Key> keys);
std::optional<std::vector<Key>> from_marker(std::string_view text);

// "<qnv-keys>" with one "qnv-key" element per key and "<span>+</span>" between them.
std::string html(std::span<const Key> keys);
// The labels joined by "+".
std::string text(std::span<const Key> keys);

// Exact, case-sensitive membership in the key table (aliases are not names).
bool is_name(std::string_view name);
// The table label of a key name, or none.
std::optional<std::string_view> label(std::string_view name);
// The key name an alias or a name stands for, or none.
std::optional<std::string_view> resolve(std::string_view word);

// Replaces every key run ("++" keys joined by "+" "++") written literally in a text node
// by a raw output node carrying its marker. `lines` are the source lines of the parsed text.
void replace(markdown::Arena& arena, markdown::Node* root, std::span<const std::string_view> lines);

}  // namespace quarnel::keys
