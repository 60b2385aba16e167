// libFuzzer target over CSL-JSON: any bytes give entries or an error, and the entries
// render with a fixed style that sorts, disambiguates, collapses and substitutes, cited
// once together and then one note each (so positions come into play); the bibliography
// prints the citation labels made for entries without one.

#include <cstdint>
#include <string_view>
#include <vector>

#include "morvane/csl/entry.hpp"
#include "morvane/csl/process.hpp"
#include "morvane/csl/style.hpp"

namespace {

// The raw string needs its csl delimiter because the style itself contains a parenthesis followed
// by a quote, as in the layout's suffix, which would end a plain one. Thresholds differ on purpose
// between cite and sort key: with two authors a first cite prints both (et-al-min 3), while the
// sort key keeps one (names-min 2), so works sharing a first author tie there and fall to the
// issued date, newest first.
constexpr std::string_view kStyle =
    R"csl(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
  <macro name="sort-names"><names variable="author"><name/></names></macro>
  <citation et-al-min="3" et-al-use-first="1" disambiguate-add-names="true" disambiguate-add-givenname="true"
    disambiguate-add-year-suffix="true" collapse="year-suffix-ranged" et-al-subsequent-min="2" et-al-subsequent-use-first="1">
  <sort><key macro="sort-names" names-min="2" names-use-first="1"/><key variable="issued" sort="descending"/></sort>
  <layout prefix="(" suffix=")" delimiter="; "><group delimiter=", ">
    <choose><if position="ibid"><text value="ibid"/></if><else-if disambiguate="true"><text variable="title"/></else-if></choose>
    <names variable="author"><name form="short" and="symbol"/><substitute><text variable="title"/></substitute></names>
    <date variable="issued"><date-part name="year"/></date><text variable="locator"/></group></layout></citation>
  <bibliography subsequent-author-substitute="---"><sort><key variable="author"/><key variable="volume"/><key variable="title"/></sort><layout suffix="."><group delimiter=". ">
    <names variable="author editor"><name name-as-sort-order="first" initialize-with=". " et-al-min="4" et-al-use-first="3"/><label prefix=" (" suffix=")"/></names>
    <text variable="citation-label" prefix="[" suffix="]"/>
    <date variable="issued" form="text"/><text variable="title" text-case="title" quotes="true"/>
    <number variable="edition" form="ordinal"/><number variable="volume" form="roman"/>
    <group><label variable="page" form="short" suffix=" "/><text variable="page"/></group>
    <text variable="DOI" prefix="https://doi.org/"/></group></layout></bibliography></style>)csl";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The view carries its length, so zero bytes inside the input reach the reader and no terminator
  // is needed.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto entries = morvane::csl::read_csl_json(bytes);
  if (!entries) return 0;
  // Parsed once, on the first input that reads as entries, then shared by later runs.
  static const auto style = morvane::csl::parse_style(kStyle);
  // The style is constant, so a failure here can't come from the input.
  if (!style) __builtin_trap();
  morvane::csl::CitationRequest r;
  // Items point into the entries vector, which must stay alive and unresized until run returns.
  for (const auto& e : *entries)
    r.items.push_back({&e, false, false, morvane::csl::Purpose::Normal, {}});
  // Three entries give four requests: one citing all three, then one each. A single entry is thus
  // cited twice in a row, which is what the ibid branch needs. An empty array still leaves one
  // request, without items.
  std::vector<morvane::csl::CitationRequest> requests{r};
  // Walks r.items, not requests, since push_back may reallocate the latter.
  for (const auto& it : r.items) requests.push_back({{it}, {}});
  (void)morvane::csl::run(**style, requests, morvane::csl::BibliographyRequest{});
  return 0;
}
