// Replays the lexer and source fuzz corpora: every input found by fuzzing keeps its
// properties.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../fuzz/lex_check.hpp"
#include "../fuzz/source_check.hpp"

namespace morvane::syntax {
namespace {

TEST(LexFuzzCorpus, Replay) {
  const std::filesystem::path dir = std::filesystem::path(QUARNEL_SOURCE_DIR) / "engine/syntax/fuzz/corpus";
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

TEST(SourceFuzzCorpus, Replay) {
  const std::filesystem::path root(QUARNEL_SOURCE_DIR);
  std::size_t inputs = 0;
  for (const auto& dir : {root / "engine/syntax/fuzz/source-corpus", root / "engine/syntax/tests/fixtures"}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      const std::string data = s.str();
      EXPECT_TRUE(fuzz::check_source(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()))
          << entry.path().filename();
      ++inputs;
    }
  }
  EXPECT_GT(inputs, 10u);
}

}  // namespace
}  // namespace morvane::syntax
