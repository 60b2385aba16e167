// The two fixed key tables and the command-line names of each style.

#include <array>
#include <mutex>

#include "quarnel/keymap/keymap.hpp"

namespace quarnel::keymap {

namespace {

using C = Command;
using K = BindingKind::Kind;

// The position in this list is the numeric value of the Command, because identifier() casts and
// indexes. A command added, removed or moved in the enumeration needs the same change here, or
// later commands take each other's names. A list that is too short still compiles and leaves empty
// names at its end.
constexpr std::array<std::string_view, kCommandCount> kIdentifiers = {
    "line-down",      "line-up",       "half-page-down", "half-page-up",  "page-down",
    "page-up",        "top",           "bottom",         "goto-line",     "next-heading",
    "prev-heading",   "next-note",     "prev-note",      "next-change",   "prev-change",
    "find",           "find-backward", "find-next",      "find-prev",     "cancel",
    "next-document",  "prev-document", "close",          "help",          "next-tab",
    "prev-tab",       "next-window",   "prev-window",    "back",          "forward",
    "fold-toggle",    "fold-open",     "fold-close",     "fold-open-all", "fold-close-all",
    "copy-reference", "copy-path",     "set-mark",       "jump-mark",     "jump-back",
    "hints",          "hints-new-tab", "command-line",
};

// build() reads the second member only for K::CountedAs, so LineDown in the first three kinds is
// filler and does not tie their rows to that command.
constexpr BindingKind plain{K::Plain, C::LineDown};
constexpr BindingKind counted{K::Counted, C::LineDown};
constexpr BindingKind reg{K::Register, C::LineDown};
// A count turns the row into another command: "gg" alone is Top, while with a count such as 5 it
// stands for GotoLine.
constexpr BindingKind counted_as_goto{K::CountedAs, C::GotoLine};

// Row order is kept by build(), and the tests address rows by index, so inserting a row shifts
// what they see. Keys without modifiers may be written together ("gg" is two keys), but a key
// after a modified one needs a space: "C-w w", since a modifier takes one key. Case matters: "gt"
// and "gT" are different bindings.
constexpr std::array<TableRow, 40> kVim = {{
    {"j", C::LineDown, counted},
    {"C-e", C::LineDown, counted},
    {"k", C::LineUp, counted},
    {"C-y", C::LineUp, counted},
    {"C-d", C::HalfPageDown, counted},
    {"C-u", C::HalfPageUp, counted},
    {"C-f", C::PageDown, counted},
    {"C-b", C::PageUp, counted},
    {"gg", C::Top, counted_as_goto},
    {"G", C::Bottom, counted_as_goto},
    {"]]", C::NextHeading, counted},
    {"[[", C::PrevHeading, counted},
    {"]n", C::NextNote, counted},
    {"[n", C::PrevNote, counted},
    {"]c", C::NextChange, counted},
    {"[c", C::PrevChange, counted},
    {"/", C::Find, plain},
    {"n", C::FindNext, counted},
    {"N", C::FindPrev, counted},
    {"Escape", C::Cancel, plain},
    {"gt", C::NextTab, plain},
    {"gT", C::PrevTab, plain},
    {"C-w w", C::NextWindow, plain},
    {"C-w W", C::PrevWindow, plain},
    {"C-o", C::Back, plain},
    {"C-i", C::Forward, plain},
    {"''", C::JumpBack, plain},
    {"m", C::SetMark, reg},
    {"'", C::JumpMark, reg},
    {"za", C::FoldToggle, plain},
    {"zo", C::FoldOpen, plain},
    {"zc", C::FoldClose, plain},
    {"zR", C::FoldOpenAll, plain},
    {"zM", C::FoldCloseAll, plain},
    {"yy", C::CopyReference, plain},
    {"yp", C::CopyPath, plain},
    {"f", C::Hints, plain},
    {"F", C::HintsNewTab, plain},
    {"?", C::Help, plain},
    {":", C::CommandLine, plain},
}};

// Two rows may lead to one command, as both Help rows do, but no row's keys may equal or begin
// another's, or the trie cannot be built. Top and Bottom are plain here, so unlike in the Vim
// table a count does not turn them into GotoLine.
constexpr std::array<TableRow, 37> kEmacs = {{
    {"C-n", C::LineDown, counted},
    {"C-p", C::LineUp, counted},
    {"C-v", C::PageDown, counted},
    {"M-v", C::PageUp, counted},
    {"M-<", C::Top, plain},
    {"M->", C::Bottom, plain},
    {"M-g g", C::GotoLine, counted},
    {"C-c C-n", C::NextHeading, counted},
    {"C-c C-p", C::PrevHeading, counted},
    {"C-c n", C::NextNote, counted},
    {"C-c p", C::PrevNote, counted},
    {"C-c c", C::NextChange, counted},
    {"C-c C", C::PrevChange, counted},
    {"C-s", C::Find, plain},
    {"C-r", C::FindBackward, plain},
    {"C-g", C::Cancel, plain},
    {"C-x Right", C::NextDocument, counted},
    {"C-x Left", C::PrevDocument, counted},
    {"C-x k", C::Close, plain},
    {"C-x t o", C::NextTab, plain},
    {"C-x t O", C::PrevTab, plain},
    {"C-x o", C::NextWindow, plain},
    {"C-x O", C::PrevWindow, plain},
    {"M-,", C::Back, plain},
    {"C-M-,", C::Forward, plain},
    {"C-x r Space", C::SetMark, reg},
    {"C-x r j", C::JumpMark, reg},
    {"C-c Tab", C::FoldToggle, plain},
    {"C-c C-a", C::FoldOpenAll, plain},
    {"C-c C-t", C::FoldCloseAll, plain},
    {"M-w", C::CopyReference, plain},
    {"C-c w", C::CopyPath, plain},
    {"C-c f", C::Hints, plain},
    {"C-c F", C::HintsNewTab, plain},
    {"C-h b", C::Help, plain},
    {"C-h ?", C::Help, plain},
    {"M-x", C::CommandLine, plain},
}};

// The flag and the list must be used as a fixed pair with the same rows: only the first call reads
// the rows, and later calls return what that one stored.
const std::vector<Binding>& built(std::span<const TableRow> rows, std::once_flag& once,
                                  std::vector<Binding>& list) {
  // A table row that does not parse is a fault of this file, which the tests rule out;
  // the style then has no keys rather than bringing the process down.
  std::call_once(once, [&] {
    // A failed build still returns normally from the lambda, so the flag is spent and the list
    // stays empty for good. Only an exception, such as running out of memory, lets a later call
    // try again.
    if (auto b = build(rows)) list = std::move(*b);
  });
  // Reading without a lock is sound because call_once makes the finished list visible to every
  // caller that returns from it, and nothing changes the list afterwards.
  return list;
}

}  // namespace

// The match is exact and case-sensitive, so "Vim" gives nothing.
std::optional<Style> style_named(std::string_view name) {
  if (name == "vim") return Style::Vim;
  if (name == "emacs") return Style::Emacs;
  return std::nullopt;
}

std::string_view identifier(Command c) {
  const auto i = static_cast<std::size_t>(c);
  // The bounds check turns a value outside the enumeration into an empty name instead of a read
  // past the array.
  return i < kIdentifiers.size() ? kIdentifiers[i] : std::string_view();
}

// All or nothing: the first row that does not parse ends the work and drops the bindings made so
// far. On success, binding i comes from row i.
std::expected<std::vector<Binding>, KeymapError> build(std::span<const TableRow> rows) {
  std::vector<Binding> out;
  out.reserve(rows.size());
  for (const TableRow& row : rows) {
    auto keys = parse_notation(row.notation);
    // The parser's message already names the failing token, so a single-token row shows up twice:
    // "keymap table: C-xy: C-xy: a modifier takes one key".
    if (!keys)
      return std::unexpected(
          KeymapError{KeymapError::Kind::TableRow,
                      "keymap table: " + std::string(row.notation) + ": " + keys.error().message});
    Binding b;
    b.keys = std::move(*keys);
    b.command = row.command;
    // CountedAs rows accept a count too; what sets them apart is the count_command filled in
    // below.
    b.count = row.kind.kind == K::Counted || row.kind.kind == K::CountedAs;
    b.register_ = row.kind.kind == K::Register;
    if (row.kind.kind == K::CountedAs) b.count_command = row.kind.counted_as;
    out.push_back(std::move(b));
  }
  return out;
}

// Each style has its own flag and list, so asking for one does not build the other. The lists are
// static, so the returned references stay valid between calls.
const std::vector<Binding>& bindings(Style style) {
  static std::once_flag vim_once, emacs_once;
  static std::vector<Binding> vim_bindings, emacs_bindings;
  if (style == Style::Vim) return built(kVim, vim_once, vim_bindings);
  return built(kEmacs, emacs_once, emacs_bindings);
}

// The patterns leave out the prefix, and "{n}" marks where a number goes.
std::vector<std::pair<std::string, Command>> command_line(Style style) {
  if (style == Style::Vim)
    return {{"{n}", C::GotoLine},   {"n", C::NextDocument},    {"{n}n", C::NextDocument},
            {"N", C::PrevDocument}, {"prev", C::PrevDocument}, {"q", C::Close},
            {"h", C::Help}};
  return {{"goto-line {n}", C::GotoLine}, {"next", C::NextDocument}, {"previous", C::PrevDocument}};
}

// The Emacs prefix ends in a space so that plain joining gives "M-x goto-line {n}", while Vim's
// gives ":{n}".
std::string_view command_line_prefix(Style style) { return style == Style::Vim ? ":" : "M-x "; }

}  // namespace quarnel::keymap
