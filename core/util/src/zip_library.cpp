#include "quarnel/util/zip_library.hpp"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <string>

namespace quarnel::util::ziplib {

namespace {

// The soname the Debian package installs; RTLD_LOCAL keeps its symbols (and libcrypto's)
// out of the program's own lookups.
constexpr const char* kLibrary = "libzip.so.4";

// Filled once, under the flag, before any caller may use it; never changed afterwards.
constinit Zip g_zip{};
constinit bool g_loaded = false;
// Set when the attempt is over, whatever its outcome: the text of why() is then complete.
constinit std::atomic<bool> g_tried = false;

std::string& why() {
  static std::string text;
  return text;
}

template <typename Function>
bool find(void* library, const char* name, Function& out) {
  out = reinterpret_cast<Function>(dlsym(library, name));
  return out != nullptr;
}

bool resolve(void* library, Zip& f) {
#define QUARNEL_ZIP_FIND(name)                                                                    \
  if (!find(library, "zip_" #name, f.name)) {                                                     \
    why() = std::string("archives are unavailable: ") + kLibrary + " has no function zip_" #name; \
    return false;                                                                                 \
  }
  QUARNEL_ZIP_FUNCTIONS(QUARNEL_ZIP_FIND)
#undef QUARNEL_ZIP_FIND
  return true;
}

void load_once() {
  // Never closed: the functions and the archives made by them live as long as the process.
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    why() = std::string("archives are unavailable: ") + kLibrary + " cannot be loaded";
    if (error != nullptr) why() += std::string(" (") + error + ")";
    return;
  }
  Zip f{};
  if (!resolve(library, f)) return;
  g_zip = f;
  g_loaded = true;
}

}  // namespace

bool load() {
  static std::once_flag once;
  std::call_once(once, [] {
    load_once();
    g_tried.store(true, std::memory_order_release);
  });
  return g_loaded;
}

const Zip& zip() { return g_zip; }

std::string_view unavailable() {
  // Asking does not load: a message about a failure must not be what starts the library.
  if (!g_tried.load(std::memory_order_acquire) || g_loaded) return {};
  return why();
}

}  // namespace quarnel::util::ziplib
