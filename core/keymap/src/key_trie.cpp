// The key trie document for the preview page.

#include <array>

#include "quarnel/keymap/key_help.hpp"
#include "quarnel/keymap/key_trie.hpp"
#include "quarnel/util/utf8.hpp"
#include "trie_build.hpp"

namespace quarnel::keymap {

namespace {

using json = nlohmann::json;
using C = Command;

// Commands the page carries out itself; every other one goes back to the application.
bool is_local(Command c) {
  // A command not listed falls to the default and is sent to the application, so a new one that
  // the page should handle must be added here.
  switch (c) {
    case C::LineDown:
    case C::LineUp:
    case C::HalfPageDown:
    case C::HalfPageUp:
    case C::PageDown:
    case C::PageUp:
    case C::Top:
    case C::Bottom:
    case C::GotoLine:
    case C::NextHeading:
    case C::PrevHeading:
    case C::Cancel:
    case C::Help:
    case C::FoldToggle:
    case C::FoldOpen:
    case C::FoldClose:
    case C::FoldOpenAll:
    case C::FoldCloseAll:
    case C::SetMark:
    case C::JumpMark:
    case C::Hints:
    case C::HintsNewTab:
    case C::CommandLine:
      return true;
    default:
      return false;
  }
}

// One physical key with its character without and with Shift. Letters are absent because
// meta_key_codes derives them.
struct UsKey {
  std::string_view code;
  char plain;
  char shifted;
};

// The printable ASCII characters other than letters, by the key that types them on a US
// layout, in the naming of the web platform's keyboard event codes.
constexpr std::array<UsKey, 21> kUsKeys = {{
    {"Backquote", '`', '~'},  {"Digit1", '1', '!'},      {"Digit2", '2', '@'},
    {"Digit3", '3', '#'},     {"Digit4", '4', '$'},      {"Digit5", '5', '%'},
    {"Digit6", '6', '^'},     {"Digit7", '7', '&'},      {"Digit8", '8', '*'},
    {"Digit9", '9', '('},     {"Digit0", '0', ')'},      {"Minus", '-', '_'},
    {"Equal", '=', '+'},      {"BracketLeft", '[', '{'}, {"BracketRight", ']', '}'},
    {"Backslash", '\\', '|'}, {"Semicolon", ';', ':'},   {"Quote", '\'', '"'},
    {"Comma", ',', '<'},      {"Period", '.', '>'},      {"Slash", '/', '?'},
}};

// The "command" member is what marks a leaf: build_trie looks for it to tell a bound key from a
// prefix. Tokens are key names or single characters with modifiers, so no prefix node has a child
// of that name.
json leaf(Style style, const Binding& b) {
  json out = json::object();
  out["command"] = identifier(b.command);
  out["count"] = b.count;
  if (b.count_command) out["countCommand"] = identifier(*b.count_command);
  out["local"] = is_local(b.command);
  // Only this Emacs leaf carries a prompt; in other leaves the member is absent, not null.
  if (style == Style::Emacs && b.command == C::GotoLine) out["prompt"] = "goto-line ";
  out["register"] = b.register_;
  return out;
}

}  // namespace

namespace detail {

// Walks from the root along all tokens but the last, adding objects where needed, and puts the
// leaf under the last one. "gg" becomes root["g"]["g"]. The kind of a clash depends on row order:
// "g" followed by "gg" gives KeyAndPrefix, while "gg" followed by "g" gives BoundTwice.
std::expected<json, KeymapError> build_trie(Style style, const std::vector<Binding>& list) {
  json root = json::object();
  for (const Binding& b : list) {
    std::vector<std::string> tokens;
    // Uses the key's name and not display(), so an arrow appears as "Up" and not as its sign.
    for (const Key& k : b.keys) tokens.push_back(k.modifiers() + k.name);
    // The register letter is a single wildcard token, so "m" with a register needs one child and
    // not 26.
    if (b.register_) tokens.emplace_back("{a-z}");
    if (tokens.empty())
      return std::unexpected(KeymapError{KeymapError::Kind::NoKeys, "keymap: a binding has keys"});
    json* node = &root;
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
      auto it = node->find(tokens[i]);
      if (it == node->end()) {
        node = &((*node)[tokens[i]] = json::object());
        continue;
      }
      if (!it->is_object() || it->contains("command"))
        return std::unexpected(
            KeymapError{KeymapError::Kind::KeyAndPrefix,
                        "keymap: " + tokens[i] + " is both a command and a prefix"});
      node = &*it;
    }
    if (node->contains(tokens.back()))
      return std::unexpected(
          KeymapError{KeymapError::Kind::BoundTwice,
                      "keymap: " + tokens.back() + " is bound twice or is a prefix"});
    (*node)[tokens.back()] = leaf(style, b);
  }
  return root;
}

// Maps each character to its key code with both characters of that key: 'v' gives "KeyV" with "v"
// and "V", and '<' gives "Comma" with "," and "<". Characters that share a key, or come twice,
// leave a single entry.
std::expected<json, KeymapError> meta_key_codes(const std::vector<char32_t>& characters) {
  json out = json::object();
  for (char32_t c : characters) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      // Upper and lower case ASCII letters differ only in bit 0x20: 'V' is 0x56 and 'v' is 0x76.
      const char lower = static_cast<char>(c | 0x20);
      const char upper = static_cast<char>(lower - 0x20);
      std::string code = "Key";
      code += upper;
      if (!out.contains(code))
        out[code] = json::array({std::string(1, lower), std::string(1, upper)});
      continue;
    }
    const UsKey* found = nullptr;
    // No character occurs twice in the table, so the loop finds one key at most and its direction
    // does not matter.
    for (const UsKey& k : kUsKeys)
      if (static_cast<char32_t>(k.plain) == c || static_cast<char32_t>(k.shifted) == c) found = &k;
    if (!found) {
      std::string shown;
      util::utf8::append(shown, c);
      return std::unexpected(
          KeymapError{KeymapError::Kind::NoUsKey, "keymap: no US key types '" + shown + "'"});
    }
    const std::string code(found->code);
    if (!out.contains(code))
      out[code] = json::array({std::string(1, found->plain), std::string(1, found->shifted)});
  }
  return out;
}

}  // namespace detail

