// The key help: groups of commands with their keys and descriptions.

#include <array>
#include <initializer_list>

#include "quarnel/keymap/key_help.hpp"

namespace quarnel::keymap {

namespace {

using C = Command;

// The initializer_list does not own its commands. Their array lives as long as kGroups because the
// braces are written in its initializer; a Group filled from a local list would be left pointing
// at nothing.
struct Group {
  std::string_view title;
  std::initializer_list<Command> commands;
};

// Each of the 43 commands stands in exactly one group. A new command left out of here would be
// missing from the help without any error. "Moving" has to stay first, because help() adds the
// extra rows to the group at index 0.
const std::array<Group, 8> kGroups = {{
    {"Moving",
     {C::LineDown, C::LineUp, C::HalfPageDown, C::HalfPageUp, C::PageDown, C::PageUp, C::Top,
      C::Bottom, C::GotoLine}},
    {"Searching", {C::Find, C::FindBackward, C::FindNext, C::FindPrev, C::Cancel}},
    {"Headings, notes and changes",
     {C::NextHeading, C::PrevHeading, C::NextNote, C::PrevNote, C::NextChange, C::PrevChange}},
    {"Documents, tabs and windows",
     {C::NextDocument, C::PrevDocument, C::Close, C::NextTab, C::PrevTab, C::NextWindow,
      C::PrevWindow}},
    {"Jumps and marks", {C::Back, C::Forward, C::JumpBack, C::SetMark, C::JumpMark}},
    {"Folding and copying",
     {C::FoldToggle, C::FoldOpen, C::FoldClose, C::FoldOpenAll, C::FoldCloseAll, C::CopyReference,
      C::CopyPath}},
    {"Links", {C::Hints, C::HintsNewTab}},
    {"Help", {C::Help, C::CommandLine}},
}};

// The description, and the Emacs style's own where it has one.
struct Text {
  std::string_view text;
  std::string_view emacs;
};

// Indexed by the number of the Command, so the rows must follow the order of the enum: GotoLine is
// 8 and takes the ninth row. A command added in the middle needs its row at the same spot, and a
// missing last row would compile and give an empty description.
constexpr std::array<Text, kCommandCount> kTexts = {{
    {"Scroll down a line", ""},
    {"Scroll up a line", ""},
    {"Scroll down half a page", ""},
    {"Scroll up half a page", ""},
    {"Scroll down a page", "Scroll down a page (C-u {n}: n pages)"},
    {"Scroll up a page", "Scroll up a page (C-u {n}: n pages)"},
    {"Go to the top", ""},
    {"Go to the bottom", ""},
    {"Go to source line n", ""},
    {"Next heading", ""},
    {"Previous heading", ""},
    {"Next review note (opens it)", ""},
    {"Previous review note (opens it)", ""},
    {"Next change", ""},
    {"Previous change", ""},
    {"Find; Enter closes the field and keeps the matches",
     "Find forward; again for the next match"},
    {"Find backward", "Find backward; again for the previous match"},
    {"Next match", ""},
    {"Previous match", ""},
    {"Cancel: clear find highlights, pending keys, overlay and hints", ""},
    {"Next document in the folder", ""},
    {"Previous document in the folder", ""},
    {"Close the window (or tab)", ""},
    {"Show the key list", ""},
    {"Next tab", ""},
    {"Previous tab", ""},
    {"Next Quarnel Studio window", ""},
    {"Previous Quarnel Studio window", ""},
    {"Back (same history as ⌘[)", ""},
    {"Forward (same history as ⌘])", ""},
    {"Toggle the section or collapsible block being read", ""},
    {"Open the section or collapsible block being read", ""},
    {"Close the section or collapsible block being read", ""},
    {"Open all sections and blocks", "Show all sections and blocks"},
    {"Close all sections and blocks", "Hide all sections and blocks"},
    {"Copy reference for agent (the section being read)", ""},
    {"Copy the file path", ""},
    {"Set a mark (this window)", ""},
    {"Jump to a mark", ""},
    {"Jump back to where the last jump started", ""},
    {"Link hints: follow a link", ""},
    {"Link hints: open in a new tab (or window)", ""},
    {"Command line", ""},
}};

// An empty Emacs text means that the shared one serves both styles.
std::string_view text_of(Command c, Style style) {
  const Text& t = kTexts[static_cast<std::size_t>(c)];
  return style == Style::Emacs && !t.emacs.empty() ? t.emacs : t.text;
}

// Input that belongs to no single command, such as a typed count, and so cannot come from the loop
// over commands in help().
std::vector<HelpRow> extra_rows(Style style) {
  if (style == Style::Vim)
    return {{{"Space", "Shift-Space"}, "Scroll down / up a page (as always)"},
            {{"{n}"}, "Count before a command (up to 999)"}};
  return {{{"C-u {n}", "M-{n}"}, "Count for the next command (up to 999; C-u alone is 4)"},
          {{"Escape {key}"}, "Same as M-{key} (Escape v is M-v)"}};
}

}  // namespace

// A binding with a count_command is shown here without "{n}", because the count then runs another
// command. If G went to the bottom and, with a count, to a line, this would give "G", and help()
// would list "{n}G" in the row of the other command.
std::string display(const Binding& binding, Style style) {
  const bool spaced = style == Style::Emacs;
  std::string out;
  // Emacs counts come from C-u and Meta digits, which rows of their own explain.
  if (style == Style::Vim && binding.count && !binding.count_command) out += "{n}";
  out += format_notation(binding.keys, spaced);
  if (binding.register_) out += spaced ? " {a-z}" : "{a-z}";
  return out;
}

std::vector<HelpGroup> help(Style style) {
  const auto& list = bindings(style);
  const auto names = command_line(style);
  const bool spaced = style == Style::Emacs;
  std::vector<HelpGroup> out;
  out.reserve(kGroups.size());
  for (std::size_t g = 0; g < kGroups.size(); ++g) {
    HelpGroup group{std::string(kGroups[g].title), {}};
    // The keys of a row come in a fixed order: direct bindings first, then bindings that reach the
    // command only with a count, then its command-line names behind the prefix of the style.
    for (Command c : kGroups[g].commands) {
      std::vector<std::string> keys;
      for (const Binding& b : list)
        if (b.command == c) keys.push_back(display(b, style));
      // An empty count_command compares unequal to every command, so no separate check is needed.
      for (const Binding& b : list)
        if (b.count_command == c) keys.push_back("{n}" + format_notation(b.keys, spaced));
      for (const auto& [name, command] : names)
        if (command == c) keys.push_back(std::string(command_line_prefix(style)) + name);
      // A command with no way to reach it gets no row, which keeps HelpRow::keys from being empty.
      // The group itself is added even without rows, so there are eight groups in either style.
      if (!keys.empty()) group.rows.push_back({std::move(keys), std::string(text_of(c, style))});
    }
    if (g == 0)
      for (auto& row : extra_rows(style)) group.rows.push_back(std::move(row));
    out.push_back(std::move(group));
  }
  return out;
}

// The help keys are written out here and not looked up in the bindings, so a change of the Help
// binding has to be repeated in this text.
std::string description(Style style) {
  const bool vim = style == Style::Vim;
  return std::string("Move, search and jump with ") + (vim ? "Vim" : "Emacs") + " keys. Press " +
         (vim ? "?" : "C-h b") + " in a document for the full list.";
}

}  // namespace quarnel::keymap
