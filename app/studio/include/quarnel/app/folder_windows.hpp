#pragma once
// Where the application hands a folder it was asked to open.

#include <string>

namespace quarnel::app::studio {

class FolderWindows {
 public:
  virtual ~FolderWindows() = default;
  // Opens (or brings forward) the window of the folder at this canonical path.
  virtual void open(const std::string& folder) = 0;
};

}  // namespace quarnel::app::studio
