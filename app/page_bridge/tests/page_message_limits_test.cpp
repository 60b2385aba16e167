/*
 * Sends messages just below and just above the size limits through the same text decoding that a
 * page's messages take. The limit for a string depends on the message type and the member's name,
 * and large nested strings are covered separately.
 */
#include <gtest/gtest.h>

#include "quarnel/app/page_message.hpp"

// Bodies of many megabytes against the size limits.

using namespace quarnel::app;
using namespace quarnel::app::page_bridge;
namespace pm = quarnel::app::page_bridge::page_message;

namespace {

const FrameFacts kTop{true, "qnv-preview"};

std::optional<PageMessage> decode(const PageValue& body) {
  return receive_page_message(body.dump(), kTop);
}

TEST(page_bridge_messages, StringLimitsMeasureTopLevelMembersByName) {
  const std::string ten_million(10'000'000, 's');
  const auto message = decode({{"type", "dragDiagram"}, {"svg", ten_million}});
  ASSERT_TRUE(message && std::holds_alternative<pm::Platform>(*message));
  const auto& drag = std::get<pm::Platform>(*message);
  EXPECT_EQ(drag.type, "dragDiagram");
  EXPECT_EQ(drag.body["svg"].get_ref<const std::string&>().size(), ten_million.size());
  // The same ten million bytes that pass as svg are refused as label, so the larger allowance
  // belongs to that member and not to the message type.
  EXPECT_FALSE(decode({{"type", "dragDiagram"}, {"label", ten_million}}));

  EXPECT_TRUE(decode({{"type", "copy"}, {"text", std::string(20'000'000, 't')}}));
  EXPECT_FALSE(decode({{"type", "copy"}, {"text", std::string(20'000'001, 't')}}));
  EXPECT_TRUE(decode({{"type", "localLink"}, {"href", std::string(64'000, 'h')}}));
  EXPECT_FALSE(decode({{"type", "localLink"}, {"href", std::string(64'001, 'h')}}));
  // The limits count UTF-8 bytes.
  std::string wide;
  // 21,334 characters of three bytes make 64,002 bytes. Counted as characters they would be far
  // below the 64,000 limit.
  for (int i = 0; i < 21'334; ++i) wide += "\xE2\x82\xAC";
  EXPECT_FALSE(decode({{"type", "localLink"}, {"href", wide}}));

  // Nested strings are not measured one by one; the whole text is capped instead.
  EXPECT_TRUE(decode({{"type", "annotate"}, {"inner", {{"quote", std::string(100'000, 'q')}}}}));
  // The two strings add up to 20,000,000 + 1,000,001 bytes and the message is refused; the next
  // check leaves out text and passes.
  EXPECT_FALSE(decode({{"type", "annotate"},
                       {"inner", {{"quote", std::string(20'000'000, 'q')}}},
                       {"text", std::string(1'000'001, 't')}}));
  EXPECT_TRUE(decode({{"type", "annotate"}, {"inner", {{"quote", std::string(20'000'000, 'q')}}}}));
}

}  // namespace
