#pragma once

#include <string>

namespace quarnel::app::gtk {

// Whether the save dialog for a page image may start in `folder`: not in a copy of a remote
// repository, nor under the temporary, cache or data folders.
bool is_user_folder(const std::string& folder, bool in_remote_copy);

}  // namespace quarnel::app::gtk
