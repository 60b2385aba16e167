// libFuzzer target for the evaluator: the input is code, evaluated with the standard
// library under a step budget. Whatever comes in, evaluation ends with a value or
// errors, never a crash, a hang or an exception.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_eval.hpp"
#include "morvane/library/foundations/repr.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  if (size > eval::fuzz::kMaxInput) return 0;
  const std::string_view code(reinterpret_cast<const char*>(data), size);
  eval::fuzz::FuzzEval run;
  auto r = run.run(code, syntax::SyntaxMode::Code);
  if (r) (void)library::repr(*r);
  return 0;
}
