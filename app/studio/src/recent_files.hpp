#pragma once
// The local files this program opened, as GTK's recent files hold them, newest first.

#include <string>
#include <vector>

namespace quarnel::app::studio {

std::vector<std::string> recent_document_paths();

}  // namespace quarnel::app::studio
