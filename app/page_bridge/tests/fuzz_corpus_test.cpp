// Replays the message decoder's fuzz corpus: inputs that once crashed or found new paths.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "quarnel/app/page_message.hpp"

namespace {

TEST(page_bridge_fuzz, CorpusDecodesWithoutCrashing) {
  const auto dir = std::filesystem::path(QUARNEL_SOURCE_DIR) / "app/page_bridge/fuzz/corpus";
  std::size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    for (bool main : {true, false}) {
      auto m = quarnel::app::receive_page_message(text, {main, "qnv-preview"});
      if (!main) {
        EXPECT_FALSE(m);
      }
    }
    ++n;
  }
  EXPECT_GT(n, 10u);
}

}  // namespace
