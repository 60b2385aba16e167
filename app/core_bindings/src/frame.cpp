/*
 * Holds the support code that calls into the core share: building and releasing buffers, checking
 * the interface, judging the status of a call and repairing text. Bytes go out through make_buffer
 * or Writer, and after a call examine either returns or turns the status into a
 * BindingInternalError, whose description() supplies the text. Conditions with no sensible way on
 * end the process through fatal instead. A buffer received from the core has to be released once,
 * after its bytes have been copied out.
 */
#include "quarnel/app/bindings/frame.hpp"

#include <cstdio>
#include <cstdlib>

#include "quarnel/util/utf8.hpp"

namespace quarnel::app::bindings {

// Only the status code and panic kinds use detail; the others have a fixed text. The switch has no
// default, which lets a compiler warn when a new kind is left out, and the last return covers a
// value outside the listed kinds.
std::string BindingInternalError::description() const {
  switch (kind) {
    case InternalErrorKind::buffer_overflow:
      return "Reading the requested value would read past the end of the buffer";
    case InternalErrorKind::incomplete_data:
      return "The buffer still has data after lifting its containing value";
    case InternalErrorKind::unexpected_optional_tag:
      return "Unexpected optional tag; should be 0 or 1";
    case InternalErrorKind::unexpected_enum_case:
      return "Raw enum value doesn't match any cases";
    case InternalErrorKind::unexpected_call_status_code:
      return "The core call returned an unexpected status code: " + detail;
    case InternalErrorKind::unexpected_call_error:
      return "CALL_ERROR but no errorClass specified";
    case InternalErrorKind::core_panic:
      return detail;
  }
  return detail;
}

void fatal(std::string_view message, std::source_location where) noexcept {
  // A string_view need not end in a zero byte, so its length is passed along as the precision.
  std::fprintf(stderr, "%s:%u: Fatal error: %.*s\n", where.file_name(),
               static_cast<unsigned>(where.line()), static_cast<int>(message.size()),
               message.data());
  // abort() does not promise to flush streams, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}

std::string repaired(const std::uint8_t* p, std::size_t n) {
  // With a length of zero the pointer is not touched, so it may be null.
  if (n == 0) return {};
  return repaired(std::string_view(reinterpret_cast<const char*>(p), n));
}

std::string repaired(std::string_view s) {
  if (util::utf8::is_valid(s)) return std::string(s);
  return util::utf8::lossy(s);
}

namespace {
[[noreturn]] void raise(InternalErrorKind kind) { throw BindingInternalError{kind, {}}; }
}  // namespace

// These handlers throw instead of returning, so reading stops at the first bad value. The sizes
// passed in are dropped: the error carries a kind and an empty detail.
void Lenient::short_read(std::size_t, std::size_t) { raise(InternalErrorKind::buffer_overflow); }
void Lenient::bad_bool() { raise(InternalErrorKind::buffer_overflow); }
void Lenient::bad_tag() { raise(InternalErrorKind::unexpected_optional_tag); }
// A negative length or count is never written by the core; nothing sensible follows it.
void Lenient::bad_length(std::int32_t) { raise(InternalErrorKind::buffer_overflow); }
void Lenient::bad_enum(std::string_view, std::int32_t) {
  raise(InternalErrorKind::unexpected_enum_case);
}
void Lenient::junk(std::size_t) { raise(InternalErrorKind::incomplete_data); }

// Writes a byte length followed by the bytes. The length counts bytes, not characters: "né" is
// written with length 3.
void Writer::text(std::string_view s) {
  if (util::utf8::is_valid(s)) {
    length(s.size());
    raw(s.data(), s.size());
    return;
  }
  // The length must come from the repaired copy, since the repair may change the number of bytes
  // and the reader relies on the prefix.
  const std::string fixed = util::utf8::lossy(s);
  length(fixed.size());
  raw(fixed.data(), fixed.size());
}

// Each thread has its own writer, so no lock is needed, but the reference should stay on its
// thread. It comes back as its last user left it; nothing is emptied here.
Writer& scratch_writer() {
  thread_local Writer writer;
  return writer;
}

// The comparison runs once per object, and threads arriving meanwhile wait in call_once until
// outcome_ is set. entries must hold at least table.count callable functions.
void InterfaceCheck::ensure(const FrameEntries& frame, const ChecksumEntry* entries,
                            const CheckTable& table) noexcept {
  std::call_once(once_, [&] {
    // The contract version is compared first, and on a mismatch no checksum function is called.
    if (frame.contract_version() != table.contract_version) {
      outcome_ = Outcome::contract_mismatch;
      return;
    }
    for (std::size_t i = 0; i < table.count; ++i) {
      // The first difference settles it: with three entries and the second one wrong, the third is
      // never called.
      if (entries[i]() != table.checksums[i]) {
        outcome_ = Outcome::checksum_mismatch;
        return;
      }
    }
  });
  // The verdict is read outside the once block, so each call of ensure acts on the stored outcome.
  if (outcome_ == Outcome::contract_mismatch) fatal(contract_mismatch_text);
  if (outcome_ == Outcome::checksum_mismatch) fatal(checksum_mismatch_text);
}

CoreBuffer make_buffer(const FrameEntries& f, const void* data, std::size_t n) noexcept {
  // The wire length is a signed 32-bit number, so 2147483647 bytes is the most that fits. The test
  // has to precede the cast below, which would otherwise give a wrong length.
  if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    fatal("A value is too long to send to the core");
  CoreCallStatus st{0, {0, 0, nullptr}};
  const CoreBuffer b = f.buffer_from_bytes(
      CallerBytes{static_cast<std::int32_t>(n), static_cast<const std::uint8_t*>(data)}, &st);
  if (st.code != 0) fatal("The core could not take the bytes of an argument");
  return b;
}

void release(const FrameEntries& f, CoreBuffer b) noexcept {
  // A zero buffer is skipped without a call, which lets callers release an error buffer without
  // asking whether the core filled it.
  if (is_zero(b)) return;
  CoreCallStatus st{0, {0, 0, nullptr}};
  f.buffer_free(b, &st);
  if (st.code != 0) fatal("The core could not release a buffer");
}

// Takes the error buffer out of the status and zeroes the field, so that nobody releases it a
// second time. Each case releases the buffer before it returns, throws or ends the process.
void examine(const FrameEntries& f, CoreCallStatus& st, bool error_handler) {
  const CoreBuffer e = st.errorBuf;
  st.errorBuf = {0, 0, nullptr};
  switch (st.code) {
    case 0:
      release(f, e);
      return;
    case 1:
      // Declared errors with a handler are lifted by the caller before this runs.
      (void)error_handler;
      release(f, e);
      throw BindingInternalError{InternalErrorKind::unexpected_call_error, {}};
    case 2: {
      // The text is copied before the release, because its bytes belong to the buffer. A panic
      // without text gets the generic one.
      std::string text = e.data != nullptr && e.len != 0
                             ? repaired(e.data, static_cast<std::size_t>(e.len))
                             : std::string();
      release(f, e);
      if (text.empty()) text = generic_panic_text;
      throw BindingInternalError{InternalErrorKind::core_panic, std::move(text)};
    }
    case 3:
      release(f, e);
      fatal("Cancellation not supported yet");
    default:
      release(f, e);
      // The code is kept as detail: a status of 7 makes description() end in "unexpected status
      // code: 7".
      throw BindingInternalError{InternalErrorKind::unexpected_call_status_code,
                                 std::to_string(st.code)};
  }
}

std::string lift_text(const FrameEntries& f, CoreBuffer b) {
  // The guard is set up before the null test and lives until the function ends, so the returned
  // string is built while the buffer is still held.
  HeldBuffer held(f, b);
  if (b.data == nullptr) return {};
  return repaired(b.data, static_cast<std::size_t>(b.len));
}

}  // namespace quarnel::app::bindings
