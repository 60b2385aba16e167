/*
 * Opens one workspace and, round after round, prints the paths that differ between it and a fresh
 * listing, then passes them to `update`. The same workspace serves all rounds, so the update has
 * to follow the comparison for the next round to start from the new state.
 */
#include "poll_command.hpp"

#include <charconv>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "quarnel/folder/listing.hpp"
#include "quarnel/folder/update.hpp"
#include "quarnel/folder/workspace.hpp"
#include "quarnel/util/utf8.hpp"
#include "terminal_text.hpp"

namespace quarnel::cli {

int poll_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                 std::string_view usage) {
  std::optional<std::string_view> folder;
  unsigned seconds = 0;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string_view a = args[k];
    if (a == "--seconds" && k + 1 < args.size()) {
      const std::string_view n = args[++k];
      const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), seconds);
      // The whole word must be consumed: "5s" stops at the "s" and is refused, as are a minus sign
      // and a number too large for `unsigned`.
      if (ec != std::errc() || end != n.data() + n.size()) {
        err << "quarnel: --seconds takes a whole number, not \"" << for_terminal(n) << "\"\n";
        return 2;
      }
    } else if (!folder && !a.starts_with("--")) {
      folder = a;
    } else {
      err << "quarnel: unexpected argument \"" << for_terminal(a) << "\"\n" << usage;
      return 2;
    }
  }
  if (!folder) {
    err << usage;
    return 2;
  }
  auto ws = folder::Workspace::open(std::filesystem::path(*folder));
  if (!ws) {
    err << "quarnel: " << for_terminal(ws.error().message()) << "\n";
    return 1;
  }
  for (unsigned round = 0;; ++round) {
    const std::vector<std::filesystem::path> changed = ws->changes_since(ws->list_request().list());
    std::vector<std::string> texts;
    for (const auto& p : changed) {
      texts.push_back(p.native());
      out << for_terminal(p) << "\n";
    }
    // Lets a reader at the other end of a pipe see this round's paths before the pause.
    out.flush();
    if (!texts.empty()) ws->update(texts);
    // Leaves before sleeping, so there is no pause after the last poll. Both 0 and 1 give a single
    // poll; 3 gives three polls with two pauses.
    if (round + 1 >= seconds) break;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  return 0;
}

}  // namespace quarnel::cli
