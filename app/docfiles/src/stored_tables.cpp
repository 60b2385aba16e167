/*
 * Converts the tables of reading positions and tab selections to and from JSON text, and trims
 * them to a size limit. Decoding first bounds the nesting, then parses without exceptions, then
 * checks each entry; one bad entry rejects the whole table. Encoding refuses dates that are not
 * finite, which decoding could not read back. Both tables carry a date per path, and trimming uses
 * it to drop the oldest entries.
 */
#include "quarnel/app/stored_tables.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace quarnel::app::docfiles {
namespace {

using Json = nlohmann::json;

// 2001-01-01 00:00:00 UTC in Unix time.
constexpr double kReferenceDate = 978307200.0;
// Our tables are three levels deep; anything deeper is not ours and never reaches the
// parser, whose values would otherwise nest as deep as the input.
constexpr int kMaxDepth = 8;

// Counts open brackets without parsing: eight levels pass, a ninth fails. Brackets inside strings
// are skipped, so a path such as "/a[[[/b" adds no depth, and an escaped quote does not end its
// string.
bool shallow(std::string_view text) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"')
      in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return false;
    } else if (c == ']' || c == '}')
      --depth;
  }
  return true;
}

std::optional<Json> parse_object(std::string_view data) {
  if (!shallow(data)) return std::nullopt;
  Json j = Json::parse(data.begin(), data.end(), nullptr, /*allow_exceptions=*/false);
  // With exceptions off, a syntax error or empty input comes back as a discarded value. Valid JSON
  // with another root, such as an array, is refused as well.
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

std::optional<StoredDate> date_of(const Json& v) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

}  // namespace

StoredDate stored_date(std::chrono::system_clock::time_point t) {
  // Unix second 978307260 becomes 60.0; times before the reference date come out negative.
  return std::chrono::duration<double>(t.time_since_epoch()).count() - kReferenceDate;
}

std::optional<PositionTable> decode_positions(std::string_view data) {
  auto j = parse_object(data);
  if (!j) return std::nullopt;
  PositionTable table;
  for (auto& [path, value] : j->items()) {
    if (!value.is_object()) return std::nullopt;
    auto line = value.find("line");
    auto at = value.find("at");
    if (line == value.end() || at == value.end()) return std::nullopt;
    // 3.0 is a float to the parser and is refused, as is an integer too large for 64 bits, which
    // it also turns into a float.
    if (!line->is_number_integer()) return std::nullopt;
    auto date = date_of(*at);
    if (!date) return std::nullopt;
    // An unsigned value past the signed range is not a line.
    if (line->is_number_unsigned() &&
        line->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
      return std::nullopt;
    table[path] = PositionEntry{line->get<std::int64_t>(), *date};
  }
  return table;
}

std::optional<TabTable> decode_tabs(std::string_view data) {
  auto j = parse_object(data);
  if (!j) return std::nullopt;
  TabTable table;
  for (auto& [path, value] : j->items()) {
    if (!value.is_object()) return std::nullopt;
    auto selected = value.find("selected");
    auto at = value.find("at");
    if (selected == value.end() || at == value.end() || !selected->is_array()) return std::nullopt;
    auto date = date_of(*at);
    if (!date) return std::nullopt;
    TabEntry entry{{}, *date};
    entry.selected.reserve(selected->size());
    for (const Json& s : *selected) {
      // A null holds its place in the list, so ["a", null] decodes to two entries and later ones
      // keep their index.
      if (s.is_null())
        entry.selected.emplace_back(std::nullopt);
      else if (s.is_string())
        entry.selected.emplace_back(s.get<std::string>());
      else
        return std::nullopt;
    }
    table[path] = std::move(entry);
  }
  return table;
}

std::optional<std::string> encode(const PositionTable& table) {
  Json j = Json::object();
  for (const auto& [path, e] : table) {
    // JSON has no NaN or infinity; the library would write null, and date_of would then refuse the
    // whole table on the next load.
    if (!std::isfinite(e.at)) return std::nullopt;
    j[path] = Json{{"line", e.line}, {"at", e.at}};
  }
  // Paths are stored as UTF-8 with invalid bytes replaced, so a name that is not UTF-8
  // cannot make the encoder fail.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::string> encode(const TabTable& table) {
  Json j = Json::object();
  for (const auto& [path, e] : table) {
    if (!std::isfinite(e.at)) return std::nullopt;
    // Starts as an explicit array: a default Json is null, and an entry with no selections would
    // then fail the is_array check in decode_tabs.
    Json selected = Json::array();
    for (const auto& s : e.selected) selected.push_back(s ? Json(*s) : Json(nullptr));
    j[path] = Json{{"selected", std::move(selected)}, {"at", e.at}};
  }
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

template <class Table>
void trim_oldest(Table& table, std::size_t limit) {
  if (table.size() <= limit) return;
  std::vector<typename Table::iterator> order;
  order.reserve(table.size());
  for (auto it = table.begin(); it != table.end(); ++it) order.push_back(it);
  // Sorts iterators rather than entries, with equal dates staying in table order. The dates must
  // be finite, as a NaN would break the ordering the sort relies on.
  std::stable_sort(order.begin(), order.end(),
                   [](auto a, auto b) { return a->second.at < b->second.at; });
  // Cannot wrap, because of the early return above. Five entries with a limit of 3 give 2, and the
  // two oldest go.
  const std::size_t drop = table.size() - limit;
  for (std::size_t i = 0; i < drop; ++i) table.erase(order[i]);
}

// The template body lives in this source file, so a further table type needs its own line here to
// link.
template void trim_oldest(PositionTable&, std::size_t);
template void trim_oldest(TabTable&, std::size_t);

}  // namespace quarnel::app::docfiles
