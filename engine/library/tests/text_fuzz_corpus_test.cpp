// Replays the text fuzz corpus: inputs found by fuzzing keep the text operations sound.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../fuzz/text_check.hpp"

namespace morvane::library {
namespace {

TEST(TextFuzzCorpus, Replay) {
  const std::filesystem::path dir =
      std::filesystem::path(QUARNEL_SOURCE_DIR) / "engine/library/fuzz/text_corpus";
  std::size_t inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string data = s.str();
    EXPECT_TRUE(fuzz::check_text(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()))
        << entry.path().filename();
    ++inputs;
  }
  EXPECT_GE(inputs, 4u);
}

}  // namespace
}  // namespace morvane::library
