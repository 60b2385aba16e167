#pragma once
// Whether a document window shows its folder-access bar, and for which reason.

#include <functional>
#include <optional>

namespace quarnel::app::files {

// The reasons of the folder-access bar, in the bar's order; its texts belong to the window.
enum class FolderAccessReason { images, notes, links, documents };

struct DocumentAccessPrompt {
  // The most pressing reason that holds: notes, then links, then stepping, then images.
  static std::optional<FolderAccessReason> reason(bool notes, bool link, bool step, bool images);
  // Local images need a folder unless the bar was dismissed, the document is missing or a
  // granted folder covers it; `covered` is asked only when the rest leaves it open.
  static bool images_need_access(bool has_local_images, bool dismissed, bool missing,
                                 const std::function<bool()>& covered);
};

}  // namespace quarnel::app::files
