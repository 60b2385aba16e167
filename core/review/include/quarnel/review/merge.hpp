#pragma once
// Two versions of one document's review combined into one, deletions reconciled.

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "quarnel/review/model.hpp"

namespace quarnel::review::merge {

// The versions the merge treats as one note.
struct Group {
  std::string key;  // the uid the merged note will carry; may be empty
  std::vector<std::size_t>
      members;  // indices into the merge list (first's notes, then second's), ascending
  std::set<std::string> names;  // every name of every member, ascending by bytes
};

// Total, deterministic and pure; the arguments' order matters only when two merged notes
// share both created_at and identity.
Review merge_reviews(const Review& first, const Review& second);

// The positions of the groups the tombstones remove, directly or through names of groups
// they removed; every tombstone's aka becomes the names it knows (its uid left out, at most 64).
std::set<std::size_t> apply_deletions(const std::vector<Group>& groups,
                                      std::vector<Removed>& tombstones);

}  // namespace quarnel::review::merge
