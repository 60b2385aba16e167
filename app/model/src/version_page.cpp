/*
 * Replaces the comparison payload and marks it as not yet present, dropping the old HTML only when
 * the version differs.
 */
#include "quarnel/app/version_page.hpp"

namespace quarnel::app::model {

bool ComparePage::set(page_bridge::PageValue new_payload, const OlderVersion& of) {
  // Compared before version is overwritten; afterwards the two would always be equal.
  const bool differs = version != of;
  if (differs) has_old_html = false;
  version = of;
  payload = std::move(new_payload);
  has_payload = false;
  return differs;
}

}  // namespace quarnel::app::model
