/*
 * Shows and edits the review notes of a document. `notes_command` loads them against the
 * document's current text and prints them, while `note_command` picks `add` or `change_one` by its
 * first word. Both edits are made inside a callback given to `change_review`, which hands back the
 * saved review or an error. Failures to read, load or save are printed to `err` and give 1, wrong
 * command lines give 2.
 */
#include "notes_command.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "quarnel/review/anchor.hpp"
#include "quarnel/review/store.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/site/dialect_for.hpp"
#include "review_commands.hpp"
#include "terminal_text.hpp"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;
using ordered = nlohmann::ordered_json;

// Prints the reason for a failure itself, so a caller that gets nothing only has to return its
// exit code.
std::optional<std::string> read_text(std::string_view path, std::ostream& err) {
  auto text = util::fsutil::read_document(fs::path(path));
  if (!text) {
    err << "quarnel: " << for_terminal(path) << ": " << for_terminal(text.error().message) << "\n";
    return std::nullopt;
  }
  return std::move(*text);
}

// Returns the exit code so that callers can report and leave in one statement.
int review_failed(std::string_view path, const review::ReviewError& e, std::ostream& err) {
  err << "quarnel: " << for_terminal(path) << ": " << for_terminal(e.message()) << "\n";
  return 1;
}

// Line numbers (from 1) of the first and last line the first occurrence of `quote` covers.
std::optional<std::pair<std::uint64_t, std::uint64_t>> lines_of(std::string_view text,
                                                                std::string_view quote) {
  // An empty quote would be found at offset 0, and `quote.size() - 1` below would then wrap
  // around.
  if (quote.empty()) return std::nullopt;
  const std::size_t at = text.find(quote);
  if (at == std::string_view::npos) return std::nullopt;
  const auto line_at = [&](std::size_t offset) {
    std::uint64_t line = 1;
    for (std::size_t i = 0; i < offset; ++i)
      if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
        ++line;
    return line;
  };
  return std::pair{line_at(at), line_at(at + quote.size() - 1)};
}

int add(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
        std::string_view usage) {
  std::optional<std::string_view> file, quote, text;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // An option given twice, or given last without a value, fails these tests and ends in the
    // error branch. The word after an option is taken as its value even if it starts with "--".
    if (args[i] == "--quote" && i + 1 < args.size() && !quote)
      quote = args[++i];
    else if (args[i] == "--text" && i + 1 < args.size() && !text)
      text = args[++i];
    else if (!file && !args[i].starts_with("--"))
      file = args[i];
    else {
      err << "quarnel: unexpected argument \"" << for_terminal(args[i]) << "\"\n" << usage;
      return 2;
    }
  }
  if (!file || !quote || !text) {
    err << usage;
    return 2;
  }
  const auto document = read_text(*file, err);
  if (!document) return 1;
  // The quote is located before the store is touched, so a passage that is not found changes no
  // notes.
  const auto lines = lines_of(*document, *quote);
  if (!lines) {
    err << "quarnel: " << for_terminal(*file) << ": the quoted passage is not in the document\n";
    return 1;
  }
  const fs::path path(*file);
  const auto at = review::anchor::anchor_with(*document, false, *quote, lines->first, lines->second,
                                              site::dialect_for(path));
  // Filled in by the callback and read after the save. `uid` finds the note again in the saved
  // review; if no note there carries it, the id that `add` gave is the one printed.
  std::string id, uid;
  auto saved = review::store::change_review(
      path, [&](review::Review& r) -> std::expected<void, review::ReviewError> {
        id = r.add(review::AnnotationKind::Text, review::Action::Note, std::string(*text), at);
        // Relies on `add` having put the new note at the end of `notes`.
        uid = r.notes.back().uid;
        return {};
      });
  if (!saved) return review_failed(*file, saved.error(), err);
  // The id the save kept: a merge with another writer's notes may have renumbered it.
  for (const auto& n : saved->notes)
    if (n.uid == uid) id = n.id;
  out << for_terminal(id) << "\n";
  return 0;
}

