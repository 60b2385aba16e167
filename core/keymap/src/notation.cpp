// The key notation: parsing a notation into keys and writing keys back as shown.

#include <array>

#include "quarnel/keymap/keymap.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::keymap {

namespace {

// A key has one stored name; the other two fields serve only for showing it and for reading an
// arrow sign.
struct Named {
  std::string_view name;
  std::string_view shown;
  std::string_view arrow;  // also accepted in notation
};

constexpr std::array<Named, 9> kNamed = {{
    {"Escape", "Escape", ""},
    {"Space", "Space", ""},
    {"Tab", "Tab", ""},
    {"Enter", "Enter", ""},
    {"Backspace", "Backspace", ""},
    {"Up", "↑", "↑"},
    {"Down", "↓", "↓"},
    {"Left", "←", "←"},
    {"Right", "→", "→"},
}};

// The characters of a text, each as its UTF-8 bytes.
std::vector<std::string_view> characters(std::string_view text) {
  // The pieces are views into the text, which must outlive them.
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    (void)util::utf8::next(text, pos);
    out.push_back(text.substr(start, pos - start));
  }
  return out;
}

char32_t code_point(std::string_view character) {
  std::size_t pos = 0;
  return util::utf8::next(character, pos);
}

// The named key a text stands for, by its name or its arrow.
const Named* named(std::string_view text) {
  // Without the check for an empty arrow, an empty text would match the first row and come back as
  // Escape.
  for (const Named& n : kNamed)
    if (text == n.name || (!n.arrow.empty() && text == n.arrow)) return &n;
  return nullptr;
}

}  // namespace

// Only the stored names count: "↑" is no name here, though named() accepts it.
bool Key::is_named(std::string_view name) {
  for (const Named& n : kNamed)
    if (name == n.name) return true;
  return false;
}

std::string Key::modifiers() const {
  std::string out;
  if (ctrl) out += "C-";
  if (meta) out += "M-";
  if (shift) out += "S-";
  return out;
}

std::string Key::display() const {
  std::string out = modifiers();
  const Named* n = Key::is_named(name) ? named(name) : nullptr;
  out += n ? n->shown : std::string_view(name);
  return out;
}

// Strips modifiers from the front and then decides what the rest is. Key names are tried before
// single characters, or "Space" would be read as five plain keys. An empty token gives an empty
// list and no error; parse_notation never passes one.
std::expected<std::vector<Key>, KeymapError> parse_token(std::string_view token_in) {
  // Outside text may not be UTF-8; the fixed tables always are.
  const std::string token =
      util::utf8::is_valid(token_in) ? std::string(token_in) : util::utf8::lossy(token_in);
  // The pieces point into the local token, so it must not change from here on.
  const std::vector<std::string_view> chars = characters(token);
  using Kind = KeymapError::Kind;
  auto error = [&](Kind kind, std::string_view what) {
    return std::unexpected(KeymapError{kind, token + std::string(what)});
  };

  bool ctrl = false, meta = false, shift = false;
  std::size_t at = 0;  // characters taken as modifiers
  // Three characters must remain so that a key is left after the hyphen. "C--" is therefore Ctrl
  // with the hyphen key, and "C-M-x" ends with both flags set and "x" as the rest.
  while (chars.size() - at >= 3 && chars[at + 1] == "-") {
    bool* flag = chars[at] == "C"   ? &ctrl
                 : chars[at] == "M" ? &meta
                 : chars[at] == "S" ? &shift
                                    : nullptr;
    // Other letters before a hyphen are no modifier: "a-b" is three plain keys.
    if (!flag) break;
    if (*flag) return error(Kind::ModifierTwice, ": modifier given twice");
    *flag = true;
    at += 2;
  }
  std::string rest;
  for (std::size_t i = at; i < chars.size(); ++i) rest += chars[i];

  // Stores the name from the table, so a key written as "↑" equals one written as "Up".
  if (const Named* n = named(rest))
    return std::vector<Key>{Key{std::string(n->name), ctrl, meta, shift}};
  if (shift)
    return error(Kind::ShiftWithoutName,
                 ": S- only goes with a key name; write the shifted character");
  if (ctrl || meta) {
    // The length is tested first, so code_point sees exactly one character. White space is refused
    // because that key is written "Space".
    if (chars.size() - at != 1 || util::text::is_white_space(code_point(rest)))
      return error(Kind::ModifierTakesOneKey, ": a modifier takes one key");
    return std::vector<Key>{Key{rest, ctrl, meta, false}};
  }
  // The loop above leaves these alone, as no key follows; without this check "C-" would pass as
  // the plain keys "C" and "-".
  if (token == "C-" || token == "M-" || token == "S-")
    return error(Kind::ModifierWithoutKey, ": a modifier with no key");
  std::vector<Key> keys;
  keys.reserve(chars.size());
  for (std::string_view c : chars) keys.push_back(Key{std::string(c), false, false, false});
  return keys;
}

std::expected<std::vector<Key>, KeymapError> parse_notation(std::string_view notation_in) {
  const std::string notation =
      util::utf8::is_valid(notation_in) ? std::string(notation_in) : util::utf8::lossy(notation_in);
  std::vector<Key> out;
  std::string token;
  bool any = false;
  // Parses the token gathered so far and appends its keys. Runs of white space call it with
  // nothing gathered, which is no error.
  auto flush = [&]() -> std::expected<void, KeymapError> {
    if (token.empty()) return {};
    any = true;
    auto keys = parse_token(token);
    token.clear();
    if (!keys) return std::unexpected(std::move(keys.error()));
    const std::vector<Key>& got = *keys;
    out.insert(out.end(), got.begin(), got.end());
    return {};
  };
  for (std::string_view c : characters(notation)) {
    if (util::text::is_white_space(code_point(c))) {
      if (auto r = flush(); !r) return std::unexpected(std::move(r.error()));
    } else {
      token += c;
    }
  }
  // The last token usually has no white space after it, so it is still waiting here.
  if (auto r = flush(); !r) return std::unexpected(std::move(r.error()));
  if (!any) return std::unexpected(KeymapError{KeymapError::Kind::NoKeys, "no keys"});
  return out;
}

std::string format_notation(std::span<const Key> keys, bool spaced) {
  std::string out;
  const Key* previous = nullptr;
  for (const Key& k : keys) {
    if (previous) {
      // Two keys run together only if neither has a modifier or a name. "gg" stays joined, while
      // in "C-w w" the first key has a modifier, so the blank keeps the text readable by
      // parse_notation.
      const bool plain_pair = previous->modifiers().empty() && !Key::is_named(previous->name) &&
                              k.modifiers().empty() && !Key::is_named(k.name);
      if (spaced || !plain_pair) out += ' ';
    }
    out += k.display();
    previous = &k;
  }
  return out;
}

}  // namespace quarnel::keymap
