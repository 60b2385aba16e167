// Replays the colour fuzz corpus.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../fuzz/color_check.hpp"

namespace morvane::library {
namespace {

TEST(ColorFuzzCorpus, Replay) {
  const std::filesystem::path dir =
      std::filesystem::path(QUARNEL_SOURCE_DIR) / "engine/library/fuzz/color_corpus";
  std::size_t inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Binary mode keeps line endings and other control bytes as they are stored.
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string data = s.str();
    EXPECT_TRUE(fuzz::check_color(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()))
        << entry.path().filename();
    ++inputs;
  }
  // Without a minimum, an empty folder would pass with nothing checked. A missing folder already
  // fails, because directory_iterator throws.
  EXPECT_GE(inputs, 4u);
}

}  // namespace
}  // namespace morvane::library
