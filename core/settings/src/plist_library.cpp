#include "plist_library.hpp"

#include <dlfcn.h>

#include <optional>

namespace quarnel::settings {

namespace {

template <typename Function>
bool find(void* library, const char* name, Function& out) {
  out = reinterpret_cast<Function>(dlsym(library, name));
  return out != nullptr;
}

std::optional<PlistLibrary> load() {
  // The soname the Debian package installs; RTLD_LOCAL keeps its symbols out of the
  // program's own lookups. Never closed: the functions stay valid for the life of the process.
  void* plist = dlopen("libplist-2.0.so.3", RTLD_NOW | RTLD_LOCAL);
  if (!plist) return std::nullopt;
  PlistLibrary f{};
  if (!find(plist, "plist_from_memory", f.from_memory) || !find(plist, "plist_free", f.free) ||
      !find(plist, "plist_get_node_type", f.get_node_type) ||
      !find(plist, "plist_dict_get_item", f.dict_get_item) ||
      !find(plist, "plist_get_string_ptr", f.get_string_ptr))
    return std::nullopt;
  return f;
}

}  // namespace

const PlistLibrary* plist_library() {
  static const std::optional<PlistLibrary> library = load();
  return library ? &*library : nullptr;
}

}  // namespace quarnel::settings
