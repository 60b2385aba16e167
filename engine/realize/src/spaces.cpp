// Space collapsing in one pass with a read and a write index: what layout would not show
// of the spaces between inline items is removed.

#include <cstdint>
#include <optional>

#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/markup.hpp"
#include "morvane/library/generated/text.hpp"
#include "state.hpp"

namespace morvane::realize {

void collapse_spaces(std::vector<RealizedPair>& sink, std::size_t start) {
  enum class At : std::uint8_t { Destructive, Supportive, Space };
  At at = At::Destructive;
  std::size_t pending = 0;  // where the kept space was written, in state Space
  std::size_t w = start;
  // Removes the pending space; only tags can stand between it and the write index.
  auto drop_pending = [&] {
    for (std::size_t i = pending; i + 1 < w; ++i) sink[i] = sink[i + 1];
    --w;
  };
  for (std::size_t r = start; r < sink.size(); ++r) {
    const Content& c = *sink[r].content;
    bool keep = true;
    if (is_tag(c)) {
      // no change
    } else if (is<library::SpaceElem>(c)) {
      if (at == At::Supportive) {
        pending = w;
        at = At::Space;
      } else {
        keep = false;
      }
    } else if (is<library::LinebreakElem>(c)) {
      if (at == At::Space) drop_pending();
      at = At::Destructive;
    } else if (is<library::HElem>(c)) {
      const auto& h = c.elem_data<library::HElem>();
      if (h.amount.is_fractional() || h.get_weak(sink[r].styles)) {
        if (at == At::Space) drop_pending();
        at = At::Destructive;
      }
    } else {
      at = At::Supportive;
    }
    if (keep) {
      if (w != r) sink[w] = sink[r];
      ++w;
    }
  }
  if (at == At::Space) drop_pending();
  sink.resize(w);
}

}  // namespace morvane::realize
