#pragma once
// Highlighting classes of the markup language, read off the syntax tree.

#include <cstdint>
#include <optional>
#include <string_view>

#include "morvane/syntax/linked.hpp"

namespace morvane::syntax {

enum class HighlightTag : std::uint8_t {
  Comment,
  Punctuation,
  Escape,
  Strong,
  Emph,
  Link,
  Raw,
  Label,
  Ref,
  Heading,
  ListMarker,
  ListTerm,
  MathDelimiter,
  MathOperator,
  MathPunctuation,
  Keyword,
  Operator,
  Number,
  String,
  Function,
  Interpolated,
  Error,
};

// The scope a theme styles the tag under, e.g. "comment.morvane".
std::string_view scope_name(HighlightTag tag);

std::optional<HighlightTag> highlight(const LinkedNode& node);

}  // namespace morvane::syntax
