// The two buffer entries: the only way the front end obtains or returns core memory.

#include <string>

#include "quarnel/ffi/frame.hpp"
#include "quarnel_studio_ffi.h"

using quarnel::ffi::frame::guard;

extern "C" CoreBuffer quarnel_studio_ffi_buffer_from_bytes(CallerBytes bytes,
                                                           CoreCallStatus* status) noexcept {
  return guard<CoreBuffer>(status, [&] {
    // The length is signed, so a negative one has to be refused before the cast below, which would
    // turn -1 into the largest std::size_t.
    if (bytes.len < 0)
      throw std::invalid_argument("bytes length negative or overflowed: " +
                                  std::to_string(bytes.len));
    // A null pointer with length 0 passes and stands for no bytes.
    if (bytes.data == nullptr && bytes.len != 0)
      throw std::invalid_argument("bytes pointer is null but the length is " +
                                  std::to_string(bytes.len));
    return quarnel::ffi::frame::copy_buffer(bytes.data, static_cast<std::size_t>(bytes.len));
  });
}

extern "C" void quarnel_studio_ffi_buffer_free(CoreBuffer buffer, CoreCallStatus* status) noexcept {
  // The struct arrives by value, so the caller's own copy still holds the old pointer after this
  // call.
  guard<void>(status, [&] { quarnel::ffi::frame::release_buffer(buffer); });
}
