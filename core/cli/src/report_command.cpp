/*
 * Gathers a message, an optional document and any attachments into a `ReportInput`, has `bundle`
 * build a zip from it and writes that to the `-o` path. All inputs are read and the bundle is
 * built before anything is written, so an unreadable file leaves the output path untouched.
 */
#include <charconv>
#include <ctime>
#include <ostream>

#include "quarnel/review/report.hpp"
#include "quarnel/util/fsutil.hpp"
#include "review_commands.hpp"
#include "terminal_text.hpp"

namespace quarnel::cli {

int report_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                   std::string_view usage) {
  std::optional<std::string_view> zip, document;
  review::report::ReportInput input;
  input.kind = "problem";
  // Only a default: `--created` overwrites it, which lets a caller fix the time instead of taking
  // the clock's.
  input.created = static_cast<std::int64_t>(std::time(nullptr));
  std::vector<std::string_view> attachments;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // An option that comes last has no value; it then matches no branch that needs one and ends as
    // an unexpected argument.
    const bool value = i + 1 < args.size();
    if (args[i] == "-o" && value && !zip)
      zip = args[++i];
    else if (args[i] == "--message" && value)
      input.message = args[++i];
    else if (args[i] == "--kind" && value)
      input.kind = args[++i];
    else if (args[i] == "--note" && value)
      input.note = std::string(args[++i]);
    else if (args[i] == "--document" && value && !document)
      document = args[++i];
    else if (args[i] == "--anonymize")
      input.anonymize = true;
    else if (args[i] == "--created" && value) {
      const std::string_view v = args[++i];
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), input.created);
      // The number must fill the whole argument, so "12x" is refused because parsing stops at the
      // "x".
      if (ec != std::errc() || end != v.data() + v.size()) {
        err << "quarnel: --created takes whole seconds, not \"" << for_terminal(v) << "\"\n";
        return 2;
      }
    } else if (!args[i].starts_with("-"))
      attachments.push_back(args[i]);
    else {
      err << "quarnel: unexpected argument \"" << for_terminal(args[i]) << "\"\n" << usage;
      return 2;
    }
  }
  if (!zip) {
    err << usage;
    return 2;
  }
  if (document) {
    auto text = util::fsutil::read_document(std::filesystem::path(*document));
    if (!text) {
      err << "quarnel: " << for_terminal(*document) << ": " << for_terminal(text.error().message)
          << "\n";
      return 1;
    }
    // Only the file name goes into the report, without the folders leading to it. Attachments
    // below keep the path as it was typed.
    input.document = {{std::filesystem::path(*document).filename().string(), std::move(*text)}};
  }
  for (std::string_view a : attachments) {
    auto bytes = util::fsutil::read_limited(std::filesystem::path(a), util::fsutil::kDocumentLimit);
    if (!bytes) {
      err << "quarnel: " << for_terminal(a) << ": " << for_terminal(bytes.error().message) << "\n";
      return 1;
    }
    input.attachments.emplace_back(std::string(a), std::move(*bytes));
  }
  auto built = review::report::bundle(input);
  if (!built) {
    err << "quarnel: " << for_terminal(built.error().message) << "\n";
    return 1;
  }
  if (auto written = util::fsutil::atomic_write(std::filesystem::path(*zip), built->zip);
      !written) {
    err << "quarnel: " << for_terminal(*zip) << ": " << for_terminal(written.error().message)
        << "\n";
    return 1;
  }
  // The id stands alone on the first line, so a script can take it without parsing the file list
  // that follows.
  out << built->id << "\n";
  for (const auto& f : built->files) out << for_terminal(f.name) << "\t" << f.bytes << "\n";
  return 0;
}

}  // namespace quarnel::cli
