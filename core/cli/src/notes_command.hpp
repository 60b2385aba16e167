#pragma once
// `quarnel notes FILE [--json]`: a document's review notes, moved onto its current text;
// `quarnel note add FILE --quote TEXT --text TEXT`, `quarnel note resolve FILE ID --summary
// TEXT` and `quarnel note delete FILE ID`: one change each, saved through the review store,
// so that two programs running these at once are two real writers of the sidecar.

#include <iosfwd>
#include <span>
#include <string_view>

namespace quarnel::cli {

int notes_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                  std::string_view usage);
int note_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                 std::string_view usage);

}  // namespace quarnel::cli
