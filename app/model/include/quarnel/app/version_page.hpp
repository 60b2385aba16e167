#pragma once
// What the preview page holds of a comparison, so the payload goes out only when the page
// lacks it and the older version's HTML, which can be large, once per older version.

#include <optional>

#include "quarnel/app/older_version.hpp"
#include "quarnel/app/page_value.hpp"

namespace quarnel::app::model {

struct ComparePage {
  std::optional<page_bridge::PageValue> payload;
  bool has_payload = false;   // the page took the current payload
  bool has_old_html = false;  // the page holds the current version's older HTML
  std::optional<OlderVersion> version;

  // Takes a new payload for `version`; answers whether the version differs from the one
  // held (all five fields), in which case the page no longer has its older HTML.
  bool set(page_bridge::PageValue new_payload, const OlderVersion& of);
};

}  // namespace quarnel::app::model
