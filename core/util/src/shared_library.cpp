/*
 * Loads shared libraries at run time and looks up their symbols by name.
 */
#include "quarnel/util/shared_library.hpp"

#include <dlfcn.h>

namespace quarnel::util::shared_library {

void* open(const char* soname, std::string* error) {
  // RTLD_NOW makes unresolved functions fail here, not at a later call.
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr && error != nullptr) {
    const char* why = dlerror();
    *error = why != nullptr ? why : "";
  }
  return library;
}

void* symbol(void* library, const char* name) { return dlsym(library, name); }

}  // namespace quarnel::util::shared_library
