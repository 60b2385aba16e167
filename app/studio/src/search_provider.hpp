#pragma once
// The desktop shell's search over the document catalog: org.gnome.Shell.SearchProvider2 at
// /studio/quarnel/Studio/SearchProvider on the application's connection. Result ids are
// document paths; the shell shows each with its title and folder.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bus_object.hpp"
#include "quarnel/app/document_catalog.hpp"

typedef struct _GDBusConnection GDBusConnection;

namespace quarnel::app::studio {

class SearchProvider {
 public:
  static constexpr const char* kObjectPath = "/studio/quarnel/Studio/SearchProvider";
  static constexpr std::size_t kResultLimit = 5;

  struct Hooks {
    // The catalog once the application has one; null before.
    std::function<intents::DocumentCatalog*()> catalog;
    // Opens a document the catalog lists, as opening a file does.
    std::function<void(const std::string& path)> open;
    // Tells that a result's document is gone.
    std::function<void()> unavailable;
    // The Start window, filtered by the terms.
    std::function<void(const std::string& terms)> launch_search;
    // Keeps the application running while a call is answered.
    std::function<void()> hold;
    std::function<void()> release;
  };

  // Registers the object; without a connection there is none.
  SearchProvider(GDBusConnection* bus, Hooks hooks);
  SearchProvider(const SearchProvider&) = delete;
  SearchProvider& operator=(const SearchProvider&) = delete;

  // The ids best matching the terms, best first.
  std::vector<std::string> search(const std::vector<std::string>& terms);
  // Title and folder of each id known, in the order asked; unknown ids are left out.
  std::vector<intents::CatalogEntry> metas(const std::vector<std::string>& ids);
  void activate(const std::string& id);
  void launch_search(const std::vector<std::string>& terms);

 private:
  Hooks hooks_;
  // The entries of the latest answers, for the metas and activations that follow them.
  std::map<std::string, intents::CatalogEntry> shown_;
  // Last, so the object goes off the bus before what its calls use.
  BusObject object_;
};

}  // namespace quarnel::app::studio
