// The operations other subsystems call directly: building from numbers, reading the data
// readers' table form, the day and month accessors, and the nanosecond in equality.

#include "morvane/library/foundations/datetime.hpp"

#include <gtest/gtest.h>

#include "morvane/library/foundations/dict.hpp"
#include "morvane/library/foundations/duration.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/ops.hpp"

namespace morvane::library {
namespace {

// The kind and the default pattern's text.
std::string text_of(const std::optional<Datetime>& d) {
  // The text "nothing" lets the tables below express a refused input as an ordinary expected
  // string.
  if (!d) return "nothing";
  return std::string(datetime_kind_name(*d)) + " " +
         std::string(datetime_display(*d, Smart<DisplayPattern>())->text.view());
}

TEST(Datetime, FromTomlDict) {
  // A trailing Z is accepted and leaves no trace in the result, but fractions of a second and
  // numeric offsets are refused. The separator must be T and the fields have fixed widths, so
  // "1979-5-27" fails. "+979-05-27" has the right length but a sign where a digit belongs.
  // Calendar limits apply too: 2023 has no 29 February.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"1979-05-27T07:32:00Z", "datetime 1979-05-27 07:32:00"},
      {"1979-05-27T07:32:00", "datetime 1979-05-27 07:32:00"},
      {"1979-05-27", "date 1979-05-27"},
      {"07:32:09", "time 07:32:09"},
      {"0000-01-01", "date 0000-01-01"},
      {"1979-05-27T07:32:00.5Z", "nothing"},
      {"1979-05-27T07:32:00+01:00", "nothing"},
      {"1979-05-27 07:32:00", "nothing"},
      {"2023-02-29", "nothing"},
      {"24:00:00", "nothing"},
      {"1979-5-27", "nothing"},
      {"+979-05-27", "nothing"},
      {"", "nothing"},
  };
  for (const auto& c : cases) {
    Dict d;
    // The reader's table form is a dictionary with this one reserved key, holding the date as
    // text.
    dict_insert(d, "$__toml_private_datetime", Value(Str{c.text}));
    EXPECT_EQ(text_of(datetime_from_toml_dict(d)), c.expected) << c.text;
  }
  // The reserved key alone is not enough: with a second entry the dictionary is treated as
  // ordinary data and gives no datetime.
  Dict two;
  dict_insert(two, "$__toml_private_datetime", Value(Str{"1979-05-27"}));
  dict_insert(two, "other", Value(std::int64_t{1}));
  EXPECT_EQ(text_of(datetime_from_toml_dict(two)), "nothing");
  Dict not_text;
  dict_insert(not_text, "$__toml_private_datetime", Value(std::int64_t{1979}));
  EXPECT_EQ(text_of(datetime_from_toml_dict(not_text)), "nothing");
  EXPECT_EQ(text_of(datetime_from_toml_dict(Dict{})), "nothing");
}

TEST(Datetime, FromNumbersAndAccessors) {
  // 29 February is valid because 2024 is a leap year. The failing calls after it each break one
  // limit: hour 24, minute 60, month 13, a five-digit year, the 31st of a 30-day month and day 0.
  EXPECT_EQ(text_of(datetime_from_ymd_hms(2024, 2, 29, 23, 59, 59)),
            "datetime 2024-02-29 23:59:59");
  EXPECT_FALSE(datetime_from_ymd_hms(2024, 2, 29, 24, 0, 0));
  EXPECT_FALSE(datetime_from_ymd_hms(2024, 2, 29, 0, 60, 0));
  EXPECT_FALSE(datetime_from_ymd_hms(2024, 13, 1, 0, 0, 0));
  EXPECT_FALSE(datetime_from_ymd(10000, 1, 1));
  EXPECT_FALSE(datetime_from_ymd(2024, 4, 31));
  EXPECT_FALSE(datetime_from_ymd(2024, 1, 0));
  const auto d = *datetime_from_ymd(2024, 3, 1);
  EXPECT_EQ(datetime_day(d), 1);
  EXPECT_EQ(datetime_month(d), 3);
  // The fields run year, month, day, hour, minute, second. This is a pure time, so asking for its
  // day or month yields nothing.
  const Datetime t{std::nullopt, std::nullopt, std::nullopt, 1, 2, 3};
  EXPECT_EQ(datetime_day(t), std::nullopt);
  EXPECT_EQ(datetime_month(t), std::nullopt);
}

TEST(Datetime, NanosecondsCountInEqualityAndCarry) {
  Datetime a{std::nullopt, std::nullopt, std::nullopt, 1, 2, 3};
  Datetime b = a;
  b.nanosecond = 5;
  EXPECT_FALSE(ops::equal(Value(a), Value(b)));
  EXPECT_NE(value_hash128(Value(a)), value_hash128(Value(b)));
  // 0.5 s added twice carries into the second.
  auto half = *datetime_add(a, Duration{0, 500000000});
  EXPECT_EQ(half.nanosecond, 500000000u);
  // 500000000 + 500000000 makes a full second, so the second goes from 3 to 4 and the nanoseconds
  // return to 0.
  auto whole = *datetime_add(half, Duration{0, 500000000});
  EXPECT_EQ(whole.second, 4);
  EXPECT_EQ(whole.nanosecond, 0u);
  // The earlier time minus the later one is minus half a second. With the seconds at 0 the
  // nanoseconds carry the sign, rather than the pair being -1 and +500000000.
  auto back = *datetime_difference(a, half);
  EXPECT_EQ(back.seconds, 0);
  EXPECT_EQ(back.nanos, -500000000);
  std::string out;
  ASSERT_TRUE(
      datetime_write(half, *parse_display_pattern("[subsecond] [subsecond digits:2]"), out));
  EXPECT_EQ(out, "5 50");
}

}  // namespace
}  // namespace morvane::library
