/*
 * Holds the program's entry point, its usage text and the render and diff commands. A run installs
 * the mirror lookup, wraps the error stream and passes the arguments to a dispatcher, which
 * answers version and help requests itself and otherwise calls the command named by the first
 * argument with the rest. The commands return the exit code, which travels back unchanged: 2
 * stands for a wrong command line and 1 for a document that could not be read. Results go to `out`
 * and complaints to `err`.
 */
#include "commands.hpp"

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "quarnel/remote/mirror_provenance.hpp"
#include "quarnel/render/blocks.hpp"
#include "quarnel/settings/settings.hpp"
#include "quarnel/render/render.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/site/render_document.hpp"
#include "command_help.hpp"
#include "compare_command.hpp"
#include "export_command.hpp"
#include "keys_command.hpp"
#include "history_command.hpp"
#include "link_command.hpp"
#include "notes_command.hpp"
#include "review_commands.hpp"
#include "mirror_command.hpp"
#include "settings_command.hpp"
#include "standalone_page.hpp"
#include "theme_command.hpp"
#include "poll_command.hpp"
#include "quick_open_command.hpp"
#include "search_command.hpp"
#include "sent_command.hpp"
#include "tree_command.hpp"
#include "terminal_text.hpp"

namespace quarnel::cli {

namespace {

using ordered = nlohmann::ordered_json;

// This text is also input: the help of a single subcommand is cut out of it. Each entry must
// therefore start with "quarnel" and the command name after its indent, and a line that continues
// an entry must start with "[". A continuation that began with another character would drop out of
// that command's help.
constexpr std::string_view kUsage =
    "usage: quarnel render FILE [--json]\n"
    "       quarnel render FILE --standalone [--theme ID]\n"
    "       quarnel diff OLD NEW\n"
    "       quarnel tree FOLDER [--json]\n"
    "       quarnel compare OLD NEW [--json]\n"
    "       quarnel compare FILE --rev REV [--json]\n"
    "       quarnel keys vim|emacs [--json]\n"
    "       quarnel keys --help-table vim|emacs\n"
    "       quarnel search FOLDER QUERY [--regex] [--case-sensitive] [--whole-word] [--json]\n"
    "       quarnel quick-open FOLDER QUERY [--current PATH] [--json]\n"
    "       quarnel poll FOLDER [--seconds N]\n"
    "       quarnel settings FILE [--preset NAME] [--set KEY=VALUE...] [--json]\n"
    "       quarnel facts FOLDER [--json]\n"
    "       quarnel theme list [--json]\n"
    "       quarnel theme css ID\n"
    "       quarnel history FILE [--json]\n"
    "       quarnel history FILE --at REV\n"
    "       quarnel notes FILE [--add-issues] [--json]\n"
    "       quarnel check FILE|FOLDER [--json]\n"
    "       quarnel prompt FILE\n"
    "       quarnel share FILE -o DIR [--all] [--date TEXT]\n"
    "       quarnel anonymize FILE\n"
    "       quarnel report -o FILE.zip [--message TEXT] [--kind TEXT] [--note TEXT] [--document FILE] [--anonymize]\n"
    "                      [--created SECONDS] [ATTACHMENT...]\n"
    "       quarnel note add FILE --quote TEXT --text TEXT\n"
    "       quarnel note resolve FILE ID --summary TEXT\n"
    "       quarnel note delete FILE ID\n"
    "       quarnel link URL [--gitlab-host HOST]... [--json]\n"
    "       quarnel link --format show|open PATH [--anchor TEXT] [--broad]\n"
    "       quarnel link --format url URL\n"
    "       quarnel mirror FOLDER [--json]\n"
    "       quarnel send FILE|FOLDER [--to DIR]\n"
    "       quarnel sent [--to DIR] [--json]\n"
    "       quarnel sent --refresh [--to DIR]\n"
    "       quarnel export --format html FILE -o OUT.html [--theme NAME | --theme-pair LIGHT,DARK] [--preset NAME]\n"
    "                      [--set KEY=VALUE...]\n"
    "       quarnel export --format epub FILE|FOLDER -o OUT.epub [--preset NAME] [--set KEY=VALUE...]\n"
    "       quarnel export --format docx FILE -o OUT.docx [--preset NAME] [--set KEY=VALUE...]\n"
    "       quarnel export --format pdf FILE -o OUT.pdf [--preset NAME] [--set KEY=VALUE...] [--notes]\n"
    "                      [--repository-notes SIDECAR] [--open-only]\n"
    "       quarnel export --format morvane FILE -o DIR [--preset NAME] [--set KEY=VALUE...] [--notes]\n"
    "                      [--repository-notes SIDECAR] [--open-only]\n";

// The switch has no default, so a compiler can warn about a kind that is not handled. The return
// after it serves values outside the enumeration.
std::string_view reference_kind(structure::references::ReferenceKind k) {
  switch (k) {
    case structure::references::ReferenceKind::Image:
      return "image";
    case structure::references::ReferenceKind::Link:
      return "link";
    case structure::references::ReferenceKind::Data:
      return "data";
  }
  return "link";
}

// Keeps three states apart: true, false, and null for a setting the document leaves open.
ordered optional_bool(const std::optional<bool>& b) { return b ? ordered(*b) : ordered(nullptr); }

// The ordered type prints the keys in the order they are assigned here. Each list is set to an
// empty array before it is filled, since a key that was never pushed to would be missing from the
// output.
ordered to_json(const render::RenderResult& r) {
  ordered j;
  j["html"] = r.html;
  j["outline"] = ordered::array();
  for (const auto& e : r.outline)
    j["outline"].push_back({{"level", e.level}, {"text", e.text}, {"id", e.id}, {"line", e.line}});
  j["warnings"] = ordered::array();
  // A warning that belongs to no line gets a null line, so the key is present in each entry.
  for (const auto& w : r.warnings)
    j["warnings"].push_back(
        {{"message", w.message}, {"line", w.line ? ordered(*w.line) : ordered(nullptr)}});
  j["references"] = ordered::array();
  for (const auto& ref : r.references)
    j["references"].push_back(
        {{"kind", reference_kind(ref.kind)}, {"target", ref.target}, {"line", ref.line}});
  j["blocks"] = ordered::array();
  for (const auto& b : r.blocks)
    j["blocks"].push_back(
        {{"hash", b.hash.view()}, {"start_line", b.start_line}, {"end_line", b.end_line}});
  j["words"] = r.words;
  j["tables"] = {{"wide", optional_bool(r.tables.wide)},
                 {"zebra", optional_bool(r.tables.zebra)},
                 {"hover", optional_bool(r.tables.hover)},
                 {"sticky", optional_bool(r.tables.sticky)},
                 {"tint", optional_bool(r.tables.tint)}};
  j["lang"] = r.lang ? ordered(*r.lang) : ordered(nullptr);
  return j;
}

// Reads a document, or says why not on `err`. With `raw`, its bytes as they are: for
// the render, which decodes text that is not UTF-8 as the read would, and would check the
// whole text a second time.
std::optional<std::string> read(std::string_view path, std::ostream& err, bool raw = false) {
  const std::filesystem::path file(path);
  // Both reads give the same result type, so the error message below serves them both.
  auto text = raw ? util::fsutil::read_limited(file, util::fsutil::kDocumentLimit)
                  : util::fsutil::read_document(file);
  if (!text) {
    err << "quarnel: " << for_terminal(path) << ": " << for_terminal(text.error().message) << "\n";
    return std::nullopt;
  }
  // The explicit move is needed because the string sits inside the result object; returning
  // `*text` alone would copy the whole document.
  return std::move(*text);
}

// Writes one of three forms: the bare HTML, the JSON with everything the render found, or a whole
// page. The command line and the theme are checked before the file is read, so a wrong theme name
// gives 2 even when the file is missing too.
int render_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  bool json = false, standalone = false;
  std::optional<std::string_view> file, theme_id;
  // The value of --theme is the next argument, whatever it looks like: "--theme --json" asks for a
  // theme named "--json". A second --theme, or one at the very end, matches no branch and is
  // reported as unexpected.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--json")
      json = true;
    else if (a == "--standalone")
      standalone = true;
    else if (a == "--theme" && i + 1 < args.size() && !theme_id)
      theme_id = args[++i];
    else if (!file && !a.starts_with("--"))
      file = a;
    else {
      err << "quarnel: unexpected argument \"" << for_terminal(a) << "\"\n" << kUsage;
      return 2;
    }
  }
  // A theme only has a meaning for the standalone page, and that page and the JSON exclude each
  // other.
  if (!file || (json && standalone) || (theme_id && !standalone)) {
    err << kUsage;
    return 2;
  }
  // A null theme has two causes, none asked for or none found. The test below tells them apart
  // through `theme_id`, so past it null means that the option was not given.
  const themes::Theme* theme = theme_id ? themes::builtin_theme(*theme_id) : nullptr;
  if (theme_id && theme == nullptr) {
    err << "quarnel: no built-in theme \"" << for_terminal(*theme_id)
        << "\" (quarnel theme list names them)\n";
    return 2;
  }
  auto text = read(*file, err, /*raw=*/true);
  if (!text) return 1;
  render::RenderResult r = site::render_document(*text, std::filesystem::path(*file));
  if (json)
    out << json_for_terminal(to_json(r)) << "\n";
  else if (standalone)
    out << standalone_page(r.html, std::filesystem::path(*file).filename().string(), theme);
  else
    out << r.html;
  return 0;
}

