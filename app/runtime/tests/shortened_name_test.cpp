#include <gtest/gtest.h>

#include <string>

#include "quarnel/app/shortened_name.hpp"

namespace quarnel::app::runtime {
namespace {

TEST(ShortenedName, CutsInTheMiddleByCharacters) {
  struct Case {
    std::string name;
    std::size_t limit;
    std::string shown;
  };
  const std::string e = "\u00e9";  // two bytes
  const Case cases[] = {
      {"", 10, ""},
      {"notes.md", 10, "notes.md"},
      {"0123456789", 10, "0123456789"},
      {"0123456789a", 10, "01234\u2026789a"},
      {"abcdefghijklmnopqrstuvwxyz.md", 9, "abcd\u2026z.md"},
      // Whole characters on both sides, never half a UTF-8 sequence.
      {e + e + e + e + e + e + e + e, 5, e + e + "\u2026" + e + e},
      {"\U0001F600\U0001F600\U0001F600x\U0001F600\U0001F600", 4,
       "\U0001F600\U0001F600\u2026\U0001F600"},
      // A byte that is not UTF-8 counts as one character and is kept as it is.
      {"\xff\xfe\xfd\xfc\xfb", 4, "\xff\xfe\u2026\xfb"},
      {"abc", 1, "\u2026"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shortened_name(c.name, c.limit), c.shown) << c.name;
    EXPECT_EQ(name_is_shortened(c.name, c.limit), c.shown != c.name) << c.name;
  }
}

TEST(ShortenedName, LongNamesCostOnlyTheirEnds) {
  // Ten million characters: the work is in the ends kept, so this returns at once.
  const std::string name = std::string(10'000'000, 'x') + "-end.md";
  const std::string shown = shortened_name(name);
  EXPECT_EQ(shown.size(), kShownNameChars - 1 + std::string("\u2026").size());
  EXPECT_TRUE(shown.ends_with("-end.md"));
  EXPECT_TRUE(shown.starts_with("xxxx"));
}

}  // namespace
}  // namespace quarnel::app::runtime
