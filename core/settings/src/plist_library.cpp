/*
 * Opens libplist at run time and hands its functions out as one table, built on the first request.
 */
#include "plist_library.hpp"

#include <optional>

#include "quarnel/util/shared_library.hpp"

namespace quarnel::settings {

namespace {

std::optional<PlistLibrary> load() {
  using util::shared_library::find;
  // The soname the Debian package installs.
  void* plist = util::shared_library::open("libplist-2.0.so.3");
  if (!plist) return std::nullopt;
  PlistLibrary f{};
  // One missing symbol rejects the whole table, so callers need not check single members.
  if (!find(plist, "plist_from_memory", f.from_memory) || !find(plist, "plist_free", f.free) ||
      !find(plist, "plist_get_node_type", f.get_node_type) ||
      !find(plist, "plist_dict_get_item", f.dict_get_item) ||
      !find(plist, "plist_get_string_ptr", f.get_string_ptr))
    return std::nullopt;
  return f;
}

}  // namespace

const PlistLibrary* plist_library() {
  // A failed load is kept too: later calls return null without trying again.
  static const std::optional<PlistLibrary> library = load();
  return library ? &*library : nullptr;
}

}  // namespace quarnel::settings
