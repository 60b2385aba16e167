/*
 * Checks how replies from the page and encoded compare targets are decoded when they are absent,
 * of the wrong type, out of range or deeply nested.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "quarnel/app/preview_replies.hpp"

// The entry point that a libFuzzer target defines; with this declaration a test can call it as a
// plain function on an input of its choice.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

using namespace quarnel::app;
using namespace quarnel::app::model;

namespace {

// No reply, or one that is not an object, keeps the summary; an object whose count is absent, zero
// or text removes it. Otherwise numbers are cut to whole ones and clamped, so 2.9 gives 2 and
// 1e300 gives INT64_MAX, and a current of true counts as 0.
TEST(preview_behaviour_replies, UnreadStepReplies) {
  using E = UnreadStepReply::Effect;
  struct Case {
    std::optional<page_bridge::PageValue> reply;
    UnreadStepReply step;
  };
  const std::vector<Case> cases = {
      {std::nullopt, {E::keep, 0, 0}},
      {page_bridge::PageValue("x"), {E::keep, 0, 0}},
      {page_bridge::PageValue::object(), {E::remove, 0, 0}},
      {page_bridge::PageValue{{"count", 0}, {"current", 3}}, {E::remove, 0, 0}},
      {page_bridge::PageValue{{"count", "2"}}, {E::remove, 0, 0}},
      {page_bridge::PageValue{{"count", 2}, {"current", 1}}, {E::update, 2, 1}},
      {page_bridge::PageValue{{"count", 2.9}, {"current", true}}, {E::update, 2, 0}},
      {page_bridge::PageValue{{"count", 1e300}, {"current", -1e300}},
       {E::update, INT64_MAX, INT64_MIN}},
      {page_bridge::PageValue{{"count", UINT64_MAX}}, {E::update, INT64_MAX, 0}},
  };
  for (const auto& k : cases)
    EXPECT_EQ(UnreadStepReply::from(k.reply ? &*k.reply : nullptr), k.step)
        << (k.reply ? k.reply->dump() : "none");
}

TEST(preview_behaviour_replies, CompareTargetsRoundTripAndBadTextIsNone) {
  // The quote inside the name has to be escaped when encoding, or the text would not parse back.
  const CompareTarget t{CompareTarget::Kind::branch, "x\"y", 0};
  EXPECT_EQ(decode_compare_target(encode_compare_target(t)), t);
  for (const char* bad :
       {"", "[]", "{\"kind\":\"tag\"}", "{\"kind\":3}", "{\"kind\":\"branch\"", "\xff"})
    EXPECT_FALSE(decode_compare_target(bad)) << bad;
}

TEST(preview_behaviour_replies, DeeplyNestedReplyDecodes) {
  // A reply nested far deeper than any real one still decodes.
  const std::string deep = "\x01" + std::string(4000, '[') + std::string(4000, ']');
  // Running out of stack would end the process before the comparison with 0.
  EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(deep.data()), deep.size()),
            0);
}

}  // namespace
