#pragma once
// Keyboard keys: the key vocabulary and the forms a key run takes in the parse tree, the
// preview HTML and plain text.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/markdown/node.hpp"

namespace quarnel::extras {

struct Key {
  std::optional<std::string> name;  // absent for a key written as quoted text
  std::string label;
  friend bool operator==(const Key&, const Key&) = default;
};

// A key run in the parse tree is a raw node without text whose record has the one class
// "keys" and one pair per key, in order: the key's table name (empty for a key written as
// quoted text) and its label.
const markdown::Attributes* run_record(markdown::Arena& arena, std::span<const Key> keys);
// The keys of a key-run node; none for any other node.
std::optional<std::vector<Key>> of(const markdown::Node* node);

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
// by a key-run node. `lines` are the source lines of the parsed text.
void replace(markdown::Arena& arena, markdown::Node* root, std::span<const std::string_view> lines);

}  // namespace quarnel::extras
