/*
 * Checks the text form in which a folder window's target is stored, and the equality and hash that
 * tell windows apart. Targets go through encode and come back through decode_folder_target, which
 * returns either a target or an error with a kind and a message. The anchor and the comparison
 * take part in equality but are not stored, so a round trip can return a target unequal to the one
 * that went in.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "quarnel/app/folder_target.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;

namespace {

const std::string kTab = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

// Follow is true and the tab is fixed, so targets made here differ in nothing but their page.
FolderTarget target(std::optional<files::Url> page = std::nullopt) {
  return FolderTarget{files::Url::directory("/home/a/docs"),
                      std::move(page),
                      true,
                      kTab,
                      std::nullopt,
                      std::nullopt};
}

TEST(FolderTarget, CodesFourKeysInOrderAndNoPageKeyWithoutAPage) {
  // Compared as raw text, which pins the order of the keys as well. Without a page the key is left
  // out and not written as null. The folder gains a closing slash, and a space in a page name
  // becomes %20.
  EXPECT_EQ(encode(target()),
            R"({"folder":"file:///home/a/docs/","follow":true,"tab":")" + kTab + R"("})");
  EXPECT_EQ(
      encode(target(files::Url::file("/home/a/docs/guide one.md"))),
      R"({"folder":"file:///home/a/docs/","page":"file:///home/a/docs/guide%20one.md","follow":true,"tab":")" +
          kTab + R"("})");
}

TEST(FolderTarget, RoundTripsWhatIsStoredAndDropsAnchorAndComparison) {
  const auto plain = target(files::Url::file("/home/a/docs/a.md"));
  EXPECT_EQ(decode_folder_target(encode(plain)), plain);

  auto with_extras = plain;
  with_extras.anchor = "intro";
  with_extras.compare = CompareTarget{CompareTarget::Kind::branch, "main", 0};
  auto back = decode_folder_target(encode(with_extras));
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->anchor);
  EXPECT_FALSE(back->compare);
  // Shows that the extras really count in a comparison; otherwise the equality on the next line
  // would prove nothing about their being dropped.
  EXPECT_NE(*back, with_extras);
  EXPECT_EQ(*back, plain);
}

TEST(FolderTarget, DecodingTable) {
  const std::string tab = "\"tab\":\"" + kTab + "\"";
  struct Case {
    std::string text;
    std::optional<FolderTargetError::Kind> error;  // none: decodes
  };
  using K = FolderTargetError::Kind;
  // A null page and unknown keys are accepted, but folder, follow and tab must be present and none
  // is filled in. Valid JSON that is not an object is reported as not_json, like broken text.
  // Length comes before syntax: 100,000 open brackets are not valid JSON either, yet the answer is
  // too_long. The limit also applies to the address, since 5,000 letters are refused in a text far
  // below a megabyte.
  const std::vector<Case> cases = {
      {R"({"folder":"file:///d/","page":null,"follow":false,)" + tab + "}", std::nullopt},
      {R"({"folder":"file:///d/","follow":false,"extra":[1,2],)" + tab + "}", std::nullopt},
      {R"({"folder":"file:///d/",)" + tab + "}", K::missing_key},
      {R"({"folder":"file:///d/","follow":false})", K::missing_key},
      {R"({"follow":false,)" + tab + "}", K::missing_key},
      {R"({"folder":"file:///d/","follow":"yes",)" + tab + "}", K::wrong_kind},
      {R"({"folder":"file:///d/","follow":false,"tab":"not-a-uuid"})", K::wrong_kind},
      {R"({"folder":"file:///d/","follow":false,"tab":7})", K::wrong_kind},
      {R"({"folder":17,"follow":false,)" + tab + "}", K::wrong_kind},
      {R"({"folder":"","follow":false,)" + tab + "}", K::wrong_kind},
      {R"({"folder":"file:///d/%zz","follow":false,)" + tab + "}", K::wrong_kind},
      {R"({"folder":"file:///d/%00","follow":false,)" + tab + "}", K::wrong_kind},
      {R"({"folder":"file:///d/","page":5,"follow":false,)" + tab + "}", K::wrong_kind},
      {"not json", K::not_json},
      {"[1,2]", K::not_json},
      {"", K::not_json},
      {R"({"folder":"file:///)" + std::string(1 << 20, 'a') + R"(","follow":false,)" + tab + "}",
       K::too_long},
      {R"({"folder":"file:///)" + std::string(5000, 'a') + R"(","follow":false,)" + tab + "}",
       K::too_long},
      {std::string(100000, '['), K::too_long},
  };
  for (const auto& c : cases) {
    auto result = decode_folder_target(c.text);
    if (!c.error) {
      ASSERT_TRUE(result) << c.text;
      // The rows that decode either give a null page or leave it out, so none may end up with one.
      EXPECT_FALSE(result->page) << c.text;
    } else {
      // Cut to 80 characters because one of the inputs is over a megabyte and would flood the
      // failure output.
      ASSERT_FALSE(result) << c.text.substr(0, 80);
      EXPECT_EQ(result.error().kind, *c.error) << c.text.substr(0, 80);
      EXPECT_FALSE(result.error().message.empty());
    }
  }
}

TEST(FolderTarget, DifferentTabsAreTwoWindowsAndEqualTargetsHashAlike) {
  auto a = target(files::Url::file("/home/a/docs/a.md"));
  auto b = a;
  b.tab = "11111111-2222-4333-8444-555555555555";
  EXPECT_NE(a, b);
  // The second a is a duplicate and must be absorbed, while b, differing in its tab alone, is a
  // window of its own.
  std::unordered_set<FolderTarget, FolderTargetHash> windows{a, b, a};
  EXPECT_EQ(windows.size(), 2u);
  EXPECT_EQ(FolderTargetHash{}(a),
            FolderTargetHash{}(target(files::Url::file("/home/a/docs/a.md"))));
  // Each call to make brings a fresh tab, so the same folder can be open in two windows.
  EXPECT_NE(FolderTarget::make(a.folder).tab, FolderTarget::make(a.folder).tab);
}

}  // namespace
