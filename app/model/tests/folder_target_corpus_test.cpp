// Replays the stored folder-window fuzzer's corpus.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "model_test_support.hpp"

// The fuzzer's own entry point, called directly so that stored inputs take the same path as in a
// fuzzing run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(FolderTargetCorpus, EveryStoredWindowInputDecodesWithoutFault) {
    const auto dir = std::filesystem::path(QUARNEL_SOURCE_DIR) / "app/model/fuzz/folder_target_corpus";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string bytes = quarnel::app::testing::read_file(entry.path().string());
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
        ++count;
    }
    // Without a minimum, an empty folder would pass with nothing tested.
    EXPECT_GE(count, 10);
}
