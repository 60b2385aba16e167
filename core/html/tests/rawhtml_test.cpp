// The raw-HTML tag list and the guards applied to the raw HTML of a document.
#include <gtest/gtest.h>

#include "quarnel/html/rawhtml.hpp"

namespace rh = quarnel::html;

namespace {

// Joins the reported tags into one string, closing tags marked with "/", so a single comparison
// checks names, order and kind. "<p>text</P>" becomes "p /p".
std::string names(std::string_view text) {
  std::string s;
  for (const auto& t : rh::tag_names(text))
    s += (s.empty() ? "" : " ") + std::string(t.closing ? "/" : "") + t.name;
  return s;
}

}  // namespace

TEST(TagNames, Cases) {
  struct Case {
    std::string_view text, names;
  };
  // After a raw-text tag such as script or xmp, nothing counts as a tag until something that
  // starts like its closing tag. The `<b>` inside xmp is therefore missing from the expected list,
  // while `</xmpx>` and the `<i>` behind it are there. "<!-->" and "<!--->" are whole comments, so
  // the tags right after them count.
  const Case cases[] = {
      {"<p>text</P>", "p /p"},
      {"<DIV Class=x>", "div"},
      {"<script>if (a < b) { x(); }</script><b>", "script /script b"},
      {"<style>a{}", "style"},
      {"<a title='x > y' href=z>", "a"},
      {"<!-- <b> --><!--><i><!---><u><!DOCTYPE html><?xml <b>?><s>", "i u s"},
      {"<!-- a --!><b>", "b"},
      {"< p><3 x <", ""},
      {"<br/>", "br"},
      {"</", ""},
      {"<TextArea><b></TEXTAREA>", "textarea /textarea"},
      {"<xmp><b></xmpx><i>", "xmp /xmpx i"},
  };
  for (const auto& c : cases) EXPECT_EQ(names(c.text), c.names) << c.text;
}

TEST(Guards, NeutraliseInputs) {
  std::string text = "<INPUT type=checkbox> and <input>";
  EXPECT_TRUE(rh::neutralise_inputs(text));
  EXPECT_EQ(text, "&lt;INPUT type=checkbox> and &lt;input>");
  std::string plain = "<p>no form</p>";
  EXPECT_FALSE(rh::neutralise_inputs(plain));
}

TEST(Guards, CloseRawText) {
  struct Case {
    std::vector<std::string> nodes, expected;
  };
  const Case cases[] = {
      {{"<iframe src=x>", "<p>after</p>"}, {"&lt;iframe src=x>", "<p>after</p>"}},
      {{"<iframe>", "</iframe>"}, {"<iframe>", "</iframe>"}},
      {{"use the <script> tag"}, {"use the &lt;script> tag"}},
      {{"<style>a{}</style>", "<textarea>"}, {"<style>a{}</style>", "&lt;textarea>"}},
      {{"<xmp>", "<XMP>", "</xmp>"}, {"&lt;xmp>", "<XMP>", "</xmp>"}},
      {{"<plaintext>x</plaintext>"}, {"&lt;plaintext>x</plaintext>"}},
      {{"<title>a<title>b"}, {"<title>a&lt;title>b"}},
      {{"<b>bold</b>"}, {"<b>bold</b>"}},
  };
  // Each case is copied because close_raw_text rewrites the nodes in place and the table is const.
  for (auto c : cases) {
    rh::close_raw_text(c.nodes);
    EXPECT_EQ(c.nodes, c.expected) << c.expected[0];
  }
}

TEST(Guards, TagBudget) {
  std::vector<std::string> nodes(3);
  nodes[0] = std::string(5000, ' ');
  // Only opening tags use up the budget: these 9,999 pairs hold 19,998 tags, yet the node is
  // expected back unchanged.
  for (int i = 0; i < 9999; ++i) nodes[0] += "<b></b>";
  nodes[1] = "<i>x</i><b>";  // 10,001 tag starts with the first node
  nodes[2] = "no tags here <3";
  const std::vector<std::string> before = nodes;
  rh::bound(nodes);
  EXPECT_TRUE(nodes[0] == before[0]);
  EXPECT_EQ(nodes[1], "&lt;i&gt;x&lt;/i&gt;&lt;b&gt;");
  // This node comes after the failed one and still stays as it is, since "<3" starts no tag.
  EXPECT_EQ(nodes[2], before[2]);
}

TEST(Guards, OpenElementLimit) {
  std::string open512, open513;
  for (int i = 0; i < 512; ++i) open512 += "<div>";
  std::vector<std::string> ok{open512, "<br><img><p>x</p>"};
  rh::bound(ok);
  EXPECT_TRUE(ok[0] == open512);
  EXPECT_EQ(ok[1],
            "&lt;br&gt;&lt;img&gt;&lt;p&gt;x&lt;/p&gt;");  // the 513th opens in the second node

  // A failed node puts back what its closing tags took.
  std::vector<std::string> nodes{open512, "</div><span><span>", "<em>"};
  // `</div>` brings the count to 511, the first `<span>` to 512, and the second goes over, so the
  // whole node is escaped. The count must then return to 512. Left at 511, it would let `<em>`
  // through.
  rh::bound(nodes);
  EXPECT_EQ(nodes[1], "&lt;/div&gt;&lt;span&gt;&lt;span&gt;");
  EXPECT_EQ(nodes[2], "&lt;em&gt;");
  std::vector<std::string> closed{open512, "</div><span>"};
  // One element closes before the next opens, so the count ends at exactly 512, which is still
  // allowed.
  rh::bound(closed);
  EXPECT_EQ(closed[1], "</div><span>");
}
