/*
 * Embeds two files in the program and hands them out as views. The assembler places each file
 * between a begin and an end label, and the functions return the bytes between the two, which stay
 * valid as long as the program runs.
 */
#include "resources.hpp"

// Both files go into read-only data as they are, through the assembler: nothing generated
// to compile. QUARNEL_READING_CSS and QUARNEL_INTER_FONT are absolute paths.
#define QUARNEL_BLOB(name, file)                                    \
  __asm__(".pushsection .rodata." #name                             \
          ",\"a\",@progbits\n"                                      \
          ".balign 16\n"                                            \
          ".hidden " #name "_begin\n.globl " #name "_begin\n" #name \
          "_begin:\n"                                               \
          ".incbin \"" file                                         \
          "\"\n"                                                    \
          ".hidden " #name "_end\n.globl " #name "_end\n" #name     \
          "_end:\n"                                                 \
          ".popsection\n");                                         \
  extern "C" const char name##_begin[];                             \
  extern "C" const char name##_end[];

// The path is pasted into the assembler text, so it must be a string literal.
QUARNEL_BLOB(quarnel_reading_css, QUARNEL_READING_CSS)
QUARNEL_BLOB(quarnel_inter_font, QUARNEL_INTER_FONT)

namespace quarnel::exports::resources {

std::string_view reading_stylesheet() {
  // The labels give the length. No zero byte is appended, so the view must not be passed on as a C
  // string.
  return {quarnel_reading_css_begin,
          static_cast<std::size_t>(quarnel_reading_css_end - quarnel_reading_css_begin)};
}

std::string_view inter_regular() {
  return {quarnel_inter_font_begin,
          static_cast<std::size_t>(quarnel_inter_font_end - quarnel_inter_font_begin)};
}

}  // namespace quarnel::exports::resources
