#include "git_library.hpp"

#include <dlfcn.h>

#include <atomic>
#include <iterator>
#include <mutex>
#include <string>

namespace quarnel::history::lib {

namespace {

// The soname of the library whose headers we were built against; RTLD_LOCAL keeps its
// symbols (and those of what it brings) out of the program's own lookups.
constexpr const char* kLibrary = "libgit2.so." LIBGIT2_SOVERSION;

// Filled once, under the flag, before any caller may use it; never changed afterwards.
constinit Git g_git{};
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

bool resolve(void* library, Git& f) {
#define QUARNEL_GIT_FIND(name)                                                              \
  if (!find(library, "git_" #name, f.name)) {                                               \
    why() = std::string("Git is unavailable: ") + kLibrary + " has no function git_" #name; \
    return false;                                                                           \
  }
  QUARNEL_GIT_FUNCTIONS(QUARNEL_GIT_FIND)
#undef QUARNEL_GIT_FIND
  return true;
}

void load_once() {
  // Never closed: the functions and the objects made by them live as long as the process.
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    why() = std::string("Git is unavailable: ") + kLibrary + " cannot be loaded";
    if (error != nullptr) why() += std::string(" (") + error + ")";
    return;
  }
  Git f{};
  if (!resolve(library, f)) return;
  f.libgit2_init();
  // Repositories owned by another user are opened like our own. That is safe only
  // because this library reads and nothing else: it never runs hooks, filters,
  // textconv, fsmonitor or credential helpers, never checks out, fetches or writes,
  // and hashes work-tree bytes with git_odb_hash (no attributes, no filters). Keep
  // it that way; the switch is process-wide and must be set before any open.
  f.libgit2_opts(GIT_OPT_SET_OWNER_VALIDATION, 0);
  // Without these, partial clones and work trees with their own config are refused
  // as "unsupported extension"; reading them is safe (a missing blob just reads as
  // unreadable).
  const char* extensions[] = {"partialclone", "worktreeconfig", "preciousobjects"};
  f.libgit2_opts(GIT_OPT_SET_EXTENSIONS, extensions, std::size(extensions));
  g_git = f;
  g_loaded = true;
}

}  // namespace

bool load_git() {
  static std::once_flag once;
  std::call_once(once, [] {
    load_once();
    g_tried.store(true, std::memory_order_release);
  });
  return g_loaded;
}

const Git& git() { return g_git; }

std::string_view git_unavailable() {
  // Asking does not load: a message about a failure must not be what starts the library.
  if (!g_tried.load(std::memory_order_acquire) || g_loaded) return {};
  return why();
}

}  // namespace quarnel::history::lib
