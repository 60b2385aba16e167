/*
 * Picks the one reason to give when asking for folder access, and decides whether a document's
 * local images need that access.
 */
#include "quarnel/app/document_access_prompt.hpp"

namespace quarnel::app::files {

// The order is the priority: with link and images both set, the answer is links.
std::optional<FolderAccessReason> DocumentAccessPrompt::reason(bool notes, bool link, bool step,
                                                               bool images) {
  if (notes) return FolderAccessReason::notes;
  if (link) return FolderAccessReason::links;
  if (step) return FolderAccessReason::documents;
  if (images) return FolderAccessReason::images;
  return std::nullopt;
}

bool DocumentAccessPrompt::images_need_access(bool has_local_images, bool dismissed, bool missing,
                                              const std::function<bool()>& covered) {
  if (!has_local_images || dismissed || missing) return false;
  // An empty function counts as not covered.
  return !(covered && covered());
}

}  // namespace quarnel::app::files