// Both files are read before either is rendered, so a missing second file leaves nothing on `out`.
int diff_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) {
    err << kUsage;
    return 2;
  }
  auto old_text = read(args[0], err);
  if (!old_text) return 1;
  auto new_text = read(args[1], err);
  if (!new_text) return 1;
  auto old_blocks = site::render_document(*old_text, std::filesystem::path(args[0])).blocks;
  auto new_blocks = site::render_document(*new_text, std::filesystem::path(args[1])).blocks;
  // Line numbers without "was" belong to the new document. A block that grew by a line prints as
  // "modified 4-6 (was 4-5)".
  for (const render::ComparedChange& c : render::diff_blocks_paired(old_blocks, new_blocks)) {
    switch (c.kind) {
      case render::BlockChangeKind::Added:
        out << "added " << c.start_line << "-" << c.end_line << "\n";
        break;
      case render::BlockChangeKind::Modified:
        out << "modified " << c.start_line << "-" << c.end_line << " (was " << *c.old_start_line
            << "-" << *c.old_end_line << ")\n";
        break;
      case render::BlockChangeKind::Removed:
        // A removed block has no range in the new document, so only the place where it was missing
        // from is given, as in "removed at 7 (was 7-9)".
        out << "removed at " << c.start_line << " (was " << *c.old_start_line << "-"
            << *c.old_end_line << ")\n";
        break;
    }
  }
  return 0;
}

