// Replays the symbol fuzzer's corpus: construction and modifiers stay sound on it.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

// The libFuzzer entry point, called directly so that a plain test run can replay the inputs
// without the fuzzing engine.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(SymbolFuzzCorpus, Replay) {
  const auto dir = std::filesystem::path(QUARNEL_SOURCE_DIR) / "engine/library/fuzz/symbol_corpus";
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string bytes = ss.str();
    EXPECT_EQ(
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        0);
    ++count;
  }
  // An empty directory would pass the loop without one check, hence the minimum.
  EXPECT_GE(count, 5);
}
