/*
 * Prints the agent prompt built from a document's review notes, placed against the text just read.
 */
#include <ostream>

#include "quarnel/review/prompt.hpp"
#include "quarnel/review/store.hpp"
#include "quarnel/util/fsutil.hpp"
#include "review_commands.hpp"
#include "terminal_text.hpp"

namespace quarnel::cli {

int prompt_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                   std::string_view usage) {
  if (args.size() != 1 || args[0].starts_with("--")) {
    err << usage;
    return 2;
  }
  const std::filesystem::path path(args[0]);
  auto text = util::fsutil::read_document(path);
  if (!text) {
    err << "quarnel: " << for_terminal(args[0]) << ": " << for_terminal(text.error().message)
        << "\n";
    return 1;
  }
  // The text is required here, whereas `notes_command` goes on without it: a document that cannot
  // be read has already ended the command with 1.
  auto loaded = review::store::load_reanchored(path, *text);
  if (!loaded) {
    err << "quarnel: " << for_terminal(args[0]) << ": " << for_terminal(loaded.error().message())
        << "\n";
    return 1;
  }
  out << body_for_terminal(review::prompt::agent_prompt_for(loaded->review, path));
  return 0;
}

}  // namespace quarnel::cli
