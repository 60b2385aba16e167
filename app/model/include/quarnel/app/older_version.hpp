#pragma once
// What a document is compared with, and the older version found for it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quarnel::app {

using WallTime = std::chrono::system_clock::time_point;

struct CompareTarget {
    enum class Kind { branch, since, commit, request, since_review, last_read, uncommitted, last_change };
    Kind kind = Kind::last_read;
    std::string name;         // the branch's name or the commit's hash
    std::int64_t number = 0;  // the request's number; for `since`, seconds since 1970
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

}  // namespace quarnel::app
