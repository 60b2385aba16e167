#pragma once
// A lenient reader of a commit object's text: the fields the history needs, each absent
// when its line is missing or cannot be decoded, so one bad signature does not hide the
// rest of the commit.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::history {

struct CommitHeader {
  std::optional<std::array<std::uint8_t, 20>> tree;
  std::optional<std::array<std::uint8_t, 20>> first_parent;
  std::optional<std::string> author_name;      // raw bytes before " <"
  std::optional<std::int64_t> committer_time;  // seconds, zone offset dropped
  std::string subject;                         // Git's subject line, raw bytes
};

CommitHeader parse_commit(std::string_view raw);

// "Name <mail> 1700000000 +0100": the name, or nothing when there is no "<".
std::optional<std::string> signature_name(std::string_view sig);
// The seconds after the closing ">", or nothing.
std::optional<std::int64_t> signature_time(std::string_view sig);

// Git's subject: leading blank lines skipped, the first paragraph's lines with trailing
// white space cut, joined by one space.
std::string subject_of(std::string_view message);

}  // namespace quarnel::history
