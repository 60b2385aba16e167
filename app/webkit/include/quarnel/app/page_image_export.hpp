#pragma once
// The preview controller's side of page images: one export at a time, the capture's
// result or failure turned into what the window does (save the PNG, show a message, or
// nothing), and the file name made from the document and the section's heading.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/page_image_plan.hpp"

namespace quarnel::app::webkit {

struct PageImageScope {
  std::optional<std::string> section;  // the heading's anchor id; none: the page as shown
  friend bool operator==(const PageImageScope&, const PageImageScope&) = default;
};

struct PageImageOutcome {
  enum class Kind { image, refused, failed, handled };
  Kind kind = Kind::handled;
  std::string png;                    // image
  std::string name;                   // image: ends in ".png"
  std::optional<std::string> notice;  // image: the capped-height notice
  std::string message;                // refused, failed
  friend bool operator==(const PageImageOutcome&, const PageImageOutcome&) = default;
};

PageImageOutcome image_outcome_after(PageImageError error);

// "/" becomes "-", ":" becomes " -", control and format characters go, and the rest is
// kept whole characters at a time within `max_bytes` of UTF-8; spaces trimmed; "Image"
// when nothing is left.
std::string safe_file_name(std::string_view name, std::size_t max_bytes);

// "<document name> – <heading>.png", the heading only for a section found in the outline.
std::string image_file_name(const PageImageScope& scope,
                            const std::optional<std::string>& document_path,
                            const std::vector<core_api::OutlineEntry>& outline);

}  // namespace quarnel::app::webkit
