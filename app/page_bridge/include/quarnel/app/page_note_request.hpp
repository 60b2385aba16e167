#pragma once
// A request from the page to write a note on a passage: the selection or the block under
// the reader's pointer, with its source lines and where it sits in the view. The preview
// controller turns it into the model's NoteRequest field by field.

#include <cstdint>
#include <optional>
#include <string>

#include "quarnel/app/page_geometry.hpp"
#include "quarnel/app/page_value.hpp"

namespace quarnel::app::page_bridge {

struct PageNoteRequest {
  enum class Kind { text, block };

  std::string id;  // new for every decoded request
  Kind kind = Kind::text;
  std::string quote;
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  PageRect rect;

  // Two requests are the same request, not merely alike.
  friend bool operator==(const PageNoteRequest& a, const PageNoteRequest& b) {
    return a.id == b.id;
  }

  // "quote" a non-empty string and "startLine" a number are required; lines are capped at
  // 4,294,967,295 and "endLine" defaults to the start; "kind" "block" makes a block note;
  // "rect" (members 0 when absent) is scaled from page pixels by the zoom.
  static std::optional<PageNoteRequest> from(const PageValue* value, double zoom);
};

// A random identifier in the 8-4-4-4-12 hexadecimal form.
std::string new_request_id();

}  // namespace quarnel::app::page_bridge
