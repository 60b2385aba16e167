#pragma once
// A document's review written for people: a Markdown report and a short message, the text
// tools they are built from, forge links, and the titles used when sharing and speaking.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/review/model.hpp"

namespace quarnel::review::share {

enum class Forge : std::uint8_t { GitHub, GitLab };

// Where a document fetched from a forge came from.
struct RemoteSource {
  Forge forge = Forge::GitHub;
  std::string host;
  std::string project;
  std::string path;
  std::string ref_name;
  std::string commit;
  std::optional<std::string> request;
};

// What a prompted or shared review is about.
struct ShareContext {
  std::string title;         // empty: derived from the document
  std::string display_path;  // for a local document
  std::optional<RemoteSource> remote;
};

// "Fix", "Simplify", ...
std::string_view label(Action action);

// Open notes that are not Keep notes, or with `all` every note that is not a Keep note.
std::vector<std::reference_wrapper<const Annotation>> shared_notes(
    const std::vector<Annotation>& notes, bool all);
// Every Keep note.
std::vector<std::reference_wrapper<const Annotation>> protected_notes(
    const std::vector<Annotation>& notes);

// One line, with a backslash before each of \ ` * _ [ ] < > | # ~ &.
std::string escape(std::string_view text);
// A line start that Markdown would read as a list, heading rule or box opener, guarded.
std::string line_start(std::string_view text);
// At most 60 characters on one line, cut at a space, with an ellipsis when cut.
std::string short_quote(std::string_view text);
std::string named(const ShareContext& context);
std::string location(const Annotation& note, const ShareContext& context);
std::string file_link(const RemoteSource& remote, std::string_view commit);
std::string line_link(const RemoteSource& remote, std::string_view commit, std::uint64_t start,
                      std::uint64_t end);
// The first heading's text, else the fallback.
std::string share_title(std::string_view markdown, std::string_view fallback);
std::string spoken_title(std::string_view title);

std::string person_message(const Review& review, const ShareContext& context, bool all);
std::string person_report(const Review& review, const ShareContext& context, bool all,
                          std::string_view date);

}  // namespace quarnel::review::share
