// The tag scanners that read text without parsing it.
#include <gtest/gtest.h>

#include "quarnel/html/sanitize.hpp"

namespace sz = quarnel::html;

TEST(RawTags, TagsAndAttributes) {
  const std::string_view text = "x<IMG SRC='a b.png' alt=pic>";
  const auto tags = sz::raw_tags(text);
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].first, "img");
  ASSERT_EQ(tags[0].second.size(), 2u);
  // The last two numbers are offsets into the whole text, the end exclusive. They take in the name
  // and both quotes, while the value leaves the quotes out.
  EXPECT_EQ(tags[0].second[0], (sz::RawAttr{"img", "src", "a b.png", 6, 19}));
  EXPECT_EQ(text.substr(6, 19 - 6), "SRC='a b.png'");
  EXPECT_EQ(tags[0].second[1], (sz::RawAttr{"img", "alt", "pic", 20, 27}));
}

TEST(RawTags, Cases) {
  struct Case {
    std::string_view text;
    std::vector<std::string> tags;  // "name:attr=value,attr=value"
  };
  // A name here stops at the hyphen, so `<qnv-tab` gives the tag "qnv" and an attribute "-tab"
  // without a value. A digit may begin a name, a space may not. White space around "=" splits the
  // attribute: "id = x" reads as two names with empty values. Closing tags and comments give no
  // entry.
  const Case cases[] = {
      {"</p><!-- c --> < b", {}},
      {"a <3", {"3:"}},
      {"<qnv-tab data-title=\"x\">", {"qnv:-tab=,data-title=x"}},
      {"<p id = x>", {"p:id=,x="}},
      {"<p a=\"unterminated", {"p:a=unterminated"}},
      {"<br/><hr />", {"br:", "hr:"}},
      {"<a b=c d e='f'>", {"a:b=c,d=,e=f"}},
      {"<p =x y>", {"p:y="}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& [tag, attrs] : sz::raw_tags(c.text)) {
      std::string s = tag + ":";
      // An attribute without a value prints as "d=", the same as one whose value is empty, so
      // these cases can't tell the two apart.
      for (std::size_t i = 0; i < attrs.size(); ++i)
        s += (i ? "," : "") + attrs[i].name + "=" + attrs[i].value;
      got.push_back(s);
    }
    EXPECT_EQ(got, c.tags) << c.text;
  }
}

TEST(Tags, Walk) {
  const std::string_view text = "<a title=\"1 > 0\" href=x>t</a></qnv-details><p>x<";
  std::vector<std::string> got;
  for (const auto& t : sz::tags(text))
    got.push_back(std::string(t.closing ? "/" : "") + std::string(t.name) + "|" +
                  std::string(t.rest) + "|" + std::to_string(t.start) + "-" +
                  std::to_string(t.end));
  // Unlike raw_tags, this walk keeps a hyphenated name whole and reports closing tags. The rest
  // starts right behind the name, leading space included. A lone "<" at the end of the text still
  // counts, with an empty name and its end at the text's size, 48.
  EXPECT_EQ(got, (std::vector<std::string>{"a| title=\"1 > 0\" href=x|0-24", "/a||25-29",
                                           "/qnv-details||29-43", "p||43-46", "||47-48"}));
}

// A tag's end is found many bytes at a time: a quoted ">" and the closing one are read
// right wherever they stand in a long tag.
TEST(Tags, LongTagsAtEveryOffset) {
  // The two lengths move the quoted ">" and the closing one independently, so both meet many
  // different offsets within a block of bytes.
  for (std::size_t lead = 0; lead < 40; ++lead)
    for (std::size_t inner = 0; inner < 20; ++inner) {
      const std::string pad(lead, 'a');
      const std::string value = std::string(inner, 'v') + ">" + std::string(inner, 'w');
      const std::string tag = "<p " + pad + "=\"" + value + "\" b" + pad + ">";
      const std::string text = tag + "text<" + pad + ">";
      std::vector<std::pair<std::size_t, std::size_t>> got;
      for (const auto& t : sz::tags(text)) got.emplace_back(t.start, t.end);
      // The second tag starts four bytes past the first, behind "text". When the padding is empty
      // it is just "<>", which must be found as well.
      const std::vector<std::pair<std::size_t, std::size_t>> want = {{0, tag.size()},
                                                                     {tag.size() + 4, text.size()}};
      EXPECT_EQ(got, want) << text;
    }
  // The quote never closes, so the ">" belongs to the value and the tag runs to the end of the
  // text.
  const std::string unclosed = "<p a=\"" + std::string(50, 'x') + ">";
  std::vector<std::size_t> ends;
  for (const auto& t : sz::tags(unclosed)) ends.push_back(t.end);
  EXPECT_EQ(ends, std::vector<std::size_t>{unclosed.size()});
}

// The walk against a byte-at-a-time reading of the same rule, over every short text of the
// bytes that matter and over long ones where quotes and ">"s fall across sixteen-byte steps.
TEST(Tags, EndsAsReadByteByByte) {
  auto reference = [](std::string_view text) {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    for (std::size_t pos = text.find('<'); pos != std::string_view::npos;) {
      // Stands when no unquoted ">" follows: an unclosed tag takes all the remaining text.
      std::size_t end = text.size();
      bool quoted = false;
      for (std::size_t i = pos + 1; i < text.size(); ++i) {
        if (text[i] == '"') {
          quoted = !quoted;
        } else if (text[i] == '>' && !quoted) {
          end = i + 1;
          break;
        }
      }
      found.emplace_back(pos, end);
      // The search resumes behind the tag, so a "<" inside it opens nothing. `<"<>">` is one tag,
      // 0 to 6.
      pos = text.find('<', end);
    }
    return found;
  };
  auto walked = [](std::string_view text) {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    for (const auto& t : sz::tags(text)) found.emplace_back(t.start, t.end);
    return found;
  };
  constexpr std::string_view kBytes = "<>\"a";
  // Four bytes in lengths one to seven make 21,844 texts, few enough to try every one.
  for (std::size_t length = 1; length <= 7; ++length) {
    std::size_t count = 1;
    for (std::size_t i = 0; i < length; ++i) count *= kBytes.size();
    for (std::size_t code = 0; code < count; ++code) {
      std::string text;
      // Reads the code as a base-4 number, lowest digit first. With length 2, code 6 gives digits
      // 2 and 1, which is a double quote followed by ">".
      for (std::size_t c = code, i = 0; i < length; ++i, c /= kBytes.size())
        text += kBytes[c % kBytes.size()];
      ASSERT_EQ(walked(text), reference(text)) << text;
    }
  }
  // The fixed seed makes each run produce the same texts, so a failure can be repeated.
  std::uint32_t seed = 12345;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const std::size_t length = 16 + round % 90;
    for (std::size_t i = 0; i < length; ++i) {
      seed = seed * 1664525u + 1013904223u;
      // Takes bits from the top byte because the low bits of such a generator repeat after short
      // periods. Of sixteen outcomes two give "<", two ">", three a quote and nine "a".
      const unsigned r = (seed >> 24) % 16;
      text += r < 2 ? '<' : r < 4 ? '>' : r < 7 ? '"' : 'a';
    }
    ASSERT_EQ(walked(text), reference(text)) << text;
  }
}
