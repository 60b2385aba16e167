#pragma once
// Where a link leads: a URL, a location in the document or a page position.

#include <optional>
#include <string>
#include <variant>

#include "context.hpp"

namespace morvane::pdf {

struct LinkTarget {
  std::variant<std::string, library::Location, library::DocumentPosition> v;
};

// A link item's record is the link element it was laid out for; nothing when it has
// none or its label names nothing.
std::optional<LinkTarget> read_link_target(const library::LinkItem& link,
                                           const library::Introspector* introspector);

SourceResult<void> push_link(FrameContext& fc, GlobalContext& gc, const LinkTarget& target,
                             library::Size size);

}  // namespace morvane::pdf
