/*
 * Turns text from the command line and environment into option values: inputs, a fixed date and a
 * list of font files. Bad text comes back as a returned error or an empty optional. For the date,
 * fixed_today chooses the source: a given date goes through parse_today, otherwise the epoch text
 * goes through parse_epoch and then datetime_from_epoch. The functions share no state and none
 * reads the clock, so the same arguments give the same date.
 */
#include "morvane/devworld/options.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace morvane::devworld {

using library::Datetime;

// The first "=" splits the text: "a=b=c" gives key "a" with value "b=c", and "a=" gives an empty
// value. Both refusals return before `inputs` is touched.
std::expected<void, std::string> add_input(library::Dict& inputs, std::string_view key_value) {
  const auto eq = key_value.find('=');
  if (eq == std::string_view::npos)
    return std::unexpected("an input is written key=value, not `" + std::string(key_value) + "`");
  if (eq == 0) return std::unexpected(std::string("an input needs a key before the ="));
  const std::string key(key_value.substr(0, eq));
  library::Str value{library::SharedString(std::string(key_value.substr(eq + 1)))};
  inputs.make_mut().entries.insert(key, library::Value(std::move(value)));
  return {};
}

namespace {

bool leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, as it indexes the table unchecked.
unsigned days_in(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Checking each character first keeps out the minus sign that from_chars accepts for a signed T;
// from_chars then catches numbers too large for T.
template <class T>
bool digits(std::string_view text, T& out) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::expected<Datetime, std::string> parse_today(std::string_view text) {
  const auto fail = [&] {
    return std::unexpected("a date is written YYYY-MM-DD, not `" + std::string(text) + "`");
  };
  // The length is tested first, which keeps the indexing and every substr below in bounds.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return fail();
  std::int32_t year = 0;
  unsigned month = 0, day = 0;
  if (!digits(text.substr(0, 4), year) || !digits(text.substr(5, 2), month) ||
      !digits(text.substr(8, 2), day)) {
    return fail();
  }
  // The month is tested before days_in uses it. 2023-02-29 fails because days_in gives 28, while
  // 2024-02-29 passes.
  if (month < 1 || month > 12 || day < 1 || day > days_in(year, month)) return fail();
  Datetime d;
  d.year = year;
  d.month = static_cast<std::uint8_t>(month);
  d.day = static_cast<std::uint8_t>(day);
  return d;
}

std::optional<std::int64_t> parse_epoch(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::uint64_t magnitude = 0;
  if (!digits(text, magnitude)) return std::nullopt;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negative && magnitude > kMax) return std::nullopt;
  if (negative && magnitude > kMax + 1) return std::nullopt;
  // The magnitude kMax + 1 belongs to the lowest int64 alone and has no positive counterpart, so
  // it is returned by name instead of being negated.
  if (negative)
    return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                 : -static_cast<std::int64_t>(magnitude);
  return static_cast<std::int64_t>(magnitude);
}

std::optional<Datetime> datetime_from_epoch(std::int64_t seconds) {
  // Floor division, so a moment before 1970 falls on the day before.
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // For -1 the division gives day 0 and rest -1; this makes it day -1 and rest 86399, which is
  // 1969-12-31 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Days to a civil date, in eras of 400 years counted from 0000-03-01.
  const std::int64_t z = days + 719468;
  // The shift for a negative z makes the division round down, so `doe` stays within 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // Years here start in March, so January and February belong to the next civil year. Day 0 gives
  // era 4, yoe 369, doy 306 and mp 10: day 1, month 1, year 369 + 1600 + 1 = 1970.
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  if (year < std::numeric_limits<std::int32_t>::min() ||
      year > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  Datetime d;
  d.year = static_cast<std::int32_t>(year);
  d.month = static_cast<std::uint8_t>(month);
  d.day = static_cast<std::uint8_t>(day);
  d.hour = static_cast<std::uint8_t>(rest / 3600);
  d.minute = static_cast<std::uint8_t>(rest % 3600 / 60);
  d.second = static_cast<std::uint8_t>(rest % 60);
  return d;
}

std::expected<std::optional<Datetime>, std::string> fixed_today(
    std::optional<std::string_view> today, const char* epoch_env) {
  // A given date wins even when it is malformed: its error is returned and the epoch is not tried.
  if (today) {
    auto d = parse_today(*today);
    if (!d) return std::unexpected(d.error());
    return std::optional<Datetime>(*d);
  }
  if (epoch_env == nullptr) return std::optional<Datetime>();
  const auto seconds = parse_epoch(epoch_env);
  if (!seconds)
    return std::unexpected("SOURCE_DATE_EPOCH is not a whole number of seconds: `" +
                           std::string(epoch_env) + "`");
  // A count whose year does not fit yields success with no date, not an error.
  return datetime_from_epoch(*seconds);
}

std::vector<std::filesystem::path> font_files(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // A folder that cannot be opened gives an empty list; an error while advancing ends the walk and
  // keeps what was found.
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::end(it); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string ext = it->path().extension().string();
    // The cast matters: tolower is undefined for negative char values.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".ttf" || ext == ".otf" || ext == ".ttc" || ext == ".otc")
      files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace morvane::devworld
