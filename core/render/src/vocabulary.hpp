#pragma once
// Readers of the names, records and markers the extension passes leave in the tree. The
// tab and Markdown-in-HTML readers have files of their own; the admonition flags are read
// by their own module.

#include <optional>
#include <string_view>

#include "quarnel/admonitions/admonitions.hpp"
#include "quarnel/markdown/node.hpp"
#include "vocabulary_mdhtml.hpp"
#include "vocabulary_tabs.hpp"

namespace quarnel::render::vocab {

using OpenState = admonitions::State;
using AdmonitionFlags = admonitions::Flags;

inline std::optional<AdmonitionFlags> admonition_flags(const markdown::Node* n) {
  return admonitions::flags(n);
}

}  // namespace quarnel::render::vocab

#include <string>

#include "quarnel/extras/annotate.hpp"
#include "quarnel/extras/keys.hpp"
#include "quarnel/structure/attrs.hpp"

namespace quarnel::render::vocab {

// Plug-in points of the extension modules that write markup of their own. Until a module
// lands its reader finds nothing, and the writer falls back to the standard markup.

// The attribute text (` class="…" id="…"`, for images also alignment and width) of an
// element's attribute list; none when it was given none. An empty text is an empty list.
inline std::optional<std::string> attribute_text(const markdown::Node* n, bool image) {
  if (!structure::attrs::has_list(n)) return std::nullopt;
  auto list = structure::attrs::of(n);
  if (!list) return std::nullopt;
  return list->html(image ? structure::attrs::Attrs::Layout::Yes
                          : structure::attrs::Attrs::Layout::No);
}

// The HTML of a key-run node; none for any other node.
inline std::optional<std::string> keys_html(const markdown::Node* n) {
  auto list = extras::of(n);
  if (!list) return std::nullopt;
  return extras::html(*list);
}

// The annotation points of an annotated block's code, in order.
inline std::vector<extras::CodeMarker> code_markers(std::string_view code, std::size_t notes) {
  return extras::code_markers(code, notes);
}

}  // namespace quarnel::render::vocab
