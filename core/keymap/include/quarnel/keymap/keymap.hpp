#pragma once
// The keys of the preview's keyboard navigation in its two styles, Vim and Emacs: the
// commands, a compact notation for keys, one fixed table per style and the names its
// command line accepts. The tables are not configurable.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel::keymap {

enum class Style : std::uint8_t { Vim, Emacs };

// "vim" or "emacs" exactly; anything else is no style.
std::optional<Style> style_named(std::string_view name);

enum class Command : std::uint8_t {
  LineDown,
  LineUp,
  HalfPageDown,
  HalfPageUp,
  PageDown,
  PageUp,
  Top,
  Bottom,
  GotoLine,
  NextHeading,
  PrevHeading,
  NextNote,
  PrevNote,
  NextChange,
  PrevChange,
  Find,
  FindBackward,
  FindNext,
  FindPrev,
  Cancel,
  NextDocument,
  PrevDocument,
  Close,
  Help,
  NextTab,
  PrevTab,
  NextWindow,
  PrevWindow,
  Back,
  Forward,
  FoldToggle,
  FoldOpen,
  FoldClose,
  FoldOpenAll,
  FoldCloseAll,
  CopyReference,
  CopyPath,
  SetMark,
  JumpMark,
  JumpBack,
  Hints,
  HintsNewTab,
  CommandLine,
};

inline constexpr std::size_t kCommandCount = 43;

// The command's only name outside the core: "line-down", "goto-line", …
std::string_view identifier(Command c);

struct Key {
  std::string name;  // one of the nine key names, or exactly one character
  bool ctrl = false;
  bool meta = false;
  bool shift = false;  // only with a named key

  // One of "Escape", "Space", "Tab", "Enter", "Backspace", "Up", "Down", "Left", "Right".
  static bool is_named(std::string_view name);
  // "C-", "M-", "S-" in that order, for the modifiers held.
  std::string modifiers() const;
  // The modifiers and the key as shown: arrows as "↑" and the like.
  std::string display() const;
  friend bool operator==(const Key&, const Key&) = default;
};

// Why a notation or a key table gives no keys.
struct KeymapError {
  enum class Kind : std::uint8_t {
    NoKeys,               // a notation of white space only
    ModifierTwice,        // "C-C-x"
    ModifierWithoutKey,   // "C-"
    ModifierTakesOneKey,  // "C-xy"
    ShiftWithoutName,     // "S-a"
    TableRow,             // a table row whose notation does not parse
    KeyAndPrefix,         // a key sequence both bound and the start of longer ones
    BoundTwice,           // a key sequence bound twice
    NoUsKey,              // a meta key no US keyboard key types
  };
  Kind kind = Kind::NoKeys;
  std::string message;  // shown as it is: "no keys", "C-xy: a modifier takes one key", …
};

// Keys separated by white space; plain keys run together inside one token ("gg", "zR"),
// keys with a modifier or named keys stand alone ("C-w w", "C-x r Space").
std::expected<std::vector<Key>, KeymapError> parse_notation(std::string_view notation);
std::expected<std::vector<Key>, KeymapError> parse_token(std::string_view token);

// The keys as shown. Unspaced, neighbouring plain keys run together ("gg", but "C-w w").
std::string format_notation(std::span<const Key> keys, bool spaced);

struct BindingKind {
  enum class Kind : std::uint8_t { Plain, Counted, Register, CountedAs };
  Kind kind = Kind::Plain;
  Command counted_as = Command::LineDown;  // for CountedAs
};

struct TableRow {
  std::string_view notation;
  Command command;
  BindingKind kind;
};

struct Binding {
  std::vector<Key> keys;   // never empty
  bool count = false;      // a count typed before the keys is passed on
  bool register_ = false;  // the keys are followed by a register letter a to z
  Command command = Command::LineDown;
  std::optional<Command> count_command;  // runs instead when a count was typed
};

// One binding per row, in row order; a row that does not parse gives TableRow with
// "keymap table: <notation>: <error>".
std::expected<std::vector<Binding>, KeymapError> build(std::span<const TableRow> rows);

// The style's bindings, built once on first use and shared read-only afterwards.
const std::vector<Binding>& bindings(Style style);

// The style's command-line names with their commands, in table order.
std::vector<std::pair<std::string, Command>> command_line(Style style);

// ":" for Vim, "M-x " for Emacs.
std::string_view command_line_prefix(Style style);

}  // namespace quarnel::keymap
