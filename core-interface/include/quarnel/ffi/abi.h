/* The three records every call across the C boundary passes. The layouts are part of the
   contract version: changing a field's width or order needs a new contract version. */
#ifndef QUARNEL_FFI_ABI_H
#define QUARNEL_FFI_ABI_H

#include <stdint.h>

/* Entries never let a failure escape; C++ callers may rely on that. */
#ifdef __cplusplus
#define QUARNEL_FFI_NOEXCEPT noexcept
#else
#define QUARNEL_FFI_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes owned by the core's allocator; ownership moves with the value. */
typedef struct CoreBuffer {
  uint64_t capacity;
  uint64_t len;
  uint8_t* data;
} CoreBuffer;

/* The caller's bytes, borrowed for the duration of one call. */
typedef struct CallerBytes {
  int32_t len;
  const uint8_t* data;
} CallerBytes;

/* 0 ok, 1 declared error (serialised in errorBuf), 2 internal failure (raw text), 3 reserved. */
typedef struct CoreCallStatus {
  int8_t code;
  CoreBuffer errorBuf;
} CoreCallStatus;

#ifdef __cplusplus
}
#endif

#endif
