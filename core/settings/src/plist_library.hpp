#pragma once
// libplist, loaded the first time a project's Info.plist is read. Linked in, it was loaded
// and relocated at the start of every run of every program that holds the settings, while
// only the project facts of an Xcode folder need it.

#include <plist/plist.h>

namespace quarnel::settings {

struct PlistLibrary {
  decltype(&plist_from_memory) from_memory;
  decltype(&plist_free) free;
  decltype(&plist_get_node_type) get_node_type;
  decltype(&plist_dict_get_item) dict_get_item;
  decltype(&plist_get_string_ptr) get_string_ptr;
};

// The functions, or null when the library or one of them cannot be loaded: an Info.plist
// then reads as one that cannot be parsed. Loaded once per process, safe from any thread.
const PlistLibrary* plist_library();

}  // namespace quarnel::settings
