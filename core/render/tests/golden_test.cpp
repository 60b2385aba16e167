// The rendered output of fixed documents, byte for byte as recorded: a change to any
// pass of the road that alters what a reader sees shows here as the cases it altered.
//
// QUARNEL_GOLDEN_RECORD=DIR writes the group's list to DIR/<group>.txt instead of
// comparing; the lists in golden/ were recorded so.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "golden_cases.hpp"

#ifndef QUARNEL_GOLDEN_GROUP
#error "QUARNEL_GOLDEN_GROUP names the group of cases"
#endif

namespace quarnel::render::golden {
namespace {

constexpr std::string_view kGroup = QUARNEL_GOLDEN_GROUP;

struct Recorded {
  std::string input_hash;
  std::string output_hash;
};

// Lines of name, input hash ("-" for inputs in the repository) and output hash, split
// by tabs, since installed file names may hold spaces.
std::map<std::string, Recorded, std::less<>> load() {
  std::ifstream in(std::string(QUARNEL_SOURCE_DIR) + "/core/render/tests/golden/" +
                   std::string(kGroup) + ".txt");
  std::map<std::string, Recorded, std::less<>> out;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t a = line.find('\t');
    const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) continue;
    std::string input = line.substr(a + 1, b - a - 1);
    out[line.substr(0, a)] = {input == "-" ? std::string() : input, line.substr(b + 1)};
  }
  return out;
}

TEST(Golden, OutputIsAsRecorded) {
  if (const char* dir = std::getenv("QUARNEL_GOLDEN_RECORD")) {
    std::ofstream out(std::string(dir) + "/" + std::string(kGroup) + ".txt");
    for_each_case(kGroup, [&](const Case& c) {
      out << c.name << '\t' << (c.input_hash.empty() ? "-" : c.input_hash) << '\t' << c.output_hash
          << '\n';
    });
    GTEST_SKIP() << "recorded into " << dir;
  }
  const auto recorded = load();
  ASSERT_FALSE(recorded.empty()) << "no recorded list for " << kGroup;
  std::size_t compared = 0, skipped = 0, changed = 0;
  for_each_case(kGroup, [&](const Case& c) {
    auto it = recorded.find(c.name);
    // Installed documentation comes and goes with the packages of the machine: only a
    // file whose text is the recorded one is compared.
    if (!c.input_hash.empty() && (it == recorded.end() || it->second.input_hash != c.input_hash)) {
      ++skipped;
      return;
    }
    ++compared;
    if (it == recorded.end()) {
      ADD_FAILURE() << c.name << ": not recorded";
    } else if (it->second.output_hash != c.output_hash && ++changed <= 50) {
      ADD_FAILURE() << c.name << ": output changed (" << it->second.output_hash << " -> "
                    << c.output_hash << ")";
    }
  });
  EXPECT_EQ(changed, 0u);
  std::cout << kGroup << ": " << compared << " compared, " << skipped
            << " not recorded on this machine\n";
}

}  // namespace
}  // namespace quarnel::render::golden
