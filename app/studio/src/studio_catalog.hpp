#pragma once
// The application's document catalog: received documents, the documents this program opened
// as GTK's recent files hold them, and the newest documents of the recent folders a granted
// folder covers.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/document_catalog.hpp"

namespace quarnel::app::core_api {
class CoreApi;
}  // namespace quarnel::app::core_api
namespace quarnel::app::files {
class FolderAccess;
}  // namespace quarnel::app::files
namespace quarnel::app::settings {
class DefaultsStore;
}  // namespace quarnel::app::settings
namespace quarnel::app::sent {
class SyncFolderChoice;
}  // namespace quarnel::app::sent

namespace quarnel::app::studio {

// Everything given is used on the main executor and outlives the catalog. `favorites` gives
// the paths of the favorite documents that resolve to local files, in the favorites' order;
// `watch` is the catalog's (see `DocumentCatalog::Functions`).
std::unique_ptr<intents::DocumentCatalog> make_studio_catalog(
    core_api::CoreApi& core, files::FolderAccess& access, settings::DefaultsStore& defaults,
    std::shared_ptr<sent::SyncFolderChoice> sync_choice,
    std::function<std::vector<std::string>()> favorites,
    std::function<bool(intents::CatalogSection, const std::vector<std::string>&)> watch);

// The folder received documents land in now.
std::optional<std::string> received_folder(std::shared_ptr<sent::SyncFolderChoice> sync_choice);

}  // namespace quarnel::app::studio
