#include "icon_data.hpp"

// The archive goes into read-only data as it is: no generated array to compile, and the
// build needs nothing but the committed file. QUARNEL_ICON_ARCHIVE is its absolute path.
__asm__(
    ".pushsection .rodata.quarnel_icon_archive,\"a\",@progbits\n"
    ".balign 16\n"
    ".hidden quarnel_icon_archive_begin\n"
    ".globl quarnel_icon_archive_begin\n"
    "quarnel_icon_archive_begin:\n"
    ".incbin \"" QUARNEL_ICON_ARCHIVE
    "\"\n"
    ".hidden quarnel_icon_archive_end\n"
    ".globl quarnel_icon_archive_end\n"
    "quarnel_icon_archive_end:\n"
    ".popsection\n");

extern "C" const unsigned char quarnel_icon_archive_begin[];
extern "C" const unsigned char quarnel_icon_archive_end[];

namespace quarnel::extras::detail {

std::span<const unsigned char> stored_archive() {
  return {quarnel_icon_archive_begin, quarnel_icon_archive_end};
}

}  // namespace quarnel::extras::detail
