// Inputs for the scheme request fuzz target too long or odd for its corpus.

#include <gtest/gtest.h>

#include <string>

#include "../fuzz/scheme_fuzz_one.hpp"

namespace {

TEST(scheme_fuzz, LongAndOddInputsFinish) {
  const std::string big(200'000, '%');
  quarnel::app::page_bridge::fuzz::scheme_fuzz_one(big);
  quarnel::app::page_bridge::fuzz::scheme_fuzz_one("qnv-preview://app/remote?" +
                                                   std::string(100'000, '&'));
  quarnel::app::page_bridge::fuzz::scheme_fuzz_one("qnv-preview://app/fs/" +
                                                   std::string(50'000, '/') + "a.png");
  quarnel::app::page_bridge::fuzz::scheme_fuzz_one(std::string("qnv-preview://app/fs/\0a.png", 27));
}

}  // namespace
