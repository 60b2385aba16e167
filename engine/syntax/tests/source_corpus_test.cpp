// The whole source fuzz corpus, deep chains and dense errors of up to a megabyte
// included: several seconds, so labelled slow.

#include "source_corpus.hpp"

namespace morvane::syntax {
namespace {

TEST(SourceFuzzCorpus, ReplayAll) { EXPECT_GT(testing::replay_source_corpus(1 << 20), 100u); }

}  // namespace
}  // namespace morvane::syntax
