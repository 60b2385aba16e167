#pragma once
// Text from files and file names as a terminal may be given it. A terminal acts on control
// characters (ESC and CSI start sequences that set the title, write the clipboard or clear
// the screen) and reorders a line at bidirectional overrides; shown as escapes, they say
// what was there without doing it.

#include <string>
#include <string_view>

namespace quarnel::util::terminal {

// Whether newlines and tabs pass as they are (a note's body, a prompt) or show as \n and \t
// (a name, which must stay on its line).
enum class Breaks { Escaped, Kept };

// C0 controls, DEL and the C1 controls as \x1b, a carriage return as \r, the bidirectional
// embeddings, overrides and isolates as \u202e, bytes that are not UTF-8 as \xff.
std::string shown(std::string_view text, Breaks breaks = Breaks::Escaped);

// JSON text as a writer made it (control characters below U+0020 already escaped), with DEL,
// the C1 controls and the bidirectional controls written as \u escapes too. They can only
// stand inside its strings, so it is the same JSON value.
std::string json(std::string_view text);

}  // namespace quarnel::util::terminal
