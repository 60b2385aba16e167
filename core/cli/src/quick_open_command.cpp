/*
 * Opens a folder as a workspace, asks it for the hits of a query and prints them in the order they
 * come back, as a JSON array or as tab-separated lines. Finding no hit is a success, shown as an
 * empty array or as no output.
 */
#include "quick_open_command.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "quarnel/folder/workspace.hpp"
#include "quarnel/util/utf8.hpp"
#include "terminal_text.hpp"

namespace quarnel::cli {

int quick_open_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                       std::string_view usage) {
  using ordered = nlohmann::ordered_json;
  bool json = false;
  std::optional<std::string_view> folder, query, current;
  // Words other than the two options fill the folder and then the query, even when they start with
  // "--", so a query may begin with dashes. A repeated `--current` replaces the earlier one.
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string_view a = args[k];
    if (a == "--json")
      json = true;
    else if (a == "--current" && k + 1 < args.size())
      current = args[++k];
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
  std::optional<std::filesystem::path> shown;
  // A relative path is resolved against the working directory, not against the folder being
  // searched.
  if (current) shown = std::filesystem::absolute(std::filesystem::path(*current));
  const auto hits = ws->quick_open(*query, shown, {});
  ordered list = ordered::array();
  for (const auto& h : hits) {
    const std::string path = util::utf8::lossy(h.path.native());
    if (json) {
      list.push_back({{"path", path},
                      {"anchor", h.anchor ? ordered(*h.anchor) : ordered(nullptr)},
                      {"title", h.title},
                      {"heading", h.heading ? ordered(*h.heading) : ordered(nullptr)},
                      {"score", h.score}});
    } else {
      out << h.score << "\t" << for_terminal(h.path);
      // With an anchor the path prints as `path#anchor`, like a link to the heading.
      if (h.anchor) out << "#" << for_terminal(*h.anchor);
      out << "\t" << for_terminal(h.title);
      if (h.heading) out << " \u203a " << for_terminal(*h.heading);
      out << "\n";
    }
  }
  if (json) out << json_for_terminal(list) << "\n";
  return 0;
}

}  // namespace quarnel::cli
