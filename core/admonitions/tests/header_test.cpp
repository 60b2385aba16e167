#include <gtest/gtest.h>

#include "quarnel/admonitions/admonitions.hpp"

namespace quarnel::admonitions {
namespace {

struct HeaderCase {
  std::string_view line;
  std::string_view kind;
  std::optional<std::string_view> title;
  bool annotate;
  Style style;
};

TEST(Header, RecognisesMarkersKindsTitlesAndAnnotate) {
  const HeaderCase cases[] = {
      {"!!! note", "note", std::nullopt, false, Style::Plain},
      {"??? tip", "tip", std::nullopt, false, Style::Closed},
      {"???+ tip", "tip", std::nullopt, false, Style::Open},
      {"!!! Note", "note", std::nullopt, false, Style::Plain},
      {"!!!   danger \"Stop\"  ", "danger", "Stop", false, Style::Plain},
      {"!!! note \"\"", "note", "", false, Style::Plain},
      {"!!! note \"say \"hi\" now\"", "note", "say \"hi\" now", false, Style::Plain},
      {"!!! note annotate", "note", std::nullopt, true, Style::Plain},
      {"!!! note extra annotate \"T\"", "note", "T", true, Style::Plain},
      {"!!! note Annotate", "note", std::nullopt, false, Style::Plain},
      {"!!! my-kind_2", "my-kind_2", std::nullopt, false, Style::Plain},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.line);
    auto h = header(c.line);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->kind, c.kind);
    EXPECT_EQ(h->title.has_value(), c.title.has_value());
    if (h->title && c.title) {
      EXPECT_EQ(*h->title, *c.title);
    }
    EXPECT_EQ(h->annotate, c.annotate);
    EXPECT_EQ(h->style, c.style);
  }
}

TEST(Header, RefusesWhatIsNoHeader) {
  for (std::string_view line : {
           "!!!note",           // no space after the marker
           "!!! ",              // nothing after it
           "!!!",               //
           "!!! \"Title\"",     // title without a kind
           "!!! note \"Title",  // only the opening quote
           "!!! note \"",       // a single quote
           "!!! note \"T\" x",  // text after the closing quote
           "!!! no.te",         // a dot in the kind
           " !!! note",         // leading white space
           "???+note",          //
           "?? note",           //
           "",                  //
           "x!!! note",         // the marker not first
           "note ??? tip",      //
       }) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(header(line));
  }
}

// The gate of the line pass: a marker counts only where its line could make it a header,
// and every text the pass would rewrite passes it.
TEST(MayHoldBoxes, MarkersThatStartTheirLines) {
  struct Case {
    std::string_view text;
    bool holds;
  };
  const Case cases[] = {
      {"", false},
      {"!!! note\n", true},
      {"text\n!!! note\n", true},
      {"text\n   \t??? tip\n", true},
      {"- item\n    ???+ tip\n", true},
      {"a\n???+ ", true},
      {"by 0x12F: ??? (in node)\n", false},
      {"say !!! loud\n", false},
      {"x!!! note\n???? tip\n??+ tip\n", false},
      {"a\r!!! note\n", false},
      {"????? \n", false},
      {"!!!! note\n", false},
      {"??? (x) ??? \n\n ??? y", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(may_hold_boxes(c.text), c.holds);
    FlagsMap flags;
    if (rewrite_boxes(c.text, 1, true, true, flags)) {
      EXPECT_TRUE(may_hold_boxes(c.text));
    }
  }
}

}  // namespace
}  // namespace quarnel::admonitions
