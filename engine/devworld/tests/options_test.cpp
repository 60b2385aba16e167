/*
 * Exercises how input pairs and the fixed date are read from text. Pairs are added one by one to a
 * library dictionary, and a date comes from a flag or, without one, from an epoch text. Accepted
 * dates pass through `show`, which flattens an optional date into one string so that a table of
 * cases can be compared as text. Refusals are checked as empty results and, where the wording
 * matters, by the exact message.
 */
#include "morvane/devworld/options.hpp"

#include <gtest/gtest.h>

namespace morvane::devworld {
namespace {

// Absent parts print as 0, and a time is appended only when an hour is set, so a day from the flag
// (`2025-12-31`) reads differently from a midnight computed from an epoch (`1970-01-01 00:00:00`).
// The year is not padded: year 1 gives `1-01-01`.
std::string show(const std::optional<library::Datetime>& d) {
  if (!d) return "none";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d-%02u-%02u", d->year.value_or(0),
                unsigned(d->month.value_or(0)), unsigned(d->day.value_or(0)));
  std::string out = buf;
  if (d->hour) {
    std::snprintf(buf, sizeof buf, " %02u:%02u:%02u", unsigned(*d->hour),
                  unsigned(d->minute.value_or(0)), unsigned(d->second.value_or(0)));
    out += buf;
  }
  return out;
}

TEST(DevWorldOptions, InputsAreKeyValuePairsInOrder) {
  library::Dict inputs;
  ASSERT_TRUE(add_input(inputs, "a=1"));
  // The first `=` ends the key, so the value here is `x=y`.
  ASSERT_TRUE(add_input(inputs, "b=x=y"));
  ASSERT_TRUE(add_input(inputs, "empty="));
  // A repeated key replaces its value: four calls leave three entries.
  ASSERT_TRUE(add_input(inputs, "a=2"));
  ASSERT_EQ(inputs.size(), 3u);
  std::vector<std::pair<std::string, std::string>> seen;
  for (const auto& [k, v] : inputs.p->entries)
    seen.emplace_back(k, std::string(v.get_if<library::Str>()->text.view()));
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                      {"a", "2"}, {"b", "x=y"}, {"empty", ""}}));
  EXPECT_EQ(add_input(inputs, "novalue").error(), "an input is written key=value, not `novalue`");
  EXPECT_EQ(add_input(inputs, "=v").error(), "an input needs a key before the =");
}

TEST(DevWorldOptions, TheDateComesFromTheFlagElseTheEpochVariable) {
  const struct {
    std::optional<std::string_view> flag;
    const char* env;
    std::string expected;
  } cases[] = {
      {std::nullopt, nullptr, "none"},
      {"2025-12-31", "0", "2025-12-31"},
      {std::nullopt, "0", "1970-01-01 00:00:00"},
      {std::nullopt, "+951782400", "2000-02-29 00:00:00"},
      {std::nullopt, "-1", "1969-12-31 23:59:59"},
      {std::nullopt, "1700000000", "2023-11-14 22:13:20"},
      {std::nullopt, "-62135596800", "1-01-01 00:00:00"},
  };
  // The second case sets both sources and the flag wins. 951782400 is 11016 whole days of 86400
  // seconds, landing on the leap day of 2000, and -1 has to round down to the previous day rather
  // than towards zero.
  for (const auto& c : cases) {
    auto d = fixed_today(c.flag, c.env);
    ASSERT_TRUE(d.has_value()) << c.expected;
    EXPECT_EQ(show(*d), c.expected);
  }
}

TEST(DevWorldOptions, BadDatesAndEpochsAreRefused) {
  for (const char* text :
       {"2023-02-29", "2024-13-01", "2024-00-10", "24-01-01", "2024/01/01", "2024-01-1x", ""}) {
    EXPECT_FALSE(parse_today(text).has_value()) << text;
  }
  for (const char* text :
       {"", "+", "-", "12a", " 1", "1.5", "9223372036854775808", "-9223372036854775809"}) {
    EXPECT_FALSE(parse_epoch(text).has_value()) << text;
  }
  // Both limits of the 64-bit range parse; the texts one past them are refused above.
  EXPECT_EQ(parse_epoch("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(parse_epoch("-9223372036854775808"), INT64_MIN);
  // The extreme moments lie beyond every year a date holds; working them out overflows nothing.
  EXPECT_FALSE(datetime_from_epoch(INT64_MIN).has_value());
  EXPECT_FALSE(datetime_from_epoch(INT64_MAX).has_value());
  EXPECT_EQ(fixed_today(std::nullopt, "soon").error(),
            "SOURCE_DATE_EPOCH is not a whole number of seconds: `soon`");
  EXPECT_EQ(fixed_today("tomorrow", nullptr).error(),
            "a date is written YYYY-MM-DD, not `tomorrow`");
}

}  // namespace
}  // namespace morvane::devworld
