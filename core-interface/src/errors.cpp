/*
 * Turns the core's failures into the Error values handed across the boundary: the failure class
 * picks the case and the message goes along unchanged. Text for a caught exception is made on a
 * separate path that never throws.
 */
#include "quarnel/ffi/errors.hpp"

#include <stdexcept>

namespace quarnel::ffi {

Error::Case variant_of(util::failure::Failure f) {
  using util::failure::Failure;
  switch (f) {
    case Failure::NoAccess:
      return Error::Case::NoAccess;
    case Failure::Io:
      return Error::Case::Io;
    case Failure::Format:
      return Error::Case::Format;
    case Failure::NeedsUpdate:
      return Error::Case::NeedsUpdate;
    case Failure::SyncBusy:
      return Error::Case::SyncBusy;
    case Failure::Refused:
      return Error::Case::Refused;
    case Failure::Review:
      return Error::Case::Review;
  }
  // Reached only by a value that matches none of the cases, since each of them returns. It becomes
  // Internal, the one kind whose text gets a prefix in text_form.
  return Error::Case::Internal;
}

Error io_error(const util::IoError& e) {
  return make_error(variant_of(util::failure::of_io(e)), e.message);
}

std::string text_form(const Error& e) {
  if (e.kind == Error::Case::Internal) return "internal error: " + e.message;
  return e.message;
}

std::string panic_text(const std::exception_ptr& p) noexcept {
  try {
    try {
      std::rethrow_exception(p);
    } catch (const std::exception& e) {
      return e.what();
    } catch (...) {
      return std::string(kUnknownPanic);
    }
  } catch (...) {
    // Even the copy failed (out of memory): an empty text is all that is left.
    return {};
  }
}

}  // namespace quarnel::ffi
