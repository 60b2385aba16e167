/*
 * Writes the review notes of one document into a folder as four files: a message, a report, a
 * prompt and the notes themselves. The document is read first, since the notes are loaded against
 * its current text, and only then is the folder made. An unreadable document or unusable notes
 * therefore end the command with 1 before the folder is touched.
 */
#include <ctime>
#include <ostream>

#include "quarnel/review/prompt.hpp"
#include "quarnel/review/share.hpp"
#include "quarnel/review/store.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/utf8.hpp"
#include "review_commands.hpp"
#include "terminal_text.hpp"

namespace quarnel::cli {

namespace {

namespace fs = std::filesystem;

// The day in UTC, not local time, so near midnight it can differ from the reader's calendar. A
// four-digit year gives 10 characters and a terminator, which fit the 16 bytes.
std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::gmtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

}  // namespace

int share_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                  std::string_view usage) {
  std::optional<std::string_view> file, dir, date;
  bool all = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Once set, -o and --date are not taken again: a second one, or one without a value, ends in
    // the error branch below, because file names may not start with "-" here.
    if (args[i] == "-o" && i + 1 < args.size() && !dir)
      dir = args[++i];
    else if (args[i] == "--date" && i + 1 < args.size() && !date)
      date = args[++i];
    else if (args[i] == "--all")
      all = true;
    else if (!file && !args[i].starts_with("-"))
      file = args[i];
    else {
      err << "quarnel: unexpected argument \"" << for_terminal(args[i]) << "\"\n" << usage;
      return 2;
    }
  }
  if (!file || !dir) {
    err << usage;
    return 2;
  }
  const fs::path path(*file);
  auto text = util::fsutil::read_document(path);
  if (!text) {
    err << "quarnel: " << for_terminal(*file) << ": " << for_terminal(text.error().message) << "\n";
    return 1;
  }
  auto loaded = review::store::load_reanchored(path, *text);
  if (!loaded) {
    err << "quarnel: " << for_terminal(*file) << ": " << for_terminal(loaded.error().message())
        << "\n";
    return 1;
  }
  const review::Review& r = loaded->review;
  review::share::ShareContext context;
  context.display_path = util::utf8::lossy(path.native());
  context.title = review::share::share_title(*text, util::utf8::lossy(path.stem().native()));
  const fs::path folder(*dir);
  std::error_code ec;
  // A folder that already exists is no error, so a second run can write into the same place.
  fs::create_directories(folder, ec);
  if (ec) {
    err << "quarnel: " << for_terminal(*dir) << ": " << ec.message() << "\n";
    return 1;
  }
  // All four texts are built before the first write. The current day is asked for only without
  // --date, so a given date keeps the report independent of when it is made.
  const std::pair<std::string, std::string> files[] = {
      {"message.md", review::share::person_message(r, context, all)},
      {"report.md",
       review::share::person_report(r, context, all, date ? std::string(*date) : today())},
      {"prompt.txt", review::prompt::agent_prompt_for(r, path)},
      // The notes themselves, readable by another copy of the program.
      {review::store::review_path(path).filename().string(), r.to_markdown()},
  };
  for (const auto& [name, bytes] : files) {
    // Stops at the first failure with 1; files already written stay, and their paths have been
    // printed by then.
    if (auto written = util::fsutil::atomic_write(folder / name, bytes); !written) {
      err << "quarnel: " << for_terminal((folder / name).string()) << ": "
          << for_terminal(written.error().message) << "\n";
      return 1;
    }
    out << for_terminal(folder / name) << "\n";
  }
  return 0;
}

}  // namespace quarnel::cli
