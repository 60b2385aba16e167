#pragma once
// Where a document comes from, as an export prints it: commit, describe, branch, tag,
// origin, dirty flags and the document's own last change.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::history {

struct Provenance {
  std::filesystem::path root;         // canonical work-tree root
  std::string commit;                 // HEAD, 40 hex digits
  std::string short_id;               // first 10 hex digits of `commit`
  std::string describe;               // describe by tags, or `short_id`
  std::optional<std::string> branch;  // absent when HEAD is detached
  std::optional<std::string> tag;     // the tag naming HEAD exactly
  std::optional<std::string> remote;  // host "/" path of origin, no scheme, user, password or port
  std::optional<std::string> file_commit;
  std::optional<std::int64_t> file_time;
  bool dirty = false;              // changes that HEAD does not hold
  bool file_dirty = false;         // the document is not as HEAD holds it, or not indexed
  std::vector<std::string> notes;  // why a value is weak, in the order they arose
};

// Nothing when the document is not in a work tree whose HEAD has a readable commit.
std::optional<Provenance> provenance(const std::filesystem::path& document);

}  // namespace quarnel::history
