#pragma once
// The I/O error value every core module passes up, and its failure class.

#include <string>
#include <string_view>

namespace quarnel::util {

// Kinds of I/O failure the core tells apart; the rest of an error is its message.
enum class IoErrorKind {
  NotFound,
  PermissionDenied,
  AlreadyExists,
  InvalidInput,
  InvalidData,
  Interrupted,
  Other,
};

struct IoError {
  IoErrorKind kind = IoErrorKind::Other;
  int code = 0;         // errno when the error came from the system, else 0
  std::string message;  // shown to the user as it is

  // The error for a system call that failed with `err`; the message is strerror's text.
  static IoError from_errno(int err);
  static IoError invalid_input(std::string message);
  static IoError invalid_data(std::string message);
};

}  // namespace quarnel::util

namespace quarnel::util::failure {

// The class of a core error; the C ABI reports each error under the variant of the same name.
enum class Failure { NoAccess, Io, Format, NeedsUpdate, SyncBusy, Refused, Review };

std::string_view name(Failure f);

// Permission denied is NoAccess; every other I/O error is Io.
Failure of_io(const IoError& e);

// Every module's error type offers an overload of `classify`, found by argument lookup.
inline Failure classify(const IoError& e) { return of_io(e); }

}  // namespace quarnel::util::failure
