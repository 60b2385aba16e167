/*
 * Loads libzip at run time and gives out its functions through one shared table. load runs attempt
 * by way of g_once; attempt opens the library, looks up the listed functions and fills g_zip only
 * when all were found. Callers need a successful load before they use the table from zip, and
 * otherwise take the reason from unavailable.
 */
#include "quarnel/util/zip_library.hpp"

#include <string>

#include "quarnel/util/shared_library.hpp"

namespace quarnel::util::ziplib {

namespace {

// The soname the Debian package installs.
constexpr const char* kLibrary = "libzip.so.4";

// Filled once, by the one attempt, before any caller may use it; never changed afterwards.
constinit Zip g_zip{};
constinit shared_library::Once g_once;

bool resolve(void* library, Zip& f, std::string& why) {
// An entry x in the list is looked up as "zip_x" and stored in f.x; the first one not found ends
// the search.
#define QUARNEL_ZIP_FIND(name)                                                                  \
  if (!shared_library::find(library, "zip_" #name, f.name)) {                                   \
    why = std::string("archives are unavailable: ") + kLibrary + " has no function zip_" #name; \
    return false;                                                                               \
  }
  QUARNEL_ZIP_FUNCTIONS(QUARNEL_ZIP_FIND)
#undef QUARNEL_ZIP_FIND
  return true;
}

bool attempt(std::string& why) {
  std::string error;
  void* library = shared_library::open(kLibrary, &error);
  if (library == nullptr) {
    why = std::string("archives are unavailable: ") + kLibrary + " cannot be loaded";
    if (!error.empty()) why += " (" + error + ")";
    return false;
  }
  // A local table, so that a missing function leaves g_zip untouched instead of half filled.
  Zip f{};
  if (!resolve(library, f, why)) return false;
  g_zip = f;
  return true;
}

}  // namespace

bool load() { return g_once.load(attempt); }

const Zip& zip() { return g_zip; }

std::string_view unavailable() { return g_once.unavailable(); }

}  // namespace quarnel::util::ziplib
