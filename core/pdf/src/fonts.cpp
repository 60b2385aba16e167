// The 24 faces built into the program, in the engine's order of its default faces after the
// export's own. Debian has not every family the markup names; the nearest faces it has
// stand in under those names (see the module's README).

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/pdf/world.hpp"

// Each file goes into read-only data as it is, through the assembler. QUARNEL_FONT_<n> are
// absolute paths given by the build.
#define QUARNEL_FONT_BLOB(n)                                           \
  __asm__(".pushsection .rodata.quarnel_face_" #n                      \
          ",\"a\",@progbits\n"                                         \
          ".balign 16\n"                                               \
          ".hidden quarnel_face_" #n "_begin\n.globl quarnel_face_" #n \
          "_begin\n"                                                   \
          "quarnel_face_" #n                                           \
          "_begin:\n"                                                  \
          ".incbin \"" QUARNEL_FONT_##n                                \
          "\"\n"                                                       \
          ".hidden quarnel_face_" #n "_end\n.globl quarnel_face_" #n   \
          "_end\n"                                                     \
          "quarnel_face_" #n                                           \
          "_end:\n"                                                    \
          ".popsection\n");                                            \
  extern "C" const char quarnel_face_##n##_begin[];                    \
  extern "C" const char quarnel_face_##n##_end[];

QUARNEL_FONT_BLOB(0)
QUARNEL_FONT_BLOB(1)
QUARNEL_FONT_BLOB(2)
QUARNEL_FONT_BLOB(3)
QUARNEL_FONT_BLOB(4)
QUARNEL_FONT_BLOB(5)
QUARNEL_FONT_BLOB(6)
QUARNEL_FONT_BLOB(7)
QUARNEL_FONT_BLOB(8)
QUARNEL_FONT_BLOB(9)
QUARNEL_FONT_BLOB(10)
QUARNEL_FONT_BLOB(11)
QUARNEL_FONT_BLOB(12)
QUARNEL_FONT_BLOB(13)
QUARNEL_FONT_BLOB(14)
QUARNEL_FONT_BLOB(15)
QUARNEL_FONT_BLOB(16)
QUARNEL_FONT_BLOB(17)
QUARNEL_FONT_BLOB(18)
QUARNEL_FONT_BLOB(19)
QUARNEL_FONT_BLOB(20)
QUARNEL_FONT_BLOB(21)
QUARNEL_FONT_BLOB(22)
QUARNEL_FONT_BLOB(23)

namespace quarnel::pdf {

namespace {

namespace text = morvane::library::text;

struct Face {
  const char* begin;
  const char* end;
  std::string_view family;  // as the markup and the engine's defaults name it
  std::uint16_t weight;     // 0: as the file says
};

#define QUARNEL_FACE(n, family, weight) \
  Face { quarnel_face_##n##_begin, quarnel_face_##n##_end, family, weight }

const std::array<Face, kFaceCount>& faces() {
  static const std::array<Face, kFaceCount> table = {
      QUARNEL_FACE(0, "Inter", 400),
      QUARNEL_FACE(1, "Inter", 400),
      QUARNEL_FACE(2, "Inter", 600),
      QUARNEL_FACE(3, "Inter", 600),
      QUARNEL_FACE(4, "Inter", 700),
      QUARNEL_FACE(5, "Inter", 700),
      QUARNEL_FACE(6, "Noto Emoji", 400),
      QUARNEL_FACE(7, "Libertinus Serif", 400),
      QUARNEL_FACE(8, "Libertinus Serif", 700),
      QUARNEL_FACE(9, "Libertinus Serif", 400),
      QUARNEL_FACE(10, "Libertinus Serif", 700),
      QUARNEL_FACE(11, "Libertinus Serif", 600),
      QUARNEL_FACE(12, "Libertinus Serif", 600),
      // Debian has no bold math face: the regular one answers for bold too.
      QUARNEL_FACE(13, "New Computer Modern Math", 700),
      QUARNEL_FACE(14, "New Computer Modern Math", 400),
      QUARNEL_FACE(15, "New Computer Modern Math", 400),
      QUARNEL_FACE(16, "New Computer Modern", 400),
      QUARNEL_FACE(17, "New Computer Modern", 700),
      QUARNEL_FACE(18, "New Computer Modern", 400),
      QUARNEL_FACE(19, "New Computer Modern", 700),
      QUARNEL_FACE(20, "DejaVu Sans Mono", 700),
      QUARNEL_FACE(21, "DejaVu Sans Mono", 700),
      QUARNEL_FACE(22, "DejaVu Sans Mono", 400),
      QUARNEL_FACE(23, "DejaVu Sans Mono", 400),
  };
  return table;
}

std::atomic<std::size_t> builds{0};

// The faces are read in place in the program's image, not copied out of it. Building the
// table reads a part of each; those pages go back to the system afterwards, and only the
// faces a document uses come back from the program's file as it reads them.
void release_image_pages(const Face& face) {
  const long size = ::sysconf(_SC_PAGESIZE);
  if (size <= 0) return;
  const auto page = static_cast<std::uintptr_t>(size);
  const std::uintptr_t from =
      (reinterpret_cast<std::uintptr_t>(face.begin) + page - 1) / page * page;
  const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(face.end) / page * page;
  if (from < to) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

Fonts build() {
  builds.fetch_add(1, std::memory_order_relaxed);
  Fonts out;
  std::vector<std::pair<const Face*, morvane::library::Bytes>> files;
  for (const Face& face : faces()) {
    const std::string_view data(face.begin, static_cast<std::size_t>(face.end - face.begin));
    // One file under several names (the math face) is held once.
    const auto same = std::ranges::find_if(files, [&](const auto& file) {
      return std::string_view(file.first->begin, file.first->end) == data;
    });
    const morvane::library::Bytes bytes =
        same != files.end()
            ? same->second
            : files.emplace_back(&face, morvane::library::Bytes::of_static(data)).second;
    // Each file holds one face; one the engine cannot use would shift every later index,
    // so the build checks them all (the module's tests) and the table keeps its order.
    for (text::Font& font : text::Font::iter(bytes)) out.fonts.push_back(std::move(font));
  }
  for (std::size_t i = 0; i < out.fonts.size(); ++i) {
    text::FontInfo info = out.fonts[i].info();
    if (i < faces().size()) {
      info.family = std::string(faces()[i].family);
      info.variant.weight.value = faces()[i].weight;
    }
    out.book.push(std::move(info));
  }
  for (const Face& face : faces()) release_image_pages(face);
  return out;
}

}  // namespace

const Fonts& fonts() {
  static const Fonts table = build();
  return table;
}

std::size_t font_table_builds() { return builds.load(std::memory_order_relaxed); }

}  // namespace quarnel::pdf
