#pragma once
// What tells the document catalog that a section it keeps went stale: GTK's recent files
// changing, and any change in the folders of the documents a section lists (a file added,
// written, renamed or removed). The favorites and the sync folder's choice are told by
// their owners through `changed`. Sections it cannot follow (the granted folders' newest
// documents, deep in folders) are listed anew for each question. Use on the main thread.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/document_catalog.hpp"

typedef struct _GFileMonitor GFileMonitor;

namespace quarnel::app::studio {

class CatalogWatch {
 public:
  // A section's lists may list files in at most this many folders for it to be kept.
  static constexpr std::size_t kMaxFolders = 256;

  // `changed` forgets a section; `received_folder` is the folder received documents land in
  // now, watched even while it holds none.
  CatalogWatch(std::function<void(intents::CatalogSection)> changed,
               std::function<std::optional<std::string>()> received_folder);
  ~CatalogWatch();
  CatalogWatch(const CatalogWatch&) = delete;
  CatalogWatch& operator=(const CatalogWatch&) = delete;

  // The catalog's `watch`: follows the folders of `paths` from now on, in place of those of
  // the section's last listing.
  bool listed(intents::CatalogSection section, const std::vector<std::string>& paths);
  void changed(intents::CatalogSection section);

 private:
  struct Folder {
    GFileMonitor* monitor = nullptr;
    unsigned long handler = 0;
  };
  struct Watched {
    CatalogWatch* self;
    intents::CatalogSection section;
    std::map<std::string, Folder> folders;
  };
  void stop(Folder& folder);

  std::function<void(intents::CatalogSection)> changed_;
  std::function<std::optional<std::string>()> received_folder_;
  std::map<intents::CatalogSection, Watched> watched_;
  void* recent_ = nullptr;  // GTK's recent manager
  unsigned long recent_handler_ = 0;
};

}  // namespace quarnel::app::studio
