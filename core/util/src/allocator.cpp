#include "quarnel/util/allocator.hpp"

#include <cstdlib>  // defines __GLIBC__ on the C library that has these settings

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quarnel::util::allocator {

void tune_for_documents() {
#if defined(__GLIBC__)
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TOP_PAD, 4 * 1024 * 1024);
#endif
}

}  // namespace quarnel::util::allocator
