// Replays the glob fuzz corpus.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../fuzz/glob_check.hpp"

namespace kelvex::glob {
namespace {

TEST(GlobFuzzCorpus, Replay) {
  const std::filesystem::path dir =
      std::filesystem::path(QUARNEL_SOURCE_DIR) / "latex-math/glob/fuzz/corpus";
  std::size_t inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Binary mode keeps newline bytes untranslated, so the check sees the exact bytes stored in
    // the corpus file.
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string data = s.str();
    EXPECT_TRUE(fuzz::check_glob(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()))
        << entry.path().filename();
    ++inputs;
  }
  // An empty directory would let the loop pass without checking anything, so at least six entries
  // must have been replayed.
  EXPECT_GT(inputs, 5u);
}

}  // namespace
}  // namespace kelvex::glob
