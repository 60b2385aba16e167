// Link areas and hiding, applied to finished frames.

#include "morvane/layout/modifiers.hpp"

#include "../flow/flow_internal.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/link.hpp"
#include "morvane/library/generated/par.hpp"

namespace morvane::layout {

using library::Abs;
using library::Point;
using library::Size;

// Takes a snapshot of the link and the hidden flag in force at this point of the style chain, to
// be applied once a frame is finished.
FrameModifiers FrameModifiers::get_in(const StyleChain& styles) {
  FrameModifiers m;
  m.link_destination = library::LinkElem::get_current(styles);
  m.hidden = library::HideElem::get_hidden(styles);
  return m;
}

// Styles that clear the current link, for content laid out beneath them. Built on first use and
// never freed, so the reference stays valid.
const library::Styles& FrameModifiers::unlinked() {
  static const library::Styles* const none = [] {
    auto* s = new library::Styles;
    s->list.push_back(library::LinkElem::style_current(std::nullopt));
    return s;
  }();
  return *none;
}

// The link is pushed before the frame is hidden, so that hide() acts on it as well. The outset
// enlarges only the clickable area and not the frame: 40 by 10 with 3 above and below gives a link
// of 40 by 16 starting at y = -3.
void modify_frame(Frame& frame, const FrameModifiers& modifiers,
                  const std::optional<library::Sides<Abs>>& outset) {
  if (modifiers.link_destination) {
    Point pos{};
    Size size = frame.size();
    if (outset) {
      pos = Point{-outset->left, -outset->top};
      size = Size{size.x + outset->left + outset->right, size.y + outset->top + outset->bottom};
    }
    frame.push(pos, library::FrameItem{library::LinkItem{*modifiers.link_destination, size}});
  }
  if (modifiers.hidden) frame.hide();
}

// Half the leading above and half below makes the link areas of neighbouring lines meet. The fresh
// ParElem sets nothing itself, so the leading comes from `styles`.
library::Sides<Abs> text_outset(const StyleChain& styles) {
  const library::ParElem par{};
  const Abs leading = resolve_length(par.get_leading(styles), styles);
  const Abs half = leading * 0.5;
  return library::Sides<Abs>{Abs::zero(), half, Abs::zero(), half};
}

void modify_text(Frame& frame, const StyleChain& styles) {
  const FrameModifiers m = FrameModifiers::get_in(styles);
  // Leaves before the leading is resolved, as most text needs neither change.
  if (m.is_empty()) return;
  modify_frame(frame, m, text_outset(styles));
}

}  // namespace morvane::layout
