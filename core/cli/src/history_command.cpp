/*
 * Reports on one document's Git past in one of two ways. With `--at REV` it fetches the text at
 * that revision, writes it and stops. Otherwise it needs a provenance first, then gathers the
 * versions, the last change and the branches with their merge bases, and prints all of it as JSON
 * or as labelled text. A missing provenance or text ends with status 1 and a bad command line with
 * 2, while the later queries fall back to empty values and leave the status at 0.
 */
#include "history_command.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

#include "quarnel/history/git.hpp"
#include "quarnel/history/git_versions.hpp"
#include "quarnel/history/provenance.hpp"
#include "terminal_text.hpp"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;
namespace gv = history;
using ordered = nlohmann::ordered_json;

// An absent value stays in the object as null, so readers of the JSON find the same keys for every
// document.
ordered optional_text(const std::optional<std::string>& s) {
  return s ? ordered(*s) : ordered(nullptr);
}

ordered commit_json(const gv::FileCommit& c) {
  return {{"id", c.id},
          {"short_id", c.short_id},
          {"summary", c.summary},
          {"author", c.author},
          {"time", c.time}};
}

// Words for the error line of `--at`, placed after the file name. The switch has no default label,
// so a compiler that checks switches can point out an enumerator added later; the return after it
// covers values outside the enumeration.
std::string_view why(gv::VersionError e) {
  switch (e) {
    case gv::VersionError::NotInRepository:
      return "not in a Git repository";
    case gv::VersionError::NotInVersion:
      return "not in that version";
    case gv::VersionError::NotText:
      return "not text in that version";
    case gv::VersionError::TooLarge:
      return "too large in that version";
    case gv::VersionError::Unreadable:
      // When the history as a whole cannot be used, that reason replaces the words about one
      // version, which would send the user looking at the revision instead.
      if (const std::string_view unavailable = history::unavailable(); !unavailable.empty())
        return unavailable;
      return "unreadable in that version";
  }
  return "unreadable in that version";
}

}  // namespace

int history_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                    std::string_view usage) {
  bool json = false;
  std::optional<std::string_view> file, at;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A second `--at`, an `--at` with nothing after it and a second file name all reach the last
    // branch and are refused. The word after `--at` is taken as it stands, even if it starts with
    // dashes.
    if (args[i] == "--json")
      json = true;
    else if (args[i] == "--at" && i + 1 < args.size() && !at)
      at = args[++i];
    else if (!file && !args[i].starts_with("--"))
      file = args[i];
    else {
      err << "quarnel: unexpected argument \"" << for_terminal(args[i]) << "\"\n" << usage;
      return 2;
    }
  }
  // `--at` gives plain text and has no JSON form, so the pair is refused rather than one of the
  // two ignored.
  if (!file || (at && json)) {
    err << usage;
    return 2;
  }
  const fs::path document(*file);
  if (at) {
    auto text = gv::file_at(document, *at);
    if (!text) {
      err << "quarnel: " << for_terminal(*file) << ": " << why(text.error()) << "\n";
      return 1;
    }
    // No newline is added, so redirected output ends exactly where the text does.
    out << *text;
    return 0;
  }

  const auto origin = history::provenance(document);
  if (!origin) {
    const std::string_view unavailable = history::unavailable();
    err << "quarnel: " << for_terminal(*file) << ": "
        << (unavailable.empty() ? "not in a Git repository with a readable HEAD" : unavailable)
        << "\n";
    return 1;
  }
  // A question the history cannot answer shows as nothing, whatever the reason.
  const auto versions = gv::file_history(document, static_cast<std::uint32_t>(history::kWalkLimit))
                            .value_or(std::vector<gv::FileCommit>{});
  const auto found_last = gv::last_change(document);
  const auto last = found_last ? std::optional(*found_last) : std::nullopt;
  std::vector<std::pair<std::string, std::optional<std::string>>> branches;
  // The merge base is looked up before the name is moved into the list; in the other order the
  // lookup would read a moved-from string. A branch whose lookup fails stays listed, with null or
  // "-" as its base.
  for (auto& name : gv::branches(document).value_or(std::vector<std::string>{})) {
    auto base = gv::merge_base(document, name);
    branches.emplace_back(std::move(name), base ? std::optional(*base) : std::nullopt);
  }

  if (json) {
    ordered j;
    j["versions"] = ordered::array();
    for (const auto& c : versions) j["versions"].push_back(commit_json(c));
    j["last_change"] = last ? commit_json(*last) : ordered(nullptr);
    j["provenance"] = {
        {"root", origin->root.string()},
        {"commit", origin->commit},
        {"short_id", origin->short_id},
        {"describe", origin->describe},
        {"branch", optional_text(origin->branch)},
        {"tag", optional_text(origin->tag)},
        {"remote", optional_text(origin->remote)},
        {"file_commit", optional_text(origin->file_commit)},
        {"file_time", origin->file_time ? ordered(*origin->file_time) : ordered(nullptr)},
        {"dirty", origin->dirty},
        {"file_dirty", origin->file_dirty},
        {"notes", origin->notes}};
    // Being outside a repository counts as nothing uncommitted. Any other failed query counts as
    // uncommitted, so an unanswered question does not pass for a clean file. Only the JSON carries
    // this value.
    const auto uncommitted = gv::has_uncommitted(document);
    j["uncommitted"] =
        uncommitted ? *uncommitted : uncommitted.error() != gv::QueryError::NotInRepository;
    j["branches"] = ordered::array();
    for (const auto& [name, base] : branches)
      j["branches"].push_back({{"name", name}, {"merge_base", optional_text(base)}});
    out << json_for_terminal(j) << "\n";
    return 0;
  }

  const auto or_none = [](const std::optional<std::string>& s) {
    return s ? for_terminal(*s) : std::string("-");
  };
  out << "commit       " << for_terminal(origin->commit) << "\n"
      << "describe     " << for_terminal(origin->describe) << "\n"
      << "branch       " << or_none(origin->branch) << "\n"
      << "tag          " << or_none(origin->tag) << "\n"
      << "remote       " << or_none(origin->remote) << "\n"
      << "dirty        " << (origin->dirty ? "yes" : "no") << "\n"
      << "file dirty   " << (origin->file_dirty ? "yes" : "no") << "\n"
      << "last change  " << (last ? for_terminal(last->id + " " + last->summary) : std::string("-"))
      << "\n";
  for (const auto& note : origin->notes) out << "note         " << for_terminal(note) << "\n";
  // This counts the list fetched with kWalkLimit, not necessarily the document's whole history.
  out << "versions     " << versions.size() << "\n";
  for (const auto& c : versions)
    out << "  " << for_terminal(c.short_id) << " " << c.time << " " << for_terminal(c.author)
        << ": " << for_terminal(c.summary) << "\n";
  out << "branches     " << branches.size() << "\n";
  for (const auto& [name, base] : branches)
    out << "  " << for_terminal(name) << " (merge base " << or_none(base) << ")\n";
  return 0;
}

}  // namespace quarnel::cli
