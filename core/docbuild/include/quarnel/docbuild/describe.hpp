#pragma once
// Words for changed blocks: the section each lies in and what its new text says, as the
// read-aloud script says it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/render/blocks.hpp"
#include "quarnel/structure/dialect.hpp"
#include "quarnel/util/format.hpp"

namespace quarnel::docbuild {

struct ChangeDescription {
  render::BlockChangeKind kind = render::BlockChangeKind::Added;
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  std::string section;  // the nearest heading at or before the change; empty for none
  std::string excerpt;  // at most 140 characters and "…"; empty for a removed block
  friend bool operator==(const ChangeDescription&, const ChangeDescription&) = default;
};

inline constexpr std::size_t kExcerptChars = 140;

// One description per change, in order. Never fails.
std::vector<ChangeDescription> describe_changes_with(std::string_view text,
                                                     util::format::Format format,
                                                     const structure::dialect::Dialect& dialect,
                                                     std::span<const render::BlockChange> changes);

}  // namespace quarnel::docbuild
