#pragma once
// How watchers compare event paths with the paths they watch: Unicode canonical
// composition (NFC), then lower case, so "Café" written with a combining accent or in
// capitals still matches. A path that is not UTF-8 folds ASCII letters only.

#include <string>
#include <string_view>

namespace quarnel::app::files {

std::string folded_path(std::string_view path);

// The last component of a path text ("b" for /a/b and /a/b/).
std::string last_path_component(std::string_view path);

}  // namespace quarnel::app::files
