#pragma once
// Replays the source fuzz corpus and the fixtures through the source check.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../fuzz/source_check.hpp"

namespace morvane::syntax::testing {

// Checks every input no larger than `max_bytes`; returns how many were checked.
inline std::size_t replay_source_corpus(std::size_t max_bytes) {
  const std::filesystem::path root(QUARNEL_SOURCE_DIR);
  std::size_t inputs = 0;
  for (const auto& dir :
       {root / "engine/syntax/fuzz/source_corpus", root / "engine/syntax/tests/fixtures"}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.file_size() > max_bytes) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      const std::string data = s.str();
      EXPECT_TRUE(
          fuzz::check_source(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()))
          << entry.path().filename();
      ++inputs;
    }
  }
  return inputs;
}

}  // namespace morvane::syntax::testing
