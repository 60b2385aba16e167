// Replays the scheme request fuzz corpus: inputs that once crashed or found new paths.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../fuzz/scheme_fuzz_one.hpp"

namespace {

// No result is compared here; an input passes when scheme_fuzz_one returns normally.
TEST(scheme_fuzz, CorpusParsesWithoutBreakingAPromise) {
  const auto dir = std::filesystem::path(QUARNEL_SOURCE_DIR) / "app/page_bridge/fuzz/scheme_corpus";
  std::size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    quarnel::app::fuzz::scheme_fuzz_one(s.str());
    ++n;
  }
  // Without this count an emptied corpus folder would let the test pass with nothing replayed.
  EXPECT_GT(n, 10u);
}

TEST(scheme_fuzz, LongAndOddInputsFinish) {
  // None of these percent signs is followed by hex digits, so every escape is malformed.
  const std::string big(200'000, '%');
  quarnel::app::fuzz::scheme_fuzz_one(big);
  quarnel::app::fuzz::scheme_fuzz_one("qnv-preview://app/remote?" + std::string(100'000, '&'));
  quarnel::app::fuzz::scheme_fuzz_one("qnv-preview://app/fs/" + std::string(50'000, '/') + "a.png");
  // The length 27 keeps the zero byte and the five characters after it, which would be cut off
  // otherwise.
  quarnel::app::fuzz::scheme_fuzz_one(std::string("qnv-preview://app/fs/\0a.png", 27));
}

}  // namespace
