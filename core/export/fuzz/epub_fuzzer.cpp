// libFuzzer target: any bytes as rendered HTML cut into chapters and converted into XHTML
// chapter files, and as a language tag.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quarnel/export/epub.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace epub = quarnel::exports::epub;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)epub::language(std::string(bytes));
  const std::vector<quarnel::structure::outline::OutlineEntry> headings = {{1, "A", "a", 1},
                                                                           {2, "B", "b", 2}};
  const auto chapters = epub::split(bytes, headings, size % 2 == 0);
  const auto own = epub::page_links(chapters, "ch");
  epub::ImageSet images;
  const auto files = epub::chapter_files(chapters, "ch", own, {}, std::nullopt, {}, 0, images);
  // A converted body is well-formed, so the repair must leave it as it is; the corpus
  // replay reads a non-zero answer as a failure.
  for (const auto& f : files)
    if (epub::detail::well_formed(f.body) != f.body) return 1;
  return 0;
}