// `verb` must be "resolve" or "delete", which `note_command` ensures: anything other than "delete"
// is carried out as a resolve. Plain words fill the file first, then the id. `--summary` with
// "delete" is refused as an unexpected argument.
int change_one(std::string_view verb, std::span<const std::string_view> args, std::ostream& err,
               std::string_view usage) {
  std::optional<std::string_view> file, id, summary;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (verb == "resolve" && args[i] == "--summary" && i + 1 < args.size() && !summary)
      summary = args[++i];
    else if (!file && !args[i].starts_with("--"))
      file = args[i];
    else if (!id && !args[i].starts_with("--"))
      id = args[i];
    else {
      err << "quarnel: unexpected argument \"" << for_terminal(args[i]) << "\"\n" << usage;
      return 2;
    }
  }
  if (!file || !id) {
    err << usage;
    return 2;
  }
  auto saved = review::store::change_review(
      fs::path(*file), [&](review::Review& r) -> std::expected<void, review::ReviewError> {
        if (verb == "delete") return r.remove(*id);
        // Without `--summary` the note is resolved with an empty summary.
        return r.resolve(*id, summary.value_or(""));
      });
  if (!saved) return review_failed(*file, saved.error(), err);
  return 0;
}

}  // namespace

int notes_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                  std::string_view usage) {
  bool json = false, add_issues = false;
  std::optional<std::string_view> file;
  for (std::string_view a : args) {
    if (a == "--json")
      json = true;
    else if (a == "--add-issues")
      add_issues = true;
    else if (!file && !a.starts_with("--"))
      file = a;
    else {
      err << "quarnel: unexpected argument \"" << for_terminal(a) << "\"\n" << usage;
      return 2;
    }
  }
  if (!file) {
    err << usage;
    return 2;
  }
  const fs::path path(*file);
  // Runs before the load below, so that the notes it adds are part of what is printed.
  if (add_issues && add_issue_notes(path, out, err) != 0) return 1;
  // Without the document's text the notes are shown where they were last placed.
  const auto text = util::fsutil::read_document(path);
  // `current` is only a view into `text`, which therefore has to outlive the load. A document that
  // cannot be read leaves it empty and is not an error here.
  std::optional<std::string_view> current;
  if (text) current = *text;
  auto loaded = review::store::load_reanchored(path, current);
  if (!loaded) return review_failed(*file, loaded.error(), err);
  const review::Review& r = loaded->review;
  if (json) {
    ordered j;
    j["document"] = r.document;
    j["instruction"] = r.instruction;
    j["notes"] = ordered::array();
    // Each note is encoded by the review library and parsed back, so its fields and their order
    // are decided there and not repeated here.
    for (const auto& n : r.notes) j["notes"].push_back(ordered::parse(review::encode(n)));
    j["unplaced"] = loaded->unplaced;
    out << json_for_terminal(j) << "\n";
    return 0;
  }
  // The plain form leaves out the instruction and `unplaced`, which only the JSON carries.
  for (const auto& n : r.notes) {
    out << n.id << "\t" << review::name(n.status) << "\t" << review::name(n.action) << "\t"
        << n.start_line << "-" << n.end_line << "\t" << body_for_terminal(n.note) << "\n";
  }
  return 0;
}

int note_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                 std::string_view usage) {
  if (args.empty()) {
    err << usage;
    return 2;
  }
  // The verb is dropped from the span, so the handlers' loops start at the first real argument.
  if (args[0] == "add") return add(args.subspan(1), out, err, usage);
  if (args[0] == "resolve" || args[0] == "delete")
    return change_one(args[0], args.subspan(1), err, usage);
  err << "quarnel: unknown note command \"" << for_terminal(args[0]) << "\"\n" << usage;
  return 2;
}

}  // namespace quarnel::cli
