// libFuzzer target: any bytes as the start of a Markdown and an AsciiDoc document for a
// thumbnail; the start kept is a prefix of the text past the mark, bounded in size, and the
// same when only the first bytes of a long document are read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quarnel/pdf/thumbnail.hpp"
#include "quarnel/util/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Texts past the mark are what the windows are for: repeat short inputs until they cross it.
  std::string text =
      quarnel::util::utf8::lossy(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!text.empty() && text.size() < 64)
    while (text.size() <= quarnel::pdf::kThumbnailSourceBytes) text += text;
  for (const auto format :
       {quarnel::util::format::Format::Markdown, quarnel::util::format::Format::AsciiDoc}) {
    const std::string start = quarnel::pdf::thumbnail_source(text, format);
    const std::size_t mark = std::min(text.size(), quarnel::pdf::kThumbnailSourceBytes);
    if (start.compare(0, mark, text, 0, mark) != 0) __builtin_trap();
    if (start.size() > text.size() + 64 * 1024) __builtin_trap();
  }
  // Read only at its start, a longer text gives the same source or asks for the rest.
  if (text.empty()) return 0;
  std::string longer = text;
  while (longer.size() <= quarnel::pdf::kThumbnailStartBytes) longer += longer;
  const std::string_view start =
      std::string_view(longer).substr(0, quarnel::pdf::kThumbnailStartBytes);
  for (const auto format :
       {quarnel::util::format::Format::Markdown, quarnel::util::format::Format::AsciiDoc}) {
    const auto of_start = quarnel::pdf::thumbnail_source_of_start(start, format);
    if (of_start && *of_start != quarnel::pdf::thumbnail_source(longer, format)) __builtin_trap();
  }
  return 0;
}
