// Replays the small inputs of the source fuzz corpus: every input found by fuzzing keeps
// its properties.

#include <gtest/gtest.h>

#include "source_corpus.hpp"

namespace morvane::syntax {
namespace {

// The inputs of at most 4 KiB here; the whole corpus replays in the slow source
// corpus test.
TEST(SourceFuzzCorpus, ReplaySmallInputs) {
  constexpr std::size_t kSmallInputBytes = 4 * 1024;
  const std::size_t inputs_checked = testing::replay_source_corpus(kSmallInputBytes);
  EXPECT_GT(inputs_checked, 40u);
}

}  // namespace
}  // namespace morvane::syntax
