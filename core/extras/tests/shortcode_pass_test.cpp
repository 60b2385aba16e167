/*
 * Runs the shortcode pass over parsed documents and compares the nodes it leaves behind. An emoji
 * is written into the text around it, whereas an icon splits the text and becomes a Raw node
 * holding a marker element. Options switch the two kinds on separately and may supply a function
 * that measures an attribute list after an icon. The later tests fix source columns, the limit on
 * icons per document and the behaviour on very long input.
 */
#include <gtest/gtest.h>

#include "quarnel/extras/icons.hpp"
#include "support.hpp"

namespace quarnel::extras {
namespace {

using extras::testing::describe;
using extras::testing::first_of;
using markdown::NodeKind;

// Gives the length of a list at the start of the text, or 0 for none: "{ .big } after" has its
// brace at index 7 and yields 8. An unclosed brace yields 0.
std::size_t attribute_list(std::string_view text) {
  if (!text.starts_with("{")) return 0;
  std::size_t close = text.find('}');
  return close == std::string_view::npos ? 0 : close + 1;
}

// No list function is set here, so braces after an icon stay text.
constexpr ShortcodeOptions kBoth{.icons = true, .emoji = true};
constexpr ShortcodeOptions kEmojiOnly{.icons = false, .emoji = true};
constexpr ShortcodeOptions kIconsOnly{.icons = true, .emoji = false};
constexpr ShortcodeOptions kWithLists{
    .icons = true, .emoji = true, .attribute_list_length = attribute_list};

// Describes the children of the first node of the given kind; empty if there is none.
std::string run(std::string_view source, const ShortcodeOptions& options,
                NodeKind parent = NodeKind::Paragraph) {
  markdown::Arena arena;
  markdown::Node* root = markdown::parse(arena, source, extras::testing::site_options());
  replace_shortcodes(arena, root, options);
  markdown::Node* p = first_of(root, parent);
  return p ? describe(p) : "";
}

const std::string kHome = "R:<qnv-icon data-name=\"material-home\"></qnv-icon>";

// A colon that closes an unknown name can open the next: in "x:y:smile:" the name "y" fails, and
// its second colon starts ":smile:". With a list function, "{ .big }" leaves the text after the
// icon.
TEST(ShortcodePass, Cases) {
  struct Case {
    std::string_view source;
    ShortcodeOptions options;
    std::string pieces;
  } cases[] = {
      {"Home :material-home: page", kBoth, "T:Home  | " + kHome + " | T: page"},
      {":material-home:", kBoth, kHome},
      {":material-home::material-home:", kBoth, kHome + " | " + kHome},
      {"Home :material-home: page", kEmojiOnly, "T:Home :material-home: page"},
      {"a :smile: b :smile:", kEmojiOnly, "T:a \U0001F604 b \U0001F604"},
      {"a :smile: b", kIconsOnly, "T:a :smile: b"},
      {":+1: :+1_tone3:", kBoth, "T:\U0001F44D \U0001F44D\U0001F3FD"},
      {":Smile: :: :smile", kBoth, "T::Smile: :: :smile"},
      {"x:y:smile:", kBoth, "T:x:y\U0001F604"},
      {"x:zz:y", kBoth, "T:x:zz:y"},
      {":smile::material-home:!", kBoth, "T:\U0001F604 | " + kHome + " | T:!"},
      {"t :material-home:{ .big } after", kWithLists, "T:t  | " + kHome + " | T: after"},
      {"t :material-home:{ .big } after", kBoth, "T:t  | " + kHome + " | T:{ .big } after"},
      {":material-nope-nope: :smile:", kBoth, "T::material-nope-nope: \U0001F604"},
      {"![:smile:](x.png)", kBoth, "?:"},
      {"<https://x.org/:smile:>", kBoth, "?:"},
      {"`:smile:`", kBoth, "?::smile:"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.source, c.options), c.pieces) << c.source;
}

// Text that shows an address must keep matching it, so autolinks stay as written, and so does
// image alt text. Link text the author wrote is replaced.
TEST(ShortcodePass, ImageAltAndAutolinkTextStay) {
  EXPECT_EQ(run("![a :smile: b](x.png)", kBoth, NodeKind::Image), "T:a :smile: b");
  EXPECT_EQ(run("www.example.com/:smile:x", kBoth, NodeKind::Link), "T:www.example.com/:smile:x");
  EXPECT_EQ(run("<mailto:a:smile:@x.org>", kBoth, NodeKind::Link), "T:mailto:a:smile:@x.org");
  EXPECT_EQ(run("https://x.org/:smile:/", kBoth, NodeKind::Link), "T:https://x.org/:smile:/");
  EXPECT_EQ(run("[go :smile:](https://x.org)", kBoth, NodeKind::Link), "T:go \U0001F604");
  EXPECT_EQ(run("[:smile:](:smile: \"t\")", kBoth, NodeKind::Link), "T:\U0001F604");
}

TEST(ShortcodePass, ColumnsOfAnExactNode) {
  markdown::Arena arena;
  markdown::Node* root =
      markdown::parse(arena, "Home :material-home: page", extras::testing::site_options());
  replace_shortcodes(arena, root, kBoth);
  markdown::Node* icon = first_of(root, NodeKind::Raw);
  ASSERT_NE(icon, nullptr);
  // "Home " fills columns 1 to 5, the 15 characters of the shortcode 6 to 20, and " page" 21 to
  // 25.
  EXPECT_EQ(icon->prev->pos, (markdown::SourcePos{1, 1, 1, 5}));
  EXPECT_EQ(icon->pos, (markdown::SourcePos{1, 6, 1, 20}));
  EXPECT_EQ(icon->next->pos, (markdown::SourcePos{1, 21, 1, 25}));
}

TEST(ShortcodePass, IconBudgetPerDocument) {
  std::string source;
  // Two icons per line spread the count over many text nodes, so the budget has to hold for the
  // document and not for one node. The last, at i = 1000, stands alone on its line.
  for (int i = 0; i < 1001; ++i) source += (i % 2 ? ":material-home:\n" : ":material-home: ");
  markdown::Arena arena;
  markdown::Node* root = markdown::parse(arena, source, extras::testing::site_options());
  replace_shortcodes(arena, root, kBoth);
  std::size_t icons = 0;
  markdown::Node* last_text = nullptr;
  for (markdown::Node* n = root; n; n = markdown::next_preorder(root, n)) {
    if (n->kind == NodeKind::Raw) ++icons;
    if (n->kind == NodeKind::Text) last_text = n;
  }
  EXPECT_EQ(icons, kIconBudget);
  ASSERT_NE(last_text, nullptr);
  // Past the budget a shortcode stays as it was typed.
  EXPECT_EQ(std::string_view(last_text->literal), ":material-home:");
}

// Many distinct unknown names, one huge name, nothing but colons, and names of 100 letters in
// which each colon both closes and opens. None is an icon, so no Raw node may appear.
TEST(ShortcodePass, BadInputStaysBounded) {
  std::string unknown;
  for (int i = 0; i < 100'000; ++i) unknown += ":nope" + std::to_string(i) + ": ";
  std::string huge = ":" + std::string(100'001, 'a') + ":";
  std::string colons(200'000, ':');
  std::string names;
  for (int i = 0; i < 20'000; ++i) names += std::string(100, 'a') + ":";
  for (const std::string& source : {unknown, huge, colons, names}) {
    markdown::Arena arena;
    markdown::Node* root = markdown::parse(arena, source, extras::testing::site_options());
    replace_shortcodes(arena, root, kBoth);
    EXPECT_EQ(first_of(root, NodeKind::Raw), nullptr);
  }
}

}  // namespace
}  // namespace quarnel::extras
