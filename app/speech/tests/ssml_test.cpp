// What speech-dispatcher is handed: marked words, escaped text, breaks by kind.

#include <gtest/gtest.h>

#include "quarnel/app/speechd_engine.hpp"

namespace quarnel::app::speech {
namespace {

TEST(ssml, MarksEveryWordAndEscapesTheText) {
  struct Case {
    const char* kind;
    const char* text;
    const char* ssml;
    std::vector<std::string> words;
  };
  // In the markup case the text's own mark splits at its space into two words, numbered 2 and 3,
  // and is escaped so that it cannot pass for a real one. The bell character is left out of the
  // SSML but stays in the word list, which keeps the text as it was.
  const Case cases[] = {
      {"paragraph",
       "Hello  world",
       R"(<speak><mark name="0"/>Hello <mark name="1"/>world<break time="120ms"/></speak>)",
       {"Hello", "world"}},
      {"heading",
       "Setup",
       R"(<speak><break time="250ms"/><mark name="0"/>Setup<break time="350ms"/></speak>)",
       {"Setup"}},
      // Only the exact kind is a heading.
      {"Heading",
       "Setup",
       R"(<speak><mark name="0"/>Setup<break time="120ms"/></speak>)",
       {"Setup"}},
      {"paragraph",
       "a<b & <mark name=\"x\"/> 'q'",
       R"(<speak><mark name="0"/>a&lt;b <mark name="1"/>&amp; <mark name="2"/>&lt;mark <mark name="3"/>name=&quot;x&quot;/&gt; <mark name="4"/>&apos;q&apos;<break time="120ms"/></speak>)",
       {"a<b", "&", "<mark", "name=\"x\"/>", "'q'"}},
      {"paragraph", "", R"(<speak><break time="120ms"/></speak>)", {}},
      {"paragraph",
       "bell\x07",
       R"(<speak><mark name="0"/>bell<break time="120ms"/></speak>)",
       {"bell\x07"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Ssml s = to_ssml({c.kind, c.text, 0, 1, 1});
    EXPECT_EQ(s.text, c.ssml);
    EXPECT_EQ(s.words, c.words);
  }
}

TEST(ssml, ALargeSegmentStaysLinear) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "word ";
  const Ssml s = to_ssml({"paragraph", text, 0, 1, 1});
  EXPECT_EQ(s.words.size(), 100000u);
  // Each 5-byte "word " grows to about 25 bytes: 20 for a mark with a five-digit number, 4 for the
  // word and 1 for the space. That is fivefold, so a factor of six leaves room for the enclosing
  // tags.
  EXPECT_LT(s.text.size(), text.size() * 6);
}

}  // namespace
}  // namespace quarnel::app::speech
