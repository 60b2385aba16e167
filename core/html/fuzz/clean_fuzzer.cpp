// Any bytes through the HTML configurations: the one-pass cleaner writes what the parser road
// writes, and cleaning what was cleaned changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "quarnel/html/sanitize.hpp"

namespace {

void fail(const char* what, std::string_view in, std::string_view a, std::string_view b) {
  std::fprintf(stderr, "%s\ninput: %.*s\nfirst: %.*s\nsecond: %.*s\n", what,
               static_cast<int>(in.size()), in.data(), static_cast<int>(a.size()), a.data(),
               static_cast<int>(b.size()), b.data());
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace sz = quarnel::html;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  if (!sz::within_parse_budget(in)) return 0;
  for (const sz::Shared* config : {&sz::SANITIZER, &sz::MATERIAL_SANITIZER, &sz::TEXT_ONLY}) {
    const std::string once = config->clean(in);
    const std::string parsed = config->get().clean_by_parsing(in);
    if (once != parsed) fail("the one-pass cleaner and the parser road differ", in, once, parsed);
    const std::string twice = config->clean(once);
    if (twice != once) fail("cleaning twice changed the text", in, once, twice);
  }
  return 0;
}
