#pragma once
// The stored form of compare targets ("compare.lastTarget" keeps one per document), their
// hash, and the reader's choice of what a reopened document compares with.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/app/older_version.hpp"

namespace quarnel::app::model {

// Seconds from 1970-01-01 to 2001-01-01, the origin of stored moments.
inline constexpr double kMomentOrigin = 978307200.0;

double moment_of(WallTime time);
WallTime wall_time_of(double moment);

// One JSON object with one member named after the case; its value is an object holding
// the payload as "_0".
std::string encode_compare_target(const CompareTarget& target);
// None unless exactly one member names a case and a payload case carries "_0" of its
// type; other members are ignored. Never throws, for any bytes.
std::optional<CompareTarget> decode_compare_target(std::string_view text);

// The first `count` characters, never splitting a UTF-8 sequence: a commit id's short form.
std::string leading_characters(std::string_view text, std::size_t count);

// The case's number first, then the payload: equal targets hash equally.
std::size_t hash_value(const CompareTarget& target);

enum class CompareOnReopen { fresh, keep };
inline constexpr std::array<CompareOnReopen, 2> kCompareOnReopenCases = {CompareOnReopen::fresh,
                                                                         CompareOnReopen::keep};
std::string_view raw_value(CompareOnReopen choice);
// Only the exact texts "fresh" and "keep".
std::optional<CompareOnReopen> compare_on_reopen(std::string_view stored);

}  // namespace quarnel::app::model

template <>
struct std::hash<quarnel::app::model::CompareTarget> {
  std::size_t operator()(const quarnel::app::model::CompareTarget& t) const noexcept {
    return quarnel::app::model::hash_value(t);
  }
};
