#pragma once
// The texts of the CommonMark and GFM example suites kept with the Markdown parser's tests:
// each example's Markdown and its expected HTML. Needs nlohmann_json and QUARNEL_SOURCE_DIR.

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

namespace quarnel::testing {

inline std::vector<std::string> suite_texts() {
  std::vector<std::string> texts;
  for (const char* name : {"commonmark-0.31.2.json", "gfm-0.29.json"}) {
    std::ifstream in(std::string(QUARNEL_SOURCE_DIR) + "/core/markdown/tests/data/" + name);
    if (!in) continue;
    const auto examples = nlohmann::json::parse(in, nullptr, false);
    if (!examples.is_array()) continue;
    for (const auto& e : examples) {
      if (e.contains("html")) texts.push_back(e["html"].get<std::string>());
      if (e.contains("markdown")) texts.push_back(e["markdown"].get<std::string>());
    }
  }
  return texts;
}

}  // namespace quarnel::testing
