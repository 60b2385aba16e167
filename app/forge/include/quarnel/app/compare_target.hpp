#pragma once
// What a document is compared with: an older version of its own, a branch, a moment, a
// commit, or the pull or merge request of the remote copy it lies in.

#include <cstdint>
#include <string>

namespace quarnel::app::forge {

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

}  // namespace quarnel::app::forge
