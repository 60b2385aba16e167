// libFuzzer target for sources made by editing another (`Source::edited`): each equals
// the fresh parse of its text.

#include <cstdint>
#include <cstdlib>

#include "edit_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!morvane::syntax::fuzz::check_edit_input(data, size)) std::abort();
  return 0;
}
