#pragma once
// A document compiled with the crafted shaping fonts, its first paragraph prepared and
// handed to a check inside the compile.

#include <filesystem>
#include <string>
#include <string_view>

#include "morvane/library/generated/text.hpp"
#include "paragraph_probe.hpp"

namespace morvane::layout::par::testing {

using library::Abs;
using shaping::ShapedText;

// A text element of `s`, as markup would make it.
inline Content text_of(std::string_view s) {
  library::TextElem t;
  t.text = library::Str{library::SharedString(s)};
  return Content::make(std::move(t));
}

inline void with_paragraph(const std::string& source, const Check& check) {
  with_paragraph(
      source,
      {std::filesystem::path(QUARNEL_BINARY_DIR) / "engine/library/text/test-fonts/shaping"},
      check);
}

}  // namespace morvane::layout::par::testing