std::vector<char32_t> meta_keys(Style style, const std::vector<Binding>& list) {
  std::vector<char32_t> out;
  for (const Binding& b : list)
    for (const Key& k : b.keys) {
      // Named keys such as Enter have no character to report. An empty name would leave nothing to
      // decode below.
      if (!k.meta || k.name.empty() || Key::is_named(k.name)) continue;
      std::size_t pos = 0;
      out.push_back(util::utf8::next(k.name, pos));
    }
  // Meta with a digit types a count.
  if (style == Style::Emacs)
    for (char d = '0'; d <= '9'; ++d) out.push_back(static_cast<char32_t>(d));
  return out;
}

// Returns an empty string if the bindings clash or a Meta character has no US key; a finished
// document is never empty.
std::string trie_json(Style style) {
  const auto& list = bindings(style);
  const bool vim = style == Style::Vim;
  auto root = detail::build_trie(style, list);
  auto meta = detail::meta_key_codes(meta_keys(style, list));
  // Both checks guard the fixed tables, which the tests show pass them.
  if (!root || !meta) return {};

  json doc = json::object();
  json commands = json::object();
  for (auto& [name, command] : command_line(style)) commands[name] = identifier(command);
  doc["commandLine"] = {{"commands", std::move(commands)}, {"prefix", command_line_prefix(style)}};
  // Vim counts are typed as bare digits; Emacs counts use Meta with digits or the C-u prefix, so
  // "universal" is null for Vim.
  doc["count"] = {
      {"digits", vim}, {"metaDigits", !vim}, {"universal", vim ? json(nullptr) : json("C-u")}};
  // The help rows quote the same limit as text ("up to 999"), so the two have to change together.
  doc["countMax"] = 999;
  doc["escMeta"] = !vim;
  json groups = json::array();
  for (const HelpGroup& g : help(style)) {
    json rows = json::array();
    for (const HelpRow& r : g.rows) rows.push_back(json::array({r.keys, r.description}));
    groups.push_back({{"rows", std::move(rows)}, {"title", g.title}});
  }
  doc["help"] = std::move(groups);
  doc["hintAlphabet"] = "asdfghjkl";
  doc["metaKeys"] = std::move(*meta);
  doc["root"] = std::move(*root);
  doc["style"] = vim ? "vim" : "emacs";
  doc["timeoutMs"] = 1000;
  doc["version"] = 1;
  // Objects in this JSON type are sorted by name, so the order of the assignments above does not
  // affect the output.
  return doc.dump();
}

}  // namespace quarnel::keymap
