/*
 * Checks RequestInfo, the summary of a pull or merge request: its names and menu titles, its file
 * lookup, its JSON form and how it is made from a ForgeRequest. The first two tests share one
 * sample from fix_links(), where only the forge name varies, so differences in the wording come
 * from that name alone.
 */
#include "quarnel/app/request_info.hpp"

#include <gtest/gtest.h>

namespace quarnel::app::forge {
namespace {

using Status = ForgeChangedFile::Status;

// The same path is listed twice, first as removed and then as modified, to give the file lookup a
// duplicate to settle.
RequestInfo fix_links(std::string forge) {
  return RequestInfo{
      7,
      "Fix links",
      ForgeRequest::State::open,
      "ann",
      "main",
      "fix",
      "m1",
      {{"a.md", std::nullopt, Status::removed}, {"a.md", std::nullopt, Status::modified}},
      true,
      std::move(forge)};
}

TEST(RequestInfo, names_by_forge) {
  struct Case {
    std::string forge, name, short_name, share, whole, since_review;
  };
  // An empty forge name takes the same wording as github.
  for (const auto& c :
       {Case{"gitlab", "MR !7", "!7", "MR !7 · Fix links", "Merge Request !7 · Whole Merge Request",
             "Merge Request !7 · Since My Last Review"},
        Case{"github", "PR #7", "#7", "PR #7 · Fix links", "Pull Request #7 · Whole Pull Request",
             "Pull Request #7 · Since My Last Review"},
        Case{"", "PR #7", "#7", "PR #7 · Fix links", "Pull Request #7 · Whole Pull Request",
             "Pull Request #7 · Since My Last Review"}}) {
    const auto info = fix_links(c.forge);
    EXPECT_EQ(info.name(), c.name);
    EXPECT_EQ(info.short_name(), c.short_name);
    EXPECT_EQ(info.share_label(), c.share);
    // The number shown is the request's own, not the target's.
    EXPECT_EQ(info.menu_title({CompareTarget::Kind::request, "", 99}), c.whole);
    EXPECT_EQ(info.menu_title({CompareTarget::Kind::since_review, "", 0}), c.since_review);
    // A branch comparison does not belong to the request, so it gets no title from here.
    EXPECT_EQ(info.menu_title({CompareTarget::Kind::branch, "main", 0}), std::nullopt);
  }
  const auto info = fix_links("gitlab");
  ASSERT_TRUE(info.file("a.md"));
  // For the duplicated path the lookup gives the modified entry, not the removed one listed before
  // it.
  EXPECT_EQ(info.file("a.md")->status, Status::modified);
  EXPECT_FALSE(info.file("b.md"));
}

TEST(RequestInfo, all_ten_keys_round_trip_and_are_required) {
  const auto info = fix_links("gitlab");
  const auto json = to_json(info);
  std::vector<std::string> keys;
  // The keys come from the encoded object, so a new field joins the removal loop below without
  // further work; only the count of ten has to be changed.
  for (const auto& [k, v] : json.items()) keys.push_back(k);
  EXPECT_EQ(keys.size(), 10u);
  EXPECT_EQ(request_info_from_json(json), info);
  for (const auto& key : keys) {
    auto missing = json;
    missing.erase(key);
    // Decoding has no defaults: with any one key missing the whole record is refused.
    EXPECT_FALSE(request_info_from_json(missing)) << key;
  }
  auto text_number = json;
  // A number written as text is refused, not converted.
  text_number["number"] = "7";
  EXPECT_FALSE(request_info_from_json(text_number));
}

TEST(RequestInfo, made_from_a_forge_request) {
  ForgeRequest r;
  r.number = 3;
  r.title = "T";
  r.head_ref = "fix";
  r.head_commit = "h";
  r.head_label = "ann:fix";
  const auto info = RequestInfo::from(r, core_api::RemoteForge::gitlab);
  // The forge is held as text and forge() turns it back into the enum value, so both directions
  // are checked.
  EXPECT_EQ(info.forge_name, "gitlab");
  EXPECT_EQ(info.forge(), core_api::RemoteForge::gitlab);
  EXPECT_EQ(info.head_label, "ann:fix");
}

}  // namespace
}  // namespace quarnel::app::forge
