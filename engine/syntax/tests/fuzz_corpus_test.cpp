// Replays the lexer and source fuzz corpora: every input found by fuzzing keeps its
// properties.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../fuzz/lex_check.hpp"
#include "source_corpus.hpp"

namespace morvane::syntax {
namespace {

TEST(LexFuzzCorpus, Replay) {
  const std::filesystem::path dir =
      std::filesystem::path(QUARNEL_SOURCE_DIR) / "engine/syntax/fuzz/corpus";
  std::size_t inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string data = s.str();
    EXPECT_TRUE(fuzz::check_lexing(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()))
        << entry.path().filename();
    ++inputs;
  }
  EXPECT_GT(inputs, 100u);
}

// The inputs of at most 4 KiB here; the whole corpus replays in the slow source
// corpus test.
TEST(SourceFuzzCorpus, ReplaySmallInputs) {
  constexpr std::size_t kSmallInputBytes = 4 * 1024;
  const std::size_t inputs_checked = testing::replay_source_corpus(kSmallInputBytes);
  EXPECT_GT(inputs_checked, 40u);
}

}  // namespace
}  // namespace morvane::syntax