// The first argument alone picks the command, by exact comparison, so "note" and "notes" cannot be
// confused and the order of those tests does not matter. The help test has to come before them, or
// the commands would get "--help" as an ordinary argument.
int dispatch(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << kUsage;
    return 2;
  }
  if (args[0] == "--version") {
    out << "quarnel " << QUARNEL_VERSION << "\n";
    return 0;
  }
  // "quarnel SUB --help", and "quarnel note add --help" for the commands with a verb.
  const auto is_help = [](std::string_view a) { return a == "--help" || a == "-h"; };
  // The short form counts only right after the command; in third place just "--help" does. When no
  // help exists for the name, control goes on, so "quarnel nonsense --help" ends as an unknown
  // command with 2.
  if ((args.size() >= 2 && is_help(args[1])) || (args.size() >= 3 && args[2] == "--help")) {
    if (auto help = command_help(args[0], kUsage)) {
      out << *help;
      return 0;
    }
  }
  // Each command gets the arguments after its own name. Those defined elsewhere also get the usage
  // text, which is private to this file.
  if (args[0] == "render") return render_command(args.subspan(1), out, err);
  if (args[0] == "diff") return diff_command(args.subspan(1), out, err);
  if (args[0] == "tree") return tree_command(args.subspan(1), out, err, kUsage);
  if (args[0] == "compare") return compare_command(args.subspan(1), out, err, kUsage);
  if (args[0] == "keys") return keys_command(args.subspan(1), out, err, kUsage);
  if (args[0] == "settings") return settings_command(args.subspan(1), out, err, kUsage);
  if (args[0] == "export") return export_command(args.subspan(1), out, err, kUsage);
  if (args[0] == "facts") return facts_command(args.subspan(1), out, err, kUsage);
  if (args[0] == "search") return search_command(args.subspan(1), out, err, kUsage);
  if (args[0] == "quick-open") return quick_open_command(args.subspan(1), out, err, kUsage);
  if (args[0] == "poll") return poll_command(args.subspan(1), out, err, kUsage);
  if (args[0] == "theme") return theme_command(args.subspan(1), out, err, kUsage);
  if (args[0] == "history") return history_command(args.subspan(1), out, err, kUsage);
  if (args[0] == "notes") return notes_command(args.subspan(1), out, err, kUsage);
  if (args[0] == "note") return note_command(args.subspan(1), out, err, kUsage);
  if (args[0] == "check") return check_command(args.subspan(1), out, err, kUsage);
  if (args[0] == "prompt") return prompt_command(args.subspan(1), out, err, kUsage);
  if (args[0] == "share") return share_command(args.subspan(1), out, err, kUsage);
  if (args[0] == "anonymize") return anonymize_command(args.subspan(1), out, err, kUsage);
  if (args[0] == "report") return report_command(args.subspan(1), out, err, kUsage);
  if (args[0] == "link") return link_command(args.subspan(1), out, err, kUsage);
  if (args[0] == "mirror") return mirror_command(args.subspan(1), out, err, kUsage);
  if (args[0] == "send") return send_command(args.subspan(1), out, err, kUsage);
  if (args[0] == "sent") return sent_command(args.subspan(1), out, err, kUsage);
  // Help that was asked for is a result: it goes to `out` with 0, while the same text after a
  // mistake goes to `err` with 2.
  if (args[0] == "--help" || args[0] == "-h") {
    out << kUsage;
    return 0;
  }
  err << "quarnel: unknown command \"" << for_terminal(args[0]) << "\"\n" << kUsage;
  return 2;
}

}  // namespace

int run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  // A document inside a local copy of a remote repository takes its facts from the copy.
  settings::set_mirror_lookup(remote::mirror_provenance);
  // The stream only points to its buffer, so the buffer is declared first and destroyed last.
  // Error output passes through it; `out` reaches the commands unwrapped.
  TerminalLines lines(err);
  std::ostream filtered(&lines);
  return dispatch(args, out, filtered);
}

}  // namespace quarnel::cli
