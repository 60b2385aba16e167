#include "studio_catalog.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/folder_access.hpp"
#include "quarnel/app/received_folder.hpp"
#include "quarnel/app/recent_folders.hpp"
#include "quarnel/app/sent_container.hpp"
#include "recent_files.hpp"

namespace quarnel::app::studio {
namespace {

// The folder source asks the core for at most this many documents across all folders.
constexpr std::int64_t kFolderDocuments = 50;
// The first search titles every document at once: eight threads did it faster than four on
// a busy machine; fewer where the machine has fewer cores.
constexpr unsigned kTitleThreads = 8;

std::string parent_name(const std::string& path) {
  return std::filesystem::path(path).parent_path().filename().string();
}

// This program's recent documents, newest first: each counts as opened one second before the
// one ahead of it, so that their order survives the catalog's sort by date.
std::vector<intents::CatalogCandidate> recent_documents() {
  std::vector<std::string> found = recent_document_paths();
  const auto now = intents::Clock::now();
  std::vector<intents::CatalogCandidate> out;
  out.reserve(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    std::string& path = found[i];
    std::string parent = parent_name(path);
    out.push_back({std::move(path), std::move(parent),
                   now - std::chrono::seconds(static_cast<std::int64_t>(i)), false});
  }
  return out;
}

}  // namespace

std::unique_ptr<intents::DocumentCatalog> make_studio_catalog(
    core_api::CoreApi& core, files::FolderAccess& access, settings::DefaultsStore& defaults,
    std::shared_ptr<sent::SyncFolderChoice> sync_choice,
    std::function<std::vector<std::string>()> favorites,
    std::function<bool(intents::CatalogSection, const std::vector<std::string>&)> watch) {
  intents::DocumentCatalog::Functions f;
  f.watch = std::move(watch);
  f.title_threads = std::clamp(std::thread::hardware_concurrency(), 1u, kTitleThreads);
  f.read = [&core](const std::string& path) -> std::optional<std::string> {
    auto text = core.read_document_text(path);
    if (!text) return std::nullopt;
    return std::move(*text);
  };
  f.covered = [&access](const std::string& path) -> std::optional<std::string> {
    auto folder = access.folder_covering(files::Url::file(path));
    if (!folder) return std::nullopt;
    return folder->path();
  };
  auto catalog = std::make_unique<intents::DocumentCatalog>(core, std::move(f));
  std::vector<intents::CatalogSource> sources;
  sources.push_back({intents::CatalogSection::received, [&core, choice = std::move(sync_choice)] {
                       const auto folder =
                           sent::ReceivedFolder::of_sync_folder([choice] { return choice->get(); });
                       std::vector<intents::CatalogCandidate> out;
                       // The listing's own times: a stat a document fewer.
                       for (auto& d : folder.dated_documents(core.document_extensions())) {
                         const intents::Date opened =
                             d.modified ? std::chrono::time_point_cast<intents::Date::duration>(
                                              std::chrono::file_clock::to_sys(*d.modified))
                                        : intents::Date{};
                         out.push_back({d.path.string(), "Received", opened, false});
                       }
                       return out;
                     }});
  sources.push_back({intents::CatalogSection::recent, [] { return recent_documents(); }});
  // Favorites count as opened long ago, so recent documents come first among them.
  sources.push_back({intents::CatalogSection::recent, [favorites = std::move(favorites)] {
                       std::vector<intents::CatalogCandidate> out;
                       if (!favorites) return out;
                       for (auto& path : favorites())
                         out.push_back({path, parent_name(path), intents::Date{}, true});
                       return out;
                     }});
  sources.push_back({intents::CatalogSection::in_folders, [&core, &access, &defaults] {
                       std::vector<std::string> folders;
                       for (const auto& folder : docfiles::RecentFolders::list(defaults))
                         if (access.folder_covering(folder)) folders.push_back(folder.path());
                       if (folders.empty()) return std::vector<intents::CatalogCandidate>{};
                       return intents::DocumentCatalog::folder_documents(core, folders,
                                                                         kFolderDocuments);
                     }});
  catalog->register_sources(std::move(sources));
  return catalog;
}

std::optional<std::string> received_folder(std::shared_ptr<sent::SyncFolderChoice> sync_choice) {
  if (!sync_choice) return std::nullopt;
  const auto folder = sent::ReceivedFolder::of_sync_folder(
      [choice = std::move(sync_choice)] { return choice->get(); });
  return folder.destination().folder.string();
}

}  // namespace quarnel::app::studio
