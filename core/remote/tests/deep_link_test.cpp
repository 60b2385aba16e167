/*
 * Runs parse, format, encode, decode and query_items against fixed tables and random links. In the
 * first table parse must give either an exact link or an exact error; format is then checked
 * against literal text, and percent coding and query splitting by themselves. The last test joins
 * both directions: it builds random links, formats them, parses the text and expects the same
 * value back. No state passes from one test to another.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "quarnel/remote/deep_link.hpp"

namespace dl = quarnel::remote;

namespace {

using Kind = dl::DeepLinkErrorKind;

struct Case {
  std::string_view link;
  std::variant<dl::ParsedDeepLink, dl::DeepLinkError> want;
};

// The text stays empty for kinds whose refusal quotes nothing; NotAbsolute rows give the path,
// BadAction rows the action as written, such as "edit".
dl::DeepLinkError fails(Kind kind, std::string text = {}) { return {kind, std::move(text)}; }

TEST(DeepLink, ParsesOrRefusesEachForm) {
  const Case cases[] = {
      {"quarnel-studio://show?path=/Users/a/Doc.md#Intro",
       dl::Show{"/Users/a/Doc.md", "Intro", false}},
      {"quarnel-view://show?path=/Users/a/Doc.md#Intro",
       dl::Show{"/Users/a/Doc.md", "Intro", false}},
      {"QUARNEL-STUDIO://show?path=/a.md", fails(Kind::NotOurs)},
      {"quarnel-studio:show?path=/a.md", fails(Kind::NotOurs)},
      {"https://show?path=/a.md", fails(Kind::NotOurs)},
      {"quarnel-studio://show?path=/a.md&anchor=Setup#Intro", dl::Show{"/a.md", "Setup", false}},
      {"quarnel-studio://show?path=/a.md&anchor=#Intro", dl::Show{"/a.md", "Intro", false}},
      {"quarnel-studio://show?path=/a.md#", dl::Show{"/a.md", std::nullopt, false}},
      {"quarnel-studio://show?path=/a%20b/c+d%2.md",
       dl::Show{"/a b/c+d%2.md", std::nullopt, false}},
      {"quarnel-studio://show?path=/a%2", dl::Show{"/a%2", std::nullopt, false}},
      {"quarnel-studio://show?path=%FF", fails(Kind::Missing)},
      {"quarnel-studio://show?path=/a.md#%FF", dl::Show{"/a.md", std::nullopt, false}},
      {"quarnel-studio://show?path=a.md", fails(Kind::NotAbsolute, "a.md")},
      {"quarnel-studio://show?path=", fails(Kind::Missing)},
      {"quarnel-studio://show?path", fails(Kind::Missing)},
      {"quarnel-studio://show", fails(Kind::Missing)},
      {"quarnel-studio://show?Path=/a.md", fails(Kind::Missing)},
      {"quarnel-studio://open?url=https://example.org/x&path=/a.md",
       dl::OpenUrl{"https://example.org/x"}},
      {"quarnel-studio://open?url=HTTPS%3A%2F%2Fexample.org", dl::OpenUrl{"HTTPS://example.org"}},
      {"quarnel-studio://open?url=http://example.org&path=/a.md",
       dl::Open{"/a.md", std::nullopt, false}},
      {"quarnel-studio://open?url=https://&path=/a.md", dl::Open{"/a.md", std::nullopt, false}},
      {"quarnel-studio://open?url=https://u@:8/&path=/a.md",
       dl::Open{"/a.md", std::nullopt, false}},
      {"quarnel-studio://open?url&path=/a.md", dl::Open{"/a.md", std::nullopt, false}},
      {"quarnel-studio://open?url=http://x&url=https://y&path=/a.md",
       dl::Open{"/a.md", std::nullopt, false}},
      {"quarnel-studio://show?url=https://example.org&path=/a.md",
       dl::Show{"/a.md", std::nullopt, false}},
      {"quarnel-studio://show?path=/a.md&broad=1", dl::Show{"/a.md", std::nullopt, true}},
      {"quarnel-studio://show?path=/a.md&broad=true", dl::Show{"/a.md", std::nullopt, false}},
      {"quarnel-studio://show?path=/a.md&broad=01", dl::Show{"/a.md", std::nullopt, false}},
      {"quarnel-studio://show?path=/a.md&broad=0&broad=1", dl::Show{"/a.md", std::nullopt, false}},
      {"quarnel-studio://show?path=/a.md&broad", dl::Show{"/a.md", std::nullopt, false}},
      {"quarnel-studio://show?path=/first.md&path=/second.md",
       dl::Show{"/first.md", std::nullopt, false}},
      {"quarnel-studio://show:8080?path=/a.md", dl::Show{"/a.md", std::nullopt, false}},
      {"quarnel-studio://user:pw@open?path=/a.md", dl::Open{"/a.md", std::nullopt, false}},
      {"quarnel-studio://show/ignored/text?path=/a.md", dl::Show{"/a.md", std::nullopt, false}},
      {"quarnel-studio://Show?path=/a.md", fails(Kind::BadAction, "Show")},
      {"quarnel-studio://?path=/a.md", fails(Kind::BadAction, "")},
      {"quarnel-studio://edit?path=/a.md", fails(Kind::BadAction, "edit")},
      {"quarnel-studio://show?&&path=/a.md&", dl::Show{"/a.md", std::nullopt, false}},
      // Control characters, percent-encoded or raw, make a path or an anchor unusable.
      {"quarnel-studio://show?path=/a.md%00.sh", fails(Kind::Missing)},
      {"quarnel-studio://show?path=/a%0A.md", fails(Kind::Missing)},
      {"quarnel-studio://show?path=/a\n.md", fails(Kind::Missing)},
      {"quarnel-studio://open?path=/a%1B%5B2J.md", fails(Kind::Missing)},
      {"quarnel-studio://open?path=/a\x1b]0;x\x07.md", fails(Kind::Missing)},
      {"quarnel-studio://show?path=/a%C2%9B.md", fails(Kind::Missing)},
      {"quarnel-studio://show?path=/a%7F.md", fails(Kind::Missing)},
      {"quarnel-studio://show?path=/a%09.md", fails(Kind::Missing)},
      {"quarnel-studio://show?path=/a.md&anchor=x%00y", fails(Kind::Missing)},
      {"quarnel-studio://show?path=/a.md&anchor=x%0Ay#Intro", fails(Kind::Missing)},
      {"quarnel-studio://show?path=/a.md&anchor=x\ny", fails(Kind::Missing)},
      {"quarnel-studio://open?path=/a.md&anchor=%1B%5B2J", fails(Kind::Missing)},
      {"quarnel-studio://open?path=/a.md&anchor=\x1b]52;c;aGk=\x07", fails(Kind::Missing)},
      {"quarnel-studio://show?path=/a.md&anchor=x%7F", fails(Kind::Missing)},
      {"quarnel-studio://show?path=/a.md&anchor=x%C2%85", fails(Kind::Missing)},
      {"quarnel-studio://show?path=/a.md#x%1B", fails(Kind::Missing)},
      {"quarnel-studio://show?path=/a.md#x\ry", fails(Kind::Missing)},
      {"quarnel-studio://open?path=/a.md#%00", fails(Kind::Missing)},
      {"quarnel-studio://show?path=/a.md#x%C2%9B", fails(Kind::Missing)},
      // The fragment is refused even when an anchor item stands in for it.
      {"quarnel-studio://show?path=/a.md&anchor=Setup#x%0A", fails(Kind::Missing)},
      // Only the first anchor item is read; a later one holding a control is ignored.
      {"quarnel-studio://show?path=/a.md&anchor=Setup&anchor=%00",
       dl::Show{"/a.md", "Setup", false}},
      {"quarnel-studio://show?path=/a.md&anchor=x%E2%80%8By",
       dl::Show{"/a.md", "x\xE2\x80\x8By", false}},
      {"quarnel-studio://open?url=https://example.org/%0A&path=/a.md",
       dl::Open{"/a.md", std::nullopt, false}},
      {"quarnel-studio://show?path=/caf%C3%A9%20x.md#%E2%80%AE",
       dl::Show{"/caf\xC3\xA9 x.md", "\xE2\x80\xAE", false}},
  };
  for (const Case& c : cases) {
    auto got = dl::parse(c.link);
    // The ASSERT checks come before the value or the error is read, because `got` holds just one
    // of them; a row that fails one ends the whole test.
    if (const auto* link = std::get_if<dl::ParsedDeepLink>(&c.want)) {
      ASSERT_TRUE(got) << c.link << ": " << got.error().message();
      EXPECT_EQ(*got, *link) << c.link;
    } else {
      ASSERT_FALSE(got) << c.link;
      EXPECT_EQ(got.error(), std::get<dl::DeepLinkError>(c.want)) << c.link;
    }
  }
}

TEST(DeepLink, FormatsWithTheFirstScheme) {
  // The slash stays readable in a path, while the space becomes %20 and not `+`, which decode
  // would leave as a plus sign.
  EXPECT_EQ(dl::format(dl::Show{"/a b/c.md", "x y", false}),
            "quarnel-studio://show?path=/a%20b/c.md&anchor=x%20y");
  // An empty anchor is still written as `anchor=`, unlike an absent one, and `broad` appears only
  // when true.
  EXPECT_EQ(dl::format(dl::Open{"/d", "", true}), "quarnel-studio://open?path=/d&anchor=&broad=1");
  // Encoding `?`, `=` and `#` keeps the address inside the one url item; a bare `#` would start
  // the link's own fragment and cut off `d`.
  EXPECT_EQ(dl::format(dl::OpenUrl{"https://example.org/a?b=c#d"}),
            "quarnel-studio://open?url=https%3A//example.org/a%3Fb%3Dc%23d");
  auto older = dl::parse("quarnel-view://open?path=/x.md&broad=1");
  ASSERT_TRUE(older);
  EXPECT_EQ(dl::format(*older), "quarnel-studio://open?path=/x.md&broad=1");
}

TEST(DeepLink, PercentCoding) {
  EXPECT_EQ(dl::encode("aZ09-._~/ %+&=#?\xC3\xA9"), "aZ09-._~/%20%25%2B%26%3D%23%3F%C3%A9");
  // Hex digits count in either case, so %4a and %4A both give J. A percent sign without two hex
  // digits after it stays as text, as in `%zz` and the final `%4`.
  EXPECT_EQ(dl::decode("%41%4a%4A+%zz%4"), "AJJ+%zz%4");
  // The decoded bytes must form UTF-8: FF never occurs in it, and C3 alone lacks its continuation
  // byte, whereas C3 A9 is complete.
  EXPECT_EQ(dl::decode("%FF"), std::nullopt);
  EXPECT_EQ(dl::decode("%C3%A9"), "\xC3\xA9");
  EXPECT_EQ(dl::decode("%C3"), std::nullopt);
  // Of the six pieces between the ampersands the empty one is dropped, which leaves five. An
  // undecodable name becomes an empty string but keeps its value; an undecodable value becomes
  // nullopt, the same as no `=` at all. The split is at the first `=`, so d keeps `x=y`.
  const auto items = dl::query_items("a=1&&b&%FF=2&c=%FF&d=x=y");
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0], (std::pair<std::string, std::optional<std::string>>{"a", "1"}));
  EXPECT_EQ(items[1], (std::pair<std::string, std::optional<std::string>>{"b", std::nullopt}));
  EXPECT_EQ(items[2], (std::pair<std::string, std::optional<std::string>>{"", "2"}));
  EXPECT_EQ(items[3], (std::pair<std::string, std::optional<std::string>>{"c", std::nullopt}));
  EXPECT_EQ(items[4], (std::pair<std::string, std::optional<std::string>>{"d", "x=y"}));
}

// Text of random scalar values, weighted towards the characters the link grammar gives a
// meaning to. No control characters: a link refuses them (a case of its own below).
std::string random_text(std::mt19937_64& rng, std::size_t max_length) {
  // Left raw, characters such as `&`, `#` or `%` would split the link or start an escape, so they
  // are drawn often to strain encode.
  static constexpr std::string_view kSpecial = "/?#&=%+@: .-_~\\";
  // Covers two-, three- and four-byte UTF-8. 0xA0 lies just past the C1 control characters, which
  // end at 0x9F, so a link may hold it.
  static const char32_t kWide[] = {0xE9, 0x3B1, 0x20AC, 0x1F600, 0xA0, 0x2028, 0x202E, 0xFFFD};
  std::string out;
  const std::size_t n = rng() % (max_length + 1);
  for (std::size_t i = 0; i < n; ++i) {
    const auto pick = rng() % 10;
    if (pick < 4) {
      out += static_cast<char>('a' + rng() % 26);
    } else if (pick < 8) {
      out += kSpecial[rng() % kSpecial.size()];
    } else {
      const char32_t c = kWide[rng() % std::size(kWide)];
      if (c < 0x80)
        out += static_cast<char>(c);
      else if (c < 0x800)
        out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
      else if (c < 0x10000)
        out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                static_cast<char>(0x80 | (c & 0x3F))};
      else
        out += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
  }
  return out;
}

TEST(DeepLink, FormatThenParseGivesTheLinkBack) {
  std::mt19937_64 rng(20240229);
  for (int i = 0; i < 100000; ++i) {
    dl::ParsedDeepLink link;
    const auto which = rng() % 3;
    if (which == 2) {
      // The slash after the one-letter host closes the authority before the random tail. Without
      // it a tail of `@` would turn the letter into user information, leave the host empty and
      // make parse reject the url.
      link = dl::OpenUrl{"https://" + std::string(1, static_cast<char>('a' + rng() % 26)) + "/" +
                         random_text(rng, 30)};
    } else {
      // The leading slash keeps the path absolute; without it a text such as `b` would be refused
      // as NotAbsolute.
      std::string path = "/" + random_text(rng, 40);
      std::optional<std::string> anchor;
      // An empty anchor is written but reads back as none, so only non-empty ones round-trip.
      if (rng() % 2) anchor = "x" + random_text(rng, 20);
      const bool broad = rng() % 2;
      if (which == 0)
        link = dl::Show{path, anchor, broad};
      else
        link = dl::Open{path, anchor, broad};
    }
    const std::string text = dl::format(link);
    auto back = dl::parse(text);
    ASSERT_TRUE(back) << text << ": " << back.error().message();
    ASSERT_EQ(*back, link) << text;
  }
  // A control character is written, percent-encoded, and refused when read back.
  for (const char* c : {"\x01", "\x7F", "\n", "\x1B", "\xC2\x85"}) {
    // The last entry is one character, U+0085, in two bytes, so it is refused only if the check
    // looks at whole characters and not just for bytes below 0x20.
    EXPECT_EQ(dl::parse(dl::format(dl::Show{std::string("/a") + c, std::nullopt, false})).error(),
              fails(Kind::Missing))
        << c;
    // The path is valid here, so the refusal can come only from the anchor.
    EXPECT_EQ(dl::parse(dl::format(dl::Open{"/a", std::string("x") + c, false})).error(),
              fails(Kind::Missing))
        << c;
  }
}

}  // namespace
