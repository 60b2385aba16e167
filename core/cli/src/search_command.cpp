/*
 * Searches a folder through a workspace and prints the matching lines, as text or as JSON built by
 * `result_json`. The exit code carries the outcome in both forms: 0 with hits, 1 with none or for
 * a folder that cannot be opened, 2 for a wrong command line or a failed search.
 */
#include "search_command.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "quarnel/folder/workspace.hpp"
#include "quarnel/util/utf8.hpp"
#include "terminal_text.hpp"

namespace quarnel::cli {
namespace {

using ordered = nlohmann::ordered_json;

// Nests ranges in hits and hits in files, keeping the order of the result. Each range becomes an
// object with "start" and "end".
ordered result_json(const folder::search::SearchResult& r) {
  ordered files = ordered::array();
  for (const auto& f : r.files) {
    ordered hits = ordered::array();
    for (const auto& h : f.hits) {
      ordered ranges = ordered::array();
      for (const auto& [s, e] : h.ranges) ranges.push_back({{"start", s}, {"end", e}});
      hits.push_back(
          {{"line", h.line}, {"section", h.section}, {"excerpt", h.excerpt}, {"ranges", ranges}});
    }
    files.push_back(
        {{"path", util::utf8::lossy(f.path.native())}, {"title", f.title}, {"hits", hits}});
  }
  return {{"files", files}, {"truncated", r.truncated}};
}

}  // namespace

int search_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                   std::string_view usage) {
  bool json = false, regex = false, case_sensitive = false, whole_word = false;
  std::optional<std::string_view> folder, query;
  // Flags are recognised in any position. Other words, dashes included, become the folder and then
  // the query, so a query equal to a flag's name cannot be given.
  for (std::string_view a : args) {
    if (a == "--json")
      json = true;
    else if (a == "--regex")
      regex = true;
    else if (a == "--case-sensitive")
      case_sensitive = true;
    else if (a == "--whole-word")
      whole_word = true;
    else if (!folder)
      folder = a;
    else if (!query)
      query = a;
    else {
      err << "quarnel: unexpected argument \"" << for_terminal(a) << "\"\n" << usage;
      return 2;
    }
  }
  if (!folder || !query) {
    err << usage;
    return 2;
  }
  auto ws = folder::Workspace::open(std::filesystem::path(*folder));
  if (!ws) {
    err << "quarnel: " << for_terminal(ws.error().message()) << "\n";
    return 1;
  }
  auto found = ws->search(*query, case_sensitive, whole_word, regex);
  if (!found) {
    err << "quarnel: " << for_terminal(found.error().message) << "\n";
    // Not 1, which would look like a search that ran and found nothing.
    return 2;
  }
  if (json) {
    out << json_for_terminal(result_json(*found)) << "\n";
  } else {
    for (const auto& f : found->files) {
      const std::string path = for_terminal(f.path);
      for (const auto& h : f.hits)
        out << path << ":" << h.line << ":" << for_terminal(h.excerpt) << "\n";
    }
    // Goes to `err` so that the output holds nothing but hits; the JSON form has its "truncated"
    // field instead.
    if (found->truncated) err << "quarnel: only the first 1000 matching lines are shown\n";
  }
  return found->files.empty() ? 1 : 0;
}

}  // namespace quarnel::cli
