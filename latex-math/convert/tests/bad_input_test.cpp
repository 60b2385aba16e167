// Pathological snippets finish with markup or an error, in work linear in their length.

#include <gtest/gtest.h>

#include <string>

#include "../fuzz/convert_check.hpp"

namespace kelvex::convert {
namespace {

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(BadInput, FinishesInLinearWork) {
  // The inputs cover unclosed groups, long runs of operators and macros that expand into
  // themselves. The eight nested \b calls each copy their argument four times, so a full expansion
  // would hold 4^8 = 65536 copies of x.
  const std::string cases[] = {
      repeat("{", 100'000),
      repeat("\\left(", 10'000),
      repeat("^", 1 << 20),
      "x" + repeat("_1", 200'000),
      repeat("x\\limits", 100'000),
      repeat("a \\over ", 50'000),
      repeat("\\sqrt[", 50'000),
      repeat("\\begin{matrix}", 20'000),
      "\\begin{matrix} a & b \\\\ c",
      "\\newcommand{\\a}{\\a\\a}\\a",
      "\\newcommand{\\b}[1]{#1#1#1#1}\\b{\\b{\\b{\\b{\\b{\\b{\\b{\\b{x}}}}}}}}",
      "\\def\\c{\\c}\\c",
  };
  for (const std::string& s : cases) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(s.data());
    // The message is cut to 40 bytes because some inputs are hundreds of kilobytes long.
    EXPECT_TRUE(fuzz::check_snippet(data, s.size())) << s.substr(0, 40);
  }
}

// Each "_1" adds a script level, so the converter has to report the nesting as an error instead of
// exhausting the call stack.
TEST(BadInput, DeepScriptsFailRatherThanOverflow) {
  const auto out = convert_math("x" + repeat("_1", 200'000));
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error(), "error: formula nests too deeply");
}

}  // namespace
}  // namespace kelvex::convert
