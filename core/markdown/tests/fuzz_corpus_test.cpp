// Replays the fuzzer's corpus (inputs that once crashed or found new paths).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_util.hpp"

namespace md = quarnel::markdown;

TEST(FuzzCorpus, EveryInputParsesAndWrites) {
  std::filesystem::path dir =
      std::filesystem::path(QUARNEL_SOURCE_DIR) / "core/markdown/fuzz/corpus";
  int count = 0;
  md::Options all = md::testing::all_extensions();
  all.sourcepos = true;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // Each input is parsed twice, with the extensions plus positions and then with the defaults,
    // and each pass has its own arena, so neither tree depends on what the other left behind.
    for (const md::Options& o : {all, md::Options{}}) {
      md::Arena arena;
      md::Node* doc = md::parse(arena, ss.str(), o);
      ASSERT_NE(doc, nullptr);
      (void)md::to_html(doc, o);
    }
    ++count;
  }
  // A directory without entries would pass with nothing tested, so one input at least must have
  // been read.
  EXPECT_GT(count, 0);
}
