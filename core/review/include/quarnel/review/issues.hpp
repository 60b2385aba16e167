#pragma once
// Review notes made from the problems a document check found, one fix note per problem,
// leaving out problems that already have an open or addressed note of their own.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/review/model.hpp"

namespace quarnel::review::issues {

struct IssueAt {
  std::string message;
  std::uint64_t line = 0;    // from 1
  std::uint64_t column = 0;  // byte in its line, from 1
  std::uint64_t length = 0;  // characters
};

// "Fix: " + the trimmed message, with a final "." unless it already ends a sentence.
std::string issue_note(std::string_view message);

// Adds the notes to `review`; the ids of the added notes, in issue order. Never fails.
std::vector<std::string> add_issue_notes(Review& review, std::string_view markdown,
                                         const std::filesystem::path& document,
                                         std::span<const IssueAt> issues);
// The same with the clock fixed.
std::vector<std::string> add_issue_notes(Review& review, std::string_view markdown,
                                         const std::filesystem::path& document,
                                         std::span<const IssueAt> issues, Seconds now);

}  // namespace quarnel::review::issues
