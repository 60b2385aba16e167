#pragma once
// What a document is compared with, and the older version found for it.

#include <chrono>
#include <optional>
#include <string>

#include "quarnel/app/compare_target.hpp"

namespace quarnel::app::model {

using WallTime = std::chrono::system_clock::time_point;

using forge::CompareTarget;

struct OlderVersion {
  CompareTarget target;
  std::string text;   // the older document text
  std::string label;  // the short name shown to the reader
  std::optional<WallTime> since;
  std::optional<std::string> title;
  friend bool operator==(const OlderVersion&, const OlderVersion&) = default;
};

}  // namespace quarnel::app::model
