#pragma once
// The review studio's outputs on the command line:
//   quarnel check FILE|FOLDER [--json]        the document checks; exit 1 on an error-level one
//   quarnel prompt FILE                       the agent prompt for the open notes
//   quarnel share FILE -o DIR [--all] [--date TEXT]
//                                             the message, report and prompt, and the sidecar
//   quarnel anonymize FILE                    the anonymised copy
//   quarnel report -o FILE.zip [--message TEXT] [--kind TEXT] [--note TEXT] [--document FILE]
//                  [--anonymize] [--created SECONDS] [ATTACHMENT...]
// and the issue notes `quarnel notes FILE --add-issues` makes.

#include <filesystem>
#include <iosfwd>
#include <span>
#include <string_view>

namespace quarnel::cli {

int check_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                  std::string_view usage);
int prompt_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                   std::string_view usage);
int share_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                  std::string_view usage);
int anonymize_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                      std::string_view usage);
int report_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                   std::string_view usage);

// Checks the document and adds a fix note per new problem to its sidecar; 0, or 1 with the
// reason on `err`.
int add_issue_notes(const std::filesystem::path& document, std::ostream& out, std::ostream& err);

}  // namespace quarnel::cli
