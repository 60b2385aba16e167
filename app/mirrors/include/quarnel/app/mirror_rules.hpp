#pragma once
// The rules every part of the remote copies applies alike: the folder name of a link's
// copy (the favorites derive it too, so it is computed bit for bit the same way), the test
// that a folder name is one, the split of a repository path into pieces that are safe to
// create below a copy's tree, the two names a copy keeps for itself, and Git's blob id.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/core_model.hpp"

namespace quarnel::app::mirrors {

struct MirrorRules {
  static constexpr std::string_view metadata_name = "qnstudio-remote.json";
  static constexpr std::string_view blobs_name = "qnstudio-blobs.json";
  static constexpr std::array<std::string_view, 2> reserved = {metadata_name, blobs_name};

  // Sixteen lower-case hexadecimal digits: the first eight bytes of the SHA-256 of
  // "host|project|ref/and/path" (or "…|pull/N", "…|merge_requests/N" for a request), the
  // host lower-cased.
  static std::string id(const core_api::RemoteLinkRecord& link);
  static bool is_mirror_id(std::string_view name);
  // None for an empty path, a leading "/", a backslash, a control character, an empty,
  // "." or ".." piece, a piece of 256 bytes or more, or a reserved file name last.
  static std::optional<std::vector<std::string>> components(std::string_view path);
  static bool is_reserved(std::string_view name);  // in any letter case
  // Git's object id of a blob with these bytes, forty lower-case hexadecimal digits.
  static std::string git_blob_id(std::string_view bytes);
};

}  // namespace quarnel::app::mirrors
