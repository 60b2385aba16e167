// Replays the value fuzz corpus: every input found by fuzzing keeps the operators sound.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../fuzz/value_check.hpp"

namespace morvane::library {
namespace {

TEST(ValueFuzzCorpus, Replay) {
  const std::filesystem::path dir =
      std::filesystem::path(QUARNEL_SOURCE_DIR) / "engine/library/fuzz/corpus";
  std::size_t inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string data = s.str();
    EXPECT_TRUE(fuzz::check_values(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()))
        << entry.path().filename();
    ++inputs;
  }
  EXPECT_GE(inputs, 30u);
}

}  // namespace
}  // namespace morvane::library
