/*
 * Prints the anonymized text of one document on `out`; usage and read errors go to `err`, with
 * exit codes 2 and 1.
 */
#include <ostream>

#include "quarnel/review/anonymize.hpp"
#include "quarnel/util/fsutil.hpp"
#include "review_commands.hpp"
#include "terminal_text.hpp"

namespace quarnel::cli {

int anonymize_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                      std::string_view usage) {
  // A file whose name starts with two dashes has to be given as ./--name.
  if (args.size() != 1 || args[0].starts_with("--")) {
    err << usage;
    return 2;
  }
  auto text = util::fsutil::read_document(std::filesystem::path(args[0]));
  if (!text) {
    err << "quarnel: " << for_terminal(args[0]) << ": " << for_terminal(text.error().message)
        << "\n";
    return 1;
  }
  out << review::anonymize::anonymize(*text);
  return 0;
}

}  // namespace quarnel::cli
