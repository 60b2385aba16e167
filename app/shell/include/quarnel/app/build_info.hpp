#pragma once
// What a build is: the version, the build number, the commit and branch and the day it was
// configured, read from CMake and git.

#include <string>

namespace quarnel::app::shell {

struct BuildFacts {
  std::string version;
  std::string build;
  std::string commit;
  std::string branch;
  std::string date;
};

BuildFacts build_facts();
// "Build 12 · abc1234 (main) · 2026-12-20": the commit and date only when known.
std::string build_detail(const BuildFacts& facts);
// "Quarnel Studio 0.1.0 (Build 12 · …)", the one line Copy Build Info leaves.
std::string build_summary(const BuildFacts& facts);

}  // namespace quarnel::app::shell
