/*
 * Builds IoError values from errno codes or from the program's own messages, and reduces them to
 * the coarser Failure categories, which have fixed names.
 */
#include "quarnel/util/io_error.hpp"

#include <cerrno>
#include <cstring>

namespace quarnel::util {

// Keeps the raw errno beside the kind, so errors that fall under Other, such as ENOSPC, can still
// be told apart by code.
IoError IoError::from_errno(int err) {
  IoErrorKind kind = IoErrorKind::Other;
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      kind = IoErrorKind::NotFound;
      break;
    case EACCES:
    case EPERM:
      kind = IoErrorKind::PermissionDenied;
      break;
    case EEXIST:
      kind = IoErrorKind::AlreadyExists;
      break;
    case EINVAL:
    case ELOOP:
    case ENAMETOOLONG:
      kind = IoErrorKind::InvalidInput;
      break;
    case EINTR:
      kind = IoErrorKind::Interrupted;
      break;
    default:
      break;
  }
  // strerror_r's GNU form may return a static string instead of filling the buffer.
  char buf[256];
  const char* text = strerror_r(err, buf, sizeof buf);
  // The text is copied into a std::string because buf dies on return.
  return IoError{kind, err, text ? std::string(text) : std::string("error ") + std::to_string(err)};
}

// Code 0 marks an error that came from no system call, so comparisons with errno values such as
// EACCES cannot match it.
IoError IoError::invalid_input(std::string message) {
  return IoError{IoErrorKind::InvalidInput, 0, std::move(message)};
}

IoError IoError::invalid_data(std::string message) {
  return IoError{IoErrorKind::InvalidData, 0, std::move(message)};
}

}  // namespace quarnel::util

namespace quarnel::util::failure {

std::string_view name(Failure f) {
  switch (f) {
    case Failure::NoAccess:
      return "NoAccess";
    case Failure::Io:
      return "Io";
    case Failure::Format:
      return "Format";
    case Failure::NeedsUpdate:
      return "NeedsUpdate";
    case Failure::SyncBusy:
      return "SyncBusy";
    case Failure::Refused:
      return "Refused";
    case Failure::Review:
      return "Review";
  }
  return "Io";
}

// EACCES and EPERM become NoAccess through their kind; a missing file is plain Io.
Failure of_io(const IoError& e) {
  return e.kind == IoErrorKind::PermissionDenied ? Failure::NoAccess : Failure::Io;
}

}  // namespace quarnel::util::failure
