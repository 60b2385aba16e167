// libFuzzer target for the compile loop: the input is a document, compiled into the
// flat document until its questions settle. Whatever it asks of itself (contexts,
// queries, counters, states), the compile ends with a document or errors, never a
// crash, a hang or an exception.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "one_file_world.hpp"

namespace {

using namespace morvane;
using namespace morvane::compile::fuzz;

// Longer inputs only repeat what short ones reach.
constexpr std::size_t kMaxInput = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  compile_one(std::string(text));
  return 0;
}
