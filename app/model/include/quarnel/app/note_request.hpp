#pragma once
// A passage the reader wants to annotate, as the page or its context menu describes it.

#include <cstdint>
#include <string>

#include "quarnel/app/core_model.hpp"

namespace quarnel::app::model {

struct NoteRect {
  double x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const NoteRect&, const NoteRect&) = default;
};

struct NoteRequest {
  std::string id;
  core_api::NoteKind kind = core_api::NoteKind::text;
  std::string quote;
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  NoteRect rect;  // where the passage is on screen, for the popover's arrow
  // Two requests are the same request when their ids are.
  friend bool operator==(const NoteRequest& a, const NoteRequest& b) { return a.id == b.id; }
};

}  // namespace quarnel::app::model
