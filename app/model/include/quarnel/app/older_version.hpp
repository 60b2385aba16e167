#pragma once
// What a document is compared with, and the older version found for it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quarnel::app::model {

using WallTime = std::chrono::system_clock::time_point;

struct CompareTarget {
  // The order is part of the stored form and of the hash: append, never reorder.
  enum class Kind {
    last_read,
    uncommitted,
    last_change,
    branch,
    since,
    commit,
    request,
    since_review
  };
  Kind kind = Kind::last_read;
  std::string name;         // the branch's name or the commit's id
  std::int64_t number = 0;  // the request's number
  // For `since`: seconds since 2001-01-01 00:00:00 UTC, kept as the stored form keeps it
  // so that a remembered moment compares equal to itself, fraction and all.
  double moment = 0;
  friend bool operator==(const CompareTarget&, const CompareTarget&) = default;
};

struct OlderVersion {
  CompareTarget target;
  std::string text;   // the older document text
  std::string label;  // the short name shown to the reader
  std::optional<WallTime> since;
  std::optional<std::string> title;
  friend bool operator==(const OlderVersion&, const OlderVersion&) = default;
};

}  // namespace quarnel::app::model
