// Any bytes through the HTML configurations: the one-pass cleaner writes what the parser road
// writes, and cleaning what was cleaned changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quarnel/html/sanitize.hpp"
#include "quarnel/testing/fuzz.hpp"

using quarnel::testing::fuzz_fail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace sz = quarnel::html;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  if (!sz::within_parse_budget(in)) return 0;
  for (const sz::Shared* config : {&sz::SANITIZER, &sz::MATERIAL_SANITIZER, &sz::TEXT_ONLY}) {
    const std::string once = config->clean(in);
    const std::string parsed = config->get().clean_by_parsing(in);
    if (once != parsed)
      fuzz_fail("the one-pass cleaner and the parser road differ", in, once, parsed);
    const std::string twice = config->clean(once);
    if (twice != once) fuzz_fail("cleaning twice changed the text", in, once, twice);
  }
  return 0;
}
