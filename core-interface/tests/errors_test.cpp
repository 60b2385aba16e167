// The interface's one error: class table, I/O kinds, the exception guard, the text form
// and the bytes an error is lowered to.

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "quarnel/ffi/errors.hpp"
#include "quarnel/ffi/frame.hpp"
#include "quarnel/ffi/wire.hpp"

namespace {

using namespace quarnel;
using ffi::Error;

TEST(Errors, EachFailureClassBecomesTheVariantOfItsName) {
  struct Row {
    util::failure::Failure from;
    Error::Case to;
  } const rows[] = {
      {util::failure::Failure::NoAccess, Error::Case::NoAccess},
      {util::failure::Failure::Io, Error::Case::Io},
      {util::failure::Failure::Format, Error::Case::Format},
      {util::failure::Failure::NeedsUpdate, Error::Case::NeedsUpdate},
      {util::failure::Failure::SyncBusy, Error::Case::SyncBusy},
      {util::failure::Failure::Refused, Error::Case::Refused},
      {util::failure::Failure::Review, Error::Case::Review},
  };
  for (const auto& r : rows)
    EXPECT_EQ(ffi::variant_of(r.from), r.to) << util::failure::name(r.from);
}

TEST(Errors, PermissionDeniedIsNoAccessAndEveryOtherIoErrorIsIo) {
  struct Row {
    int err;
    Error::Case to;
  } const rows[] = {{EACCES, Error::Case::NoAccess},
                    {EPERM, Error::Case::NoAccess},
                    {ENOENT, Error::Case::Io},
                    {EISDIR, Error::Case::Io},
                    {ENOSPC, Error::Case::Io}};
  // The errno decides the kind alone; the message must come through unchanged in either case.
  for (const auto& r : rows) {
    const util::IoError io = util::IoError::from_errno(r.err);
    const Error e = ffi::io_error(io);
    EXPECT_EQ(e.kind, r.to) << r.err;
    EXPECT_EQ(e.message, io.message);
  }
  // An error that was built from a text and has no errno behind it is Io as well.
  EXPECT_EQ(ffi::io_error(util::IoError::invalid_data("not a regular file")),
            (Error{Error::Case::Io, "not a regular file"}));
}

// The prefix is added when the text is made and is not stored in the message. The other kinds
// shown here hold sentences meant for the reader and are passed on as they are.
TEST(Errors, TextFormPrefixesInternalOnly) {
  EXPECT_EQ(ffi::text_form(ffi::internal("unknown panic")), "internal error: unknown panic");
  EXPECT_EQ(ffi::text_form({Error::Case::Io, "x is not a folder"}), "x is not a folder");
  EXPECT_EQ(ffi::text_form({Error::Case::Refused, "This zip is password-protected."}),
            "This zip is password-protected.");
}

TEST(Errors, AnExceptionEscapingABodyBecomesInternal) {
  // For a standard exception the guard keeps the text of what() as the message.
  auto standard = ffi::guarded([]() -> ffi::Result<int> { throw std::runtime_error("x"); });
  ASSERT_FALSE(standard);
  EXPECT_EQ(standard.error(), ffi::internal("x"));

  // A thrown int has no text to take over, so a fixed message stands in for it.
  auto other = ffi::guarded([]() -> ffi::Result<int> { throw 42; });
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), ffi::internal("unknown panic"));
  EXPECT_EQ(ffi::text_form(other.error()), "internal error: unknown panic");

  // Without an exception the body's own result passes through the guard untouched.
  auto fine = ffi::guarded([]() -> ffi::Result<int> { return 7; });
  EXPECT_EQ(fine, 7);
}

// Encodes an error and returns its bytes as a vector. The copy has to be made before the buffer is
// released, because its memory belongs to the interface and must not be read afterwards.
ffi::Bytes lowered(const Error& e) {
  const CoreBuffer b = ffi::encode(e);
  ffi::Bytes out(b.data, b.data + b.len);
  ffi::frame::release_buffer(b);
  return out;
}

TEST(Errors, LoweredAsCaseNumberThenMessage) {
  // The first four bytes are the case number, 1 for Internal, with the highest byte first. The
  // next four are the length of the message in the same form, and then come its bytes.
  EXPECT_EQ(lowered(ffi::internal("x")), (ffi::Bytes{0, 0, 0, 1, 0, 0, 0, 1, 'x'}));
  // An empty message still writes its length, so the result has eight bytes and not four.
  EXPECT_EQ(lowered({Error::Case::Refused, ""}), (ffi::Bytes{0, 0, 0, 11, 0, 0, 0, 0}));
  EXPECT_EQ(lowered({Error::Case::Search, "ab"}), (ffi::Bytes{0, 0, 0, 7, 0, 0, 0, 2, 'a', 'b'}));
}

TEST(Errors, OnlyThePanicCaseOfVersionErrorCarriesText) {
  // Does for this error type what lowered does for the other one, with the same copy before the
  // release.
  auto bytes = [](const ffi::VersionError& e) {
    const CoreBuffer b = ffi::encode(e);
    ffi::Bytes out(b.data, b.data + b.len);
    ffi::frame::release_buffer(b);
    return out;
  };
  // A case without text is its number alone, with no zero length after it. Panic adds a length and
  // the text, so "p" gives nine bytes.
  EXPECT_EQ(bytes({ffi::VersionError::NotInRepository{}}), (ffi::Bytes{0, 0, 0, 1}));
  EXPECT_EQ(bytes({ffi::VersionError::Unreadable{}}), (ffi::Bytes{0, 0, 0, 5}));
  EXPECT_EQ(bytes({ffi::VersionError::Panic{"p"}}), (ffi::Bytes{0, 0, 0, 6, 0, 0, 0, 1, 'p'}));
}

}  // namespace
