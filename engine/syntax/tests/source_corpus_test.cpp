// The whole source fuzz corpus, deep chains and dense errors of up to a megabyte
// included: several seconds, so labelled slow.

#include "source_corpus.hpp"

namespace morvane::syntax {
namespace {

TEST(SourceFuzzCorpus, ReplayAll) {
  constexpr std::size_t kLargestInputBytes = 1024 * 1024;
  EXPECT_GT(testing::replay_source_corpus(kLargestInputBytes), 100u);  // inputs checked
}

}  // namespace
}  // namespace morvane::syntax
