// Until the sidebar tree lands: the reading order of a workspace is every indexed
// document in path order. Weak, so that the tree's own definition replaces it.

#include "quarnel/folder/workspace.hpp"

namespace quarnel::workspace {

__attribute__((weak)) void Workspace::refresh_order() {
  order.clear();
  for (const auto& [path, entry] : docs) order.push_back(path);
}

}  // namespace quarnel::workspace
