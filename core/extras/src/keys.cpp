/*
 * Translates the words for keyboard keys into fixed names and labels, and carries whole key runs
 * through the document tree. A word goes through resolve, which follows an alias to its key name,
 * and label then gives the text to show. A parsed run is packed by run_record into attributes for
 * a raw node, and of turns such a node back into keys for html or text to write out. Both tables
 * are constant and sorted, since each lookup is a binary search. A key without a name stands for
 * quoted text and has only a label.
 */
#include "quarnel/extras/keys.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "quarnel/util/text.hpp"

namespace quarnel::extras {
namespace {

// One row type serves both tables so that find can search either. The views refer to string
// literals, so what label and resolve return stays valid for the whole run of the program.
struct KeyRow {
  std::string_view word;
  std::string_view value;  // the label of a key, the key name of an alias
};

// Key names (sorted by bytes) and their labels.
constexpr KeyRow kKeys[] = {
    {"0", "0"},
    {"1", "1"},
    {"2", "2"},
    {"3", "3"},
    {"4", "4"},
    {"5", "5"},
    {"6", "6"},
    {"7", "7"},
    {"8", "8"},
    {"9", "9"},
    {"a", "A"},
    {"alt", "Alt"},
    {"alt-graph", "AltGr"},
    {"arrow-down", "Down"},
    {"arrow-left", "Left"},
    {"arrow-right", "Right"},
    {"arrow-up", "Up"},
    {"b", "B"},
    {"backslash", "\\"},
    {"backspace", "Backspace"},
    {"backtab", "Back Tab"},
    {"bar", "|"},
    {"brace-left", "{"},
    {"brace-right", "}"},
    {"bracket-left", "["},
    {"bracket-right", "]"},
    {"break", "Break"},
    {"browser-back", "Browser Back"},
    {"browser-favorites", "Browser Favorites"},
    {"browser-forward", "Browser Forward"},
    {"browser-home", "Browser Home"},
    {"browser-refresh", "Browser Refresh"},
    {"browser-search", "Browser Search"},
    {"browser-stop", "Browser Stop"},
    {"c", "C"},
    {"caps-lock", "Caps Lock"},
    {"clear", "Clear"},
    {"colon", ":"},
    {"comma", ","},
    {"command", "Cmd"},
    {"context-menu", "Menu"},
    {"control", "Ctrl"},
    {"copy", "Copy"},
    {"d", "D"},
    {"delete", "Del"},
    {"double-quote", "\""},
    {"e", "E"},
    {"eject", "Eject"},
    {"end", "End"},
    {"enter", "Enter"},
    {"equal", "="},
    {"escape", "Esc"},
    {"exclam", "!"},
    {"f", "F"},
    {"f1", "F1"},
    {"f10", "F10"},
    {"f11", "F11"},
    {"f12", "F12"},
    {"f13", "F13"},
    {"f14", "F14"},
    {"f15", "F15"},
    {"f16", "F16"},
    {"f17", "F17"},
    {"f18", "F18"},
    {"f19", "F19"},
    {"f2", "F2"},
    {"f20", "F20"},
    {"f21", "F21"},
    {"f22", "F22"},
    {"f23", "F23"},
    {"f24", "F24"},
    {"f3", "F3"},
    {"f4", "F4"},
    {"f5", "F5"},
    {"f6", "F6"},
    {"f7", "F7"},
    {"f8", "F8"},
    {"f9", "F9"},
    {"fingerprint", "Fingerprint"},
    {"function", "Fn"},
    {"g", "G"},
    {"grave", "`"},
    {"greater", ">"},
    {"h", "H"},
    {"help", "Help"},
    {"home", "Home"},
    {"i", "I"},
    {"insert", "Ins"},
    {"j", "J"},
    {"k", "K"},
    {"l", "L"},
    {"left-alt", "Left Alt"},
    {"left-button", "Left Button"},
    {"left-command", "Left Command"},
    {"left-control", "Left Ctrl"},
    {"left-meta", "Left Meta"},
    {"left-option", "Left Option"},
    {"left-shift", "Left Shift"},
    {"left-super", "Left Super"},
    {"left-windows", "Left Win"},
    {"less", "<"},
    {"m", "M"},
    {"mail", "Mail"},
    {"media", "Media"},
    {"media-next-track", "Next Track"},
    {"media-pause", "Pause"},
    {"media-play", "Play"},
    {"media-play-pause", "Play/Pause"},
    {"media-prev-track", "Previous Track"},
    {"media-stop", "Stop"},
    {"meta", "Meta"},
    {"middle-button", "Middle Button"},
    {"minus", "-"},
    {"n", "N"},
    {"num-asterisk", "Num *"},
    {"num-clear", "Num Clear"},
    {"num-delete", "Num Del"},
    {"num-enter", "Num Enter"},
    {"num-equal", "Num ="},
    {"num-lock", "Num Lock"},
    {"num-minus", "Num -"},
    {"num-plus", "Num +"},
    {"num-separator", "Num ."},
    {"num-slash", "Num /"},
    {"num0", "Num 0"},
    {"num1", "Num 1"},
    {"num2", "Num 2"},
    {"num3", "Num 3"},
    {"num4", "Num 4"},
    {"num5", "Num 5"},
    {"num6", "Num 6"},
    {"num7", "Num 7"},
    {"num8", "Num 8"},
    {"num9", "Num 9"},
    {"o", "O"},
    {"option", "Option"},
    {"p", "P"},
    {"page-down", "Page Down"},
    {"page-up", "Page Up"},
    {"period", "."},
    {"plus", "+"},
    {"power", "Power"},
    {"print", "Print"},
    {"print-screen", "Print Screen"},
    {"q", "Q"},
    {"question", "?"},
    {"r", "R"},
    {"reset", "Reset"},
    {"right-alt", "Right Alt"},
    {"right-button", "Right Button"},
    {"right-command", "Right Command"},
    {"right-control", "Right Ctrl"},
    {"right-meta", "Right Meta"},
    {"right-option", "Right Option"},
    {"right-shift", "Right Shift"},
    {"right-super", "Right Super"},
    {"right-windows", "Right Win"},
    {"s", "S"},
    {"scroll-lock", "Scroll Lock"},
    {"select", "Select"},
    {"semicolon", ";"},
    {"shift", "Shift"},
    {"single-quote", "'"},
    {"slash", "/"},
    {"sleep", "Sleep"},
    {"space", "Space"},
    {"super", "Super"},
    {"t", "T"},
    {"tab", "Tab"},
    {"tilde", "~"},
    {"u", "U"},
    {"underscore", "_"},
    {"v", "V"},
    {"volume-down", "Volume Down"},
    {"volume-mute", "Mute"},
    {"volume-up", "Volume Up"},
    {"w", "W"},
    {"windows", "Win"},
    {"x", "X"},
    {"x-button1", "X Button 1"},
    {"x-button2", "X Button 2"},
    {"y", "Y"},
    {"z", "Z"},
    {"zoom", "Zoom"},
};

// Aliases (sorted by bytes) and the key names they stand for.
constexpr KeyRow kAliases[] = {
    {"add", "num-plus"},
    {"altgr", "alt-graph"},
    {"apps", "context-menu"},
    {"back", "backspace"},
    {"bksp", "backspace"},
    {"bktab", "backtab"},
    {"cancel", "break"},
    {"capital", "caps-lock"},
    {"close-brace", "brace-right"},
    {"close-bracket", "bracket-right"},
    {"clr", "clear"},
    {"cmd", "command"},
    {"cplk", "caps-lock"},
    {"ctrl", "control"},
    {"dblquote", "double-quote"},
    {"decimal", "num-separator"},
    {"del", "delete"},
    {"divide", "num-slash"},
    {"down", "arrow-down"},
    {"esc", "escape"},
    {"exclamation", "exclam"},
    {"favorites", "browser-favorites"},
    {"fn", "function"},
    {"forward", "browser-forward"},
    {"grave-accent", "grave"},
    {"greater-than", "greater"},
    {"gt", "greater"},
    {"hyphen", "minus"},
    {"ins", "insert"},
    {"lalt", "left-alt"},
    {"launch-mail", "mail"},
    {"launch-media", "media"},
    {"lbutton", "left-button"},
    {"lcmd", "left-command"},
    {"lcommand", "left-command"},
    {"lcontrol", "left-control"},
    {"lctrl", "left-control"},
    {"left", "arrow-left"},
    {"left-cmd", "left-command"},
    {"left-ctrl", "left-control"},
    {"left-opt", "left-option"},
    {"left-win", "left-windows"},
    {"less-than", "less"},
    {"lmeta", "left-meta"},
    {"lopt", "left-option"},
    {"loption", "left-option"},
    {"lshift", "left-shift"},
    {"lsuper", "left-super"},
    {"lt", "less"},
    {"lwin", "left-windows"},
    {"lwindows", "left-windows"},
    {"mbutton", "middle-button"},
    {"menu", "context-menu"},
    {"multiply", "num-asterisk"},
    {"mute", "volume-mute"},
    {"next", "page-down"},
    {"next-track", "media-next-track"},
    {"num-del", "num-delete"},
    {"numlk", "num-lock"},
    {"open-brace", "brace-left"},
    {"open-bracket", "bracket-left"},
    {"opt", "option"},
    {"page-dn", "page-down"},
    {"pause", "media-pause"},
    {"pg-dn", "page-down"},
    {"pg-up", "page-up"},
    {"pipe", "bar"},
    {"play", "media-play"},
    {"play-pause", "media-play-pause"},
    {"prev-track", "media-prev-track"},
    {"prior", "page-up"},
    {"prtsc", "print-screen"},
    {"question-mark", "question"},
    {"ralt", "right-alt"},
    {"rbutton", "right-button"},
    {"rcmd", "right-command"},
    {"rcommand", "right-command"},
    {"rcontrol", "right-control"},
    {"rctrl", "right-control"},
    {"refresh", "browser-refresh"},
    {"return", "enter"},
    {"right", "arrow-right"},
    {"right-cmd", "right-command"},
    {"right-ctrl", "right-control"},
    {"right-opt", "right-option"},
    {"right-win", "right-windows"},
    {"rmeta", "right-meta"},
    {"ropt", "right-option"},
    {"roption", "right-option"},
    {"rshift", "right-shift"},
    {"rsuper", "right-super"},
    {"rwin", "right-windows"},
    {"rwindows", "right-windows"},
    {"scroll", "scroll-lock"},
    {"search", "browser-search"},
    {"separator", "num-separator"},
    {"spc", "space"},
    {"stop", "media-stop"},
    {"subtract", "num-minus"},
    {"tabulator", "tab"},
    {"up", "arrow-up"},
    {"vol-down", "volume-down"},
    {"vol-mute", "volume-mute"},
    {"vol-up", "volume-up"},
    {"win", "windows"},
    {"xbutton1", "x-button1"},
    {"xbutton2", "x-button2"},
};

// Byte order puts the hyphen before digits and digits before letters, so "num-slash" comes before
// "num0" and "f10" before "f2". A row added out of place stops the build here; otherwise the
// binary search could silently miss words. A repeated word passes this check, and only its first
// row would be found.
static_assert(std::ranges::is_sorted(kKeys, {}, &KeyRow::word));
// Only the order of the aliases is checked. An alias whose value is no word in kKeys still
// compiles, and resolve then gives nothing for it.
static_assert(std::ranges::is_sorted(kAliases, {}, &KeyRow::word));

// Finds the row whose word matches exactly, or null. The match is by bytes, so "Ctrl" does not
// find "ctrl". The pointer leads into the static table, not into the span passed by value, so it
// outlives the call.
const KeyRow* find(std::span<const KeyRow> rows, std::string_view word) {
  // This gives the first row not below the word, which need not be a match: "ct" lands on the
  // alias "ctrl", and the comparison on the next line rejects it. A word after the last row gives
  // the end, which must be tested before it is dereferenced.
  auto it = std::ranges::lower_bound(rows, word, {}, &KeyRow::word);
  return it != rows.end() && it->word == word ? &*it : nullptr;
}

// The mark by which of recognises what run_record wrote. It needs static storage because the
// record refers to it by address.
constexpr std::string_view kRunClass = "keys";

}  // namespace

// True for key names only, not for aliases: "control" passes and "ctrl" does not.
bool is_name(std::string_view name) { return find(kKeys, name) != nullptr; }

// Takes a key name, so an alias has to go through resolve first: "ctrl" gives nothing here, while
// "control" gives "Ctrl".
std::optional<std::string_view> label(std::string_view name) {
  if (const KeyRow* row = find(kKeys, name)) return row->value;
  return std::nullopt;
}

// Gives the key name for a name or an alias: "esc" becomes "escape", and "escape" stays as it is.
// What comes back is always a word of kKeys, so a caller may look up its label without testing for
// a miss. The view points into the table rather than at the argument, so the parsed text need not
// be kept.
std::optional<std::string_view> resolve(std::string_view word) {
  // Aliases are followed once and never chained, so each must name a key directly. They are also
  // tried first: a word present in both tables would be read as the alias.
  if (const KeyRow* alias = find(kAliases, word)) word = alias->value;
  if (const KeyRow* row = find(kKeys, word)) return row->word;
  return std::nullopt;
}

// Stores a run as one class and one pair per key, the name as the pair's key and the label as its
// value. Order and repeated keys are kept. An empty run gives a record without pairs, which of
// does not accept as a run.
const markdown::Attributes* run_record(markdown::Arena& arena, std::span<const Key> keys) {
  std::vector<markdown::AttrPair> pairs;
  pairs.reserve(keys.size());
  // A key without a name gets an empty pair key, which is how of tells quoted text from a table
  // key. The views point into the caller's strings, so `keys` must stay unchanged until the record
  // is kept.
  for (const Key& k : keys)
    pairs.push_back({k.name ? std::string_view(*k.name) : std::string_view{}, k.label});
  markdown::Attributes record;
  record.classes = {&kRunClass, 1};
  record.pairs = pairs;
  // The local record refers to `pairs`, which ends with this function, so only the pointer that
  // the arena returns may be handed on.
  return arena.keep(record);
}

// The reverse of run_record, for a node that must not be null. Other raw nodes, such as one
// without attributes, give nothing, so a caller can use this both to test for a run and to read
// it.
std::optional<std::vector<Key>> of(const markdown::Node* node) {
  if (node->kind != markdown::NodeKind::Raw || node->attrs == nullptr) return std::nullopt;
  const markdown::Attributes& r = *node->attrs;
  // The size is compared first because indexing an empty class list would be out of range. An
  // extra class or a missing pair also means that the node is not a run.
  if (r.classes.size() != 1 || r.classes[0] != kRunClass || r.pairs.empty()) return std::nullopt;
  std::vector<Key> keys;
  keys.reserve(r.pairs.size());
  for (const markdown::AttrPair& p : r.pairs) {
    Key key;
    // Table names are never empty: an empty one is a key written as quoted text.
    if (!p.key.empty()) key.name = std::string(p.key);
    // Name and label are copied into new strings, so the keys can be used without the node or its
    // arena.
    key.label = std::string(p.value);
    keys.push_back(std::move(key));
  }
  return keys;
}

// Writes one wrapper with an element for each key and a plus sign between neighbours. Keys from
// the table also carry their name as an attribute, so "ctrl+c" gives elements with the names
// "control" and "c" and the labels "Ctrl" and "C". An empty list gives an empty wrapper.
std::string html(std::span<const Key> keys) {
  std::string out = "<qnv-keys>";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Added before each key except the first, so three keys get two separators and none trails at
    // the end.
    if (i > 0) out += "<span>+</span>";
    if (keys[i].name) {
      // Table names are lower-case letters, digits and hyphens: nothing to escape.
      out += "<qnv-key data-key=\"";
      out += *keys[i].name;
      out += "\">";
    } else {
      out += "<qnv-key>";
    }
    // The label needs escaping in both cases: quoted text can hold any character, and the table
    // itself has labels such as "<" and the double quote.
    out += quarnel::util::text::escape_html(keys[i].label);
    out += "</qnv-key>";
  }
  out += "</qnv-keys>";
  return out;
}

// The plain form joins the labels alone, so "control" and "c" become "Ctrl+C". Nothing is escaped,
// so the result is not ready for use in HTML. It cannot be split back into keys with certainty
// either: "control" and "plus" give "Ctrl++", where the last sign is a label and the one before it
// a separator.
std::string text(std::span<const Key> keys) {
  std::string out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out += '+';
    out += keys[i].label;
  }
  return out;
}

}  // namespace quarnel::extras
