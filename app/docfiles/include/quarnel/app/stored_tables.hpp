#pragma once
// The stored form of the per-file tables kept in the user defaults: one JSON object per
// table, member names are file paths, dates are seconds since 2001-01-01 00:00:00 UTC.
// Decoding is all or nothing: a value of the wrong shape anywhere reads as no table, so
// the next save replaces it.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::app::docfiles {

// Seconds since 2001-01-01 00:00:00 UTC, with fractions.
using StoredDate = double;
StoredDate stored_date(std::chrono::system_clock::time_point t);

struct PositionEntry {
  std::int64_t line = 0;
  StoredDate at = 0;
  friend bool operator==(const PositionEntry&, const PositionEntry&) = default;
};
using PositionTable = std::map<std::string, PositionEntry>;

struct TabEntry {
  std::vector<std::optional<std::string>> selected;
  StoredDate at = 0;
  friend bool operator==(const TabEntry&, const TabEntry&) = default;
};
using TabTable = std::map<std::string, TabEntry>;

std::optional<PositionTable> decode_positions(std::string_view data);
std::optional<TabTable> decode_tabs(std::string_view data);
// Compact JSON; none when a value cannot be encoded (a date that is not finite).
std::optional<std::string> encode(const PositionTable& table);
std::optional<std::string> encode(const TabTable& table);

// Drops the entries with the oldest dates until `limit` remain; ties go by path order.
template <class Table>
void trim_oldest(Table& table, std::size_t limit);

}  // namespace quarnel::app::docfiles
