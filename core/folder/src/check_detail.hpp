#pragma once
// Pieces the document check shares between its sources.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/folder/check.hpp"

namespace quarnel::folder::detail {

struct Place {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::uint64_t length = 0;
};

// The link rules for one URL of a link (image false) or an image (image true) that is not
// an anchor of the document itself.
void check_url(std::string_view url, bool image, const Place& at,
               const std::optional<std::filesystem::path>& document, LinkRoots& roots,
               std::vector<Diagnostic>& out);

}  // namespace quarnel::folder::detail
