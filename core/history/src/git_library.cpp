#include "git_library.hpp"

#include <iterator>
#include <string>

#include "quarnel/util/shared_library.hpp"

namespace quarnel::history::lib {

namespace {

// The soname of the library whose headers we were built against.
constexpr const char* kLibrary = "libgit2.so." LIBGIT2_SOVERSION;

// Filled once, by the one attempt, before any caller may use it; never changed afterwards.
constinit Git g_git{};
constinit util::shared_library::Once g_once;

bool resolve(void* library, Git& f, std::string& why) {
#define QUARNEL_GIT_FIND(name)                                                            \
  if (!util::shared_library::find(library, "git_" #name, f.name)) {                       \
    why = std::string("Git is unavailable: ") + kLibrary + " has no function git_" #name; \
    return false;                                                                         \
  }
  QUARNEL_GIT_FUNCTIONS(QUARNEL_GIT_FIND)
#undef QUARNEL_GIT_FIND
  return true;
}

bool attempt(std::string& why) {
  std::string error;
  void* library = util::shared_library::open(kLibrary, &error);
  if (library == nullptr) {
    why = std::string("Git is unavailable: ") + kLibrary + " cannot be loaded";
    if (!error.empty()) why += " (" + error + ")";
    return false;
  }
  Git f{};
  if (!resolve(library, f, why)) return false;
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
  return true;
}

}  // namespace

bool load_git() { return g_once.load(attempt); }

const Git& git() { return g_git; }

std::string_view git_unavailable() { return g_once.unavailable(); }

}  // namespace quarnel::history::lib
