#pragma once
// What the style chain changes on every frame laid out below it: a link destination
// makes the frame a clickable area, the hidden flag removes its visible items. Blocks,
// paragraphs, lines and text runs apply them to their finished frames.

#include <optional>

#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/layout/frame.hpp"
#include "morvane/library/layout/sides.hpp"

namespace morvane::layout {

struct FrameModifiers {
  // The destination of the enclosing link, if any.
  std::optional<library::Destination> link_destination;
  bool hidden = false;

  // The innermost values of the chain, else none and false.
  static FrameModifiers get_in(const library::StyleChain& styles);
  bool is_empty() const { return !link_destination && !hidden; }
  // Sets the link destination back to none: what a linked frame holds is laid out under
  // it, so that the link area is not repeated inside.
  static const library::Styles& unlinked();
};

// Adds the link area (the frame grown by the outset) above the content, then hides the
// frame, which drops that area again and keeps only the tags.
void modify_frame(library::Frame& frame, const FrameModifiers& modifiers,
                  const std::optional<library::Sides<library::Abs>>& outset);

// For text runs: the modifiers of the chain with an outset of half the paragraph leading
// above and below.
void modify_text(library::Frame& frame, const library::StyleChain& styles);
// That outset alone.
library::Sides<library::Abs> text_outset(const library::StyleChain& styles);

}  // namespace morvane::layout
