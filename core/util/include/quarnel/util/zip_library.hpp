#pragma once
// libzip, loaded the first time an archive is read or written. Linked in, it brought the
// whole of OpenSSL's libcrypto (for encrypted entries, which we refuse anyway): some 3,000
// symbols bound at the start of every run of every program, a render of an empty file
// included, while almost no run touches an archive. The headers still give every function
// its type, so a call through the table is checked as a direct one would be.

#include <zip.h>

#include <string_view>

namespace quarnel::util::ziplib {

// Every libzip function we call, by its name without the "zip_" prefix: the one list from
// which the table and its loader are made.
#define QUARNEL_ZIP_FUNCTIONS(X)  \
  X(close)                        \
  X(discard)                      \
  X(error_code_system)            \
  X(error_code_zip)               \
  X(error_fini)                   \
  X(error_init)                   \
  X(error_init_with_code)         \
  X(error_strerror)               \
  X(error_system_type)            \
  X(fclose)                       \
  X(fdopen)                       \
  X(file_add)                     \
  X(file_get_error)               \
  X(file_get_external_attributes) \
  X(file_set_dostime)             \
  X(file_set_external_attributes) \
  X(fopen_index)                  \
  X(fread)                        \
  X(get_error)                    \
  X(get_name)                     \
  X(get_num_entries)              \
  X(open_from_source)             \
  X(set_file_compression)         \
  X(source_buffer)                \
  X(source_buffer_create)         \
  X(source_close)                 \
  X(source_error)                 \
  X(source_free)                  \
  X(source_keep)                  \
  X(source_open)                  \
  X(source_read)                  \
  X(source_stat)                  \
  X(stat_index)                   \
  X(stat_init)                    \
  X(strerror)

struct Zip {
#define QUARNEL_ZIP_MEMBER(name) decltype(&::zip_##name) name;
  QUARNEL_ZIP_FUNCTIONS(QUARNEL_ZIP_MEMBER)
#undef QUARNEL_ZIP_MEMBER
};

// Loads libzip once per process, safe from any thread; false when the library or one of
// its functions cannot be loaded, and then on every later call too.
bool load();

// The loaded functions. Only for code past a load() that returned true, which holds for
// anything that has a libzip object in hand.
const Zip& zip();

// Why archives cannot be read or written, for the user: which library could not be loaded
// or lacks which function; empty while they can be (or before the first try).
std::string_view unavailable();

}  // namespace quarnel::util::ziplib
