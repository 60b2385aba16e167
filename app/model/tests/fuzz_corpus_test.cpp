// Replays the conflict-name fuzzer's corpus (inputs that once crashed or found new paths).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "model_test_support.hpp"
#include "quarnel/app/conflict_copies.hpp"

// The fuzz target's entry point, called directly so that the corpus runs as an ordinary test. C
// linkage has to match its definition.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(model_FuzzCorpus, EveryConflictNameInputIsMatchedWithoutFault) {
    const auto dir = std::filesystem::path(QUARNEL_SOURCE_DIR) / "app/model/fuzz/corpus";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string bytes = quarnel::app::testing::read_file(entry.path().string());
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
        ++count;
    }
    // Keeps the test from passing on an empty or nearly empty folder; at least six inputs are
    // needed.
    EXPECT_GT(count, 5);
}
