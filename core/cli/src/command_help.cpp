/*
 * Builds the help of one subcommand from two sources: a table of summaries and the program's own
 * usage text. The table is asked first, and a command without a row gets no help at all. The usage
 * text is then walked once, line by line, and the lines that belong to the command are copied with
 * fresh indentation, followed by the summary.
 */
#include "command_help.hpp"

#include <array>
#include <utility>

namespace quarnel::cli {
namespace {

// What each subcommand does, in a sentence or two.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kSummaries{{
    {"render",
     "Renders a document as HTML on standard output. --json gives the HTML with the outline,\n"
     "warnings, references and blocks; --standalone a whole page in a built-in theme."},
    {"diff", "Lists the blocks added, changed and removed between two versions of a document."},
    {"tree", "Shows the sidebar tree of a folder: its sections, pages and links."},
    {"compare",
     "Compares two documents, or a document with its version at a Git revision, block by block."},
    {"keys", "Prints the key table of the vim or emacs key style, or its key help."},
    {"search", "Searches the documents of a folder and prints each matching line."},
    {"quick-open", "Ranks the documents and headings of a folder for a quick-open query."},
    {"poll", "Watches a folder for N seconds and prints the paths that changed."},
    {"settings", "Shows a document's export settings, where they came from and their warnings."},
    {"facts", "Shows the project facts found around a folder."},
    {"theme", "Lists the built-in themes, or prints one theme's style sheet."},
    {"history", "Shows a document's Git provenance and versions, or its text at a revision."},
    {"notes",
     "Lists a document's review notes; --add-issues first adds a fix note for each problem the\n"
     "document checks find."},
    {"check", "Runs the document checks on a document or every document of a folder."},
    {"prompt", "Prints the agent prompt for a document's open review notes."},
    {"share", "Writes the review message, the report, the agent prompt and the notes into DIR."},
    {"anonymize", "Prints a copy of a document with its words replaced, its structure kept."},
    {"report", "Builds a problem report archive with the given texts and attachments."},
    {"note", "Adds, resolves or deletes one review note of a document."},
    {"link", "Reads a GitHub or GitLab address or a quarnel-studio link, or writes a link."},
    {"mirror", "Shows what the mirror rules say of each file below a folder."},
    {"send", "Sends a copy of a document or folder to the folder for sent copies."},
    {"sent", "Lists the sent copies, or brings them up to date with --refresh."},
    {"export",
     "Exports a document as HTML, EPUB, DOCX or the PDF typesetting source, or a folder as EPUB."},
}};

// A usage line without its "usage: " or indent.
std::string_view usage_text(std::string_view line) {
  // Seven is the length of "usage: ", which only the first line of the usage text has. The other
  // lines lose their leading spaces, so both kinds then start with "quarnel " or an option.
  if (line.starts_with("usage: ")) line.remove_prefix(7);
  const std::size_t text = line.find_first_not_of(' ');
  return text == std::string_view::npos ? std::string_view() : line.substr(text);
}

// The name must end at a space or at the end of the line. Without that, "note" would also match
// "quarnel notes FILE", where the character after the first four is an "s".
bool names_command(std::string_view text, std::string_view command) {
  if (!text.starts_with("quarnel ")) return false;
  text.remove_prefix(8);
  return text.starts_with(command) &&
         (text.size() == command.size() || text[command.size()] == ' ');
}

}  // namespace

std::optional<std::string> command_help(std::string_view command, std::string_view usage) {
  std::string_view summary;
  // An empty summary stands for "not found", so a new subcommand needs a row with text here, and
  // the array size must grow with it.
  for (const auto& [name, text] : kSummaries)
    if (name == command) summary = text;
  if (summary.empty()) return std::nullopt;

  std::string out;
  bool in_command = false;
  for (std::size_t pos = 0; pos < usage.size();) {
    std::size_t end = usage.find('\n', pos);
    // A last line without a newline ends at the end of the text; `pos` then lies past it and the
    // loop stops.
    if (end == std::string_view::npos) end = usage.size();
    const std::string_view text = usage_text(usage.substr(pos, end - pos));
    pos = end + 1;
    // A line that goes on with the options of the one before it starts with one.
    const bool continues = text.starts_with('[');
    // A continuation keeps the answer of the line before it. The line starting with "[--created
    // SECONDS]" is thus copied for "report" and skipped for the others.
    if (!continues) in_command = names_command(text, command);
    if (in_command) {
      // Both prefixes are seven characters wide, so the commands line up; continuations go in two
      // further.
      out += out.empty() ? "usage: " : "       ";
      if (continues) out += "  ";
      out += text;
      out += '\n';
    }
  }
  out += '\n';
  out += summary;
  out += '\n';
  return out;
}

}  // namespace quarnel::cli
