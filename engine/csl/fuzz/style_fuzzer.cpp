// libFuzzer target over style files: any bytes give a style or an error, and a style
// renders a fixed entry as a citation and a bibliography without failing hard.

#include <cstdint>
#include <string_view>

#include "morvane/csl/entry.hpp"
#include "morvane/csl/process.hpp"
#include "morvane/csl/style.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto style = morvane::csl::parse_style(bytes);
  if (!style) return 0;
  static const auto entries = morvane::csl::read_csl_json(
      R"([{"id":"a","type":"article-journal","title":"A <i>title</i>","author":[{"family":"Doe","given":"Jane"},
          {"family":"Roe","given":"R."}],"issued":{"date-parts":[[2001,5,3],[2002]]},"page":"321-28",
          "container-title":"Journal","volume":"7","DOI":"10.1/x"}])");
  if (!entries) __builtin_trap();
  morvane::csl::CitationRequest r;
  r.items.push_back({&entries->front(), true, false, morvane::csl::Purpose::Normal, {}});
  (void)morvane::csl::run(**style, {r}, morvane::csl::BibliographyRequest{});
  return 0;
}
