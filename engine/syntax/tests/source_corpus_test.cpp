// The whole source fuzz corpus, deep chains and dense errors of up to a megabyte
// included: several seconds, so labelled slow.

#include "source_corpus.hpp"

namespace morvane::syntax {
namespace {

TEST(SourceFuzzCorpus, ReplayAll) {
  constexpr std::size_t kLargestInputBytes = 1024 * 1024;
  const std::size_t inputs_checked = testing::replay_source_corpus(kLargestInputBytes);
  EXPECT_GT(inputs_checked, 100u);
}

}  // namespace
}  // namespace morvane::syntax
