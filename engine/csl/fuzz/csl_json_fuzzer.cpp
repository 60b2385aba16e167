// libFuzzer target over CSL-JSON: any bytes give entries or an error, and the entries
// render with a fixed style.

#include <cstdint>
#include <string_view>

#include "morvane/csl/entry.hpp"
#include "morvane/csl/process.hpp"
#include "morvane/csl/style.hpp"

namespace {

constexpr std::string_view kStyle =
    R"csl(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
  <citation><layout prefix="(" suffix=")" delimiter="; "><group delimiter=", ">
    <names variable="author"><name form="short" and="symbol"/><substitute><text variable="title"/></substitute></names>
    <date variable="issued"><date-part name="year"/></date><text variable="locator"/></group></layout></citation>
  <bibliography><layout suffix="."><group delimiter=". ">
    <names variable="author editor"><name name-as-sort-order="first" initialize-with=". " et-al-min="4" et-al-use-first="3"/><label prefix=" (" suffix=")"/></names>
    <date variable="issued" form="text"/><text variable="title" text-case="title" quotes="true"/>
    <number variable="edition" form="ordinal"/><number variable="volume" form="roman"/>
    <group><label variable="page" form="short" suffix=" "/><text variable="page"/></group>
    <text variable="DOI" prefix="https://doi.org/"/></group></layout></bibliography></style>)csl";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto entries = morvane::csl::read_csl_json(bytes);
  if (!entries) return 0;
  static const auto style = morvane::csl::parse_style(kStyle);
  if (!style) __builtin_trap();
  morvane::csl::CitationRequest r;
  for (const auto& e : *entries)
    r.items.push_back({&e, false, false, morvane::csl::Purpose::Normal, {}});
  (void)morvane::csl::run(**style, {r}, morvane::csl::BibliographyRequest{});
  return 0;
}
