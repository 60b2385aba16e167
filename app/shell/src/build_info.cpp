/*
 * Turns the build's compile-time macros into facts and formats them as text, build_summary
 * wrapping what build_detail returns.
 */
#include "quarnel/app/build_info.hpp"

namespace quarnel::app::shell {

BuildFacts build_facts() {
  return {QUARNEL_VERSION, QUARNEL_BUILD_NUMBER, QUARNEL_BUILD_COMMIT, QUARNEL_BUILD_BRANCH,
          QUARNEL_BUILD_DATE};
}

std::string build_detail(const BuildFacts& facts) {
  std::string out = "Build " + (facts.build.empty() ? std::string("?") : facts.build);
  if (!facts.commit.empty()) {
    out += " \u00b7 " + facts.commit;
    // A branch shows only beside a commit: build 42, commit abc1, branch main and no date give
    // "Build 42 · abc1 (main)".
    if (!facts.branch.empty()) out += " (" + facts.branch + ")";
  }
  if (!facts.date.empty()) out += " \u00b7 " + facts.date;
  return out;
}

std::string build_summary(const BuildFacts& facts) {
  return "Quarnel Studio " + (facts.version.empty() ? std::string("?") : facts.version) + " (" +
         build_detail(facts) + ")";
}

}  // namespace quarnel::app::shell
