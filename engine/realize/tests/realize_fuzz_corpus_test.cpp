// Replays the realization fuzzer's corpus: every input ends with pairs or errors.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

// Runs the fuzz entry point on the bytes of every file in the corpus directory and expects 0 from
// each call.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(RealizeFuzzCorpus, Replay) {
  const auto dir = std::filesystem::path(QUARNEL_SOURCE_DIR) / "engine/realize/fuzz/realize_corpus";
  std::size_t inputs_checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Binary mode keeps the bytes as stored.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string bytes = ss.str();
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
    ++inputs_checked;
  }
  // Without this floor an empty directory would pass with nothing replayed.
  EXPECT_GE(inputs_checked, 10u);
}
